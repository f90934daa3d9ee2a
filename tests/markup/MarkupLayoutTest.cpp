// Lines, breaks, tabs, positions and boxes of laid-out markup. Widths are measured with the font itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "MarkupFixtures.h"
#include "markup/MarkupDocument.h"
#include "raster/Font.h"

namespace {

std::int32_t TextWidth(const char* text) {
    return RegularFont().MeasureText(text, 10).width;
}

struct Metrics {
    std::int32_t ascent, descent, gap, line;
};

// The font's own metrics at size 10, scaled as the layout's rules say.
Metrics Expected() {
    const CKvFont::Metrics& m = RegularFont().GetMetrics();
    const auto scaled = [&](std::int32_t units) {
        return static_cast<std::int32_t>(std::ceil(units * 10.0f / static_cast<float>(m.unitsPerEm)));
    };
    const std::int32_t a = scaled(m.ascender), d = scaled(m.descent), h = scaled(m.height);
    return {a, d + 1, h - a - d, h};
}

const CKvMarkupTextBox& Box(const CKvMarkupDocument& document, std::size_t index) {
    return static_cast<const CKvMarkupTextBox&>(*document.GetRoot().GetChildren().at(index));
}

/// Lays the page out in `area` and answers the first text box's lines.
std::vector<CKvMarkupLine> LinesOf(const char* markup, const CKvRect& area) {
    CKvMarkupDocument document;
    EXPECT_TRUE(document.AppendMarkup(markup)) << markup;
    (void)document.GetRoot().LayoutAt(area, true);
    return Box(document, 0).GetLines();
}

/// The starts of the lines and continuations.
std::vector<std::int32_t> Starts(const std::vector<CKvMarkupLine>& lines) {
    std::vector<std::int32_t> starts;
    for (const CKvMarkupLine& line : lines) starts.push_back(line.start);
    return starts;
}

TEST(MarkupLayout, BreaksLinesAtBlanks) {
    const Metrics m = Expected();
    const struct {
        const char* markup;
        std::int32_t width;
        std::vector<std::int32_t> starts;
    } cases[] = {
        {"aaa bbb ccc", TextWidth("aaa bbb") + 1, {0, 8}},
        {"aaa aaa aaa", TextWidth("aaa aaa") - 1, {0, 4, 8}},
        {"aa    bb", TextWidth("aa") + 2, {0, 6}},
        {"abcdefghij k", 20, {0, 11}},
        {"W", 2, {0}},
        {"WW", 2, {0}},
        {"one<br>two", 500, {0, 4}},
        {"one <br>two", 500, {0, 5}},
        // A byte that is no UTF-8 (a Latin-1 file name) is one character: the break after it still counts.
        {"caf\xE9<br>x", 500, {0, 5}},
        {"\xF0\x9F<br>x", 500, {0, 3}},
    };
    for (const auto& c : cases) {
        const auto lines = LinesOf(c.markup, {0, 0, c.width, 400});
        EXPECT_EQ(Starts(lines), c.starts) << c.markup << " in " << c.width;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].x, 0) << c.markup;
            EXPECT_EQ(lines[i].y, m.ascent + static_cast<std::int32_t>(i) * (m.ascent + m.descent + m.gap))
                << c.markup << " line " << i;
        }
    }
}

TEST(MarkupLayout, AlignsAndIndentsLines) {
    const std::int32_t word = TextWidth("word");
    const std::int32_t w = TextWidth("w");
    const std::int32_t odd = w % 2 == 0 ? 101 : 100;  // free room that is odd
    const struct {
        const char* markup;
        std::int32_t width;
        std::int32_t x;
    } cases[] = {
        {"word", 200, 0},
        {"<right>word</right>", 200, 200 - word},
        {"<blockquote><right>word", 200, 200 - word - 20},
        {"<blockquote>word", 200, 20},
        {"<center>w</center>", odd, (odd - w) >> 1},
        {"<center>word   </center>", 200, (200 - word) >> 1},
    };
    for (const auto& c : cases) {
        const auto lines = LinesOf(c.markup, {10, 0, 10 + c.width, 400});
        ASSERT_FALSE(lines.empty()) << c.markup;
        EXPECT_EQ(lines[0].x, 10 + c.x) << c.markup;
    }
    // An alignment change within a line starts a new one there.
    EXPECT_EQ(Starts(LinesOf("left<right>right", {0, 0, 300, 400})), (std::vector<std::int32_t>{0, 4}));
}

