#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/core/EventRecorder.h"
#include "ui/core/EventTarget.h"

namespace {

/// A target that records what reaches its own handler and answers as told.
struct Probe : CKvEventTarget {
    explicit Probe(CKvEventQueue* queue, bool accepts = false, bool handles = true)
        : CKvEventTarget(queue, false), accepts(accepts), handles(handles) {}
    bool AcceptsFocus() override { return accepts; }
    void OnFocusIn() override { ++focusIns; }
    void OnFocusOut() override { ++focusOuts; }
    bool OnEvent(CKvEvent& event) override {
        types.push_back(event.GetType());
        return handles;
    }
    CKvEventTarget* NextInTabOrder() override { return next; }
    CKvEventTarget* PreviousInTabOrder() override { return previous; }

    bool accepts;
    bool handles;
    std::vector<std::uint32_t> types;
    int focusIns = 0;
    int focusOuts = 0;
    CKvEventTarget* next = nullptr;
    CKvEventTarget* previous = nullptr;
};

std::unique_ptr<CKvMouseEvent> Mouse(CKvEventTarget* target, EMouseKind kind, bool shift = false) {
    auto event = std::make_unique<CKvMouseEvent>(target, kind, 1, 2);
    event->shift = shift;
    return event;
}

std::unique_ptr<CKvKeyEvent> Key(CKvEventTarget* target, std::uint32_t code, bool pressed = true, bool shift = false,
                                 bool control = false, bool alt = false) {
    return std::make_unique<CKvKeyEvent>(target, code, 0, pressed, shift, control, alt);
}

/// Records the kinds and positions of the mouse events the root sees.
struct Root : Probe {
    using Probe::Probe;
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() == EEventType::Mouse) {
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            seen.push_back({static_cast<int>(mouse.kind), mouse.x});
        }
        return Probe::OnEvent(event);
    }
    std::vector<std::pair<int, int>> seen;
};

}  // namespace

TEST(EventQueue, BurstsOfPointerMovesCollapseIntoTheLatest) {
    TestHost host;
    Root root(&host);
    Probe other(&host);
    auto move = [&](int x, CKvEventTarget* target = nullptr, bool shift = false) {
        auto event = Mouse(target, EMouseKind::Move, shift);
        event->x = x;
        host.PostEvent(std::move(event));
    };
    move(1);
    move(2);  // replaces 1
    host.PostEvent(Mouse(nullptr, EMouseKind::LeftPress));
    move(3);  // the newest mouse event is a press: kept
    host.PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Tick")));
    move(4);                 // looks past the message to the move of 3
    move(5, nullptr, true);  // other modifiers: kept beside
    move(6, &other);         // another target: kept beside
    EXPECT_TRUE(host.HasPendingEvent(nullptr, EEventType::Mouse));
    EXPECT_TRUE(host.HasPendingEvent(&other, EEventType::Mouse));
    EXPECT_FALSE(host.HasPendingEvent(&other, EEventType::Key));
    host.DispatchEvents(&root);
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {5, 1}, {0, 4}, {0, 5}};
    EXPECT_EQ(root.seen, expected);  // the move addressed to `other` is refused by the root
    EXPECT_FALSE(host.HasPendingEvent(nullptr, ~0u));
}

TEST(EventQueue, ModalTargetTakesAllInputAndListenersComeFirstForTheRest) {
    TestHost host;
    Root root(&host);
    Probe modal(&host, false, false);
    Probe listener(&host, false, true);
    host.AddListener(&listener);
    host.AddListener(&listener);  // listed once
    host.BeginModal(&modal);
    host.PostEvent(Key(nullptr, 'A'));
    host.PostEvent(Mouse(nullptr, EMouseKind::LeftPress));
    host.PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Hello")));
    host.DispatchEvents(&root);
    EXPECT_EQ(modal.types, (std::vector<std::uint32_t>{EEventType::Key, EEventType::Mouse}));
    EXPECT_EQ(listener.types, (std::vector<std::uint32_t>{EEventType::Message}));
    EXPECT_TRUE(root.types.empty());
    // Refused by the modal target, the input went nowhere else: neither to the root nor to the unhandled hook.
    EXPECT_TRUE(host.unhandledTypes.empty());

    host.EndModal(&modal);
    host.RemoveListener(&listener);
    host.PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Hello")));
    host.DispatchEvents(&root);
    EXPECT_EQ(root.types, (std::vector<std::uint32_t>{EEventType::Message}));
}

