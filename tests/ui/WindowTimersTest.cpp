#include <gtest/gtest.h>

#include <functional>

#include "support/ui/TestHost.h"
#include "ui/core/Window.h"

namespace {

/// A window that counts its timer calls and may run an action from inside one.
class Ticking : public CKvWindow {
public:
    Ticking(CKvWindowContainer* parent, std::vector<std::string>* log, const char* name)
        : CKvWindow(parent, {0, 0, 10, 10}, {.visible = true, .noSurface = true}, CKvString(name)), m_log(log) {}
    void OnTimer(std::int32_t id) override {
        m_log->push_back(GetName().Str() + ":" + std::to_string(id));
        if (action) action();
    }
    std::function<void()> action;

private:
    std::vector<std::string>* m_log;
};

const CKvWindowTimers::Entry* Find(const CKvWindowTimers& timers, const CKvWindow* window, std::int32_t id) {
    for (const auto& entry : timers.GetEntries()) {
        if (entry.window == window && entry.id == id) return &entry;
    }
    return nullptr;
}

}  // namespace

TEST(WindowTimers, AStarvedTimerSkipsItsMissedPeriodsAndALateOneKeepsItsRhythm) {
    TestHost host;
    std::vector<std::string> log;
    Ticking starved(host.root.get(), &log, "starved");
    Ticking late(host.root.get(), &log, "late");
    host.timers.SetTimer(&starved, 1, 0.02);
    host.timers.SetTimer(&late, 2, 0.02);
    const std::uint64_t set = host.clock.now;
    host.clock.AdvanceMs(20 + 30);  // late by 30 ms: within twice the interval (40)
    host.timers.RunDue();
    EXPECT_EQ(log, (std::vector<std::string>{"starved:1", "late:2"}));
    EXPECT_EQ(Find(host.timers, &late, 2)->due, set + 40'000'000u);  // 10 ms before now: it catches up later
    host.clock.AdvanceMs(20 + 50 - 50);                              // starved is due again 50 ms late
    log.clear();
    Find(const_cast<CKvWindowTimers&>(host.timers), &starved, 1);
    host.timers.KillTimer(&late, 2);
    host.timers.SetTimer(&starved, 1, 0.02);
    const std::uint64_t due = Find(host.timers, &starved, 1)->due;
    host.clock.now = due + 50'000'000u;
    host.timers.RunDue();
    EXPECT_EQ(log, std::vector<std::string>{"starved:1"});
    EXPECT_EQ(Find(host.timers, &starved, 1)->due, host.clock.now + 20'000'000u);  // 50 > 2 × 20
}

TEST(WindowTimers, SettingAgainRestartsThePeriodAtTheEndOfTheList) {
    TestHost host;
    std::vector<std::string> log;
    Ticking a(host.root.get(), &log, "a");
    Ticking b(host.root.get(), &log, "b");
    host.timers.SetTimer(&a, 7, 0.1);
    host.timers.SetTimer(&b, 7, 0.1);
    host.clock.AdvanceMs(60);
    host.timers.SetTimer(&a, 7, 0.1);
    ASSERT_EQ(host.timers.GetEntries().back().window, &a);
    EXPECT_EQ(host.timers.GetEntries().back().due, host.clock.now + 100'000'000u);
    host.clock.AdvanceMs(40);
    host.timers.RunDue();
    EXPECT_EQ(log, std::vector<std::string>{"b:7"});
    host.timers.KillTimer(&b, 7);
    EXPECT_FALSE(host.timers.HasTimer(&b, 7));
    host.timers.KillTimer(&b, 7);  // not there: nothing but the change mark
    EXPECT_TRUE(host.timers.HasTimer(&a, 7));
}

TEST(WindowTimers, ACallbackMayKillOrDestroyTheNextWindowInTheList) {
    TestHost host;
    std::vector<std::string> log;
    Ticking first(host.root.get(), &log, "first");
    auto second = std::make_unique<Ticking>(host.root.get(), &log, "second");
    Ticking third(host.root.get(), &log, "third");
    host.timers.SetTimer(&first, 1, 0.01);
    host.timers.SetTimer(second.get(), 1, 0.01);
    host.timers.SetTimer(&third, 1, 0.01);
    first.action = [&] { second.reset(); };  // its destructor removes its timers
    host.clock.AdvanceMs(10);
    host.timers.RunDue();
    // The scan restarted after the removal; `first` is not due again, so it did not fire twice.
    EXPECT_EQ(log, (std::vector<std::string>{"first:1", "third:1"}));
    EXPECT_EQ(host.timers.GetEntries().size(), 2u);
}

TEST(WindowTimers, ATimerDueAgainAfterARestartFiresAgainInTheSameRun) {
    TestHost host;
    std::vector<std::string> log;
    Ticking behind(host.root.get(), &log, "behind");
    Ticking killer(host.root.get(), &log, "killer");
    Ticking victim(host.root.get(), &log, "victim");
    host.timers.SetTimer(&behind, 1, 0.02);
    host.timers.SetTimer(&killer, 1, 0.05);  // exactly due: next due 50 ms after now
    host.timers.SetTimer(&victim, 5, 10.0);
    host.clock.AdvanceMs(20 + 30);  // behind: next due 10 ms before now
    killer.action = [&] {
        if (host.timers.HasTimer(&victim, 5)) host.timers.KillTimer(&victim, 5);
    };
    host.timers.RunDue();
    EXPECT_EQ(log, (std::vector<std::string>{"behind:1", "killer:1", "behind:1"}));
}
