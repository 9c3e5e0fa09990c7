// One publish/subscribe frame as a value: what the client builds, the transport encodes and the
// reassembly joins. For a chunk, payload is only that chunk's part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vex/pubsub/FaultObject.h"

namespace vex {
namespace pubsub {

class Message {
public:
    // type "publish", everything else empty, one chunk of one, not Base64.
    Message();
    Message(std::string type, std::string topic, std::string payload, std::string uuid,
            std::vector<FaultObject> faults, std::uint32_t totalChunkCount,
            std::uint32_t chunkNumber, bool base64);
    virtual ~Message();

    Message(const Message&) = default;
    Message(Message&&) = default;
    Message& operator=(const Message&) = default;
    Message& operator=(Message&&) = default;

    const std::string& getType() const { return _type; }
    const std::string& getTopic() const { return _topic; }
    const std::string& getPayload() const { return _payload; }
    const std::string& getUuid() const { return _uuid; }
    std::vector<FaultObject> getFaults() const { return _faults; }
    bool hasFaults() const { return !_faults.empty(); }
    std::uint32_t getTotalChunkCount() const { return _totalChunkCount; }
    std::uint32_t getChunkNumber() const { return _chunkNumber; }
    bool isBase64() const { return _base64; }

    void addFault(FaultObject&& fault);

    // All eight fields, faults element by element and in order.
    bool operator==(const Message& other) const;
    bool operator!=(const Message& other) const { return !(*this == other); }

    // For logs; leaves the payload out, which may be megabytes or secret.
    std::string toString() const;

private:
    std::string _type;
    std::string _topic;
    std::string _payload;
    std::string _uuid;
    std::vector<FaultObject> _faults;
    std::uint32_t _totalChunkCount;
    std::uint32_t _chunkNumber;
    bool _base64;
};

}  // namespace pubsub
}  // namespace vex
