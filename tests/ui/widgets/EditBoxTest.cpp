#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "WidgetHost.h"
#include "ui/widgets/EditBox.h"

namespace {

class EditBoxes : public ::testing::Test {
protected:
    CKvEditBox* Make(const char* text, EEditValueType type, int notifyMode = 0) {
        auto* box =
            new CKvEditBox(&panel->GetChildren(), {10, 10, 150, 31},
                           {.text = CKvString(text), .type = type, .name = CKvString("box"), .notifyMode = notifyMode});
        host.SetFocus(box);
        return box;
    }
    void Key(std::uint32_t code, char16_t character = 0, bool shift = false, bool control = false) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, character, true, shift, control, false));
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) Key(static_cast<std::uint32_t>(*c), static_cast<char16_t>(*c));
    }
    /// The ways a gesture on a box loses its release: a window turning modal, the box hidden, the box disabled.
    std::vector<std::function<void(CKvEditBox&)>> Cuts() {
        return {
            [this](CKvEditBox&) {
                CKvWindow modal(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
                host.root->SetActiveChild(&modal);
                EXPECT_EQ(host.GetCapture(), nullptr);
                host.root->SetActiveChild(nullptr);
            },
            [](CKvEditBox& box) {
                box.SetVisible(false);
                box.SetVisible(true);
            },
            [](CKvEditBox& box) {
                box.SetEnabled(false);
                box.SetEnabled(true);
            },
        };
    }
    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
};

}  // namespace

TEST_F(EditBoxes, AnIntegerBoxFiltersTypingAndClampsOnReturn) {
    CKvEditBox* box = Make("12", EEditValueType::Integer);
    box->SetMaximum(CKvString("100"));
    Type("x3");
    EXPECT_EQ(box->GetText().Str(), "123");
    Key(EKeyCode::Return);
    EXPECT_EQ(host.GetFocus(), nullptr);
    EXPECT_EQ(box->GetText().Str(), "100");
    EXPECT_TRUE(box->WasReturned());
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"value1c:100"}));
    // A setter's own type is taken as it stands, below the minimum too; typing the same clamps.
    box->SetMinimum(CKvString("5"));
    box->SetInt(2, false);
    EXPECT_EQ(box->GetText().Str(), "2");
    host.SetFocus(box);
    EXPECT_EQ(box->GetCursor(), 0);  // the loss of focus collapsed the selection at the start
    Key(EKeyCode::End);
    Key(EKeyCode::Backspace);
    EXPECT_EQ(box->GetText().Str(), "");
    Type("2");
    Key(EKeyCode::Return);
    EXPECT_EQ(box->GetText().Str(), "5");
}

TEST_F(EditBoxes, EachTypeTakesItsOwnCharacters) {
    const struct {
        EEditValueType type;
        const char* typed;
        const char* shown;
    } cases[] = {
        {EEditValueType::Unsigned, "-4+", "4+"},
        {EEditValueType::Float, "1,5e-", "1.5e-"},
        {EEditValueType::TimeCodeOrFrames, "1.2;3", "1:2:3"},
        {EEditValueType::Text, "a é", "a é"},
    };
    for (const auto& [type, typed, shown] : cases) {
        CKvEditBox* box = Make("", type);
        if (type == EEditValueType::Text) {
            Key('a', u'a');
            Key(' ', u' ');
            Key(0xC9, u'é');
        } else {
            Type(typed);
        }
        EXPECT_EQ(box->GetText().Str(), shown) << typed;
        delete box;
    }
}

TEST_F(EditBoxes, NotifyModesDecideWhatACommitAndALossOfFocusPost) {
    CKvEditBox* three = Make("1", EEditValueType::Integer, 2);
    Type("2");
    Key(EKeyCode::Return);  // begin, change, end; the loss of focus after it posts nothing more
    CKvEditBox* quiet = Make("7", EEditValueType::Integer, 1);
    host.SetFocus(nullptr);  // no change: one event, not committed
    (void)quiet;
    (void)three;
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"value0c:12", "value1c:12", "value2c:12", "value1:7"}));
}

