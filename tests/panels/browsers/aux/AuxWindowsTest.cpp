#include <gtest/gtest.h>

#include "core/MemoryManager.h"
#include "core/SharedDataHolder.h"
#include "core/SharedResource.h"
#include "core/undo/UndoManager.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/aux/MemoryStatusWindow.h"
#include "panels/browsers/aux/UndoBrowser.h"

namespace {

struct Value : CKvSharedResource {
    Value() { AddTypeId<Value>(); }
    Value(const Value& other) : CKvSharedResource(other), number(other.number) { AddTypeId<Value>(); }
    [[nodiscard]] std::uint64_t GetMemoryUse() const override { return 16; }
    int number = 0;
};

class Counter : public CKvSharedDataHolder<Value> {
public:
    [[nodiscard]] int Get() const { return Read().number; }
    void Set(int number) { Write().number = number; }
};

}  // namespace

TEST(MemoryFigures, DigitsAreGroupedInThreesFromTheRight) {
    const struct {
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1 000"}, {12345678, "12 345 678"}, {UINT64_MAX, "18 446 744 073 709 551 615"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(GroupDigits(value).Str(), text) << value;
}

// A limit set below what the process holds outside the pool (a small cache share of the memory) leaves no room
// for large blocks: the figure reads 0, not a number wrapped round below zero.
TEST(MemoryFigures, ALimitBelowTheMemoryOutsideThePoolLeavesNoRoomForLargeBlocks) {
    CKvMemoryManager manager;
    manager.SetLimit(1 << 20);
    void* block = manager.Reallocate(nullptr, 64 << 10, false);  // measures the memory outside the pool
    ASSERT_GT(manager.GetPeakUnmanaged(), manager.GetLimit());
    const std::uint64_t workingSet = CKvMemoryManager::GetWorkingSetSize();
    const auto figures = HeapFigures(manager, workingSet);
    EXPECT_EQ(figures[0], std::uint64_t{1} << 20);
    EXPECT_EQ(figures[1], 0u);
    EXPECT_EQ(figures[2], workingSet);
    (void)manager.Reallocate(block, 0, false);
}

TEST(UndoBrowser, ChoosingARowStepsTheHistoryToItAndTheCurrentRowChangesNothing) {
    PixelHost host;
    CKvUndoManager undo;
    undo.Enable(CKvString("Session start"));
    Counter counter;
    IKvSharedDataHolder* objects[] = {&counter};
    for (int i = 1; i <= 3; ++i) {
        undo.RecordStep(objects, CKvString("Grade ") + CKvString::FromInt(i));
        counter.Set(i);
    }
    auto* browser = new CKvUndoBrowser(host.root.get(), {0, 0, 300, 200}, &undo);
    undo.PostViewUpdate();
    host.Dispatch();
    CKvUndoHistoryList& list = browser->GetList();
    const std::uint32_t rows = list.GetRowCount();
    ASSERT_EQ(rows, 4u);  // the present state and three steps
    EXPECT_EQ(list.GetCurrentRow(), 0u);

    browser->GoToRow(0, rows);  // the present: nothing moves
    EXPECT_EQ(counter.Get(), 3);
    browser->GoToRow(rows - 1, rows);  // the bottom row: all the way back
    EXPECT_EQ(counter.Get(), 0);
    EXPECT_FALSE(undo.CanUndo());
    browser->GoToRow(1, rows);
    EXPECT_EQ(counter.Get(), 2);
    browser->GoToRow(0, rows);
    EXPECT_EQ(counter.Get(), 3);
    EXPECT_FALSE(undo.CanRedo());
    // While an edit is held open (a drag on the timeline) a row, chosen by a click or the arrows, moves nothing,
    // and the list goes back to the row of the present.
    bool editOpen = true;
    browser->SetMoveGuard([&] { return !editOpen; });
    list.SetCurrentRow(2, false);
    browser->GoToRow(2, rows);
    EXPECT_EQ(counter.Get(), 3);
    EXPECT_TRUE(undo.CanUndo());
    host.Dispatch();
    EXPECT_EQ(list.GetCurrentRow(), 0u);
    editOpen = false;
    browser->GoToRow(2, rows);
    EXPECT_EQ(counter.Get(), 1);
    browser->GoToRow(0, rows);
    EXPECT_EQ(counter.Get(), 3);
    delete browser;  // detaches the list

    undo.Disable();
    CKvUndoBrowser disabled(host.root.get(), {0, 0, 300, 200}, &undo);
    undo.PostViewUpdate();
    host.Dispatch();
    ASSERT_EQ(disabled.GetList().GetRowCount(), 1u);
    EXPECT_EQ(disabled.GetList().GetRowText(0)->Str(), "Undo is disabled");
    disabled.GoToRow(0, 1);
    EXPECT_EQ(counter.Get(), 3);
}
