#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "../widgets/Snapshot.h"
#include "../widgets/WidgetHost.h"
#include "ui/core/TitleButton.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"

namespace {

/// The owner of the boxes: keeps the answers it gets.
struct Owner : CKvWindow {
    explicit Owner(CKvWindowContainer* parent)
        : CKvWindow(parent, {0, 0, 100, 100}, {.visible = true, .noSurface = true}, CKvString("owner")) {}
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() != EEventType::DialogResult) return false;
        const auto& result = static_cast<const CKvDialogResultEvent&>(event);
        answers.push_back(result.code);
        texts.push_back(result.text.Str());
        return true;
    }
    std::vector<std::int32_t> answers;
    std::vector<std::string> texts;
};

class Dialogs : public ::testing::Test {
protected:
    /// The box that is open now: the root's newest message or input box.
    template <class Box>
    Box* Open() {
        for (CKvWindow* child : host.root->GetChildren())
            if (child->IsKindOf<Box>()) return static_cast<Box*>(child);
        return nullptr;
    }
    void Key(std::uint32_t code, bool pressed) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, 0, pressed, false, false, false));
    }
    /// A press and its release.
    void Key(std::uint32_t code) {
        Key(code, true);
        Key(code, false);
    }
    void Answer() { host.Dispatch(); }

    PixelHost host;
    Owner* owner = new Owner(host.root.get());
};

}  // namespace

TEST_F(Dialogs, ButtonLabelsAndCodes) {
    std::int32_t code = 7;
    EXPECT_EQ(GetDialogButtonText(EDialogButton::OK | EDialogButton::Yes, &code).Str(), "Yes");
    EXPECT_EQ(code, EDialogResult::Yes);
    for (std::int32_t none : {0, -1, 16384}) {
        code = 7;
        EXPECT_TRUE(GetDialogButtonText(none, &code).IsEmpty()) << none;
        EXPECT_EQ(code, 7) << none;
    }
    EXPECT_EQ(GetDialogButtonText(EDialogButton::KeepRight, nullptr).Str(), "Keep right");
}

TEST_F(Dialogs, DefaultAndCancelButtonsAnswerReturnEscapeAndTheCloseButton) {
    const struct {
        std::int32_t buttons;
        std::int32_t onReturn, onEscape, onHide;
        bool highlighted;
    } cases[] = {
        {EDialogButton::Yes | EDialogButton::No, EDialogResult::Yes, EDialogResult::No, EDialogResult::No, true},
        {EDialogButton::OK, EDialogResult::OK, EDialogResult::OK, EDialogResult::OK, true},
        {EDialogButton::Cancel, EDialogResult::Cancel, EDialogResult::Cancel, EDialogResult::Cancel, false},
    };
    for (const auto& c : cases) {
        for (int route = 0; route < 4; ++route) {
            host.root->ShowMessageDialog(owner, CKvString("Title"), CKvString("Text"), c.buttons, 300);
            CKvMessageDialog* box = Open<CKvMessageDialog>();
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->GetDefaultButton(), nullptr);
            EXPECT_EQ(box->GetDefaultButton()->IsHighlighted(), c.highlighted) << c.buttons;
            EXPECT_NE(box->GetCloseButton(), nullptr);  // shown while the pointer is over the box
            if (route == 0) Key(EKeyCode::Return);
            if (route == 1) Key(EKeyCode::Escape);
            if (route == 2) box->SetVisible(false);  // what the close button does
            if (route == 3) {                        // a click on the default button
                const CKvPoint at = box->GetDefaultButton()->GetAbsolutePosition();
                host.Mouse(EMouseKind::LeftPress, at.x + 5, at.y + 5);
                host.Mouse(EMouseKind::LeftRelease, at.x + 5, at.y + 5);
                Answer();  // the click reaches the box, which answers
            }
            Answer();
            EXPECT_EQ(Open<CKvMessageDialog>(), nullptr) << "the box deletes itself once it answered";
            ASSERT_FALSE(owner->answers.empty());
            const std::int32_t expected = route == 1 ? c.onEscape : route == 2 ? c.onHide : c.onReturn;
            EXPECT_EQ(owner->answers.back(), expected) << c.buttons << " route " << route;
        }
    }
}

