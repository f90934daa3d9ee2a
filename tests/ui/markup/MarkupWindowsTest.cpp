// The windows that show markup: the markup view, the error dialog and the hyperlink text window, driven through
// the event queue and painted by the software painter.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../widgets/Snapshot.h"
#include "../widgets/WidgetHost.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/settings/ObservableSettings.h"
#include "ui/markup/ErrorDialog.h"
#include "ui/markup/MarkupView.h"
#include "ui/markup/TextWindow.h"

namespace {

/// The links of a page in painting order, as "target@left,top".
std::vector<std::string> LinksOf(const CKvMarkupContainer& container) {
    std::vector<std::string> out;
    for (const auto& child : container.GetChildren()) {
        if (child->IsContainer()) {
            for (const std::string& link : LinksOf(static_cast<const CKvMarkupContainer&>(*child))) out.push_back(link);
            continue;
        }
        for (const CKvMarkupLink& link : static_cast<const CKvMarkupTextBox&>(*child).GetLinks())
            out.push_back(link.target.Str());
    }
    return out;
}

const CKvMarkupLink* FindLink(const CKvMarkupContainer& container, const char* target) {
    for (const auto& child : container.GetChildren()) {
        if (child->IsContainer()) {
            if (const CKvMarkupLink* link = FindLink(static_cast<const CKvMarkupContainer&>(*child), target))
                return link;
            continue;
        }
        for (const CKvMarkupLink& link : static_cast<const CKvMarkupTextBox&>(*child).GetLinks()) {
            if (link.target == target) return &link;
        }
    }
    return nullptr;
}

class ErrorDialogs : public ::testing::Test {
protected:
    void Key(std::uint32_t code, bool pressed) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, 0, pressed, false, false, false));
    }
    /// Moves to, or presses on, the middle of a link's area in display coordinates.
    void AtLink(const char* target, EMouseKind kind) {
        const CKvMarkupLink* link = FindLink(dialog->GetDocument().GetRoot(), target);
        ASSERT_NE(link, nullptr) << target;
        const CKvPoint at = dialog->GetAbsolutePosition();
        host.Mouse(kind, at.x + (link->area.left + link->area.right) / 2,
                   at.y + (link->area.top + link->area.bottom) / 2, dialog);
    }
    bool Disabled(const char* id) {
        return CKvEnvironment::Instance().GetUserSettings().GetBool(CKvString("DisabledWarnings.") + id, false);
    }

    PixelHost host;
    CKvErrorDialog* dialog = new CKvErrorDialog(host.root.get(), {100, 50, 650, 650});
};

TEST_F(ErrorDialogs, AWarningShowsWithBothLinksAndAnyKeyPressClosesIt) {
    CKvError warning("Disk <b>nearly</b> full & slow", EKvSeverity::Warning, "DISK");
    warning.AddChild(std::make_unique<CKvError>("Only 2 GB left", EKvSeverity::Information, "FREE"));
    dialog->ShowError(warning);
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_EQ(host.GetFocus(), dialog);
    EXPECT_EQ(dialog->GetErrorId(), "_DISK_FREE");
    EXPECT_EQ(LinksOf(dialog->GetDocument().GetRoot()), (std::vector<std::string>{"close", "dontshow"}))
        << "the message's markup is text, never a link or a style";
    EXPECT_TRUE(SaveSnapshot("error-dialog", {90, 40, 660, 660}, {dialog}));

    // The dialog's own colours: the dark red panel, its red outline.
    EXPECT_EQ(PixelHost::PixelOf(*dialog, 0, 0), 0xFF0000FFu);

    Key('A', false);  // a release answers nothing
    EXPECT_TRUE(dialog->IsVisible());
    Key('A', true);
    EXPECT_FALSE(dialog->IsVisible());
}

