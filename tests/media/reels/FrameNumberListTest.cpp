#include <gtest/gtest.h>

#include <vector>

#include "media/reels/FrameNumberList.h"

namespace {

std::vector<int> Values(CKvFrameNumberList& list) {
    std::vector<int> values;
    for (std::uint32_t i = 0; i < list.GetTotal(); ++i) values.push_back(list.Next());
    return values;
}

std::vector<int> Range(int first, int last, int step = 1) {
    std::vector<int> values;
    for (int v = first; step > 0 ? v <= last : v >= last; v += step) values.push_back(v);
    return values;
}

}  // namespace

TEST(FrameNumberList, ParsesTheTextForm) {
    const struct {
        const char* text;
        std::vector<int> values;
    } cases[] = {
        {"1..100", Range(1, 100)},
        {"1..99(2)", Range(1, 99, 2)},
        {"1..100(3)", Range(1, 100, 3)},
        {"100..1(-1)", Range(100, 1, -1)},
        {"5", {5}},
        {"3x7", {7, 7, 7}},
        {"1..5,,8", {1, 2, 3, 4, 5, 8}},
        {"1.3", {1, 2, 3}},
        {"-3..-1", {-3, -2, -1}},
        {"0..20(10),21,22,30", {0, 10, 20, 21, 22, 30}},
        {"2X-4", {-4, -4}},
    };
    for (const auto& [text, values] : cases) {
        auto list = CKvFrameNumberList::Parse(text);
        ASSERT_TRUE(list) << text;
        EXPECT_EQ(list->GetTotal(), values.size()) << text;
        EXPECT_EQ(Values(*list), values) << text;
        EXPECT_EQ(list->Next(), CKvFrameNumberList::kEnd) << text;
    }
}

TEST(FrameNumberList, RefusesMalformedTextWhole) {
    for (const char* text : {"", "1..100(7)", "100..1", "1..5, 8", "1-5", "1..5(0)", "0x4", "x4", "1..", "abc", "1..9)",
                             "2147483648", "1..3,4..2", "1\n"}) {
        EXPECT_FALSE(CKvFrameNumberList::Parse(text)) << text;
    }
}

TEST(FrameNumberList, RefusesListsPastTheLimitInsteadOfExhaustingMemory) {
    EXPECT_FALSE(CKvFrameNumberList::Parse("4000000000x1"));
    EXPECT_FALSE(CKvFrameNumberList::Parse("-2147483648..2147483647"));
    EXPECT_FALSE(CKvFrameNumberList::Parse("6000000x1,6000000x2"));
    auto atLimit = CKvFrameNumberList::Parse("1..10000000");
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->GetTotal(), CKvFrameNumberList::kMaxValues);
}

TEST(FrameNumberList, WritesCompactRunsAndReadsThemBack) {
    const struct {
        std::vector<int> values;
        const char* text;
    } cases[] = {
        {Range(1, 100), "1..100"},
        {{1, 3, 5, 7}, "1..7(2)"},
        {{5, 9}, "5,9"},
        {{4, 4, 4, 4}, "4x4"},
        {{0, 10, 20, 21, 22, 30}, "0..20(10),21,22,30"},
        // Falling runs name their step; without it the text would be refused on reading.
        {{3, 2, 1, 0}, "3..0(-1)"},
        {{10, 8, 6, 1, 2, 3}, "10..6(-2),1..3"},
        {{0, INT32_MAX, -5}, "0,2147483647,-5"},
        {{INT32_MIN, 0, INT32_MAX}, "-2147483648,0,2147483647"},
    };
    for (const auto& [values, text] : cases) {
        CKvFrameNumberList list;
        for (int v : values) list.Add(v);
        const CKvString written = list.ToText();
        EXPECT_EQ(written.Str(), text);
        auto parsed = CKvFrameNumberList::Parse(written);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(Values(*parsed), values) << text;
        EXPECT_EQ(parsed->ToText(), written);
    }
}