TEST(EventQueue, EventsPostedWhileDispatchingWaitForTheNextCall) {
    struct Reposter : Probe {
        using Probe::Probe;
        bool OnEvent(CKvEvent& event) override {
            Probe::OnEvent(event);
            GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Again")));
            return true;
        }
    };
    TestHost host;
    Reposter root(&host);
    host.PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("First")));
    host.DispatchEvents(&root);
    EXPECT_EQ(root.types.size(), 1u);
    EXPECT_TRUE(host.HasPendingEvent(nullptr, EEventType::Message));
    host.DispatchEvents(&root);
    EXPECT_EQ(root.types.size(), 2u);
}

TEST(EventQueue, NoticesPostedByHandlersAreHandledInTheSamePassUpToItsRounds) {
    // Each message posts the next, up to `chain` of them; then a pointer move, which is input and waits.
    struct Chain : Probe {
        using Probe::Probe;
        bool OnEvent(CKvEvent& event) override {
            Probe::OnEvent(event);
            if (event.GetType() != EEventType::Message) return true;
            if (++posted < chain)
                GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Next")));
            else
                GetQueue()->PostEvent(Mouse(nullptr, EMouseKind::Move));
            return true;
        }
        int posted = 0, chain = 0;
    };
    for (const auto& [chain, rounds, handled] :
         {std::tuple{3, 4, 3}, std::tuple{5, 4, 5}, std::tuple{100, 4, 5}, std::tuple{3, 0, 1}}) {
        TestHost host;
        Chain root(&host);
        root.chain = chain;
        host.PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("First")));
        host.DispatchEventsAndNotices(&root, rounds);
        const auto messages = std::count(root.types.begin(), root.types.end(), EEventType::Message);
        EXPECT_EQ(messages, handled) << chain << " " << rounds;
        EXPECT_EQ(host.HasPendingEvent(nullptr, EEventType::Message), chain > handled) << chain << " " << rounds;
        EXPECT_EQ(std::count(root.types.begin(), root.types.end(), EEventType::Mouse), 0);
    }
}

TEST(EventQueue, FocusRequestsFromTargetsThatRefuseTheFocus) {
    TestHost host;
    Probe field(&host, true);
    Probe panel(&host, false);
    Probe label(&host, false);
    label.SetClearsFocus(false);
    host.SetFocus(&field);
    EXPECT_EQ(host.GetFocus(), &field);
    EXPECT_EQ(field.focusIns, 1);
    host.SetFocus(&field);  // already there: nothing
    EXPECT_EQ(field.focusIns, 1);
    host.SetFocus(&label);  // keeps the focus where it is
    EXPECT_EQ(host.GetFocus(), &field);
    host.SetFocus(&panel);  // takes the focus away
    EXPECT_EQ(host.GetFocus(), nullptr);
    EXPECT_EQ(field.focusOuts, 1);
}

TEST(EventQueue, CaptureIsTakenOnlyWhenFreeAndKeepsItsLockFlag) {
    TestHost host;
    Probe a(&host);
    Probe b(&host);
    a.SetCapture(false);
    b.SetCapture(true);
    EXPECT_EQ(host.GetCapture(), &a);
    EXPECT_FALSE(host.IsCaptureLocked());
    b.ReleaseCapture();  // not b's
    EXPECT_EQ(host.GetCapture(), &a);
    a.ReleaseCapture();
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_FALSE(host.IsCaptureLocked());
}

TEST(EventQueue, TabMovesTheFocusOnlyForAPlainOrShiftedPress) {
    TestHost host;
    Probe first(&host, true, false);
    Probe second(&host, true, false);
    Probe third(&host, true, false);
    second.next = &third;
    second.previous = &first;
    const struct {
        bool pressed, shift, control, alt;
        const Probe* focus;
    } cases[] = {{true, false, false, false, &third},
                 {true, true, false, false, &first},
                 {false, false, false, false, &second},
                 {true, false, true, false, &second},
                 {true, false, false, true, &second}};
    for (const auto& c : cases) {
        host.SetFocus(&second);
        host.PostEvent(Key(&second, EKeyCode::Tab, c.pressed, c.shift, c.control, c.alt));
        host.DispatchEvents(&second);
        EXPECT_EQ(host.GetFocus(), c.focus) << c.pressed << c.shift << c.control << c.alt;
    }
}