TEST_F(ErrorDialogs, FitsItsHeightToTheReportUpToTheHeightItWasMadeWith) {
    // A one-line message with both links: low, the last link whole inside the margin, the width as made.
    dialog->ShowError(CKvError("The file could not be found.", EKvSeverity::Warning, "FIND"));
    const CKvMarkupLink* last = FindLink(dialog->GetDocument().GetRoot(), "dontshow");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(dialog->Width(), 550);
    EXPECT_LT(dialog->Height(), 250) << "a one-line report leaves no empty panel below its links";
    EXPECT_LE(last->area.bottom, dialog->Height() - 10);
    EXPECT_GE(last->area.bottom, dialog->Height() - 30);
    EXPECT_EQ(dialog->GetRect().top, 50) << "it keeps its place";
    const std::int32_t low = dialog->Height();

    // A report longer than the dialog was made for is cut at that height, as before.
    std::string lines;
    for (int i = 0; i < 80; ++i) lines += "Line " + std::to_string(i) + "\n";
    dialog->ShowError(CKvError(lines.c_str(), EKvSeverity::Error));
    EXPECT_EQ(dialog->Height(), 600);
    dialog->ShowError(CKvError("The file could not be found.", EKvSeverity::Warning, "FIND"));
    EXPECT_EQ(dialog->Height(), low) << "the next short report makes it low again";

    // Moved low while it was low, it grows for a long report within the screen, not past its bottom.
    const CKvRect view = host.GetViewRect(false);
    dialog->Move({100, view.bottom - low - 5});
    dialog->ShowError(CKvError(lines.c_str(), EKvSeverity::Error));
    EXPECT_EQ(dialog->Height(), 600);
    EXPECT_LE(dialog->GetAbsolutePosition().y + dialog->Height(), view.bottom);
}

TEST_F(ErrorDialogs, TheKeyThatOpenedItRepeatsAndRisesWithoutAnsweringIt) {
    Key(EKeyCode::Return, true);  // Return goes down; its action shows the report
    dialog->ShowError(CKvError("Cannot overwrite", EKvSeverity::Error));
    Key(EKeyCode::Return, true);  // auto-repeat
    Key(EKeyCode::Return, false);
    EXPECT_TRUE(dialog->IsVisible()) << "the key that opened it answers nothing";
    EXPECT_EQ(LinksOf(dialog->GetDocument().GetRoot()), std::vector<std::string>{"close"}) << "no code, no opt-out";
    Key(EKeyCode::Return, true);
    EXPECT_FALSE(dialog->IsVisible()) << "a fresh press closes it";
}

TEST_F(ErrorDialogs, LinksHoverAndAnswerOnThePress) {
    const CKvError warning("Frame rate differs", EKvSeverity::Warning, "FPS");
    dialog->ShowError(warning);
    AtLink("close", EMouseKind::Move);
    EXPECT_EQ(dialog->GetHoveredLink(), "close");
    AtLink("dontshow", EMouseKind::Move);
    EXPECT_EQ(dialog->GetHoveredLink(), "dontshow");
    host.Mouse(EMouseKind::Move, dialog->GetAbsolutePosition().x + 5, dialog->GetAbsolutePosition().y + 5, dialog);
    EXPECT_TRUE(dialog->GetHoveredLink().IsEmpty());

    AtLink("close", EMouseKind::LeftRelease);
    EXPECT_TRUE(dialog->IsVisible()) << "a release over a link does nothing";
    AtLink("close", EMouseKind::LeftPress);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(Disabled("_FPS"));

    dialog->ShowError(warning);
    AtLink("dontshow", EMouseKind::LeftPress);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_TRUE(Disabled("_FPS"));

    // Turned off: the warning no longer shows, an error of the same code still does.
    dialog->ShowError(warning);
    EXPECT_FALSE(dialog->IsVisible());
    dialog->ShowError(CKvError("Frame rate cannot be read", EKvSeverity::Error, "FPS"));
    EXPECT_TRUE(dialog->IsVisible());
}

