#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../widgets/WidgetHost.h"
#include "core/Metadata.h"
#include "core/settings/Settings.h"
#include "formats/MetadataTokens.h"
#include "raster/Font.h"
#include "support/ui/PixelHost.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/FileNameTemplateControl.h"
#include "ui/widgets/MetadataTokenSelector.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

std::string Describe(const std::vector<CKvTemplateSegment>& segments) {
    std::string text;
    for (const auto& segment : segments)
        text += (segment.kind == CKvTemplateSegment::EKind::Token ? "[" + segment.text.Str() + "]"
                                                                  : "'" + segment.text.Str() + "'");
    return text;
}

TEST(FileNameTemplate, SplitsIntoLiteralsAndTokensThatJoinBackToATemplate) {
    const struct {
        const char* text;
        const char* segments;
        const char* joined;
    } cases[] = {
        {"A{Src.ReelID}_{Src.FrameNumber}", "'A'[Src.ReelID]'_'[Src.FrameNumber]''", "A{Src.ReelID}_{Src.FrameNumber}"},
        {"shot_####", "'shot_####'", "shot_####"},
        {"{Src.Clip}", "''[Src.Clip]''", "{Src.Clip}"},
        {"a}}b", "'a'", "a"},  // a piece without a token ends the template
        {"x{Src.ReelID", "'x'[Src.ReelID]''", "x{Src.ReelID}"},
        {"{A}}}_{B}.mov", "''[A]'_'[B]'.mov'", "{A}_{B}.mov"},
        {"a{}b", "'a'[]'b'", "ab"},  // an empty token names nothing
    };
    for (const auto& c : cases) {
        const auto segments = ParseFileNameTemplate(CKvString(c.text));
        EXPECT_EQ(Describe(segments), c.segments) << c.text;
        EXPECT_EQ(JoinFileNameTemplate(segments).Str(), c.joined) << c.text;
    }
}

TEST(FileNameTemplate, ThePreviewNamesTheViewersFrameAsTheOutputWould) {
    CKvMetadata metadata;
    metadata.Add(CKvString("Src.ReelID"), CKvString("A001"));
    metadata.Add(CKvString("Src.TimeCode"), CKvString("01:00:00:07"));
    const SKvFileNamePreviewOutput dpx{true, 4, CKvString(".dpx")};
    const SKvFileNamePreviewOutput mov{false, 4, CKvString(".mov")};
    const struct {
        const char* name;
        const SKvFileNamePreviewOutput& output;
        const char* preview;
    } cases[] = {
        {"{Src.ReelID}", dpx, "(A0010007.dpx)"},
        {"{Src.ReelID}_{Src.TimeCode}", dpx, "(A001_01-00-00-07.dpx)"},  // a per-frame token names the frame
        {"shot_###", dpx, "(shot_007.dpx)"},
        {"shot_%04d", dpx, "(shot_0007.dpx)"},
        {"shot_%", dpx, "(shot_%0007.dpx)"},
        {"shot.DPX", dpx, "(shot0007.dpx)"},
        {"{Src.ReelID}_v1", mov, "(A001_v1.mov)"},
        {"a..b", mov, "(a.b.mov)"},
        {"render_####", mov, "(render.mov)"},  // a movie is one file: no frame number in its name
        {"", dpx, ""},
    };
    for (const auto& c : cases) {
        const CKvString preview = FormatFileNamePreview(CKvString(c.name), metadata, 24, 7, c.output);
        EXPECT_EQ(preview.Str(), c.preview) << c.name;
    }
}

struct ControlRig {
    explicit ControlRig(bool withTokens = true) {
        Make();
        if (withTokens) {
            std::vector<CKvString> tokens;
            for (const auto& token : MetadataTokenTable()) tokens.push_back(token ? *token : CKvString());
            control->FillTokenMenu(tokens);
        }
    }
    void Make() {
        control.reset();
        control = std::make_unique<CKvFileNameTemplateControl>(host.root.get(), CKvRect{0, 0, 800, 21}, 100, &settings,
                                                               &recents, host.root.get());
    }

