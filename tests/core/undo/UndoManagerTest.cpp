#include "core/undo/UndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/undo/GestureStep.h"

namespace {

struct Value : CKvSharedResource {
    Value() { AddTypeId<Value>(); }
    Value(const Value& other) : CKvSharedResource(other), number(other.number), bytes(other.bytes) {
        AddTypeId<Value>();
    }
    [[nodiscard]] std::uint64_t GetMemoryUse() const override {
        return bytes / static_cast<std::uint64_t>(GetRefCount());
    }
    int number = 0;
    std::uint64_t bytes = 16;
};

/// An undoable object: one integer in a shared payload.
class Counter : public CKvSharedDataHolder<Value> {
public:
    explicit Counter(int number = 0, std::uint64_t bytes = 16) {
        Write().number = number;
        Write().bytes = bytes;
    }
    [[nodiscard]] int Get() const { return Read().number; }
    void Set(int number) { Write().number = number; }
};

struct Listener : CKvUndoRestoreListener {
    void OnStateRestored(IKvSharedDataHolder* object) override { restored.push_back(object); }
    std::vector<IKvSharedDataHolder*> restored;
};

class View : public CKvUndoHistoryView, public IKvMessageQueue {
public:
    void Clear() override { lines.clear(); }
    void AddLine(const CKvString& text) override { lines.push_back(text.GetText()); }
    void SelectLine(std::int32_t row) override { selected = row; }
    IKvMessageQueue* GetEventQueue() override { return this; }
    void AddMessageListener(IKvMessageListener* listener) override { target = listener; }
    void RemoveMessageListener(IKvMessageListener* listener) override {
        if (target == listener) target = nullptr;
    }
    void PostMessage(IKvMessageListener* listener, const CKvString& name) override {
        if (listener == target) posted.push_back(name.GetText());
    }
    void Dispatch() {
        for (const auto& name : std::exchange(posted, {})) target->OnMessage(CKvString(name.c_str()));
    }

    std::vector<std::string> lines;
    std::vector<std::string> posted;
    std::int32_t selected = -1;
    IKvMessageListener* target = nullptr;
};

/// Records `object` under `description`, then changes it to `number`: one edit as an editor makes it.
void Edit(CKvUndoManager& undo, Counter& object, int number, const char* description) {
    IKvSharedDataHolder* objects[] = {&object};
    undo.RecordStep(objects, CKvString(description));
    object.Set(number);
}

}  // namespace

TEST(UndoManager, RecordingTheSameStatesTwiceAddsNothing) {
    CKvUndoManager undo;
    undo.Enable(CKvString("Session start"));
    Counter counter;
    IKvSharedDataHolder* objects[] = {&counter};
    for (int i = 0; i < 3; ++i) undo.RecordStep(objects, CKvString("Same"));
    // The first entry is labelled by Enable, the second by the first call; the third equals the second.
    ASSERT_EQ(undo.GetEntryCount(), 2);
    EXPECT_STREQ(undo.GetDescription(0).GetText(), "Session start");
    EXPECT_STREQ(undo.GetDescription(1).GetText(), "Same");
}

TEST(UndoManager, UndoAndRedoWalkTheStatesBackAndForth) {
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    Counter counter(1);
    Listener listener;
    undo.AddRestoreListener(&listener);
    undo.Redo(false);  // nothing undone: nothing happens
    EXPECT_TRUE(listener.restored.empty());

    Edit(undo, counter, 2, "to two");
    Edit(undo, counter, 3, "to three");
    // Each move is named by the change it takes back or makes again.
    const auto names = [&] { return undo.GetUndoDescription().Str() + " | " + undo.GetRedoDescription().Str(); };
    EXPECT_EQ(names(), "to three | ");
    undo.Undo(false);
    EXPECT_EQ(counter.Get(), 2);
    EXPECT_EQ(names(), "to two | to three");
    undo.Undo(false);
    EXPECT_EQ(counter.Get(), 1);
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_EQ(names(), " | to two");
    undo.Redo(false);
    EXPECT_EQ(counter.Get(), 2);
    undo.Redo(false);
    EXPECT_EQ(counter.Get(), 3);
    EXPECT_EQ(names(), "to three | ");
    EXPECT_EQ(undo.GetCursor(), -1);
    EXPECT_FALSE(undo.CanRedo());
    EXPECT_EQ(listener.restored.size(), 4u);
}

