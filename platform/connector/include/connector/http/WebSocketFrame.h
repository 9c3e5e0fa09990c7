// One WebSocket message as the transport queues it: its bytes and one byte of frame information
// (the publish/subscribe library always leaves it 0 and sends final text frames).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "connector/common/DataBuffer.h"

namespace connector {
namespace http {

class WebSocketFrame {
public:
    WebSocketFrame() = default;
    WebSocketFrame(common::DataBuffer data, std::uint8_t info) : _data(std::move(data)), _info(info) {}

    const common::DataBuffer& data() const { return _data; }
    std::uint8_t info() const { return _info; }
    std::size_t size() const { return _data.size(); }

    // The bytes as text ("" for a frame without data).
    std::string text() const;
    // At most `limit` leading bytes as text, for log lines that must not carry megabytes.
    std::string prefix(std::size_t limit) const;

private:
    common::DataBuffer _data;
    std::uint8_t _info = 0;
};

}  // namespace http
}  // namespace connector
