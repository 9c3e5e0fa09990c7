// The rules of the hub's publish/subscribe service, apart from any socket: who may talk, which
// topics a connection may use, which acknowledgement each request gets and who receives a publish.
// One thread at a time (the service's I/O thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zkhub {

using ConnectionId = std::uint64_t;
using SharedText = std::shared_ptr<const std::string>;

struct RouterVerdict {
    struct Outgoing {
        ConnectionId to;
        SharedText text;  // one buffer shared by every receiver of a publish
    };
    std::vector<Outgoing> frames;
    bool closeSender = false;
    int closeCode = 1000;
    std::string closeReason;
    std::string refusal;  // why a frame was refused, for the hub's log; empty when it was served
};

class PubSubRouter {
public:
    // Policy violation: the WebSocket close status for a handshake the hub does not accept.
    static constexpr int kClosePolicyViolation = 1008;
    static constexpr const char* kFaultTopicNotPermitted = "PUBSUB.TOPIC_NOT_PERMITTED";
    static constexpr const char* kFaultBadRequest = "PUBSUB.BAD_REQUEST";

    // `ownerOf` names the user of a token the hub's login issued, or nothing.
    using TokenOwner = std::function<std::optional<std::string>(const std::string& token)>;

    explicit PubSubRouter(TokenOwner ownerOf);

    void connect(ConnectionId id);
    void disconnect(ConnectionId id);

    // The connection's first frame must be the handshake with a valid token; after that it may
    // subscribe, unsubscribe and publish under "/" + its user + "/" and send keep-alives.
    RouterVerdict onFrame(ConnectionId from, const SharedText& frame);

    // The user a connection authenticated as, if it did.
    std::optional<std::string> userOf(ConnectionId id) const;
    std::size_t subscriberCount(const std::string& topic) const;
    std::size_t connectionCount() const { return _connections.size(); }

    static bool topicPermitted(const std::string& user, const std::string& topic);

private:
    struct Connection {
        std::optional<std::string> user;
        std::set<std::string> topics;
    };

    RouterVerdict onHandshake(ConnectionId from, Connection& connection, const std::string& token);

    TokenOwner _ownerOf;
    std::unordered_map<ConnectionId, Connection> _connections;
    std::map<std::string, std::set<ConnectionId>> _subscribers;
};

}  // namespace zkhub
