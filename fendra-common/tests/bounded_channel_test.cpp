#include "fendra-common/src/bounded_channel.hpp"

#include "fendra-common/tests/thread_look.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace fendra {
namespace {

using namespace std::chrono_literals;
using testing::look_at_thread;
using testing::ThreadLook;

TEST(BoundedChannel, ResumePointIsAQuarterBelowCapacityAndAtLeastOneFreeSlot) {
    struct Case {
        std::size_t capacity;
        std::size_t resume_at;
    };
    for (const Case c : {Case{1, 0}, Case{3, 2}, Case{7, 6}, Case{8, 6}, Case{10'000, 7'500}}) {
        EXPECT_EQ(BoundedChannel<int>(c.capacity).resume_at(), c.resume_at) << c.capacity;
    }
}

// A sender that found the queue full is held until the receiver has drained it to the resume point, and then
// every held sender goes on while there is room.
TEST(BoundedChannel, SenderOfAFullQueueWaitsForTheDrain) {
    BoundedChannel<int> channel(8);  // resumes at 6
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(channel.send(i));
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i) {
        senders.emplace_back([&, i] {
            EXPECT_TRUE(channel.send(100 + i));
            sent.fetch_add(1);
        });
    }
    // Once a sender has found the queue full, every sender is held, whenever it arrives.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!channel.draining() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(channel.draining());
    ASSERT_EQ(channel.recv(), 0);  // 7 queued: still above the resume point
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sent.load(), 0);
    ASSERT_EQ(channel.recv(), 1);  // 6 queued: both senders go on, and both fit
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(sent.load(), 2);
    std::vector<int> rest;
    for (int i = 0; i < 8; ++i) rest.push_back(*channel.recv());
    EXPECT_EQ(std::vector<int>(rest.begin(), rest.begin() + 6), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(rest[6] + rest[7], 201);
}

TEST(BoundedChannel, ClosingTheReceiversReleasesAHeldSender) {
    BoundedChannel<int> channel(2);
    ASSERT_TRUE(channel.send(1));
    ASSERT_TRUE(channel.send(2));
    auto held = std::async(std::launch::async, [&] { return channel.send(3); });
    ASSERT_EQ(channel.recv(), 1);  // capacity 2 resumes at 1: this frees the sender
    EXPECT_TRUE(held.get());
    auto held_again = std::async(std::launch::async, [&] { return channel.send(4); });
    channel.close_receivers();
    EXPECT_FALSE(held_again.get());
    EXPECT_EQ(channel.recv(), std::nullopt);
}

TEST(BoundedChannel, ReceiversDrainWhatIsQueuedAfterTheSendersClose) {
    BoundedChannel<int> channel(4);
    ASSERT_TRUE(channel.send(1));
    ASSERT_TRUE(channel.send(2));
    channel.close_senders();
    EXPECT_EQ(channel.recv(), 1);
    EXPECT_EQ(channel.recv(), 2);
    EXPECT_EQ(channel.recv(), std::nullopt);
}

// Many senders against a slower receiver: every message arrives once, each sender's in its own order, and the
// queue never holds more than its capacity.
TEST(BoundedChannel, ManySendersLoseNothingAndKeepTheirOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 5'000;
    constexpr std::size_t kCapacity = 64;
    BoundedChannel<std::pair<int, int>> channel(kCapacity);
    std::atomic<long> in_flight{0};
    std::atomic<long> most_in_flight{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                // Counted before the send: a message counts from before it can be queued until it is taken.
                const long now = in_flight.fetch_add(1) + 1;
                long seen = most_in_flight.load();
                while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
                }
                ASSERT_TRUE(channel.send({s, i}));
            }
        });
    }
    std::vector<int> next(kSenders, 0);
    for (int n = 0; n < kSenders * kEach; ++n) {
        const auto message = channel.recv();
        ASSERT_TRUE(message.has_value());
        in_flight.fetch_sub(1);
        ASSERT_EQ(message->second, next[message->first]) << "sender " << message->first;
        ++next[message->first];
    }
    for (std::thread& t : senders) t.join();
    channel.close_senders();
    EXPECT_EQ(channel.recv(), std::nullopt);
    // Queued messages, plus at most one being handed in by each sender and the one the receiver has taken but not
    // yet counted off.
    EXPECT_LE(most_in_flight.load(), static_cast<long>(kCapacity) + kSenders + 1);
}


