#include "panels/timeline/TimecodeEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ui/PixelHost.h"
#include "ui/widgets/Button.h"

namespace {

// Records the value-changed reports of the fields it holds.
struct Listener : CKvWindow {
    explicit Listener(CKvWindowContainer* parent)
        : CKvWindow(parent, {0, 0, 600, 300}, {.visible = true, .noSurface = true}, CKvString("panel")) {}
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() != EEventType::ValueChanged) return false;
        const auto& change = static_cast<const CKvValueChangedEvent&>(event);
        reports.push_back(std::string(change.value.GetString().View()) + (change.committed ? " changed" : "") +
                          (change.returned ? " confirmed" : "") + (change.escaped ? " cancelled" : ""));
        return true;
    }
    std::vector<std::string> reports;
};

class TimecodeFields : public ::testing::Test {
protected:
    CKvTimecodeEdit* Make(const char* text, bool timecodeOnly = false, bool notifyAlways = false) {
        auto* field = new CKvTimecodeEdit(&panel->GetChildren(), {200, 100, 300, 118}, timecodeOnly, CKvString("tc"),
                                          notifyAlways, panel);
        field->SetFps(24.0, false);
        field->SetText(CKvString(text), false);
        return field;
    }
    CKvTimecodeEntryPopup& Open(CKvTimecodeEdit& field) {
        host.SetFocus(&field);
        EXPECT_NE(field.GetPopup(), nullptr);
        return *field.GetPopup();
    }
    void Key(std::uint32_t code, char16_t character = 0) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, character, true, false, false, false));
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, character, false, false, false, false));
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) Key(static_cast<std::uint32_t>(*c), static_cast<char16_t>(*c));
    }
    void Settle() {
        for (int i = 0; i < 4; ++i) host.Dispatch();
    }
    PixelHost host;
    Listener* panel = new Listener(host.root.get());
};

}  // namespace

TEST_F(TimecodeFields, AFrameCountOpensAsATimeCodeSelected) {
    CKvTimecodeEdit* field = Make("120");
    CKvTimecodeEntryPopup& popup = Open(*field);
    EXPECT_TRUE(popup.IsTimecodeMode());
    EXPECT_EQ(popup.GetMainField().GetText().Str(), "00:00:05:00");
    EXPECT_EQ(host.GetFocus(), &popup.GetMainField());
    EXPECT_EQ(popup.GetMainField().GetSelectionStart(), 0);
    EXPECT_EQ(popup.GetMainField().GetSelectionEnd(), 11);
    EXPECT_EQ(popup.Height(), 60);
}

TEST_F(TimecodeFields, OverThePictureThePopupCastsASoftShadowAllRoundItAndNoneOverItself) {
    host.composesAll = true;  // the display draws the windows: the popup is see-through and shadowed
    CKvTimecodeEntryPopup& popup = Open(*Make("00:00:01:00"));
    const auto& pieces = popup.BuildShadowPieces();
    ASSERT_FALSE(pieces.empty());
    const CKvRect own{0, 0, popup.Width(), popup.Height()};
    CKvRect covered = CKvRect::Empty();
    for (const CKvShadowPiece& piece : pieces) {
        CKvRect overlap = piece.destination;
        EXPECT_FALSE(overlap.Intersect(own)) << "no shade over the popup's own controls";
        EXPECT_TRUE(piece.textured) << "the ramp fades outwards";
        covered.Unite(piece.destination);
    }
    EXPECT_EQ(covered, (CKvRect{-16, -16, popup.Width() + 16, popup.Height() + 16}));
}

TEST_F(TimecodeFields, TypedTimeCodeIsReportedConfirmed) {
    CKvTimecodeEdit* field = Make("0");
    Open(*field);
    Type("00000100");
    Key(EKeyCode::Return);
    Settle();
    EXPECT_EQ(field->GetPopup(), nullptr);
    EXPECT_EQ(field->GetText().Str(), "00:00:01:00");
    EXPECT_EQ(panel->reports, (std::vector<std::string>{"00:00:01:00 changed confirmed"}));
    EXPECT_EQ(CKvTimeCode::FromText(field->GetText(), 24.0, false).ToFrames(), 24);
}

TEST_F(TimecodeFields, FramesPastTheRateAreLoweredInTheAnswer) {
    CKvTimecodeEdit* field = Make("0");
    Open(*field);
    Type("00000130");
    Key(EKeyCode::Return);
    Settle();
    EXPECT_EQ(field->GetText().Str(), "00:00:01:23");
}

TEST_F(TimecodeFields, FTurnsToFramesExceptOnATimeCodeOnlyField) {
    CKvTimecodeEdit* plain = Make("48");
    CKvTimecodeEntryPopup& popup = Open(*plain);
    Key('f', u'f');
    EXPECT_FALSE(popup.IsTimecodeMode());
    EXPECT_EQ(popup.Height(), 30);
    EXPECT_EQ(popup.GetMainField().GetText().Str(), "48");
    EXPECT_FALSE(popup.GetDigitButton(0).IsVisible());
    EXPECT_FALSE(popup.GetSignButton().IsVisible());
    Key('t', u't');
    EXPECT_TRUE(popup.IsTimecodeMode());
    EXPECT_EQ(popup.GetMainField().GetText().Str(), "00:00:02:00");

    CKvTimecodeEdit* tcOnly = Make("48", true);
    CKvTimecodeEntryPopup& tcPopup = Open(*tcOnly);
    EXPECT_FALSE(tcPopup.GetTimecodeButton().IsEnabled());
    Key('F', u'F');
    EXPECT_TRUE(tcPopup.IsTimecodeMode());
    EXPECT_EQ(tcPopup.GetMainField().GetText().Str(), "00:00:02:00");
    EXPECT_EQ(tcPopup.Height(), 60);
}