TEST(MarkupLayout, TabsAndPositionsContinueTheLine) {
    const std::int32_t baseline = Expected().ascent;
    const struct {
        const char* markup;
        std::vector<CKvMarkupLine> lines;
    } cases[] = {
        {"a<tab>b", {{0, 0, baseline}}},
        {"<settab 50>a<tab>b", {{0, 0, baseline}, {2, 50, baseline}}},
        {"<settab 25%>a<tab>b", {{0, 0, baseline}, {2, 50, baseline}}},
        {"a<x 50%>b", {{0, 0, baseline}, {1, 100, baseline}}},
        {"a<x 70>b", {{0, 0, baseline}, {1, 70, baseline}}},
        {"a<y 100>b", {{0, 0, baseline}, {1, TextWidth("a"), 100}}},
    };
    for (const auto& c : cases) EXPECT_EQ(LinesOf(c.markup, {0, 0, 200, 400}), c.lines) << c.markup;

    // A stop set without a number lies where the text is; the next line's tab goes to it.
    const auto lines = LinesOf("ab<settab><br>x<tab>y", {0, 0, 200, 400});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].x, TextWidth("ab"));
    // A percentage of Y is of the box's height, from its top.
    const auto down = LinesOf("a<y 50%>b", {0, 20, 200, 220});
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[1].y, 120);
}

TEST(MarkupLayout, ParagraphsMarginsAndBoxes) {
    const Metrics m = Expected();
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup("<border 5>one<p>two</p><settab>"));
    const CKvRect rect = document.GetRoot().LayoutAt({0, 0, 300, 400}, true);
    const std::int32_t spacing = static_cast<std::int32_t>(std::floor(0.6 * (m.line + 1) + 0.5));
    EXPECT_EQ(Box(document, 0).GetLines().front().y, 5 + m.ascent);
    EXPECT_EQ(Box(document, 1).GetLines().front().y, 5 + m.ascent + m.descent + m.gap + spacing + m.ascent);
    EXPECT_EQ(rect.left, 0) << "the margins widen the text's rectangle";
    EXPECT_EQ(rect.right, 5 + std::max(TextWidth("one"), TextWidth("two")) + 5);
    EXPECT_EQ(Box(document, 2).GetLines().size(), 0u) << "an empty text box is not laid out";

    // A box that only names its right edge keeps its content against it.
    CKvMarkupDocument right;
    ASSERT_TRUE(right.AppendMarkup("<textbox position=\"R10 T20\">abc</textbox>"));
    (void)right.GetRoot().LayoutAt({0, 0, 200, 100}, true);
    const auto& box = static_cast<const CKvMarkupContainer&>(*right.GetRoot().GetChildren().back());
    EXPECT_EQ(box.GetRect().right, 190);
    const auto& text = static_cast<const CKvMarkupTextBox&>(*box.GetChildren().front());
    EXPECT_EQ(text.GetLines().front().x, 190 - TextWidth("abc"));
    EXPECT_EQ(text.GetLines().front().y, 20 + m.ascent);

    // A box of fixed width and height, centred both ways.
    CKvMarkupDocument centred;
    ASSERT_TRUE(centred.AppendMarkup("<textbox position=\"L10 T10 W100 H50\" halign=center valign=bottom>w</textbox>"));
    (void)centred.GetRoot().LayoutAt({0, 0, 200, 100}, true);
    const auto& inner = static_cast<const CKvMarkupContainer&>(*centred.GetRoot().GetChildren().back());
    EXPECT_EQ(inner.GetRect(), (CKvRect{10, 10, 110, 60}));
    const auto& line = static_cast<const CKvMarkupTextBox&>(*inner.GetChildren().front()).GetLines().front();
    EXPECT_EQ(line.x, 10 + (100 - TextWidth("w")) / 2);
    EXPECT_EQ(line.y + m.descent + m.gap, 60);

    CKvMarkupDocument empty;
    ASSERT_TRUE(empty.AppendMarkup("<settab>"));
    EXPECT_TRUE(empty.GetRoot().LayoutAt({0, 0, 200, 100}, true).IsEmpty());
}