TEST(TextWindows, KeepAMinimumSizeShowPendingTextAndRunExecLinks) {
    PixelHost host;
    auto* window = new CKvTextWindow(host.root.get(), {100, 100, 500, 700});
    window->SetGeometry({100, 100, 130, 130}, false);
    EXPECT_EQ(window->GetRect(), (CKvRect{100, 100, 148, 164}));
    window->SetGeometry({100, 100, 500, 700}, false);
    EXPECT_EQ(window->GetViewport().GetRect(), (CKvRect{8, 24, 392, 592}));

    std::string page = "<h3>Actions</h3>";
    for (int i = 0; i < 40; ++i) {
        page += "<a href=\"exec:Playback.Play\">Play " + std::to_string(i) + "</a> <a href=\"help\">(help)</a><br>";
    }
    window->SetText(CKvString(page.c_str()));
    EXPECT_FALSE(window->GetPendingText().IsEmpty()) << "hidden: the page waits";
    window->GetViewport().ScrollTo({0, 100});
    window->SetVisible(true);
    EXPECT_TRUE(window->GetPendingText().IsEmpty());
    EXPECT_EQ(window->GetViewport().GetScrollOffset(), (CKvPoint{0, 0}));
    CKvHyperTextView& content = window->GetContent();
    EXPECT_GT(content.Height(), 400) << "the page's extent, which the viewport scrolls";
    EXPECT_EQ(window->GetViewport().GetContentSizeField(), (CKvSize{content.Width(), content.Height()}));

    window->Render(true);
    EXPECT_TRUE(SaveSnapshot("text-window", {90, 90, 510, 710}, {&content}));
    EXPECT_LE(content.GetSurfaceSize().height, window->GetViewport().Height()) << "a surface for the part in view only";
    const CKvMarkupLink* play = FindLink(content.GetDocument().GetRoot(), "exec:Playback.Play");
    const CKvMarkupLink* help = FindLink(content.GetDocument().GetRoot(), "help");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(help, nullptr);
    const CKvPoint at = content.GetAbsolutePosition();
    host.Mouse(EMouseKind::LeftPress, at.x + help->area.left + 1, at.y + help->area.top + 1, &content);
    EXPECT_TRUE(host.commands.empty()) << "a link without exec: does nothing";
    host.Mouse(EMouseKind::LeftPress, at.x + play->area.left + 1, at.y + play->area.top + 1, &content);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0].rfind("Playback.Play", 0), 0u) << host.commands[0];
}

/// How many pixels of a window's surface are lighter than the page behind them: the text in view.
int TextPixels(const CKvWindow& window) {
    int count = 0;
    const CKvSize size = window.GetSurfaceSize();
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const std::uint32_t c = PixelHost::PixelOf(window, x, y);
            if ((c & 0xFFu) + ((c >> 8) & 0xFFu) + ((c >> 16) & 0xFFu) > 3 * 0x80u) ++count;
        }
    }
    return count;
}