TEST_F(EditBoxes, ATimeCodeTypedAsDigitsIsGroupedInPairs) {
    // Return may come before any paint has shown the digits grouped: the value is the same either way, also
    // for an odd count of digits, whose first pair is a single digit.
    const struct {
        const char* typed;
        const char* committed;
    } cases[] = {{"100", "00:00:01:00"}, {"5", "00:00:00:05"}, {"1020304", "01:02:03:04"}};
    for (const auto& [typed, committed] : cases) {
        CKvEditBox* box = Make("", EEditValueType::TimeCodeDigits);
        Type(typed);
        Key(EKeyCode::Return);
        EXPECT_EQ(box->GetText().Str(), committed) << typed;
        // Typed over a whole time code, the digits shift in from the right and those past eight fall off the left.
        box = Make("12:34:56:78", EEditValueType::TimeCodeDigits);
        box->SelectAll();
        Type("00000000");
        Type(typed);
        Key(EKeyCode::Return);
        EXPECT_EQ(box->GetText().Str(), committed) << "00000000" << typed;
    }
    CKvEditBox* box = Make("", EEditValueType::TimeCodeDigits);
    Type("1234");
    Key(EKeyCode::Return);
    EXPECT_EQ(box->GetText().Str(), "00:00:12:34");
    // Nine digits committed before a paint formats them: five groups of two, reverted.
    box->SetText(CKvString("123456789"), false);
    EXPECT_EQ(box->GetText().Str(), "00:00:12:34");
}

TEST_F(EditBoxes, DeletionTakesWholeCharactersAndHomeExtendsTheSelection) {
    CKvEditBox* box = Make("aé", EEditValueType::Text);  // 'é' is two bytes
    EXPECT_EQ(box->GetCursor(), 3);
    Key(EKeyCode::Backspace);
    EXPECT_EQ(box->GetText().Str(), "a");
    EXPECT_EQ(box->GetCursor(), 1);
    box->SetText(CKvString("éb"), false);
    box->SetCursorPosition(0);
    Key(EKeyCode::Delete);
    EXPECT_EQ(box->GetText().Str(), "b");

    box->SetText(CKvString("0123456789"), false);
    box->SetSelection(4, 9);  // the cursor at the selection's end
    Key(EKeyCode::Home, 0, true);
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionEnd(), 4);
    Key(EKeyCode::Home);
    EXPECT_EQ(box->GetSelectionEnd(), 0);
    EXPECT_EQ(box->GetCursor(), 0);

    for (const char* clip : {"first\nsecond", "first\r\nsecond"}) {
        host.clipboard = CKvString(clip);
        Key(0xFF00);  // select all
        Key('V', u'v', false, true);
        EXPECT_EQ(box->GetText().Str(), "first") << clip;
    }
}

TEST_F(EditBoxes, TheSpinButtonChangesTheValueByTheDrag) {
    CKvEditBox* box = Make("0", EEditValueType::Integer, 2);
    box->SetMaximum(CKvString("5"));
    host.SetFocus(nullptr);
    host.Dispatch();
    panel->events.clear();
    ASSERT_NE(box->GetSpinButton(), nullptr);
    EXPECT_EQ(box->GetSpinButton()->GetRect(), (CKvRect{119, 0, 140, 21}));
    host.Mouse(EMouseKind::LeftPress, 140, 20);
    host.Mouse(EMouseKind::Move, 140, 10);  // 10 pixels up
    EXPECT_EQ(box->GetText().Str(), "5");
    host.Mouse(EMouseKind::LeftRelease, 140, 10);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"value0c:0", "value1c:5", "value2c:5"}));

    CKvEditBox* number = new CKvEditBox(&panel->GetChildren(), {10, 50, 150, 71},
                                        {.text = CKvString("1"), .type = EEditValueType::Float});
    host.Mouse(EMouseKind::LeftPress, 140, 60);
    host.Mouse(EMouseKind::Move, 140, 50);
    EXPECT_NEAR(number->GetValue().GetDouble(0), 1.01, 1e-9);
    auto shifted = std::make_unique<CKvMouseEvent>(host.GetCapture(), EMouseKind::Move, 140, 40);
    shifted->shift = true;
    host.Deliver(std::move(shifted));
    EXPECT_NEAR(number->GetValue().GetDouble(0), 1.11, 1e-9);
    host.Mouse(EMouseKind::LeftRelease, 140, 40);
}

TEST_F(EditBoxes, AnUnfocusedPositiveIntegerShowsItsPlusSign) {
    CKvEditBox* box = Make("7", EEditValueType::Integer);
    box->SetPlusSign(true);
    host.SetFocus(nullptr);
    box->Render(true);
    EXPECT_EQ(box->GetText().Str(), "+7");
}

TEST_F(EditBoxes, AnEditingEndedWithEscapeDoesNotMarkTheNextAsEscaped) {
    struct Listener : CKvWindow {
        explicit Listener(CKvWindowContainer* parent)
            : CKvWindow(parent, {}, {.visible = true, .noSurface = true}, CKvString()) {}
        bool OnEvent(CKvEvent& event) override {
            if (event.GetType() != EEventType::ValueChanged) return false;
            escaped.push_back(static_cast<const CKvValueChangedEvent&>(event).escaped);
            return true;
        }
        std::vector<bool> escaped;
    };
    auto* listener = new Listener(host.root.get());
    CKvEditBox* box = Make("a", EEditValueType::Text);
    box->SetListener(listener);
    Type("b");
    Key(EKeyCode::Escape);
    EXPECT_TRUE(box->WasEscaped());
    EXPECT_EQ(box->GetText().Str(), "a");
    host.SetFocus(box);
    EXPECT_FALSE(box->WasEscaped());
    Type("c");
    Key(EKeyCode::Return);
    host.Dispatch();
    EXPECT_EQ(listener->escaped, (std::vector<bool>{false}));
}