TEST_F(Dialogs, TheKeyThatOpenedABoxNeitherRepeatsNorRisesIntoAnAnswer) {
    // The Return that asks "overwrite?" is still down when the box opens.
    struct Asker : CKvWindow {
        explicit Asker(CKvWindowContainer* parent)
            : CKvWindow(parent, {0, 0, 50, 50}, {.visible = true, .noSurface = true}, CKvString()) {}
        bool AcceptsFocus() override { return true; }
        bool OnEvent(CKvEvent& event) override {
            if (event.GetType() != EEventType::Key || !static_cast<CKvKeyEvent&>(event).pressed) return false;
            GetParent()->ShowMessageDialog(answerTo, CKvString("Overwrite?"), CKvString("The file exists."),
                                           EDialogButton::Yes | EDialogButton::No, 300);
            return true;
        }
        CKvEventTarget* answerTo = nullptr;
    };
    auto* asker = new Asker(host.root.get());
    asker->answerTo = owner;
    // The release comes to the box, or, posted before the box took the focus, to the window that had it.
    for (const bool releasedOverAsker : {false, true}) {
        owner->answers.clear();
        host.SetFocus(asker);
        Key(EKeyCode::Return, true);
        ASSERT_NE(Open<CKvMessageDialog>(), nullptr);
        Key(EKeyCode::Return, true);  // the auto-repeat of that press
        if (releasedOverAsker)
            host.Deliver(std::make_unique<CKvKeyEvent>(asker, EKeyCode::Return, 0, false, false, false, false));
        else
            Key(EKeyCode::Return, false);
        Answer();
        EXPECT_TRUE(owner->answers.empty()) << releasedOverAsker;
        ASSERT_NE(Open<CKvMessageDialog>(), nullptr);
        Key(EKeyCode::Return);  // a fresh press answers
        Answer();
        EXPECT_EQ(owner->answers, (std::vector<std::int32_t>{EDialogResult::Yes})) << releasedOverAsker;
        host.Dispatch();  // the box that answered is gone
    }
}

TEST_F(Dialogs, ButtonsAreLaidOutInTheirBitOrderAndTheBoxFitsItsText) {
    host.view = {0, 0, 1600, 900};
    const std::int32_t three = EDialogButton::KeepLeft | EDialogButton::KeepRight | EDialogButton::Cancel;
    host.root->ShowMessageDialog(owner, CKvString("Conflict"), CKvString("x"), three, 400);
    CKvMessageDialog* box = Open<CKvMessageDialog>();
    ASSERT_EQ(box->GetButtons().size(), 3u);
    EXPECT_EQ(box->Width(), 400);
    const int left = box->GetAbsolutePosition().x;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box->GetButtons()[i]->GetAbsolutePosition().x - left, 52 + 104 * i) << i;
    EXPECT_EQ(box->GetButtons()[2]->GetResultCode(), EDialogResult::Cancel);
    box->Move({100, 100});
    box->Render(true);
    for (const auto& button : box->GetButtons()) button->Render(true);
    std::initializer_list<const CKvWindow*> shown = {box, box->GetButtons()[0].get(), box->GetButtons()[1].get(),
                                                     box->GetButtons()[2].get()};
    EXPECT_TRUE(SaveSnapshot("message-box", box->GetRect(), shown));
    // An edge sets the box off the panels under it, whose grey is nearly its own.
    std::uint32_t edge = 0;
    std::uint32_t inside = 0;
    ASSERT_TRUE(box->GetSurface()->GetPixel({0, box->Height() / 2}, edge));
    ASSERT_TRUE(box->GetSurface()->GetPixel({4, box->Height() / 2}, inside));
    EXPECT_EQ(edge, DialogBox::kEdgeColour);
    EXPECT_EQ(inside, DialogBox::kPanelColour);
    Key(EKeyCode::Escape);
    // The next box opens where this one was left.
    host.root->ShowMessageDialog(owner, CKvString("Again"), CKvString("x"), EDialogButton::OK, 300);
    EXPECT_EQ(Open<CKvMessageDialog>()->GetRect().left, 100 + 50);

    // A wide text widens the box past its minimum; no buttons: keys do nothing, hiding answers 0.
    Key(EKeyCode::Return);
    const std::string wide(120, 'W');
    host.root->ShowMessageDialog(owner, CKvString(), CKvString(wide.c_str()), 0, 300);
    box = Open<CKvMessageDialog>();
    EXPECT_GT(box->Width(), 300);
    EXPECT_TRUE(box->GetButtons().empty());
    Key(EKeyCode::Return);
    Key(EKeyCode::Escape);
    EXPECT_NE(Open<CKvMessageDialog>(), nullptr);
    box->SetVisible(false);
    Answer();
    EXPECT_EQ(owner->answers.back(), EDialogResult::None);
    EXPECT_EQ(Open<CKvMessageDialog>(), nullptr);
}