TEST(UndoManager, RecordingAfterUndoDropsTheRedoTail) {
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    Counter counter(1);
    Edit(undo, counter, 2, "A");
    Edit(undo, counter, 3, "B");
    Edit(undo, counter, 4, "C");
    undo.Undo(false);
    undo.Undo(false);
    ASSERT_EQ(counter.Get(), 2);
    Edit(undo, counter, 9, "D");
    // Entries Start, A were kept up to the cursor; the two undone (labelled A and B) gave way to one labelled A.
    ASSERT_EQ(undo.GetEntryCount(), 2);
    EXPECT_STREQ(undo.GetDescription(1).GetText(), "A");
    EXPECT_FALSE(undo.CanRedo());
    undo.Undo(false);
    EXPECT_EQ(counter.Get(), 2);
    undo.Undo(false);
    EXPECT_EQ(counter.Get(), 1);
}

TEST(UndoManager, AGesturesChangesJoinItsStepOnlyWhileTheHistoryStaysWhereTheStepLeftIt) {
    // A drag records its step at its first change and joins the later ones to it. Whatever moves the history
    // meanwhile (an undo, a redo, another step, a history started afresh) ends that: joined to a step undone or
    // gone, a change could never be undone.
    const struct {
        const char* meanwhile;
        void (*move)(CKvUndoManager&, Counter&);
    } cases[] = {
        {"nothing", [](CKvUndoManager&, Counter&) {}},
        {"undo", [](CKvUndoManager& undo, Counter&) { undo.Undo(false); }},
        {"undo and redo", [](CKvUndoManager& undo, Counter&) { undo.Undo(false), undo.Redo(false); }},
        {"another step", [](CKvUndoManager& undo, Counter& other) { Edit(undo, other, 7, "other"); }},
        {"a fresh history", [](CKvUndoManager& undo, Counter&) { undo.Disable(), undo.Enable(CKvString("Opened")); }},
        {"a redo with nothing to redo", [](CKvUndoManager& undo, Counter&) { undo.Redo(false); }},
    };
    for (const auto& [meanwhile, move] : cases) {
        CKvUndoManager undo;
        undo.Enable(CKvString("Start"));
        Counter counter(1), other;
        CKvGestureStep step(undo);
        EXPECT_FALSE(step.Joins()) << "a gesture that recorded nothing joins nothing";
        Edit(undo, counter, 2, "drag");
        step.Note();
        EXPECT_TRUE(step.Joins()) << meanwhile;
        const std::uint64_t stamp = undo.GetStamp();
        move(undo, other);
        const bool stays = std::string(meanwhile) == "nothing" || std::string(meanwhile).starts_with("a redo");
        EXPECT_EQ(step.Joins(), stays) << meanwhile;
        EXPECT_EQ(undo.GetStamp() == stamp, step.Joins()) << meanwhile;
    }
}

TEST(UndoManager, ReferenceStepsBoundTheLongMoves) {
    CKvUndoManager undo;
    Counter counter(0);
    Edit(undo, counter, 1, "ignored while disabled");
    EXPECT_EQ(undo.GetEntryCount(), 0);
    undo.Enable(CKvString("Start"));
    for (int i = 1; i <= 4; ++i) Edit(undo, counter, i, "step");
    EXPECT_TRUE(undo.HasReferenceBehind());
    undo.Undo(true);
    // Back to the first entry after Enable, restoring every step on the way.
    EXPECT_EQ(counter.Get(), 1);
    EXPECT_EQ(undo.GetCursor(), 0);
    EXPECT_FALSE(undo.HasReferenceAhead());
    // With no reference ahead, the long redo stops at the newest entry; one more step shows the present.
    undo.Redo(true);
    EXPECT_EQ(counter.Get(), 3);
    EXPECT_EQ(undo.GetCursor(), 3);
    undo.Redo(false);
    EXPECT_EQ(counter.Get(), 4);
    EXPECT_EQ(undo.GetCursor(), -1);
}

TEST(UndoManager, AnEntryRedoesOnlyTheObjectsItSaved) {
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    Counter first(10);
    Counter second(20);
    IKvSharedDataHolder* both[] = {&first, &second};
    undo.RecordStep(both, CKvString("both"));
    first.Set(11);
    second.Set(21);
    Edit(undo, second, 22, "second");
    undo.Undo(false);  // saves second's present state (22) in the newer entry
    EXPECT_EQ(second.Get(), 21);
    undo.Undo(false);  // saves first's present state (11) in the older entry only
    EXPECT_EQ(first.Get(), 10);
    EXPECT_EQ(second.Get(), 20);
    undo.Redo(false);
    EXPECT_EQ(first.Get(), 11);
    EXPECT_EQ(second.Get(), 21);
    undo.Redo(false);
    EXPECT_EQ(second.Get(), 22);
}

