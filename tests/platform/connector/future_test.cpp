// Promise and future of bool: resolution across threads, time-outs and every refusal text.
#include <gtest/gtest.h>

#include <thread>

#include "connector/Future.h"
#include "connector/Promise.h"

namespace connector {
namespace {

using namespace std::chrono_literals;

// Returns the text of the std::runtime_error the operation throws, or "no exception" when it
// returns normally; any other exception type propagates out of the function.
template <typename F>
std::string failureOf(F&& operation) {
    try {
        operation();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

TEST(Future, ReadyAndInvalidFutures) {
    Future<bool> ready = makeReadyFuture(true);
    EXPECT_TRUE(ready.valid());
    // wait_for reports readiness; with 0 ms it only polls.
    EXPECT_TRUE(ready.wait_for(0ms));
    EXPECT_TRUE(ready.get());
    // A future gives its value once; the second get is refused.
    EXPECT_EQ(failureOf([&] { ready.get(); }),
              "Future already returned it's value or has an associated continuation.");

    Future<bool> none;
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(failureOf([&] { none.get(); }), "Future state isn't valid!");
    EXPECT_EQ(failureOf([&] { none.wait_for(1ms); }), "Future state isn't valid!");
}

TEST(Promise, ResolvesAWaiterOnAnotherThread) {
    Promise<bool> promise;
    Future<bool> future = promise.getFuture();
    // Nothing has resolved yet, so the 10 ms wait times out and returns false.
    EXPECT_FALSE(future.wait_for(10ms));
    EXPECT_FALSE(future.isReady());
    // The lambda holds a copy of the promise, and copies share one state, so setting the copy's
    // value releases the wait below.
    std::thread resolver([promise]() mutable { promise.setValue(false); });
    future.wait();
    resolver.join();
    EXPECT_TRUE(future.wait_for(0ms));
    EXPECT_FALSE(future.get());
}

TEST(Promise, MisuseIsRefused) {
    Promise<bool> promise;
    Future<bool> future = promise.getFuture();
    EXPECT_EQ(failureOf([&] { promise.getFuture(); }), "Promise already returned a future.");
    // The copy shares state with promise: its getFuture is refused too, and its setValue resolves
    // the future that promise handed out.
    Promise<bool> copy = promise;
    EXPECT_EQ(failureOf([&] { copy.getFuture(); }), "Promise already returned a future.");
    copy.setValue(true);
    EXPECT_EQ(failureOf([&] { promise.setValue(false); }), "Promise already resolved.");
    // trySetValue reports an already resolved promise by returning false instead of throwing.
    EXPECT_FALSE(promise.trySetValue(false));
    EXPECT_TRUE(promise.isResolved());
    EXPECT_TRUE(future.get());
}

TEST(Promise, DestroyedUnresolvedPromiseReleasesItsWaiter) {
    Future<bool> future;
    {
        Promise<bool> promise;
        future = promise.getFuture();
        Promise<bool> copy = promise;  // the last copy's end is what counts
    }
    // Destroying the last copy unresolved makes the future ready, with an error for get.
    EXPECT_TRUE(future.wait_for(0ms));
    EXPECT_EQ(failureOf([&] { future.get(); }), "Promise destroyed before it provided a value.");
}

TEST(Promise, ExceptionsAndCancellation) {
    Promise<bool> failing;
    Future<bool> failed = failing.getFuture();
    failing.setException(std::make_exception_ptr(std::runtime_error("socket closed")));
    EXPECT_EQ(failureOf([&] { failed.get(); }), "socket closed");

    Promise<bool> late;
    Future<bool> cancelled = late.getFuture();
    // Cancelling from the future side resolves the shared state, so the later trySetValue finds it
    // taken.
    cancelled.cancel();
    EXPECT_TRUE(cancelled.wait_for(0ms));
    EXPECT_FALSE(late.trySetValue(true));
    EXPECT_EQ(failureOf([&] { cancelled.get(); }), "Future has been cancelled.");
}

}  // namespace
}  // namespace connector