TEST(TextWindows, APageTallerThanAnySurfaceScrollsToItsLastLines) {
    // One line of text about 30,000 pixels down a blank page: far past the largest texture a display takes.
    PixelHost host;
    auto* window = new CKvTextWindow(host.root.get(), {100, 100, 500, 400});
    std::string page;
    for (int i = 0; i < 2000; ++i) page += "<br>";
    page += "<h3><a href=\"exec:Playback.Play\">Far down</a></h3>";
    for (int i = 0; i < 4; ++i) page += "<br>";
    window->SetVisible(true);
    window->SetText(CKvString(page.c_str()));
    CKvHyperTextView& content = window->GetContent();
    CKvTextViewport& viewport = window->GetViewport();
    ASSERT_GT(content.Height(), 20000);

    window->Render(true);
    EXPECT_LE(content.GetSurfaceSize().height, viewport.Height()) << "a surface for the part in view only";
    EXPECT_EQ(TextPixels(content), 0) << "the top of the page is blank";

    // Scrolled to the end, the line shows; scrolled back into the blank part, it goes again.
    viewport.ScrollTo({0, content.Height()});
    ASSERT_GT(viewport.GetScrollOffset().y, 20000);
    window->Render(false);
    EXPECT_GT(TextPixels(content), 20) << "the surface shows the lines in view, not the page's first screen";
    viewport.ScrollTo({0, content.Height() / 2});
    window->Render(false);
    EXPECT_EQ(TextPixels(content), 0);

    // Back at the end, its link runs where it shows: the surface lies over the viewport.
    viewport.ScrollTo({0, content.Height()});
    window->Render(false);
    const CKvMarkupLink* link = FindLink(content.GetDocument().GetRoot(), "exec:Playback.Play");
    ASSERT_NE(link, nullptr);
    const CKvPoint at = viewport.GetAbsolutePosition();
    host.Mouse(EMouseKind::LeftPress, at.x + link->area.left + 2, at.y + link->area.top + 2, &content);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0].rfind("Playback.Play", 0), 0u) << host.commands[0];
}

/// A view whose CHECK tags become embedded windows.
class ControlView : public CKvMarkupView {
public:
    using CKvMarkupView::CKvMarkupView;
    bool CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches) override {
        if (!element.Is("CHECK") || element.IsClosing()) return false;
        window = new CKvWindow(&GetChildren(), {0, 0, 40, 12}, {}, element.GetAttribute("name"));
        window->SetBackground(0xFF00FF00u);
        stretches = element.GetAttribute("wide") == "1";
        (void)owns;
        made.push_back(window);
        return true;
    }
    std::vector<CKvWindow*> made;
};

TEST(MarkupViews, WindowTagEmbeddedControlsAndContentSize) {
    PixelHost host;
    auto* view = new ControlView(host.root.get(), {0, 0, 400, 300}, true, false);
    EXPECT_EQ(view->GetContentSize(view->GetRect()), (CKvSize{0, 0})) << "an empty page";
    EXPECT_EQ(view->GetBackground(), 0x80808080u);

    ASSERT_TRUE(
        view->AppendMarkup("<window width=600 color=black title=\"Options\" halign=center valign=bottom>"
                           "<p>Label <check name=one> and <check name=two wide=1></p>"
                           "Sentences long enough to be broken into lines of six hundred pixels, and longer than "
                           "the four hundred pixels of the window, so that the window scrolls sideways."));
    EXPECT_EQ(view->GetLayoutWidth(), 600);
    EXPECT_EQ(view->GetTitle(), "Options");
    EXPECT_EQ(view->GetBackground(), 0xFF000000u);
    EXPECT_EQ(view->GetRoot().GetHorizontalAlignment(), 2);
    EXPECT_EQ(view->GetRoot().GetVerticalAlignment(), 4);
    const CKvSize content = view->GetContentSize(view->GetRect());
    EXPECT_GT(content.width, 400) << "laid out 600 wide in a window of 400";
    EXPECT_LE(content.width, 600);
    ASSERT_EQ(view->made.size(), 2u);
    EXPECT_EQ(view->made[1]->Width(), 600) << "a stretching control takes the full width";

    view->Render(true);
    EXPECT_TRUE(SaveSnapshot("markup-view", {0, 0, 400, 300}, {view}));
    // The control sits where the painting placed it: after "Label " on the first line.
    const auto& box = static_cast<const CKvMarkupTextBox&>(*view->GetRoot().GetChildren().front());
    EXPECT_GT(view->made[0]->GetRect().left, box.GetLines().front().x);
    EXPECT_EQ(view->made[0]->GetRect().bottom - 1, box.GetLines().front().y);

    // Clearing deletes the owned controls, and the next relayout forgets the width; the alignments stay.
    view->Clear();
    EXPECT_TRUE(view->GetObjects().empty());
    for (const CKvWindow* child : view->GetChildren().GetChildren()) EXPECT_TRUE(child->GetName().IsEmpty());
    EXPECT_EQ(view->GetLayoutWidth(), 0);
    EXPECT_EQ(view->GetRoot().GetHorizontalAlignment(), 2);
}

}  // namespace

