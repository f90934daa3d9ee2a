#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "core/CommandQueue.h"
#include "core/MasterClock.h"

namespace {

std::unique_ptr<CKvCommandMessage> Message(const char* name, std::uint64_t due = 0) {
    auto message = std::make_unique<CKvCommandMessage>(CKvString(name));
    message->SetDue(due);
    return message;
}

std::atomic<int> g_deleted{0};
class CCountedMessage : public CKvCommandMessage {
public:
    CCountedMessage() : CKvCommandMessage(CKvString("A.Counted")) {}
    ~CCountedMessage() override { ++g_deleted; }
};

}  // namespace

TEST(CommandQueue, OrdersByDueTimeThenByPosting) {
    CKvCommandQueue queue;
    EXPECT_EQ(queue.TakeDue(), nullptr);
    queue.Post(Message("first"));
    queue.Post(Message("second"));
    queue.Post(Message("late", 30));  // due times in the past: all due, in order
    queue.Post(Message("early", 10));
    queue.Post(Message("middle", 20));
    queue.Post(Message("early too", 10));
    queue.Post(Message("negative delay keeps its due", 15), -50);
    const char* expected[] = {"first",  "second", "early", "early too", "negative delay keeps its due",
                              "middle", "late"};
    for (const char* name : expected) {
        const auto message = queue.TakeDue();
        ASSERT_NE(message, nullptr) << name;
        EXPECT_EQ(message->GetName().Str(), name);
    }
    EXPECT_EQ(queue.TakeDue(), nullptr);
}

TEST(CommandQueue, DelaysAndTolerance) {
    CKvCommandQueue queue;
    const std::uint64_t before = CKvMasterClock::Instance().Now();
    // Delays far beyond any pause of a loaded machine, so that "not yet due" holds however slowly this runs.
    queue.Post(Message("in 500 s"), 500000);
    queue.Post(Message("now"), 0);
    queue.Post(Message("in 100 s"), 100000);
    EXPECT_EQ(queue.GetCount(), 3u);
    auto now = queue.TakeDue();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetName().Str(), "now");
    EXPECT_EQ(queue.PeekDue(), nullptr);
    EXPECT_EQ(queue.TakeDue(), nullptr);  // the others are not due yet
    queue.Clear();

    // The due time is the delay from now; the head may be 0.1 ms early.
    auto delayed = Message("delayed");
    queue.Post(std::move(delayed), 250);
    queue.Clear();
    const std::uint64_t t = CKvMasterClock::Instance().Now();
    queue.Post(Message("50 us ahead", t + 50000));
    const CKvCommandMessage* peeked = queue.PeekDue();
    ASSERT_NE(peeked, nullptr);
    EXPECT_EQ(peeked->GetName().Str(), "50 us ahead");
    EXPECT_NE(queue.TakeDue(), nullptr);
    queue.Post(Message("10 s ahead", CKvMasterClock::Instance().Now() + 10000000000));  // well past the tolerance
    EXPECT_EQ(queue.TakeDue(), nullptr);
    queue.Clear();

    auto timed = std::make_unique<CKvCommandMessage>(CKvString("timed"));
    CKvCommandMessage* raw = timed.get();
    queue.Post(std::move(timed), 100);
    const std::uint64_t after = CKvMasterClock::Instance().Now();
    EXPECT_GE(raw->GetDue(), before + 100000000);
    EXPECT_LE(raw->GetDue(), after + 100000000);
}

TEST(CommandQueue, ClearDeletesWhatItHolds) {
    g_deleted = 0;
    {
        CKvCommandQueue queue;
        queue.Post(std::make_unique<CCountedMessage>());
        queue.Post(std::make_unique<CCountedMessage>(), 1000);
        queue.Clear();
        EXPECT_EQ(g_deleted, 2);
        queue.Post(std::make_unique<CCountedMessage>(), 1000);
    }
    EXPECT_EQ(g_deleted, 3);  // and so does its destruction
}

TEST(CommandQueue, PostingFromManyThreads) {
    CKvCommandQueue queue;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::atomic<int> taken{0};
    std::atomic<bool> posting{true};

    // Posters and a taker at once: nothing is lost or handed out twice.
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&queue, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto message = std::make_unique<CKvCommandMessage>(CKvString("Thread.Post"), std::int32_t{i});
                message->SetValue(t);
                message->SetDue(static_cast<std::uint64_t>(i % 7));  // in the past: due at once
                queue.Post(std::move(message));
            }
        });
    }
    std::thread taker([&] {
        while (posting || queue.GetCount() > 0) {
            if (queue.TakeDue()) ++taken;
        }
    });
    for (auto& poster : posters) poster.join();
    posting = false;
    taker.join();
    EXPECT_EQ(taken, kThreads * kPerThread);

    // Posters alone, then one drain: due times never decrease, and a poster's messages of one due time come out
    // in the order it posted them.
    posters.clear();
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&queue, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto message = std::make_unique<CKvCommandMessage>(CKvString("Thread.Post"), std::int32_t{i});
                message->SetValue(t);
                message->SetDue(static_cast<std::uint64_t>((i * 7919) % 13));
                queue.Post(std::move(message));
            }
        });
    }
    for (auto& poster : posters) poster.join();
    std::uint64_t lastDue = 0;
    std::map<std::pair<int, std::uint64_t>, int> lastIndex;  // (thread, due) -> last parameter seen
    int drained = 0;
    while (auto message = queue.TakeDue()) {
        ++drained;
        ASSERT_GE(message->GetDue(), lastDue);
        lastDue = message->GetDue();
        const auto key = std::make_pair(message->GetValue(), message->GetDue());
        const int index = message->GetParameterInt();
        if (lastIndex.contains(key)) {
            ASSERT_GT(index, lastIndex[key]);
        }
        lastIndex[key] = index;
    }
    EXPECT_EQ(drained, kThreads * kPerThread);
}