TEST_F(Dialogs, TheInputBoxAnswersWithWhatWasTyped) {
    for (bool confirm : {true, false}) {
        host.root->ShowInputDialog(owner, CKvString("Name of the new folder"), CKvString("Reel 1"),
                                   EDialogButton::Create, 300);
        CKvInputDialog* box = Open<CKvInputDialog>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(host.GetFocus(), &box->GetEditBox());
        EXPECT_EQ(box->GetEditBox().GetSelectionEnd() - box->GetEditBox().GetSelectionStart(), 6);
        EXPECT_EQ(box->GetEditBox().GetRect(), (CKvRect{8, box->Height() - 58, box->Width() - 8, box->Height() - 37}));
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), 'B', u'B', true, false, false, false));
        if (confirm) {
            Key(EKeyCode::Enter | EKeyCode::KeypadBit);
        } else {
            Key(EKeyCode::Escape);
        }
        Answer();
        EXPECT_EQ(owner->answers.back(), confirm ? EDialogResult::Create : EDialogResult::Cancel);
        EXPECT_EQ(owner->texts.back(), "B");
        EXPECT_EQ(Open<CKvInputDialog>(), nullptr);
    }
}

TEST_F(Dialogs, AnAutoHideBarShowsOnlyWhileItsValueIsNotZero) {
    auto* bar = new CKvProgressBar(host.root.get(), {0, 0, 200, 20}, true, false);
    bar->SetValue(0.25);
    EXPECT_TRUE(bar->IsVisible());
    bar->Render(false);
    EXPECT_EQ(PixelHost::PixelOf(*bar, 25, 10), 0xFFC86464u);
    EXPECT_EQ(PixelHost::PixelOf(*bar, 100, 10), 0u);
    bar->ClearInvalid();
    bar->SetValue(0.25 + 1e-10);
    EXPECT_FALSE(bar->IsInvalid());
    bar->SetValue(0);
    EXPECT_FALSE(bar->IsVisible());
}

// A hidden box looks at no reports: its timer runs only while it is shown, and showing it draws the latest.
TEST_F(Dialogs, TheProgressDialogLooksAtReportsOnlyWhileShown) {
    auto dialog =
        std::make_unique<CKvProgressDialog>(host.root.get(), CKvString("Caching"), CKvString("Frames"), CKvString());
    EXPECT_FALSE(host.timers.HasTimer(dialog.get(), CKvProgressDialog::kRefreshTimer));
    dialog->SetProgress(0.5);
    dialog->SetVisible(true);
    EXPECT_TRUE(host.timers.HasTimer(dialog.get(), CKvProgressDialog::kRefreshTimer));
    EXPECT_TRUE(dialog->IsInvalid());
    dialog->Render(false);
    EXPECT_DOUBLE_EQ(dialog->GetProgressBar().GetValue(), 0.5);
    dialog->SetVisible(false);
    EXPECT_FALSE(host.timers.HasTimer(dialog.get(), CKvProgressDialog::kRefreshTimer));
}

TEST_F(Dialogs, AJobOnAnotherThreadDrivesTheProgressDialogAndSeesTheAbort) {
    auto dialog = std::make_unique<CKvProgressDialog>(host.root.get(), CKvString("Detecting scene changes"),
                                                      CKvString("Reading frames"), CKvString("Abort"));
    dialog->SetVisible(true);
    dialog->SetModal(false);
    IKvProgress& progress = *dialog;
    std::thread job([&progress] {
        for (int i = 1; i <= 100; ++i) {
            progress.SetProgress(i / 100.0);
            progress.SetText(CKvString::FromInt(i));
        }
    });
    job.join();
    dialog->ClearInvalid();
    host.clock.AdvanceMs(60);
    host.timers.RunDue();  // the UI thread looks at the reports and repaints
    EXPECT_TRUE(dialog->IsInvalid());
    dialog->Render(false);
    EXPECT_DOUBLE_EQ(dialog->GetProgressBar().GetValue(), 1.0);
    EXPECT_EQ(dialog->GetProgressBar().caption.Str(), "100");
    dialog->GetProgressBar().Render(false);
    dialog->GetAbortButton()->Render(true);
    EXPECT_TRUE(SaveSnapshot("progress-dialog", dialog->GetRect(),
                             {dialog.get(), &dialog->GetProgressBar(), dialog->GetAbortButton()}));
    EXPECT_FALSE(progress.IsAborted());
    const CKvPoint at = dialog->GetAbortButton()->GetAbsolutePosition();
    host.Mouse(EMouseKind::LeftPress, at.x + 5, at.y + 5);
    host.Mouse(EMouseKind::LeftRelease, at.x + 5, at.y + 5);
    host.Dispatch();
    EXPECT_TRUE(progress.IsAborted());
    dialog->SetVisible(false);
    dialog->SetVisible(true);
    EXPECT_FALSE(progress.IsAborted());
}