    PixelHost host;
    CKvString text, recentText;
    CKvSettings settings{&text, CKvString("values"), false};
    CKvSettings recents{&recentText, CKvString("values"), false};
    std::unique_ptr<CKvFileNameTemplateControl> control;
};

TEST(FileNameTemplateControl, KeepsTenTemplatesAndReturnsToTheOneChosenFromTheHistory) {
    ControlRig rig;
    EXPECT_TRUE(rig.control->GetLiteralEditor().IsVisible()) << "an empty control offers its editor";
    for (int i = 0; i < 12; ++i) rig.control->SetTemplate(CKvString(("take" + std::to_string(i) + "_####").c_str()));
    rig.control->SetTemplate(CKvString("take11_####"));  // the current one again: no new entry
    const auto& entries = rig.control->GetHistory().GetEntries();
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front().Str(), "take2_####");
    EXPECT_EQ(entries.back().Str(), "take11_####");

    // The menu lists newest first; its third row is take9.
    rig.control->OpenHistoryMenu();
    ASSERT_EQ(rig.control->GetHistoryMenu().GetItemCount(), 10);
    rig.control->GetHistoryMenu().SetCurrentRow(2, true);
    rig.host.Dispatch();
    EXPECT_EQ(rig.control->GetTemplate().Str(), "take9_####");
    EXPECT_EQ(rig.control->GetHistory().GetCurrent().Str(), "take9_####");

    // A new control reads the stored history back, with the chosen entry shown.
    rig.Make();
    EXPECT_EQ(rig.control->GetTemplate().Str(), "take9_####");
    EXPECT_EQ(rig.control->GetHistory().GetEntries().size(), 10u);
    // Editing after an older entry drops the newer ones.
    rig.control->SetTemplate(CKvString("grade_{Src.ReelID}"));
    EXPECT_EQ(rig.control->GetHistory().GetEntries().back().Str(), "grade_{Src.ReelID}");
    EXPECT_EQ(rig.control->GetHistory().GetEntries().size(), 9u);
}

TEST(FileNameTemplateControl, MInsertsAChosenTokenAtTheCursorAndTheBinRemovesIt) {
    ControlRig rig;
    rig.control->SetTemplate(CKvString("shot_v1"));
    rig.control->EditSegment(0);
    CKvEditBox& editor = rig.control->GetLiteralEditor();
    ASSERT_TRUE(editor.IsVisible());
    rig.host.SetFocus(&editor);
    editor.SetCursorPosition(5);  // between "shot_" and "v1"
    rig.control->InsertToken();
    CKvMetadataTokenSelector& selector = rig.control->GetTokenSelector();
    ASSERT_TRUE(selector.IsOpen());
    // Open "Src", then choose its "ReelID" row.
    auto rowOf = [&](const std::string& label) {
        for (std::int32_t i = 0; i < selector.GetItemCount(); ++i)
            if (selector.GetItem(i).label.Str() == label) return i;
        return -1;
    };
    const std::int32_t src = rowOf("\xE2\x96\xB8 Src");  // a closed category
    ASSERT_GE(src, 0);
    selector.SetCurrentRow(src, true);
    const std::int32_t reel = rowOf("  ReelID");
    ASSERT_GT(reel, src) << "the category opened in place";
    selector.SetCurrentRow(reel, true);
    rig.host.Dispatch();
    EXPECT_EQ(rig.control->GetTemplate().Str(), "shot_{Src.ReelID}v1");
    EXPECT_EQ(rig.recents.GetString(CKvString("RecentlyUsedMetadata0"), CKvString()).Str(), "Src.ReelID");

    rig.control->EditSegment(1);
    ASSERT_TRUE(rig.control->GetDeleteTokenButton().IsVisible());
    rig.control->DeleteTokenSegment();
    EXPECT_EQ(rig.control->GetTemplate().Str(), "shot_v1");
    EXPECT_EQ(rig.control->GetSegments().size(), 1u);
}

