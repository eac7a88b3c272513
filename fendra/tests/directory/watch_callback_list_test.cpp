/*
 * Checks how a broadcast reaches the callbacks registered in a WatchCallbackList, and how thread
 * names are shortened. subscribe returns a registration that keeps its callback active while it
 * lives, and broadcast returns a handle that the tests wait on before reading what the callbacks
 * left behind. One test calls deliver_watch_callbacks directly with its own promise, to see when a
 * callback is destroyed during a delivery.
 */
#include "fendra/src/directory/watch_callback_list.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "fendra/src/directory/thread_name.hpp"

namespace fendra::directory {
namespace {

TEST(WatchCallbackList, BroadcastWithoutRegistrationsCompletesAtOnce) {
    WatchCallbackList list;
    auto done = list.broadcast();
    EXPECT_TRUE(done.wait_for(std::chrono::milliseconds(0)));
    EXPECT_TRUE(done.wait().has_value());
}

TEST(WatchCallbackList, DroppedRegistrationIsSweptAndNotCalled) {
    WatchCallbackList list;
    std::atomic<int> calls{0};
    {
        auto gone = list.subscribe([&] { ++calls; });
    }
    // Dropping a registration leaves its entry in the list; the next broadcast skips the dead
    // entry and removes it, which brings the count from 1 to 0.
    EXPECT_EQ(list.entry_count(), 1u);
    EXPECT_TRUE(list.broadcast().wait().has_value());
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(list.entry_count(), 0u);
}

TEST(WatchCallbackList, CallsLiveCallbacksInOrderOnTheBroadcastThread) {
    WatchCallbackList list;
    std::mutex mutex;
    std::vector<std::string> seen;
    auto record = [&](std::string tag) {
        // The tag is captured by copy because the parameter ends when record returns, while mutex
        // and seen outlive the callbacks.
        return [&, tag] {
            std::lock_guard lock(mutex);
            seen.push_back(tag + "@" + current_thread_logical_name());
        };
    };
    auto a = list.subscribe(record("a"));
    // The unique_ptr lets the test drop this registration at a chosen moment, between two that
    // stay alive.
    auto dropped = std::make_unique<WatchRegistration>(list.subscribe(record("dropped")));
    auto c = list.subscribe(record("c"));
    dropped.reset();
    EXPECT_TRUE(list.broadcast().wait().has_value());
    EXPECT_EQ(seen, (std::vector<std::string>{"a@watch-callbacks", "c@watch-callbacks"}));
}

TEST(WatchCallbackList, AFailingCallbackStopsTheBroadcastAndReportsIt) {
    WatchCallbackList list;
    std::atomic<int> after{0};
    auto a = list.subscribe([] { throw std::runtime_error("boom"); });
    auto b = list.subscribe([&] { ++after; });
    auto result = list.broadcast().wait();
    ASSERT_FALSE(result.has_value());
    // The caller gets a fixed text; the exception's own "boom" is not passed on.
    EXPECT_EQ(result.error(), "One of the callback panicked.");
    EXPECT_EQ(after.load(), 0);
}

// Each callback is let go once it has run: a callback whose owner dropped its registration dies before the next
// one is called, instead of living until the whole delivery ends.
TEST(WatchCallbackList, DeliveryLetsGoOfEachCallbackOnceCalled) {
    auto first = std::make_shared<const MetaChangeCallback>([] {});
    std::weak_ptr<const MetaChangeCallback> watched = first;
    bool first_gone_when_second_ran = false;
    // The check runs inside the second callback, the moment at which the first must already be
    // gone.
    auto second = std::make_shared<const MetaChangeCallback>([&] { first_gone_when_second_ran = watched.expired(); });
    std::promise<void> completion;
    auto done = completion.get_future();
    std::vector<std::shared_ptr<const MetaChangeCallback>> callbacks;  // no initializer list: it would keep copies
    callbacks.push_back(std::move(first));
    callbacks.push_back(std::move(second));
    deliver_watch_callbacks(std::move(callbacks), std::move(completion));
    EXPECT_TRUE(first_gone_when_second_ran);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(ThreadName, OsNameIsCutToFifteenCharacters) {
    // Linux limits a thread name to 16 bytes including the terminator, which leaves 15;
    // "watch-callbacks" fits exactly.
    EXPECT_EQ(os_thread_name("thread-fendra-meta-file-watcher"), "thread-fendra-m");
    EXPECT_EQ(os_thread_name("watch-callbacks"), "watch-callbacks");
}

}  // namespace
}  // namespace fendra::directory
