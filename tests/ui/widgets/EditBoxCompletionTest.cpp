#include <gtest/gtest.h>

#include <deque>

#include "Snapshot.h"
#include "WidgetHost.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/EditBox.h"

namespace {

/// Offers the folders of a fixed list that begin with the typed text, below the box.
struct FolderProvider : CKvAutoComplete {
    void OnTextChanged(const CKvString& text) override {
        heard.push_back(text.Str());
        queryText = text;
        CKvPopupMenu& list = box->GetSuggestionList();
        list.Clear();
        completions.clear();
        for (const char* folder : {"/shots", "/shots/a010", "/shots/a020", "/show"}) {
            const std::string name(folder);
            if (text.IsEmpty() || name.rfind(text.Str(), 0) != 0 || name == text.Str()) continue;
            completions.emplace_back(folder);
            list.InsertItem(completions.back(), &completions.back(), CKvPopupMenu::kAppend, false);
        }
        if (list.GetItemCount() == 0) {
            box->CloseSuggestions();
            return;
        }
        list.SetGeometry({0, 0, box->Width(), box->Height()}, true);
        list.Arrange();
    }
    CKvEditBox* box = nullptr;
    std::deque<CKvString> completions;
    std::vector<std::string> heard;
};

class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        box = new CKvEditBox(&panel->GetChildren(), {10, 10, 210, 31},
                             {.text = CKvString("/"), .name = CKvString("path")});
        provider.box = box;
        box->SetAutoComplete(&provider);
        host.SetFocus(box);
    }
    void Key(std::uint32_t code, char16_t character = 0) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, character, true, false, false, false));
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) Key(static_cast<std::uint32_t>(*c), static_cast<char16_t>(*c));
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < box->GetSuggestionList().GetItemCount(); ++i)
            rows.push_back(box->GetSuggestionList().GetItem(i).label.Str());
        return rows;
    }

    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
    CKvEditBox* box = nullptr;
    FolderProvider provider;
};

}  // namespace

TEST_F(Completion, TabAndReturnTakeTheHighlightedFolderAndOnlyReturnCommits) {
    EXPECT_EQ(provider.heard, (std::vector<std::string>{"/"}));  // told on taking the focus
    Type("sh");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/shots", "/shots/a010", "/shots/a020", "/show"}));
    EXPECT_TRUE(box->GetSuggestionList().GetList().IsVisible());
    EXPECT_EQ(box->GetSuggestionList().GetList().GetRect().top, 21);  // below the box
    Key(EKeyCode::Down);                                              // down: the first row
    Key(EKeyCode::Tab);
    EXPECT_EQ(box->GetText().Str(), "/shots/");
    EXPECT_EQ(host.GetFocus(), box);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/shots/a010", "/shots/a020"}));
    box->Render(true);
    box->GetSuggestionList().GetList().Render(true);
    EXPECT_TRUE(SaveSnapshot("edit-box-completion", {0, 0, 230, 90}, {box, &box->GetSuggestionList().GetList()}));
    Key(EKeyCode::Down);
    Key(EKeyCode::Down);
    Key(EKeyCode::Up);  // up again: the first
    Key(EKeyCode::Down);
    Key(EKeyCode::Return);  // takes /shots/a020/ and goes on editing
    EXPECT_EQ(box->GetText().Str(), "/shots/a020/");
    EXPECT_EQ(host.GetFocus(), box);
    EXPECT_EQ(box->GetCommittedValue().GetString().Str(), "/");
    Key(EKeyCode::Return);  // nothing offered: commits and ends editing
    EXPECT_EQ(host.GetFocus(), nullptr);
    EXPECT_TRUE(box->WasReturned());
    EXPECT_EQ(box->GetCommittedValue().GetString().Str(), "/shots/a020/");
    EXPECT_TRUE(provider.queryText.IsEmpty());
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"value1c:/shots/a020/"}));
}

TEST_F(Completion, AChosenSuggestionCommitsAndALostFocusDoesNot) {
    Type("sho");
    CKvPopupMenuList& list = box->GetSuggestionList().GetList();
    const CKvPoint at = list.GetAbsolutePosition();
    const int lastRow = at.y + 5 + 17 * 3 + 8;
    host.Mouse(EMouseKind::Move, at.x + 20, lastRow);
    host.Mouse(EMouseKind::LeftPress, at.x + 20, lastRow);
    host.Dispatch();  // the choice reaches the box
    EXPECT_EQ(box->GetText().Str(), "/show/");
    EXPECT_EQ(box->GetCommittedValue().GetString().Str(), "/show/");
    EXPECT_FALSE(list.IsVisible());
    EXPECT_EQ(box->GetSuggestionList().GetItemCount(), 0);

    host.SetFocus(box);
    Type("x");
    host.SetFocus(nullptr);  // typed text stays, uncommitted
    EXPECT_EQ(box->GetText().Str(), "/show/x");
    EXPECT_EQ(box->GetCommittedValue().GetString().Str(), "/show/");

    host.SetFocus(box);
    Type("s");  // /show/xs: nothing offered
    host.SetFocus(box);
    box->SetText(CKvString("/sh"), false);
    Type("o");
    EXPECT_TRUE(list.IsVisible());
    Key(EKeyCode::Escape);
    EXPECT_FALSE(list.IsVisible());
    EXPECT_EQ(box->GetText().Str(), "/show/");
    EXPECT_TRUE(box->WasEscaped());
}

TEST_F(Completion, APasteByShiftInsertOffersCompletionsAsControlVDoes) {
    host.clipboard = CKvString("sh");
    host.Deliver(std::make_unique<CKvKeyEvent>(box, EKeyCode::Insert, 0, true, true, false, false));
    EXPECT_EQ(box->GetText().Str(), "/sh");
    EXPECT_EQ(provider.heard.back(), "/sh");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/shots", "/shots/a010", "/shots/a020", "/show"}));
}
