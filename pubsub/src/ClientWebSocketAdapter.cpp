// Wires the outbound chain (publisher -> JSON encoding -> processor) and the inbound one
// (processor -> JSON decoding -> client) of one connection.
#include "ClientWebSocketAdapter.h"

#include <exception>
#include <utility>

#include "vex/pubsub/MessageToFromJson.h"

namespace vex {
namespace pubsub {

using connector::reactive_streams::TransformProcessor;

namespace {
// Debug logs of serialized JSON show at most this many leading characters of the text.
constexpr std::size_t kLoggedPrefix = 200;
}

foundation::log::Channel ClientWebSocketAdapter::_log("vex::pubsub::ClientWebSocketAdapter");

// The chain is built front to back: the encoder takes from the outbound publisher, the processor
// subscribes to the encoder, and the decoder reads from the processor. The inbound end gets its
// subscriber later, through subscribe().
ClientWebSocketAdapter::ClientWebSocketAdapter(
    const std::string& serverAddress, const std::shared_ptr<IncrementalPublisher<Message>>& outbound,
    const VexToken& token)
    : _outbound(outbound) {
    _encoder = TransformProcessor<Message, Frame>::create(_outbound, &inputTransformer);
    _processor = std::make_shared<WebSocketProcessor>(serverAddress, token);
    // The processor must exist before the encoder can feed it, and before the decoder can be
    // created on top of it.
    _encoder->subscribe(_processor);
    _decoder = TransformProcessor<Frame, Message>::create(_processor, &outputTransformer);
}

// Both stages are completed before the processor stops. Exceptions are only logged, so none
// escapes the destructor.
ClientWebSocketAdapter::~ClientWebSocketAdapter() {
    try {
        _encoder->onComplete();
        _decoder->onComplete();
        // The outbound publisher may outlive this adapter and with it the processor it feeds.
        _processor->stop();
    } catch (const std::exception& e) {
        ZK_LOG_WARNING(_log, "ClientWebSocketAdapter::~ClientWebSocketAdapter() caught an exception: "
                                 << e.what());
    } catch (...) {
        ZK_LOG_WARNING(_log,
                       "ClientWebSocketAdapter::~ClientWebSocketAdapter() caught an unknown exception.");
    }
}

// Besides handing the subscriber to the decoder, this keeps a strong reference, so the subscriber
// lives as long as the adapter.
void ClientWebSocketAdapter::subscribe(std::shared_ptr<MessageSubscriber> subscriber) {
    std::lock_guard<std::mutex> lock(_mutex);
    _subscriber = subscriber;
    _decoder->subscribe(std::move(subscriber));
}

void ClientWebSocketAdapter::startReactor() {
    std::lock_guard<std::mutex> lock(_mutex);
    _processor->startReactor();
}

// Completes only the outbound stage, so no more messages are sent while inbound frames can still
// arrive.
void ClientWebSocketAdapter::done() {
    std::lock_guard<std::mutex> lock(_mutex);
    _done = true;
    _encoder->onComplete();
}

connector::Future<bool> ClientWebSocketAdapter::getFuture() { return connector::makeReadyFuture(true); }

// Each message becomes one frame that holds its full JSON text.
ClientWebSocketAdapter::Frame ClientWebSocketAdapter::inputTransformer(Message message) {
    ZK_LOG_DEBUG(_log, "DEBUG: Message to be serialized to JSON: " << message.toString());
    const std::string text = MessageToFromJson::JSONStringFromMessage(message);
    ZK_LOG_DEBUG(_log, "DEBUG: Message has been serialized to JSON: " << text.substr(0, kLoggedPrefix));
    return Frame(connector::common::DataBuffer(text), 0);
}

// A std::exception from decoding is logged and becomes a default Message, so one bad frame does
// not end the inbound chain. Other exception types still propagate.
Message ClientWebSocketAdapter::outputTransformer(Frame frame) {
    try {
        Message message = MessageToFromJson::MessageFromJsonString(frame.text());
        ZK_LOG_DEBUG(_log, "DEBUG: Message has been deserialized from JSON: " << message.toString());
        return message;
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(_log, "ClientWebSocketAdapter::outputTransformer caught an exception: " << e.what());
        return Message();
    }
}

}  // namespace pubsub
}  // namespace vex