// A window that turns modal while the mouse selects text takes the release: the box leaves the selecting behind,
// or it would take no key at all until another release came to it.
TEST_F(EditBoxes, AWindowTurningModalOrTheBoxHiddenOrDisabledEndsASelectionByTheMouse) {
    int cut = 0;
    for (const auto& interrupt : Cuts()) {
        CKvEditBox* box = Make("ab", EEditValueType::Text);
        host.Mouse(EMouseKind::LeftPress, 100, 20);  // past the text's end
        ASSERT_EQ(host.GetCapture(), box);
        interrupt(*box);
        // Keys reach the box again.
        host.SetFocus(box);
        Key(EKeyCode::End);
        Type("c");
        EXPECT_EQ(box->GetText().Str(), "abc") << cut;
        delete box;
        ++cut;
    }
}

TEST_F(EditBoxes, ASpinDragCutByAModalWindowOrAHiddenOrDisabledBoxEndsAsItsReleaseWould) {
    // Each way out closes the drag's begin with its end; afterwards the pointer passing over the button, with no
    // button held, changes nothing.
    int cut = 0;
    for (const auto& interrupt : Cuts()) {
        CKvEditBox* box = Make("0", EEditValueType::Integer, 2);
        host.SetFocus(nullptr);
        host.Dispatch();
        panel->events.clear();
        host.Mouse(EMouseKind::LeftPress, 140, 20);
        host.Mouse(EMouseKind::Move, 140, 17);  // 3 pixels up
        interrupt(*box);
        host.Dispatch();
        EXPECT_EQ(panel->events, (std::vector<std::string>{"value0c:0", "value1c:3", "value2c:3"})) << cut;
        EXPECT_FALSE(box->GetSpinButton()->IsPressed()) << cut;
        EXPECT_NE(host.GetFocus(), box) << cut;
        host.Mouse(EMouseKind::Move, 140, 5, box->GetSpinButton());
        EXPECT_EQ(box->GetText().Str(), "3") << cut;
        delete box;
        ++cut;
    }
}

TEST_F(EditBoxes, ACursorPastTheTextsEndTypesAtTheEnd) {
    // Placed past the end by its owner, or left there when a sign toggle shortened the time code under it.
    CKvEditBox* box = Make("ab", EEditValueType::Text);
    box->SetCursorPosition(100);
    Type("c");
    EXPECT_EQ(box->GetText().Str(), "abc");
    delete box;

    box = Make("00:00:12:34", EEditValueType::TimeCodeDigits);
    Type("-");
    EXPECT_EQ(box->GetText().Str(), "-00:00:12:34");
    Key(EKeyCode::End);
    Type("-");
    EXPECT_EQ(box->GetText().Str(), "00:00:12:34");
    Type("5");  // shifts in from the right
    EXPECT_EQ(box->GetText().Str(), "00:01:23:45");
}

TEST_F(EditBoxes, ANegativeNumberInAnUnsignedBoxIsRefused) {
    // Pasted, since "-" cannot be typed: it must not wrap round to four thousand million.
    CKvEditBox* box = Make("7", EEditValueType::Unsigned);
    host.clipboard = CKvString("-5");
    Key(0xFF00);
    Key('V', u'v', false, true);
    EXPECT_EQ(box->GetText().Str(), "-5");
    Key(EKeyCode::Return);
    EXPECT_EQ(box->GetText().Str(), "7");
}

TEST_F(EditBoxes, ControlAndShiftMoveAndSelectAsShiftDoesAndStayInTheBox) {
    // Only Home and the letters with both held go on to the hotkeys; the arrows and End stay with the text, so
    // that no timeline navigation runs while a name is typed.
    CKvEditBox* box = Make("abcd", EEditValueType::Text);
    box->SetCursorPosition(2);
    Key(EKeyCode::Left, 0, true, true);
    EXPECT_EQ(box->GetSelectionStart(), 1);
    EXPECT_EQ(box->GetSelectionEnd(), 2);
    Key(EKeyCode::Right, 0, true, true);
    Key(EKeyCode::Right, 0, true, true);
    EXPECT_EQ(box->GetSelectionStart(), 2);
    EXPECT_EQ(box->GetSelectionEnd(), 3);
    Key(EKeyCode::End, 0, true, true);
    EXPECT_EQ(box->GetSelectionStart(), 2);
    EXPECT_EQ(box->GetSelectionEnd(), 4);
    Key(EKeyCode::Up, 0, true, true);
    Key(EKeyCode::Down, 0, true, true);
    EXPECT_TRUE(host.unhandledTypes.empty());
    Key(EKeyCode::Home, 0, true, true);
    Key('S', u's', true, true);
    EXPECT_EQ(host.unhandledTypes, (std::vector<std::uint32_t>{EEventType::Key, EEventType::Key}));
    EXPECT_EQ(box->GetText().Str(), "abcd");
}