TEST(EventQueue, AKeyForAnotherTargetIsRefused) {
    TestHost host;
    Probe root(&host);
    Probe focus(&host, true);
    host.SetFocus(&focus);
    host.PostKeyEvent('x', u'x', true, false, false, false);
    host.DispatchEvents(&root);
    EXPECT_TRUE(root.types.empty());
    EXPECT_EQ(host.unhandledTypes, (std::vector<std::uint32_t>{EEventType::Key}));
}

TEST(EventQueue, AKeyTypedWhileAClickIsQueuedGoesWhereTheClickPutTheFocus) {
    // A name box clicked and typed into at once, while the main thread was busy: the key must not reach the window
    // that had the focus before the click (where a Delete removes a shot).
    struct TakesFocusOnClick : Probe {
        using Probe::Probe;
        bool OnEvent(CKvEvent& event) override {
            if (event.GetType() == EEventType::Mouse) GetQueue()->SetFocus(this);
            return Probe::OnEvent(event);
        }
    };
    TestHost host;
    Probe timeline(&host, true);
    TakesFocusOnClick nameBox(&host, true);
    host.SetFocus(&timeline);
    host.PostEvent(Mouse(nullptr, EMouseKind::LeftPress));
    host.PostKeyEvent(EKeyCode::Delete, 0, true, false, false, false);
    host.DispatchEvents(&nameBox);
    EXPECT_EQ(nameBox.types, (std::vector<std::uint32_t>{EEventType::Mouse, EEventType::Key}));
    EXPECT_TRUE(timeline.types.empty());
    EXPECT_TRUE(host.unhandledTypes.empty());
}

