// IO packets for tests: the client-side codec, plus a request/answer round trip over a PairClient.
#pragma once

#include <chrono>
#include <optional>

#include "zk/io_packet_codec.h"
#include "zktest/pair_client.h"

namespace zktest {

using zk::io::appendF32;
using zk::io::appendU16;
using zk::io::appendU32;
using zk::io::appendU8;
using zk::io::decodeResponse;
using zk::io::encodeRequest;
using zk::io::fromHex;
using zk::io::Request;
using zk::io::Response;
using zk::io::toHex;

// Sends one request and returns the next response (nothing on time-out or a malformed answer).
std::optional<Response> roundTrip(PairClient& client, const Request& request,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace zktest