TEST_F(EditBoxes, TheRightButtonOnTheSpinButtonChangesNothing) {
    // A right drag would change the value with no begin, end or commit reported: the owner would never hear of it.
    CKvEditBox* box = Make("0", EEditValueType::Integer, 2);
    host.SetFocus(nullptr);
    host.Dispatch();
    panel->events.clear();
    host.Mouse(EMouseKind::RightPress, 140, 20, box->GetSpinButton());
    host.Mouse(EMouseKind::Move, 140, 10, box->GetSpinButton());
    host.Mouse(EMouseKind::RightRelease, 140, 10, box->GetSpinButton());
    host.Dispatch();
    EXPECT_EQ(box->GetText().Str(), "0");
    EXPECT_TRUE(panel->events.empty());
}

TEST_F(EditBoxes, AnUnfocusedBoxShowsALongTextAroundItsCursor) {
    // A path set by its owner puts the cursor at its end: the box shows that end, the file's name, not the start.
    CKvEditBox* box = Make("", EEditValueType::Text);
    host.SetFocus(nullptr);
    box->SetText(CKvString("/shots/reel_01/a010/grade/version_0042/frame.0001.dpx"), false);
    const auto ink = [&] {
        std::vector<std::uint32_t> row;
        for (int x = 0; x < box->Width(); ++x) row.push_back(PixelHost::PixelOf(*box, x, 11));
        return row;
    };
    box->Render(true);
    const std::vector<std::uint32_t> atEnd = ink();
    box->SetCursorPosition(0);
    box->Render(true);
    EXPECT_NE(ink(), atEnd);
}

TEST_F(EditBoxes, AnUnfocusedNumberTooWideForItsBoxShowsItsLeadingDigits) {
    // A colour-space page sets 1.101972 into a 64-pixel box: cut at the left it would read .101972, a tenth of it.
    const struct {
        EEditValueType type;
        const char* text;
        const char* leadingDigits;
    } cases[] = {{EEditValueType::Float, "1.101972", "1.1"}, {EEditValueType::Integer, "1234567890", "12"}};
    host.SetFocus(nullptr);
    for (const auto& [type, text, leadingDigits] : cases) {
        auto* box = new CKvEditBox(&panel->GetChildren(), {10, 40, 74, 61},
                                   {.text = CKvString(leadingDigits), .type = type, .name = CKvString("number")});
        const auto ink = [&] {
            box->Render(true);
            std::vector<std::uint32_t> columns;
            for (int x = 0; x < 14; ++x)
                for (int y = 4; y < box->Height() - 4; ++y) columns.push_back(PixelHost::PixelOf(*box, x, y));
            return columns;
        };
        const std::vector<std::uint32_t> leading = ink();
        box->SetText(CKvString(text), false);
        EXPECT_EQ(ink(), leading) << text;
        box->SetRightAligned(true);
        EXPECT_EQ(ink(), leading) << text << ", right-aligned";
        box->SetVisible(false);
    }
}

TEST_F(EditBoxes, CopyingOrCuttingNothingKeepsTheClipboard) {
    CKvEditBox* box = Make("abc", EEditValueType::Text);
    host.clipboard = CKvString("/shots/a010");
    Key('C', u'c', false, true);
    Key('X', u'x', false, true);
    Key(EKeyCode::Insert, 0, false, true);
    EXPECT_EQ(host.clipboard.Str(), "/shots/a010");
    box->SetSelection(1, 3);
    Key('X', u'x', false, true);
    EXPECT_EQ(host.clipboard.Str(), "bc");
    EXPECT_EQ(box->GetText().Str(), "a");
}

TEST_F(EditBoxes, AValueClampedShorterBySetTextPaintsWithTheSelectionInsideIt) {
    // An options page sets a stored setting beyond the box's limit: the clamped value is shorter than the text
    // that was set, and the cursor and the selection that stood at its end must move inside it.
    CKvEditBox* box = Make("", EEditValueType::Integer);
    box->SetMaximum(CKvString("100"));
    box->SetText(CKvString("12345"), false);
    EXPECT_EQ(box->GetText().Str(), "100");
    EXPECT_LE(box->GetSelectionEnd(), 3);
    box->Render(true);
    Type("9");
    EXPECT_EQ(box->GetText().Str(), "1009");
}
