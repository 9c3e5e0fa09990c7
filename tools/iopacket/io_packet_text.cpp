// Readable forms of IO packets.
#include "zk/io_packet_text.h"

#include <cstdio>

#include "IO_requestIds.h"

namespace zk::io {

// An id that requestIdName has no name for becomes four upper-case hex digits, so 0x2A gives
// "0x002A". Eight chars hold "0x", the four digits and the terminator.
std::string requestName(uint16_t requestId) {
    if (const char* name = requestIdName(requestId)) {
        return name;
    }
    char text[8];
    snprintf(text, sizeof text, "0x%04X", requestId);
    return text;
}

std::string describeResponse(const Response& response) {
    std::string line = requestName(response.requestId);
    char fields[96];
    // Bit 1 of the flags byte means not served, so flags 0x03 prints "flags=0x03 (not served)".
    snprintf(fields, sizeof fields, " uid=%u flags=0x%02X%s status=%u data[%zu]", response.uniqueId,
             response.isRawRead,
             (response.isRawRead & 0x02) ? " (not served)" : "", response.status,
             response.data.size());
    line += fields;
    if (!response.data.empty()) {
        line += "=" + toHex(response.data);
        // Only bytes 0x20 to 0x7E count as printable. One control byte, or one byte above 0x7E,
        // leaves the data shown as hex only.
        bool printable = true;
        for (uint8_t b : response.data) {
            printable = printable && b >= 0x20 && b < 0x7F;
        }
        if (printable) {
            line += " \"" + std::string(response.data.begin(), response.data.end()) + "\"";
        }
    }
    return line;
}

}  // namespace zk::io