TEST(UndoManager, RedoBringsBackObjectsThatTheNextStepDoesNotName) {
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    Counter grading(0);
    Counter timeline(0);
    Edit(undo, grading, 1, "grade");
    Edit(undo, timeline, 1, "trim");
    Edit(undo, grading, 2, "grade again");
    for (int i = 0; i < 3; ++i) undo.Undo(false);
    ASSERT_EQ(std::make_pair(grading.Get(), timeline.Get()), std::make_pair(0, 0));
    undo.Redo(false);  // redoes the first grade only
    EXPECT_EQ(std::make_pair(grading.Get(), timeline.Get()), std::make_pair(1, 0));
    undo.Redo(false);
    EXPECT_EQ(std::make_pair(grading.Get(), timeline.Get()), std::make_pair(1, 1));
    undo.Redo(false);
    EXPECT_EQ(std::make_pair(grading.Get(), timeline.Get()), std::make_pair(2, 1));
}

TEST(UndoManager, TheLimitDropsOldestStepsButKeepsTheLastAndTheCursor) {
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    undo.SetMemoryLimit(16);  // 16 KiB
    Counter big(0, 10 * 1024);
    Edit(undo, big, 1, "a");
    Edit(undo, big, 2, "b");
    Edit(undo, big, 3, "c");
    // 10 KiB + 10 KiB + half of the 10 KiB that the live object still shares exceed 16 KiB: the oldest goes.
    EXPECT_EQ(undo.GetEntryCount(), 2);
    Counter huge(0, 64 * 1024);
    Edit(undo, huge, 1, "c");
    EXPECT_EQ(undo.GetEntryCount(), 1);  // the last entry stays even above the limit
    undo.SetMemoryLimit(1);              // clamped to 16 KiB
    EXPECT_EQ(undo.GetMemoryLimit(), 16u * 1024u);
}

TEST(UndoManager, ADestroyedObjectIsForgottenAndTheOthersStillUndo) {
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    Counter keeper(1);
    auto graded = std::make_unique<Counter>(5);
    Edit(undo, *graded, 6, "grade");
    IKvSharedDataHolder* both[] = {&keeper, graded.get()};
    undo.RecordStep(both, CKvString("delete"));
    keeper.Set(2);
    graded.reset();  // the clip and its grading are gone
    undo.Undo(false);
    undo.Undo(false);
    EXPECT_EQ(keeper.Get(), 1);
    undo.Redo(false);
    undo.Redo(false);
    EXPECT_EQ(keeper.Get(), 2);
}

TEST(UndoManager, TheViewShowsThePresentFirstAndTheStepsNewestFirst) {
    CKvUndoManager undo;
    View view;
    undo.SetHistoryView(&view);
    view.Dispatch();
    EXPECT_EQ(view.lines, std::vector<std::string>{"Undo is disabled"});

    undo.Enable(CKvString("Start"));
    Counter counter;
    Edit(undo, counter, 1, "one");
    Edit(undo, counter, 2, "two");
    EXPECT_TRUE(view.lines.size() == 1) << "refreshed only where the queue dispatches";
    view.Dispatch();
    EXPECT_EQ(view.lines, (std::vector<std::string>{"two", "one", "Start"}));
    EXPECT_EQ(view.selected, 0);
    undo.Undo(false);
    EXPECT_EQ(view.selected, 1);
    undo.SetHistoryView(nullptr);
    EXPECT_EQ(view.target, nullptr);
}

TEST(UndoManager, RandomEditsUndosAndRedosFollowALinearHistory) {
    std::mt19937 random(20261228);
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    Counter a(0);
    Counter b(0);
    std::vector<std::pair<int, int>> history{{0, 0}};
    std::size_t position = 0;
    for (int step = 0; step < 2000; ++step) {
        const unsigned choice = random() % 3;
        if (choice == 0) {
            IKvSharedDataHolder* objects[] = {&a, &b};
            const bool both = random() % 2;
            undo.RecordStep(std::span(objects, both ? 2 : 1), CKvString("edit"));
            const int value = static_cast<int>(random() % 1000);
            a.Set(value);
            if (both) b.Set(value + 1);
            history.resize(position + 1);
            history.emplace_back(a.Get(), b.Get());
            position = history.size() - 1;
        } else if (choice == 1) {
            undo.Undo(false);
            if (position > 0) --position;
        } else {
            undo.Redo(false);
            if (position + 1 < history.size()) ++position;
        }
        ASSERT_EQ(std::make_pair(a.Get(), b.Get()), history[position]) << "step " << step;
    }
}

TEST(UndoManager, AListenerHearsTheProgramsHistoryFromItsMakingToItsEnd) {
    Counter counter;
    std::vector<IKvSharedDataHolder*> heard;
    {
        Listener listener;
        // Added again by hand, as older owners do: it still hears each restore once.
        CKvUndoManager::Instance().AddRestoreListener(&listener);
        CKvUndoManager::Instance().NotifyRestored(&counter);
        heard = listener.restored;
    }
    EXPECT_EQ(heard, (std::vector<IKvSharedDataHolder*>{&counter}));
    // Gone with its end: a restore now reaches nobody that died.
    CKvUndoManager::Instance().NotifyRestored(&counter);
}
