#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menus/HistoryList.h"

namespace {

std::vector<std::string> Entries(const CKvHistoryList& history) {
    std::vector<std::string> texts;
    for (const CKvString& text : history.GetEntries()) texts.push_back(text.Str());
    return texts;
}

}  // namespace

TEST(HistoryList, VisitingDropsWhatLayAheadAndARepeatOfTheCurrentChangesNothing) {
    CKvHistoryList history(true);
    CKvString text("unchanged");
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_FALSE(history.GoBack(text));
    EXPECT_EQ(text.Str(), "unchanged");
    for (const char* name : {"A", "B", "C"}) history.Add(CKvString(name));
    EXPECT_TRUE(history.GoBack(text));
    EXPECT_TRUE(history.GoBack(text));
    EXPECT_EQ(text.Str(), "A");
    history.Add(CKvString("A"));  // the current one: B and C stay ahead
    EXPECT_EQ(Entries(history), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(history.GoForward(text));
    EXPECT_EQ(text.Str(), "B");
    history.GoBack(text);
    history.Add(CKvString("D"));
    EXPECT_EQ(Entries(history), (std::vector<std::string>{"A", "D"}));
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_EQ(history.GetCurrentIndex(), 1);
}

TEST(HistoryList, PathsCompareByTheirNormalForm) {
    const struct {
        const char* again;
        bool samePath;
    } cases[] = {{"/shots/reel1/", true}, {"\\shots\\reel1", true}, {"/shots/./reel1", true}, {"/Shots/reel1", false}};
    for (const auto& [again, samePath] : cases) {
        CKvHistoryList paths(false);
        CKvHistoryList exact(true);
        for (CKvHistoryList* history : {&paths, &exact}) {
            history->Add(CKvString("/shots/reel1"));
            history->Add(CKvString(again));
        }
        EXPECT_EQ(paths.GetEntries().size(), samePath ? 1u : 2u) << again;
        EXPECT_EQ(exact.GetEntries().size(), 2u) << again;
    }
}

TEST(HistoryList, KeepsTheLatestFifty) {
    CKvHistoryList history(true);
    for (int i = 0; i < 51; ++i) history.Add(CKvString::FromInt(i));
    const auto entries = Entries(history);
    ASSERT_EQ(entries.size(), 50u);
    EXPECT_EQ(entries.front(), "1");
    EXPECT_EQ(entries.back(), "50");
    EXPECT_EQ(history.GetCurrentIndex(), 49);
    EXPECT_TRUE(history.SetCurrentIndex(0));
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_FALSE(history.SetCurrentIndex(50));
}

TEST(HistoryList, TheOwnerChoosesTheCapacity) {
    CKvHistoryList history(false, 10);
    for (int i = 0; i < 11; ++i) history.Add(CKvString("/shots/") + CKvString::FromInt(i) + "/");
    const auto entries = Entries(history);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front(), "/shots/1/");
    EXPECT_EQ(history.GetCapacity(), 10);
}
