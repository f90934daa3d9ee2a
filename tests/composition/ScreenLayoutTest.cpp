#include <gtest/gtest.h>

#include "composition/ScreenLayout.h"
#include "core/XMLReader.h"

namespace {

std::vector<std::int32_t> Cells(const CKvScreenLayout& layout) {
    std::vector<std::int32_t> cells;
    for (std::int32_t cell = 0; cell < layout.GetShownCellCount(); ++cell)
        cells.push_back(layout.GetCellPlayhead(cell));
    return cells;
}

}  // namespace

TEST(ScreenLayout, AnAutomaticLayoutShowsEveryPictureInTheSmallestGrid) {
    const struct {
        std::int32_t playheads;
        bool still;
        std::int32_t columns, rows;
    } cases[] = {{0, false, 1, 1}, {1, false, 1, 1}, {1, true, 2, 1},  {3, false, 2, 2},
                 {5, false, 3, 2}, {7, false, 3, 3}, {12, false, 3, 3}};
    for (const auto& [playheads, still, columns, rows] : cases) {
        CKvScreenLayout layout;
        layout.SetPlayheadCount(playheads, still);
        EXPECT_EQ(layout.GetHCells(), columns) << playheads;
        EXPECT_EQ(layout.GetVCells(), rows) << playheads;
        EXPECT_EQ(layout.GetCellPlayhead(0), playheads + still > 0 ? 0 : CKvScreenLayout::kEmpty) << playheads;
    }
    CKvScreenLayout tall;
    tall.SetVertical(true);
    tall.SetPlayheadCount(2, false);
    EXPECT_EQ(tall.GetHCells(), 1);
    EXPECT_EQ(tall.GetVCells(), 2);
}

TEST(ScreenLayout, FixedCellsLoseNumbersBeyondTheCountAndFillTheEmptyOnes) {
    CKvScreenLayout layout;
    layout.SetPlayheadCount(4, false);
    layout.SetHCells(2);
    layout.SetVCells(1);
    layout.SetCellPlayhead(0, 3);
    layout.SetCellPlayhead(1, 7);  // beyond the count: empty
    EXPECT_EQ(Cells(layout), (std::vector<std::int32_t>{3, -1}));
    EXPECT_FALSE(layout.IsAuto());
    layout.SetPlayheadCount(3, false);  // 3 is gone; the empty cells take 0 and 1
    EXPECT_EQ(Cells(layout), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(layout.FindCell(1), 1);
    EXPECT_EQ(layout.FindCell(2), -1);

    layout.SetHCells(3);
    layout.SetVCells(2);
    for (std::int32_t cell = 0; cell < 6; ++cell) layout.SetCellPlayhead(cell, cell % 3);
    layout.SetVertical(true);  // three columns of two become two columns of three, transposed
    EXPECT_EQ(layout.GetHCells(), 2);
    EXPECT_EQ(layout.GetVCells(), 3);
    EXPECT_EQ(Cells(layout), (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2}));
}

TEST(ScreenLayout, RemovedPlayheadsLeaveTheLaterOnesInTheirCells) {
    // Six playheads in six cells; a timeline's playheads go. 3, 4 and 5 become 1, 2 and 3 where they were, 0 stays,
    // and the cells of the removed ones show the playhead before them, never a later timeline's.
    const struct {
        std::vector<std::int32_t> removed;
        std::vector<std::int32_t> cells;
    } cases[] = {
        {{1, 2}, {0, 0, 0, 1, 2, 3}},
        {{1, 3}, {0, 0, 1, 1, 2, 3}},
        {{0}, {-1, 0, 1, 2, 3, 4}},  // the cell of the first playhead is left empty
        {{}, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        CKvScreenLayout layout;
        layout.SetPlayheadCount(6, false);
        layout.SetHCells(3);
        layout.SetVCells(2);
        for (std::int32_t cell = 0; cell < 6; ++cell) layout.SetCellPlayhead(cell, cell);
        layout.RemovePlayheads(c.removed);
        EXPECT_EQ(Cells(layout), c.cells) << c.removed.size();
    }
    CKvScreenLayout automatic;
    automatic.SetPlayheadCount(3, false);
    automatic.RemovePlayheads({0});
    EXPECT_EQ(Cells(automatic), (std::vector<std::int32_t>{0, 1, 2, -1}));
}

TEST(ScreenLayout, TheElementKeepsEveryValueAndRefusesBadOnes) {
    CKvScreenLayout layout;
    layout.SetPlayheadCount(3, false);
    layout.SetHCells(3);
    layout.SetCellPlayhead(1, 2);
    layout.SetSplit(CKvScreenLayout::ESplit::Blend);
    layout.SetDynamicZoom(2);
    CKvString text;
    layout.WriteXml(text, 0);
    EXPECT_NE(std::string(text.GetText()).find("<playheads>\"1,3,3,0,0,0,0,0,0\"</playheads>"), std::string::npos);

    const auto read = [](const std::string& element) {
        CKvXMLReader reader;
        EXPECT_TRUE(reader.Open(CKvString(element.c_str()), false));
        EXPECT_FALSE(reader.NextElement());
        return CKvScreenLayout::ReadXml(reader);
    };
    auto back = read(text.GetText());
    ASSERT_NE(back, nullptr);
    CKvString again;
    back->WriteXml(again, 0);
    EXPECT_STREQ(again.GetText(), text.GetText());
    EXPECT_EQ(read("<screenlayout>\n<hcells>\"4\"</hcells>\n</screenlayout>\n"), nullptr);
    EXPECT_EQ(read("<screenlayout>\n<playheads>\"1,x\"</playheads>\n</screenlayout>\n"), nullptr);
    EXPECT_NE(read("<screenlayout>\n<future>\"1\"</future>\n</screenlayout>\n"), nullptr);
}
