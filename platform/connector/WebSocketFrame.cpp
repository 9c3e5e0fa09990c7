// Text views of queued WebSocket frames.
#include "connector/http/WebSocketFrame.h"

#include <algorithm>

namespace connector {
namespace http {

// Copies every byte unchanged into the string, so embedded zero bytes and data that is not UTF-8
// both survive.
std::string WebSocketFrame::text() const {
    if (_data.empty()) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(_data.data()), _data.size());
}

// A limit of 0 gives an empty string, and a limit above the size gives the whole frame: limit 100
// on 40 bytes yields 40.
std::string WebSocketFrame::prefix(std::size_t limit) const {
    if (_data.empty()) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(_data.data()), std::min(limit, _data.size()));
}

}  // namespace http
}  // namespace connector
