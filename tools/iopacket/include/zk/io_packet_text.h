// Readable forms of IO packets for people: request names, flags, status and data.
#pragma once

#include <string>

#include "zk/io_packet_codec.h"

namespace zk::io {

// The name of a core or standard-peripheral request id ("CONNECT", "READDIGITALPIN"), or
// "0x%04X" for ids without one.
std::string requestName(uint16_t requestId);

// One line: name, unique id, flags (with "not served" for bit 1), status and data, the data also
// as text when it is all printable.
std::string describeResponse(const Response& response);

}  // namespace zk::io