TEST(FileNameTemplateControl, BracesTypedIntoTheTextBecomeTokens) {
    ControlRig rig;
    rig.control->SetTemplate(CKvString("x"));
    CKvEditBox& editor = rig.control->GetLiteralEditor();
    ASSERT_TRUE(editor.IsVisible());
    editor.SetText(CKvString("{Src.ReelID}_####"), false);
    rig.control->CommitCurrentSegment();
    EXPECT_EQ(rig.control->GetTemplate().Str(), "{Src.ReelID}_####");
    EXPECT_EQ(Describe(rig.control->GetSegments()), "''[Src.ReelID]'_####'");
}

TEST(FileNameTemplateControl, APreviewTooLongForItsRoomKeepsItsFrameNumberAndExtension) {
    ControlRig rig;
    rig.control->SetGeometry({0, 0, 420, 21}, true);
    rig.control->SetTemplate(CKvString("r07_s12_t04_####"));
    const struct {
        const char* preview;
        bool whole;
    } cases[] = {{"(r07_s12_t04_0007.dpx)", true},
                 {"(reel07_scene12_take04_grade_v003_final_approved_by_the_director_0007.dpx)", false}};
    for (const auto& [preview, whole] : cases) {
        rig.control->SetPreview(CKvString(preview));
        rig.control->Render(true);
        const std::string shown = rig.control->GetShownPreview().Str();
        EXPECT_TRUE(shown.ends_with("_0007.dpx)")) << shown;
        EXPECT_EQ(shown == preview, whole) << shown;
        EXPECT_EQ(shown.starts_with("..."), !whole) << shown;
        // It fits between the segments and the control's right edge.
        const std::int32_t width = WidgetText::Font().MeasureText(shown.c_str(), 10.0f).width;
        EXPECT_LE(width, 420 - 2 - (rig.control->GetSegments().back().rect.right + 10)) << shown;
    }
}

TEST(MetadataTokenSelector, BuildsCategoriesWhereTheyFirstOccurAndKeepsTenRecentTokens) {
    PixelHost host;
    CKvString text;
    CKvSettings recents{&text, CKvString("values"), false};
    auto selector = std::make_unique<CKvMetadataTokenSelector>(host.root.get(), CKvRect{0, 0, 200, 21}, false,
                                                               host.root.get(), &recents);
    selector->AddMenuEntry(CKvString("Width"), CKvString("Src"));
    selector->AddMenuEntry(CKvString("ISO"), CKvString("Src.Alexa"));
    selector->AddMenuEntry(CKvString("Height"), CKvString("Src"));
    selector->AddMenuEntry(CKvString("CCT"), CKvString("Src.Alexa"));
    selector->AddMenuEntry(CKvString("Src.ReelID"), CKvString("Common"));

    ASSERT_TRUE(selector->OpenMenu(CKvString()));
    auto labels = [&] {
        std::vector<std::string> rows;
        for (std::int32_t i = 0; i < selector->GetItemCount(); ++i)
            rows.push_back(selector->GetItem(i).separator ? "-" : selector->GetItem(i).label.Str());
        return rows;
    };
    // "Recently Used" is a disabled row until a token was chosen.
    auto rows = labels();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(selector->GetItem(0).disabled);
    const std::int32_t src = 2;
    ASSERT_NE(rows[src].find("Src"), std::string::npos);
    selector->SetCurrentRow(src, true);
    rows = labels();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[3], "  Width");
    EXPECT_NE(rows[4].find("Alexa"), std::string::npos) << "Alexa stands where its first token came";
    EXPECT_EQ(rows[5], "  Height");
    selector->SetCurrentRow(4, true);
    EXPECT_EQ(labels()[5], "    Alexa.ISO");
    EXPECT_EQ(labels()[6], "    Alexa.CCT");
    selector->SetCurrentRow(6, true);
    EXPECT_EQ(selector->GetText().Str(), "Src.Alexa.CCT");
    EXPECT_FALSE(selector->IsOpen());

    // A "Common" row shows the plain token; a token chosen again moves to the newest place; ten at most.
    ASSERT_TRUE(selector->OpenMenu(CKvString()));
    selector->SetCurrentRow(static_cast<std::int32_t>(labels().size()) - 1, true);  // Common, opened
    selector->SetCurrentRow(static_cast<std::int32_t>(labels().size()) - 1, true);  // Common.Src.ReelID
    EXPECT_EQ(selector->GetText().Str(), "Src.ReelID");
    for (int i = 0; i < 10; ++i)
        recents.Set(CKvString(("RecentlyUsedMetadata" + std::to_string(i)).c_str()),
                    CKvString(("T.t" + std::to_string(i)).c_str()));
    ASSERT_TRUE(selector->OpenMenu(CKvString()));
    EXPECT_FALSE(selector->GetItem(0).disabled) << "Recently Used holds tokens now";
    selector->SetCurrentRow(0, true);
    EXPECT_NE(labels()[1].find("T.t9"), std::string::npos) << "newest first";
    selector->SetCurrentRow(3, true);  // T.t7
    EXPECT_EQ(selector->GetText().Str(), "T.t7");
    const auto& recent = selector->GetRecentTokens();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.back().Str(), "T.t7");
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [](const CKvString& t) { return t.Str() == "T.t7"; }), 1);
}