namespace {

// Every feature of the markup on one page, as a person would check it: headings and styles, links, colours,
// alignment, indents, tabs and positions, boxes, shapes and pictures in each alignment.
TEST(MarkupViews, TheGalleryPageShowsEveryFeature) {
    PixelHost host;
    auto* view = new CKvMarkupView(host.root.get(), {0, 0, 620, 560}, true, false);
    ASSERT_TRUE(view->AppendMarkup(
        "<window color=\"45,45,45\"><border 12>"
        "<h1>Markup</h1><h2>Heading two</h2><h3>Heading three</h3><h4>Heading four</h4>"
        "<p>Plain text, <b>bold</b>, <i>oblique</i>, <u>underlined</u> and <a href=\"exec:Help.Contents\">a link</a>; "
        "<fg 255,187,0>amber</fg> and <bg 0,90,160>highlighted</bg> text &amp; entities &lt;kept&gt;.</p>"
        "<center>Centred line</center><right>Right-aligned line</right>"
        "<blockquote>An indented quotation that runs over more than one line, so that its second line shows the "
        "indent too.</blockquote>"
        "<p><settab 120><settab 300>Name<tab>Value<tab>Unit<br>Gain<tab>1.25<tab>stops</p>"
        "<p>X jumps<x 50%>to the middle</p>"
        "<p><img src=\"res:DropDefault\" align=top>A picture hung from the top of its line lets the following lines "
        "run "
        "beside it until its height is used up, here for a line or two of text.</p>"
        "<p>Inline: bottom <img src=\"res:CheckMark\"> centred <img src=\"res:CheckMark\" align=center> raised "
        "<img src=\"res:CheckMark\" elevation=4></p>"
        "<textbox position=\"L12 T420 W280 H90\" fill=\"30,30,30\" stroke=\"200,200,200\" border=\"8\">"
        "A positioned box with a fill, an outline and a border.</textbox>"
        "<textbox position=\"R12 T420 W280 H90\" fill=\"60,20,20\" halign=center valign=center>"
        "Centred both ways</textbox>"
        "<rect over 0 0 100% 100% 100,100,100><line 12 410 608 410 255,187,0>"));
    view->Render(true);
    EXPECT_TRUE(SaveSnapshot("markup-gallery", {0, 0, 620, 560}, {view}));

    // The boxes paint their fills where their positions put them, the shapes over the page.
    EXPECT_EQ(PixelHost::PixelOf(*view, 14, 500), 0xFF1E1E1Eu) << "the first box's fill";
    EXPECT_EQ(PixelHost::PixelOf(*view, 12, 420), 0xFFC8C8C8u) << "its outline";
    EXPECT_EQ(PixelHost::PixelOf(*view, 400, 505), 0xFF14143Cu) << "the second box's fill";
    EXPECT_EQ(PixelHost::PixelOf(*view, 300, 410), 0xFF00BBFFu) << "the line";
    EXPECT_EQ(PixelHost::PixelOf(*view, 0, 300), 0xFF646464u) << "the outline over the page";
    // The hung picture's text runs beside it: its first continuation starts right of the picture.
    std::vector<CKvMarkupLine> lines;
    for (const auto& child : view->GetRoot().GetChildren()) {
        if (child->IsContainer()) continue;
        const auto& box = static_cast<const CKvMarkupTextBox&>(*child);
        if (box.GetText().Str().rfind(" A picture hung", 0) == 0) lines = box.GetLines();
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_GT(lines[2].x, lines[0].x) << "the second line starts beside the picture";
}

}  // namespace
