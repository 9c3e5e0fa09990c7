// The heartbeat: while a remote host holds the IO connection open and the agent has published
// nothing for 45 seconds, ping the host and close the connection if no answer comes within 5.
#pragma once

#include "agent/ioConnection.h"
#include "agent/pubsubClient.h"
#include "agent/stopLatch.h"

// Body of the heartbeat thread; returns soon after `stop` is triggered. Times since the last
// publish are wall-clock times, so a forward step of the system clock counts as silence.
void heartbeat(pubsubClient& client, ioConnection& io, stopLatch& stop);