TEST_F(TimecodeFields, DigitStepsWrapWithinEachPosition) {
    const struct {
        CKvTimeCode value;
        std::int32_t position, direction;
        const char* expected;
    } cases[] = {
        {{0, 0, 0, 23, 24.0}, 7, 1, "00:00:00:20"},  // frames up from 23
        {{23, 0, 0, 0, 24.0}, 1, 1, "20:00:00:00"},  // hours up from 23
        {{21, 0, 0, 0, 24.0}, 0, 1, "01:00:00:00"},  // tens of hours up from 2x
        {{0, 0, 0, 0, 24.0}, 0, -1, "20:00:00:00"},  // tens of hours down from 0x
        {{0, 59, 0, 0, 24.0}, 2, 1, "00:09:00:00"},  // tens of minutes wrap to 0
        {{0, 0, 9, 0, 24.0}, 5, 1, "00:00:00:00"},   // seconds' units wrap within 0..9
        {{0, 0, 0, 5, 24.0}, 6, -1, "00:00:00:23"},  // tens of frames below 0 go to the top, capped
        {{0, 0, 0, 15, 24.0}, 6, 1, "00:00:00:23"},  // tens of frames: 25 is capped at 23
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKvTimecodeEntryPopup::StepDigit(c.value, c.position, c.direction, 24).Format(0).Str(), c.expected)
            << c.value.Format(0).Str() << " position " << c.position;
}

TEST_F(TimecodeFields, AddModeAddsTheOffsetThenASecondEnterAnswers) {
    CKvTimecodeEdit* field = Make("0");
    CKvTimecodeEntryPopup& popup = Open(*field);
    Type("01000000");
    Key('+', u'+');
    EXPECT_TRUE(popup.IsAddMode());
    EXPECT_EQ(host.GetFocus(), &popup.GetAddField());
    EXPECT_TRUE(popup.GetApplyButton().IsVisible());
    Type("00001000");
    Key(EKeyCode::Return);
    Settle();
    EXPECT_FALSE(popup.IsAddMode());
    EXPECT_EQ(popup.GetMainField().GetText().Str(), "01:00:10:00");
    EXPECT_EQ(host.GetFocus(), &popup.GetMainField());
    Key(EKeyCode::Return);
    Settle();
    EXPECT_EQ(field->GetText().Str(), "01:00:10:00");
    EXPECT_EQ(field->GetPopup(), nullptr);
}

TEST_F(TimecodeFields, EscapeKeepsTheTextAndNotifiesOnlyWhenAsked) {
    for (const bool notifyAlways : {false, true}) {
        panel->reports.clear();
        CKvTimecodeEdit* field = Make("00:00:02:00", false, notifyAlways);
        Open(*field);
        Type("9");
        Key(EKeyCode::Escape);
        Settle();
        EXPECT_EQ(field->GetPopup(), nullptr);
        EXPECT_EQ(field->GetText().Str(), "00:00:02:00");
        EXPECT_EQ(panel->reports.size(), notifyAlways ? 1u : 0u) << notifyAlways;
        if (notifyAlways) {
            ASSERT_FALSE(panel->reports.empty());
            EXPECT_EQ(panel->reports[0], "00:00:02:00 cancelled");
        }
    }
}

TEST_F(TimecodeFields, ARateChangeKeepsTheFieldsWithinTheNewRate) {
    CKvTimecodeEdit* field = Make("00:00:00:00");
    field->SetFps(30.0, false);
    field->SetText(CKvString("00:00:01:29"), false);
    field->SetFps(24.0, false);
    EXPECT_EQ(field->GetText().Str(), "00:00:01:23 (24 fps)");
    field->SetText(CKvString("100"), false);
    field->SetFps(25.0, false);
    EXPECT_EQ(field->GetText().Str(), "100");
}

TEST_F(TimecodeFields, TheSignButtonAndTheMinusKeyNegate) {
    CKvTimecodeEdit* field = Make("24");
    CKvTimecodeEntryPopup& popup = Open(*field);
    Key('-', u'-');
    EXPECT_EQ(popup.GetMainField().GetText().Str(), "-00:00:01:00");
    Key(EKeyCode::Return);
    Settle();
    EXPECT_EQ(field->GetText().Str(), "-00:00:01:00");
}

TEST_F(TimecodeFields, AClickShowsThePopupOverTheRaisedPanelAndLeavesTheMouseFree) {
    CKvTimecodeEdit* field = Make("0");
    (void)new CKvButton(&panel->GetChildren(), {10, 10, 60, 30},
                        CKvButtonOptions{.text = CKvString("Other"), .name = CKvString("other")});
    // A quick click: the release was posted before the press was handled, so it goes where the pointer is, which
    // is on the popup once that is open.
    host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::LeftPress, 250, 109));
    host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::LeftRelease, 250, 109));
    ASSERT_NE(field->GetPopup(), nullptr);
    EXPECT_EQ(host.root->GetChildren().back(), field->GetPopup()) << "the press raised the panel over its popup";
    EXPECT_EQ(host.GetCapture(), nullptr);

    Type("00000100");
    Key(EKeyCode::Return);
    Settle();
    EXPECT_EQ(field->GetText().Str(), "00:00:01:00");
    // The next click goes where it lands and opens nothing.
    host.Mouse(EMouseKind::LeftPress, 20, 20);
    host.Mouse(EMouseKind::LeftRelease, 20, 20);
    Settle();
    EXPECT_EQ(field->GetPopup(), nullptr);
    EXPECT_NE(host.GetFocus(), field);
    EXPECT_EQ(host.GetCapture(), nullptr);
}
