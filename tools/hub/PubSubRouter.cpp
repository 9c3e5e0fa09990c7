// Serving one frame: authenticate, check the topic, acknowledge, and fan a publish out to the other
// subscribers of its topic as the very bytes that arrived.
#include "PubSubRouter.h"

#include <stdexcept>

#include "PubSubFrames.h"
#include "vex/pubsub/MessageToFromJson.h"

namespace zkhub {

namespace {

// onFrame only calls this for Subscribe and Unsubscribe. Every other kind falls through to
// "publish".
std::string requestName(InboundFrame::Kind kind) {
    switch (kind) {
        case InboundFrame::Kind::Subscribe:
            return "subscribe";
        case InboundFrame::Kind::Unsubscribe:
            return "unsubscribe";
        default:
            return "publish";
    }
}

}  // namespace

PubSubRouter::PubSubRouter(TokenOwner ownerOf) : _ownerOf(std::move(ownerOf)) {}

// operator[] default-constructs a Connection with no user and no topics. Calling it again for an
// id that is already known leaves that connection's state as it is.
void PubSubRouter::connect(ConnectionId id) { _connections[id]; }

// An unknown id is ignored, so it does no harm to disconnect an id that was never connected or was
// already removed.
void PubSubRouter::disconnect(ConnectionId id) {
    auto connection = _connections.find(id);
    if (connection == _connections.end()) {
        return;
    }
    // The connection's own topic set points to its subscriber entries, so no scan of every topic
    // is needed. Topics whose last subscriber leaves are erased, so _subscribers only holds topics
    // that still have subscribers.
    for (const auto& topic : connection->second.topics) {
        auto subscribers = _subscribers.find(topic);
        if (subscribers != _subscribers.end()) {
            subscribers->second.erase(id);
            if (subscribers->second.empty()) {
                _subscribers.erase(subscribers);
            }
        }
    }
    _connections.erase(connection);
}

std::optional<std::string> PubSubRouter::userOf(ConnectionId id) const {
    auto connection = _connections.find(id);
    return connection == _connections.end() ? std::nullopt : connection->second.user;
}

std::size_t PubSubRouter::subscriberCount(const std::string& topic) const {
    auto subscribers = _subscribers.find(topic);
    return subscribers == _subscribers.end() ? 0 : subscribers->second.size();
}

bool PubSubRouter::topicPermitted(const std::string& user, const std::string& topic) {
    // For user "ann": "/ann/x" passes; "/ann/" fails because the topic must be longer than the
    // prefix; "/annie/x" fails. An empty user is refused outright, since it would give the prefix
    // "//".
    const std::string prefix = "/" + user + "/";
    return !user.empty() && topic.size() > prefix.size() && topic.compare(0, prefix.size(), prefix) == 0;
}

RouterVerdict PubSubRouter::onHandshake(ConnectionId from, Connection& connection,
                                        const std::string& token) {
    RouterVerdict verdict;
    // The token is looked up through the callback at every handshake, not only the first one on a
    // connection.
    std::optional<std::string> owner = _ownerOf(token);
    if (!owner) {
        verdict.closeSender = true;
        verdict.closeCode = kClosePolicyViolation;
        verdict.closeReason = "The token is not valid.";
        verdict.refusal = "handshake with a token the hub did not issue";
        return verdict;
    }
    // A repeated handshake with a token of the same user is answered again. A token of a different
    // user closes the connection, and the first user is kept.
    if (connection.user && *connection.user != *owner) {
        verdict.closeSender = true;
        verdict.closeCode = kClosePolicyViolation;
        verdict.closeReason = "A connection belongs to one user.";
        verdict.refusal = "second handshake for another user";
        return verdict;
    }
    connection.user = *owner;
    verdict.frames.push_back({from, std::make_shared<const std::string>(handshakeAnswer())});
    return verdict;
}

RouterVerdict PubSubRouter::onFrame(ConnectionId from, const SharedText& frame) {
    RouterVerdict verdict;
    auto found = _connections.find(from);
    // A null frame is refused in the same way as an unknown connection. No close is asked for,
    // because the router has no connection to close.
    if (found == _connections.end() || !frame) {
        verdict.refusal = "frame from an unknown connection";
        return verdict;
    }
    Connection& connection = found->second;

    InboundFrame request;
    try {
        request = parseInboundFrame(*frame);
    } catch (const std::exception& e) {
        // Unreadable JSON closes the connection only before authentication. After it, the frame is
        // refused and the connection stays open.
        if (!connection.user) {
            verdict.closeSender = true;
            verdict.closeCode = kClosePolicyViolation;
            verdict.closeReason = "The first frame must be the openConnection handshake.";
        }
        verdict.refusal = e.what();
        return verdict;
    }

    if (request.kind == InboundFrame::Kind::Handshake) {
        return onHandshake(from, connection, request.token);
    }
    // A keep-alive or a frame of unknown kind also closes the connection when it comes before the
    // handshake.
    if (!connection.user) {
        verdict.closeSender = true;
        verdict.closeCode = kClosePolicyViolation;
        verdict.closeReason = "The first frame must be the openConnection handshake.";
        verdict.refusal = "frame before the handshake";
        return verdict;
    }
    const std::string& user = *connection.user;

    switch (request.kind) {
        case InboundFrame::Kind::KeepAlive:
            return verdict;
        case InboundFrame::Kind::Unknown:
            verdict.refusal = "a frame of no known kind";
            return verdict;
        case InboundFrame::Kind::Subscribe:
        case InboundFrame::Kind::Unsubscribe: {
            const std::string type = requestName(request.kind);
            std::vector<Fault> faults;
            // A refused subscribe or unsubscribe still gets an acknowledgement, carrying the fault
            // instead of changing any state.
            if (!topicPermitted(user, request.topic)) {
                faults.push_back({kFaultTopicNotPermitted,
                                  "Topic " + request.topic + " is not under /" + user + "/."});
                verdict.refusal = type + " of a topic outside the user's own";
            } else if (request.kind == InboundFrame::Kind::Subscribe) {
                // Subscribing twice to one topic changes nothing, since both sets drop duplicates.
                connection.topics.insert(request.topic);
                _subscribers[request.topic].insert(from);
            } else {
                connection.topics.erase(request.topic);
                auto subscribers = _subscribers.find(request.topic);
                if (subscribers != _subscribers.end()) {
                    subscribers->second.erase(from);
                    if (subscribers->second.empty()) {
                        _subscribers.erase(subscribers);
                    }
                }
            }
            // Count and number 1 make responseFrame leave "message" empty.
            verdict.frames.push_back({from, std::make_shared<const std::string>(responseFrame(
                                                type, request.topic, request.uuid, 1, 1, faults))});
            return verdict;
        }
        case InboundFrame::Kind::Publish:
        case InboundFrame::Kind::Handshake:
            break;
    }

    // A publish chunk: the acknowledgement carries its own count and number, read the way the
    // receiving client will read them.
    std::uint32_t count = 1;
    std::uint32_t number = 1;
    std::vector<Fault> faults;
    try {
        // The chunk fields are read from the message text the same way the receiving client reads
        // them. The tuple's second and third elements are taken as count and number; if parsing
        // throws, both keep their value of 1.
        auto fields = vex::pubsub::MessageToFromJson::parsePayload(request.message);
        count = std::get<1>(fields);
        number = std::get<2>(fields);
        // For example, "chunk 4 of 3" or a count of 0 becomes a fault, and the acknowledgement
        // falls back to 1 of 1, which means an empty "message".
        if (count == 0 || number == 0 || number > count) {
            faults.push_back({kFaultBadRequest, "Chunk " + std::to_string(number) + " of " +
                                                    std::to_string(count) + " does not exist."});
            count = 1;
            number = 1;
        }
    } catch (const std::exception& e) {
        faults.push_back({kFaultBadRequest, std::string("Unreadable chunk fields: ") + e.what()});
    }
    // The topic is only checked when the chunk fields are good, so a publish carries at most one
    // fault.
    if (faults.empty() && !topicPermitted(user, request.topic)) {
        faults.push_back({kFaultTopicNotPermitted,
                          "Topic " + request.topic + " is not under /" + user + "/."});
    }
    if (!faults.empty()) {
        // Nothing is forwarded on a fault. Only the acknowledgement with the fault goes back to
        // the sender.
        verdict.refusal = "publish refused: " + faults.front().message;
    } else {
        auto subscribers = _subscribers.find(request.topic);
        if (subscribers != _subscribers.end()) {
            // The sender is skipped even when it subscribes to the topic. Each receiver gets the
            // same shared buffer holding the arriving bytes, not a rebuilt frame.
            for (ConnectionId to : subscribers->second) {
                if (to != from) {
                    verdict.frames.push_back({to, frame});
                }
            }
        }
    }
    // The publisher always gets an acknowledgement, with or without faults, placed after any
    // forwarded copies.
    verdict.frames.push_back({from, std::make_shared<const std::string>(responseFrame(
                                        "publish", request.topic, request.uuid, count, number, faults))});
    return verdict;
}

}  // namespace zkhub