// The list hangs below the box as wide as the box, or as its widest row needs; the box keeps its own rect.
TEST(MetadataTokenSelector, TheListIsAtLeastTheBoxsWidthAndLeavesTheBoxAsItWas) {
    PixelHost host;
    const CKvRect box{10, 0, 210, 21};
    auto selector = std::make_unique<CKvMetadataTokenSelector>(host.root.get(), box, false, host.root.get(), nullptr);
    const CKvString wide("AVeryLongTokenNameThatNoBoxOfTwoHundredPixelsHolds");
    selector->AddMenuEntry(CKvString("Width"), CKvString("Src"));
    selector->AddMenuEntry(wide, CKvString("Camera"));
    ASSERT_TRUE(selector->OpenMenu(CKvString()));
    const auto rect = [](const CKvRect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    EXPECT_EQ(rect(selector->GetRect()), rect(box)) << "short rows";
    EXPECT_EQ(selector->GetList().GetRect().left, box.left);
    EXPECT_EQ(selector->GetList().GetRect().top, box.bottom);
    EXPECT_EQ(selector->GetList().Width(), box.right - box.left);

    selector->SetCurrentRow(1, true);  // Camera opens in place
    ASSERT_EQ(selector->GetItemCount(), 3);
    ASSERT_TRUE(selector->IsOpen());
    const std::int32_t text = WidgetText::Font().MeasureText(wide.GetText(), WidgetText::kSize).width;
    EXPECT_EQ(rect(selector->GetRect()), rect(box)) << "a wide row";
    EXPECT_GE(selector->GetList().Width(), text + 55);
    EXPECT_EQ(selector->GetList().GetRect().left, box.left);
}

// The owner hears either a choice or a closing, never both: a token clicked is "chosen", Escape is "closed".
TEST(MetadataTokenSelector, TellsItsOwnerOfAChoiceOrOfAClosingWithoutOne) {
    PixelHost host;
    auto* owner = new EventLog(host.root.get());
    auto selector =
        std::make_unique<CKvMetadataTokenSelector>(host.root.get(), CKvRect{10, 0, 210, 21}, false, owner, nullptr);
    selector->AddMenuEntry(CKvString("Name"), CKvString());
    selector->AddMenuEntry(CKvString("Width"), CKvString());
    ASSERT_TRUE(selector->OpenMenu(CKvString()));
    const CKvRect& list = selector->GetList().GetRect();
    const int row = list.top + CKvPopupMenu::kMargin + CKvPopupMenu::kRowHeight + 8;  // the second row
    host.Mouse(EMouseKind::Move, list.left + 20, row);
    host.Mouse(EMouseKind::LeftPress, list.left + 20, row);
    host.Dispatch();
    EXPECT_FALSE(selector->IsOpen());
    EXPECT_EQ(selector->GetText().Str(), "Width");
    ASSERT_EQ(owner->events.size(), 2u);
    EXPECT_EQ(owner->events[0].rfind("opened", 0), 0u) << owner->events[0];
    EXPECT_EQ(owner->events[1], "chosen:1:Width*");

    owner->events.clear();
    host.SetFocus(selector.get());
    ASSERT_TRUE(selector->OpenMenu(CKvString()));
    CKvKeyEvent escape(&selector->GetList(), EKeyCode::Escape, 0, true, false, false, false);
    (void)selector->GetList().HandleEvent(escape);
    host.Dispatch();
    EXPECT_FALSE(selector->IsOpen());
    EXPECT_EQ(selector->GetText().Str(), "Width");
    ASSERT_EQ(owner->events.size(), 2u);
    EXPECT_EQ(owner->events[1].rfind("closed", 0), 0u) << owner->events[1];
}

TEST(MetadataTokenSelector, TheKeyboardOpensStepsChoosesAndEscapes) {
    PixelHost host;
    auto selector = std::make_unique<CKvMetadataTokenSelector>(host.root.get(), CKvRect{0, 0, 200, 21}, false,
                                                               host.root.get(), nullptr);
    selector->AddMenuEntry(CKvString("Width"), CKvString("Src"));
    selector->AddSeparator(CKvString());
    selector->AddMenuEntry(CKvString("Name"), CKvString("TimeLine"));
    host.SetFocus(selector.get());
    // While open the list holds the pointer and hears the keys; it hands them to its selector.
    const auto press = [&](std::uint32_t code) {
        CKvWindow* target = selector->IsOpen() ? static_cast<CKvWindow*>(&selector->GetList()) : selector.get();
        CKvKeyEvent key(target, code, 0, true, false, false, false);
        (void)target->HandleEvent(key);
    };
    press(EKeyCode::Down);
    ASSERT_TRUE(selector->IsOpen());
    ASSERT_EQ(selector->GetItemCount(), 3);  // Src, a separator, TimeLine
    press(EKeyCode::Down);
    EXPECT_EQ(selector->GetHoverRow(), 0) << "the first row lights up";
    press(EKeyCode::Down);
    EXPECT_EQ(selector->GetHoverRow(), 2) << "the separator is stepped over";
    press(EKeyCode::Down);
    EXPECT_EQ(selector->GetHoverRow(), 2) << "the last row stops it";
    press(EKeyCode::Return);  // TimeLine opens in place
    ASSERT_EQ(selector->GetItemCount(), 4);
    EXPECT_TRUE(selector->IsOpen());
    press(EKeyCode::Down);
    press(EKeyCode::Return);
    EXPECT_FALSE(selector->IsOpen());
    EXPECT_EQ(selector->GetText().Str(), "TimeLine.Name");

    press(EKeyCode::Down);
    ASSERT_TRUE(selector->IsOpen());
    press(EKeyCode::Escape);
    EXPECT_FALSE(selector->IsOpen());
    EXPECT_EQ(selector->GetText().Str(), "TimeLine.Name") << "Escape keeps the shown token";
}

}  // namespace