/// Pages with one tall object, named "tall".
class TallDocument : public CKvMarkupDocument {
public:
    bool CreateWindowElement(const CKvMarkupElement& element, CKvMarkupObject*& object) override {
        if (!element.Is("TALL")) return false;
        object = AddObject(std::make_unique<FixedObject>("tall", 20, 40));
        return true;
    }
};

TEST(MarkupLayout, TextFlowsRoundAHangingPicture) {
    const Metrics m = Expected();
    TallDocument document;
    ASSERT_TRUE(document.AppendMarkup("<tall align=top>aaa bbb ccc ddd eee fff ggg hhh iii"));
    const std::int32_t width = 20 + TextWidth("aaa bbb") + 8;
    (void)document.GetRoot().LayoutAt({0, 0, width, 400}, true);
    const auto& box = Box(document, 0);
    const std::int32_t lineHeight = m.ascent + m.descent + m.gap;
    // The picture's height reaches below the first line by 40 - height of the line; the lines there start past it.
    const std::int32_t covered = (40 - lineHeight) / lineHeight;
    std::int32_t flowed = 0;
    for (std::size_t i = 1; i < box.GetLines().size(); ++i) {
        const CKvMarkupLine& line = box.GetLines()[i];
        if (line.x == 20 + 4 + 1) ++flowed;  // past the picture and its border
    }
    EXPECT_GE(flowed, covered);

    // The text box ends below the picture, not below its one line.
    TallDocument single;
    ASSERT_TRUE(single.AppendMarkup("<tall align=top>a"));
    (void)single.GetRoot().LayoutAt({0, 0, 300, 400}, true);
    EXPECT_EQ(Box(single, 0).GetRect().bottom, 40);

    // A bottom-aligned object raises the line to its height.
    TallDocument bottom;
    ASSERT_TRUE(bottom.AppendMarkup("a<tall>b"));
    (void)bottom.GetRoot().LayoutAt({0, 0, 300, 400}, true);
    EXPECT_EQ(Box(bottom, 0).GetLines().front().y, 40);
}

TEST(MarkupLayout, AMoveDoesNotBreakTheTextAgain) {
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup("aaa bbb ccc"));
    const CKvRect first = document.GetRoot().LayoutAt({0, 0, 100, 400}, true);
    const auto lines = Box(document, 0).GetLines();
    // The same width elsewhere: the last layout stands and only its rectangle is reported moved.
    const CKvRect moved = document.GetRoot().LayoutAt({30, 40, 130, 300}, false);
    EXPECT_EQ(moved, (CKvRect{first.left + 30, first.top + 40, first.right + 30, first.bottom + 40}));
    EXPECT_EQ(Box(document, 0).GetLines(), lines);
    // A layout at another origin moves the lines instead.
    std::int32_t y = 40;
    std::vector<std::int32_t> stops;
    document.GetRoot().Layout({30, 40, 130, 440}, y, stops, false);
    EXPECT_EQ(Box(document, 0).GetLines().front().x, lines.front().x + 30);
    EXPECT_EQ(Box(document, 0).GetLines().front().y, lines.front().y + 40);
}

}  // namespace
