// Reassembly of inbound chunks and the bookkeeping of outbound acknowledgements.
#include <gtest/gtest.h>

#include "vex/pubsub/ChunkedMessageAggregator.h"
#include "vex/pubsub/MessageResponseTracker.h"

namespace vex {
namespace pubsub {
namespace {

// Builds a publish on topic /t with the given uuid, chunk count, chunk number, payload and faults.
Message part(const std::string& uuid, std::uint32_t total, std::uint32_t number,
             const std::string& payload, std::vector<FaultObject> faults = {}) {
    return Message("publish", "/t", payload, uuid, std::move(faults), total, number, false);
}

// Feeds chunks and returns the reassembled payload, or nothing if never complete.
std::optional<std::string> reassemble(const std::vector<Message>& chunks) {
    // Completion is checked after every add, so the first chunk that completes a uuid decides the
    // payload, and later chunks in the list are not fed.
    ChunkedMessageAggregator aggregator;
    for (const Message& chunk : chunks) {
        aggregator.add(chunk);
        if (aggregator.isComplete(chunk)) {
            return aggregator.remove(chunk).getPayload();
        }
    }
    return std::nullopt;
}

TEST(ChunkedMessageAggregator, ReassemblyTable) {
    struct Case {
        const char* name;
        std::vector<Message> chunks;
        std::optional<std::string> payload;
    };
    // Chunk numbers run from 1 to the count fixed by a uuid's first accepted chunk. Completion
    // counts accepted chunks, not distinct numbers: in the repeated case, chunks 1, 1 and 2 make
    // three, the second 1 replaces 'a' with 'A', and slot 3 stays empty, which gives 'Ab'.
    const std::vector<Case> cases = {
        {"single chunk completes at once", {part("u", 1, 1, "whole")}, "whole"},
        {"out of order", {part("u", 3, 3, "c"), part("u", 3, 1, "a"), part("u", 3, 2, "b")}, "abc"},
        {"a repeated chunk counts twice",
         {part("u", 3, 1, "a"), part("u", 3, 1, "A"), part("u", 3, 2, "b")},
         "Ab"},
        {"missing chunk keeps it open", {part("u", 3, 1, "a"), part("u", 3, 3, "c")}, std::nullopt},
        {"chunk number 0 dropped", {part("u", 2, 0, "x"), part("u", 2, 1, "a")}, std::nullopt},
        {"number above count dropped",
         {part("u", 2, 1, "a"), part("u", 2, 3, "x"), part("u", 2, 2, "b")},
         "ab"},
        {"count 0 dropped", {part("u", 0, 1, "x")}, std::nullopt},
        {"count beyond the maximum dropped", {part("u", 4294967295u, 1, "x")}, std::nullopt},
        {"later chunk claiming a larger count has no slot",
         {part("u", 2, 1, "a"), part("u", 5, 4, "x"), part("u", 2, 2, "b")},
         "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reassemble(c.chunks), c.payload) << c.name;
    }
}

TEST(ChunkedMessageAggregator, KeepsUuidsApartAndFirstChunkFields) {
    ChunkedMessageAggregator aggregator;
    // Chunk 2 of 'one' arrives first, so its faults are kept and chunk 1's are dropped: the fields
    // come from the first chunk received, not from chunk number 1.
    aggregator.add(part("one", 2, 2, "1b", {{"F", "first"}}));
    aggregator.add(part("two", 2, 1, "2a"));
    aggregator.add(part("one", 2, 1, "1a", {{"G", "ignored"}}));
    EXPECT_FALSE(aggregator.isComplete(part("two", 2, 1, "")));
    ASSERT_TRUE(aggregator.isComplete(part("one", 2, 1, "")));
    // The reassembled message carries count 1 and number 1.
    EXPECT_EQ(aggregator.remove(part("one", 2, 1, "")),
              Message("publish", "/t", "1a1b", "one", {{"F", "first"}}, 1, 1, false));
    EXPECT_EQ(aggregator.pendingCount(), 1u);
    aggregator.add(part("two", 2, 2, "2b"));
    // remove finds a message by uuid alone: count 1 and number 1 still fetch the two-chunk 'two'.
    EXPECT_EQ(aggregator.remove(part("two", 1, 1, "")).getPayload(), "2a2b");
    EXPECT_EQ(aggregator.pendingCount(), 0u);
    // Removing a uuid with nothing pending throws std::out_of_range.
    EXPECT_THROW(aggregator.remove(part("two", 1, 1, "")), std::out_of_range);
}

TEST(ChunkedMessageAggregator, RefusedChunksStoreNothing) {
    ChunkedMessageAggregator aggregator;
    // Chunk number 0, a number above the count, and a count one above kMaxTotalChunkCount are
    // refused and leave no pending entry; the maximum count itself is accepted.
    EXPECT_FALSE(aggregator.add(part("u", 0, 0, "x")));
    EXPECT_FALSE(aggregator.add(part("u", 3, 4, "x")));
    EXPECT_FALSE(aggregator.add(part("u", ChunkedMessage::kMaxTotalChunkCount + 1, 1, "x")));
    EXPECT_EQ(aggregator.pendingCount(), 0u);
    EXPECT_TRUE(aggregator.add(part("u", ChunkedMessage::kMaxTotalChunkCount, 1, "x")));
    EXPECT_EQ(aggregator.pendingCount(), 1u);
}

TEST(MessageResponseTracker, AcknowledgementTable) {
    struct Ack {
        Message request;
        Message response;
        bool final;
    };
    MessageResponseTracker tracker;
    // The tracker counts distinct acknowledged chunk numbers per uuid: after responses for chunk
    // 2, for another uuid, and for chunk 2 again, only one number is known, so the response for
    // chunk 1 is the final one.
    const std::vector<Ack> steps = {
        {part("u", 2, 2, "b"), part("u", 2, 2, ""), false},
        {part("u", 2, 1, "a"), part("other", 2, 1, ""), false},
        {part("u", 2, 1, "a"), part("u", 2, 2, ""), false},
        {part("u", 2, 1, "a"), part("u", 2, 1, ""), true},
        // The record went with the final acknowledgement: a duplicate starts anew.
        {part("u", 2, 1, "a"), part("u", 2, 1, ""), false},
        {part("v", 1, 1, "a"), part("v", 1, 1, ""), true},
        {part("w", 2, 0, "a"), part("w", 2, 0, ""), false},
        {part("w", 1, 1, "a"), part("w", 0, 1, ""), false},
        {part("w", 3, 3, "a"), part("w", 4294967295u, 3, ""), false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(tracker.isFinalMessageResponse(steps[i].request, steps[i].response),
                  steps[i].final)
            << "step " << i;
    }
    // So the response under another uuid and the three w steps, with number 0, count 0 and count
    // 4294967295, left no record behind.
    EXPECT_EQ(tracker.pendingCount(), 1u);  // only the duplicate's fresh record
}

}  // namespace
}  // namespace pubsub
}  // namespace vex