// A token under the pointer shows in the selector's own box, its name drawn there; the list stays closed until
// the box is opened.
TEST(FileNameTemplateControl, ATokenUnderThePointerShowsInItsBoxWithTheListClosed) {
    ControlRig rig;
    rig.control->SetTemplate(CKvString("a{Src.Clip}"));
    rig.host.SetFocus(nullptr);
    rig.control->EditSegment(1);
    CKvMetadataTokenSelector& selector = rig.control->GetTokenSelector();
    ASSERT_TRUE(selector.IsVisible());
    EXPECT_FALSE(selector.GetList().IsVisible());
    EXPECT_STREQ(selector.GetText().GetText(), "Src.Clip");
    rig.control->Render(true);
    ASSERT_NE(selector.GetSurface(), nullptr);
    // The box's edge runs round its whole surface, the control's margin included: nothing there is left unpainted.
    const CKvSize surface = selector.GetSurface()->GetBufferSize();
    for (const auto& [x, y] : {std::pair{0, 10}, {surface.width - 1, 10}, {50, 0}, {50, surface.height - 1}})
        EXPECT_EQ(PixelHost::PixelOf(selector, x, y), 0xFF4A4A4Au) << x << "," << y;
    int lit = 0;  // pixels of the token's name
    for (int x = 3; x < selector.Width() - 23; ++x)
        for (int y = 4; y < 17; ++y) lit += (PixelHost::PixelOf(selector, x, y) & 0xFF) > 0x80;
    EXPECT_GT(lit, 20);
}
