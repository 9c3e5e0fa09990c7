// The remote host's requests on the board's request topic: a two-digit code and a payload.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "agent/ioConnection.h"
#include "agent/pubsubClient.h"

// Handles one request message and publishes its answer, if the code has one, on the response
// topic. Runs on the library's thread for the message, concurrently with other requests.
//
// Codes: 04 availability and version, 05/06 open/close the IO connection, 07 an allowed shell
// command, 08 an IO request packet relayed to zkioserver, 10 the receive time-out of the next IO
// read, 12/13/14 settings. 09 and 11 (file transfer) and 15 and 16 (external-mode bridge) are
// logged and not answered by this agent. Malformed requests are logged and not answered.
//
// Exceptions of the library or of the actions are not caught here; the caller catches them.
void onRequest(std::string& topic, std::string& message, std::string& name, std::string& user,
               std::string& serial, bool deployEnabled, std::string& missingLibs,
               std::string& displayUserName, pubsubClient& client, ioConnection& io,
               std::chrono::system_clock::time_point& sessionExpiry,
               std::unique_ptr<unsigned char[]>& buffer);

// Size of the receive buffer handed to onRequest: one more than the largest IO message.
inline constexpr size_t kReceiveBufferSize = ioConnection::kRecvMaxSize + 1;