// A receiver on an empty channel and a sender on a full one sleep until the other end acts: nothing wakes them
// meanwhile (a waiting thread that looked again on a timer kept every idle indexing worker busy ten times a second).
TEST(BoundedChannel, AWaitingThreadSleepsUntilTheOtherEndActs) {
    struct Case {
        const char* name;
        bool sender;  // else a receiver
    };
    for (const Case c : {Case{"receiver of an empty channel", false}, Case{"sender of a full channel", true}}) {
        SCOPED_TRACE(c.name);
        BoundedChannel<int> channel(1);
        if (c.sender) {
            ASSERT_TRUE(channel.send(1));
        }
        std::atomic<pid_t> tid{0};
        auto waiter = std::async(std::launch::async, [&] {
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            return c.sender ? std::optional<int>(channel.send(2) ? 2 : 0) : channel.recv();
        });
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((tid.load() == 0 || look_at_thread(tid).state != 'S') && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        const ThreadLook before = look_at_thread(tid);
        ASSERT_EQ(before.state, 'S') << "the waiting thread never went to sleep";
        ASSERT_GE(before.voluntary_switches, 0);
        std::this_thread::sleep_for(300ms);
        const ThreadLook after = look_at_thread(tid);
        EXPECT_EQ(after.state, 'S');
        EXPECT_EQ(after.voluntary_switches, before.voluntary_switches) << "the waiting thread woke with nothing to do";
        if (c.sender) {
            EXPECT_EQ(channel.recv(), 1);
            EXPECT_EQ(waiter.get(), 2);
            EXPECT_EQ(channel.recv(), 2);
        } else {
            ASSERT_TRUE(channel.send(7));
            EXPECT_EQ(waiter.get(), 7);
        }
    }
}

// Every message through a channel of one slot, between several senders and several receivers: each one a hand-over
// that needs a wake-up. The waits have no time limit, so a lost wake-up leaves threads asleep for good: the test
// then fails at its limit (and closes both ends to let them go) instead of passing late.
TEST(BoundedChannel, HandOversThroughOneSlotLoseNoWakeUp) {
    constexpr int kSenders = 4;
    constexpr int kReceivers = 4;
    constexpr int kEach = 20'000;
    BoundedChannel<int> channel(1);
    std::atomic<long> received{0};
    std::atomic<long> sum{0};
    std::vector<std::future<void>> threads;
    for (int s = 0; s < kSenders; ++s)
        threads.push_back(std::async(std::launch::async, [&] {
            for (int i = 1; i <= kEach; ++i)
                if (!channel.send(i)) return;
        }));
    for (int r = 0; r < kReceivers; ++r)
        threads.push_back(std::async(std::launch::async, [&] {
            while (auto m = channel.recv()) {
                sum += *m;
                ++received;
            }
        }));
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    bool senders_done = true;
    for (int s = 0; s < kSenders; ++s) senders_done = senders_done && threads[s].wait_until(deadline) == std::future_status::ready;
    if (senders_done) channel.close_senders();
    bool receivers_done = senders_done;
    for (int r = kSenders; receivers_done && r < kSenders + kReceivers; ++r)
        receivers_done = threads[r].wait_until(deadline) == std::future_status::ready;
    if (!receivers_done) {
        channel.close_receivers();
        channel.close_senders();
    }
    for (auto& t : threads) t.get();
    ASSERT_TRUE(receivers_done) << "a wake-up was lost: threads slept beside a message or a free slot (" << received.load()
                                << " messages got through)";
    EXPECT_EQ(received.load(), static_cast<long>(kSenders) * kEach);
    EXPECT_EQ(sum.load(), static_cast<long>(kSenders) * kEach * (kEach + 1) / 2);
}

}  // namespace
}  // namespace fendra
