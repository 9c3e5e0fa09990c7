// One publish/subscribe connection as the client sees it: messages in, messages out. It owns the
// encoding and decoding stages and the WebSocketProcessor between them; a new one serves each
// connection attempt.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "IncrementalPublisher.h"
#include "WebSocketProcessor.h"
#include "connector/http/WebSocketFrame.h"
#include "connector/reactive_streams/TransformProcessor.h"
#include "foundation/log/Logger.h"
#include "vex/pubsub/Message.h"
#include "vex/pubsub/VexToken.h"

namespace vex {
namespace pubsub {

class ClientWebSocketAdapter : public connector::reactive_streams::PublisherAPI<Message> {
public:
    using Frame = connector::http::WebSocketFrame;
    using MessageSubscriber = connector::reactive_streams::SubscriberAPI<Message>;

    // `serverAddress` is host ":" port path. The outbound chain starts taking messages from
    // `outbound` once the connection's handshake is queued. Throws like WebSocketProcessor.
    ClientWebSocketAdapter(const std::string& serverAddress,
                           const std::shared_ptr<IncrementalPublisher<Message>>& outbound,
                           const VexToken& token);
    // Ends both chains and closes the connection; joins the connection's threads, so never on
    // the connection's own read thread.
    ~ClientWebSocketAdapter() override;

    // Inbound messages reach `subscriber` on the connection's read thread.
    void subscribe(std::shared_ptr<MessageSubscriber> subscriber) override;
    void startReactor();
    void done();
    connector::Future<bool> getFuture();

    // Message to frame text. Never throws for a message the JSON library can represent.
    static Frame inputTransformer(Message message);
    // Frame text to message; a frame the decoder refuses becomes a default Message, which no
    // listener receives because no topic is empty.
    static Message outputTransformer(Frame frame);

private:
    static foundation::log::Channel _log;

    std::mutex _mutex;
    bool _done = false;
    std::shared_ptr<IncrementalPublisher<Message>> _outbound;
    std::shared_ptr<connector::reactive_streams::TransformProcessor<Message, Frame>> _encoder;
    std::shared_ptr<WebSocketProcessor> _processor;
    std::shared_ptr<connector::reactive_streams::TransformProcessor<Frame, Message>> _decoder;
    std::shared_ptr<MessageSubscriber> _subscriber;
};

}  // namespace pubsub
}  // namespace vex