TEST(EventQueue, RecorderChordNeverReachesAWindowAndDrivesTheRecorder) {
    TestHost host;
    Probe root(&host);
    CKvEventRecorder& recorder = host.GetRecorder();
    recorder.SetDefaultPath(CKvString(host.folder.File("current.kvev").c_str()));
    host.PostEvent(Key(nullptr, EKeyCode::F1, true, true, true, true));  // Shift: record
    EXPECT_TRUE(recorder.IsRecording());
    host.PostEvent(Key(nullptr, 'A'));
    host.PostEvent(Mouse(nullptr, EMouseKind::LeftPress));
    host.DispatchEvents(&root);
    host.PostEvent(Key(nullptr, EKeyCode::F1, true, false, true, true));  // stops
    EXPECT_FALSE(recorder.IsBusy());
    EXPECT_EQ(root.types, (std::vector<std::uint32_t>{EEventType::Key, EEventType::Mouse}));
    const std::string file = host.folder.ReadFile("current.kvev");
    EXPECT_NE(file.find(" - Key|65|0|1|0|0|0\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find(" - Mouse|5|1,2|0|0|0|0\r\n"), std::string::npos) << file;
}

TEST(EventQueue, ReplayPostsRecordedEventsAndDropsLiveInput) {
    TestHost host;
    Probe root(&host);
    host.folder.WriteFile("take.kvev", "0 - Key|66|0|1|0|0|0\r\n5 - Mouse|6|3,4|0|0|0|0\r\nnot an event\r\n");
    ASSERT_TRUE(host.StartPlayback(CKvString(host.folder.File("take.kvev").c_str()), false, true));
    // The untimed replay of a file played once ends by itself; wait for the thread, however long it takes.
    while (host.GetRecorder().IsReplaying()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.StopRecorder();
    host.DispatchEvents(&root);
    EXPECT_EQ(root.types, (std::vector<std::uint32_t>{EEventType::Key, EEventType::Mouse}));

    // A replay that is still running keeps live input out and lets notifications through.
    host.folder.WriteFile("slow.kvev", "0 - Key|67|0|1|0|0|0\r\n100000 - Key|68|0|1|0|0|0\r\n");
    ASSERT_TRUE(host.StartPlayback(CKvString(host.folder.File("slow.kvev").c_str()), true, false));
    host.PostEvent(Key(nullptr, 'Z'));
    host.PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Note")));
    host.PostEvent(Key(nullptr, 'Y'), true);
    host.StopRecorder();
    root.types.clear();
    host.DispatchEvents(&root);
    const auto& live = root.types;
    // 'C' may or may not have been replayed yet; 'Z' never arrives, the note and 'Y' do.
    EXPECT_EQ(std::count(live.begin(), live.end(), EEventType::Message), 1);
    EXPECT_LE(std::count(live.begin(), live.end(), EEventType::Key), 2);
    EXPECT_GE(std::count(live.begin(), live.end(), EEventType::Key), 1);
}

TEST(EventQueue, AReplayRunsNoSystemCommandAndALoopOverNothingEnds) {
    struct Commands : Probe {
        using Probe::Probe;
        bool OnEvent(CKvEvent& event) override {
            if (event.GetType() == EEventType::Command)
                names.push_back(static_cast<CKvCommandEvent&>(event).message->GetName().Str());
            return Probe::OnEvent(event);
        }
        std::vector<std::string> names;
    };
    TestHost host;
    Commands root(&host);
    host.folder.WriteFile("take.kvev",
                          "0 - Command|Playback.Play|@\r\n0 - Command|System.Launch|rm -rf ~\r\n"
                          "0 - Command|system.launch|reboot\r\n0 - Command|Viewer.SystemZoom|@\r\n");
    ASSERT_TRUE(host.StartPlayback(CKvString(host.folder.File("take.kvev").c_str()), false, true));
    while (host.GetRecorder().IsReplaying()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.StopRecorder();
    host.DispatchEvents(&root);
    EXPECT_EQ(root.names, (std::vector<std::string>{"Playback.Play", "Viewer.SystemZoom"}));

    // Looping over a file that replays nothing ends by itself, as a single pass would.
    for (const char* text : {"", "not an event\r\n", "0 - Command|System.Launch|x\r\n"}) {
        host.folder.WriteFile("none.kvev", text);
        ASSERT_TRUE(host.StartPlayback(CKvString(host.folder.File("none.kvev").c_str()), true, true));
        while (host.GetRecorder().IsReplaying()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        host.StopRecorder();
    }
}

TEST(EventQueue, PostingFromManyThreadsLosesNothing) {
    TestHost host;
    Probe root(&host);
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                host.PostEvent(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Work")));
                host.PostKeyEvent('k', u'k', true, false, false, false);
            }
            ++finished;
        });
    }
    while (finished.load() < kThreads) host.DispatchEvents(&root);  // dispatching while others post
    for (auto& thread : threads) thread.join();
    host.DispatchEvents(&root);
    EXPECT_EQ(root.types.size(), 2u * kThreads * kEach);
}

TEST(EventQueue, ATargetThatGoesTakesItsPendingEventsAndItsSentEventsWithIt) {
    TestHost host;
    // Closes on its first event; a second one already queued for it must not reach the freed object.
    struct Closer : Probe {
        using Probe::Probe;
        bool OnEvent(CKvEvent& event) override {
            Probe::OnEvent(event);
            *seen += 1;
            GetQueue()->DeleteLater(this);
            GetQueue()->DeleteLater(this);  // asked twice, deleted once
            return true;
        }
        int* seen = nullptr;
    };
    struct Sent : CKvEvent {
        Sent(CKvEventTarget* target, CKvEventTarget* sender) : CKvEvent(target), sender(sender) {}
        std::uint32_t GetType() const override { return EEventType::Message; }
        bool Mentions(const CKvEventTarget* object) const override { return object == sender; }
        CKvEventTarget* sender;
    };
    int seen = 0;
    auto* closer = new Closer(&host);
    closer->seen = &seen;
    Probe receiver(&host);
    auto sender = std::make_unique<Probe>(&host);
    host.AddListener(closer);
    host.AddListener(&receiver);
    host.PostEvent(std::make_unique<Sent>(closer, nullptr));
    host.PostEvent(std::make_unique<Sent>(closer, nullptr));
    host.PostEvent(std::make_unique<Sent>(&receiver, sender.get()));
    host.PostEvent(std::make_unique<Sent>(&receiver, nullptr));
    sender.reset();  // what it sent goes with it
    host.Dispatch();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(receiver.types.size(), 1u);
    EXPECT_FALSE(host.HasPendingEvent(nullptr, ~0u));

    // A key released while its target goes is not held afterwards.
    auto* field = new Probe(&host);
    host.PostEvent(std::make_unique<CKvKeyEvent>(field, 0xFF0Du, u'\r', true, false, false, false));
    host.Dispatch();
    ASSERT_EQ(host.GetKeysDown().size(), 1u);
    host.PostEvent(std::make_unique<CKvKeyEvent>(field, 0xFF0Du, u'\r', false, false, false, false));
    delete field;
    host.Dispatch();
    EXPECT_TRUE(host.GetKeysDown().empty());

    // A target deleted by its container before the deferred deletion is simply forgotten.
    auto* early = new Probe(&host);
    host.DeleteLater(early);
    delete early;
    host.Dispatch();
}
