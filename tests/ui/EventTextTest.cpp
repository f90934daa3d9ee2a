#include <gtest/gtest.h>

#include "ui/core/Event.h"

namespace {

const CKvKeyEvent& AsKey(const std::unique_ptr<CKvEvent>& event) {
    return static_cast<const CKvKeyEvent&>(*event);
}
const CKvMouseEvent& AsMouse(const std::unique_ptr<CKvEvent>& event) {
    return static_cast<const CKvMouseEvent&>(*event);
}

}  // namespace

TEST(EventText, KeyAndMouseEventsWriteTheirRecordedFields) {
    const CKvKeyEvent key(nullptr, EKeyCode::F1, u'A', true, false, true, true);
    EXPECT_EQ(key.ToText().Str(), "Key|16777264|65|1|0|1|1");
    CKvMouseEvent wheel(nullptr, EMouseKind::Wheel, -3, 1080);
    wheel.shift = true;
    wheel.wheelDelta = -240;
    wheel.onSecondaryDisplay = true;  // not part of the text form
    wheel.pressure = 0.5;
    EXPECT_EQ(wheel.ToText().Str(), "Mouse|14|-3,1080|1|0|0|-240");
    const CKvMessageEvent message(nullptr, nullptr, CKvString("Done"));
    EXPECT_TRUE(message.ToText().IsEmpty());
    EXPECT_EQ(message.GetType(), 1u);      // a named message
    EXPECT_TRUE(message.IsNamed("done"));  // receivers compare without case
    EXPECT_FALSE(message.IsNamed("Done!"));
}

TEST(EventText, KeyAndMouseRoundTrip) {
    const CKvKeyEvent key(nullptr, EKeyCode::Return | EKeyCode::KeypadBit, 0xE9, false, true, false, true);
    const auto keyBack = CKvEvent::FromText(key.ToText());
    ASSERT_TRUE(keyBack);
    ASSERT_EQ(keyBack->GetType(), EEventType::Key);
    EXPECT_EQ(AsKey(keyBack).keyCode, key.keyCode);
    EXPECT_EQ(AsKey(keyBack).character, key.character);
    EXPECT_EQ(AsKey(keyBack).pressed, false);
    EXPECT_EQ(AsKey(keyBack).shift, true);
    EXPECT_EQ(AsKey(keyBack).alt, true);
    EXPECT_EQ(keyBack->target, nullptr);

    CKvMouseEvent mouse(nullptr, EMouseKind::RightDoubleClick, 640, -7);
    mouse.control = true;
    mouse.wheelDelta = 120;
    const auto mouseBack = CKvEvent::FromText(mouse.ToText());
    ASSERT_TRUE(mouseBack);
    EXPECT_EQ(mouseBack->ToText().Str(), mouse.ToText().Str());
}

TEST(EventText, ReadingStopsAtTheFirstMissingFieldAndLeavesTheRestZero) {
    const auto tab = CKvEvent::FromText(CKvString("Key|16777217|0|1|0|0|0"));
    ASSERT_TRUE(tab);
    EXPECT_EQ(AsKey(tab).keyCode, EKeyCode::Tab);
    EXPECT_TRUE(AsKey(tab).pressed);
    EXPECT_FALSE(AsKey(tab).shift);

    const auto press = CKvEvent::FromText(CKvString("mouse|5|10,20"));
    ASSERT_TRUE(press);
    ASSERT_EQ(press->GetType(), EEventType::Mouse);
    EXPECT_EQ(AsMouse(press).kind, EMouseKind::LeftPress);
    EXPECT_EQ(AsMouse(press).x, 10);
    EXPECT_EQ(AsMouse(press).y, 20);
    EXPECT_FALSE(AsMouse(press).shift || AsMouse(press).control || AsMouse(press).alt);
    EXPECT_EQ(AsMouse(press).wheelDelta, 0);

    // Words for flags, a character too big for 16 bits, a position that is not two numbers.
    const auto words = CKvEvent::FromText(CKvString("KEY|65|65601|yes|ON|maybe|false"));
    ASSERT_TRUE(words);
    EXPECT_EQ(AsKey(words).character, char16_t{65601 & 0xFFFF});
    EXPECT_TRUE(AsKey(words).pressed);
    EXPECT_TRUE(AsKey(words).shift);
    EXPECT_FALSE(AsKey(words).control);
    const auto badPoint = CKvEvent::FromText(CKvString("Mouse|x|1,2,3|1"));
    ASSERT_TRUE(badPoint);
    EXPECT_EQ(AsMouse(badPoint).kind, EMouseKind::Move);
    EXPECT_EQ(AsMouse(badPoint).x, 0);
    EXPECT_TRUE(AsMouse(badPoint).shift);
}

TEST(EventText, OtherWordsAndEmptyTextGiveNothing) {
    for (const char* text : {"", "|||", "Message|Done", "Keys|1", "Tablet|5|1,1"}) {
        EXPECT_EQ(CKvEvent::FromText(CKvString(text)), nullptr) << text;
    }
}

TEST(EventText, CommandEventsCarryTheMessageTextForm) {
    auto message = std::make_unique<CKvCommandMessage>(CKvString("Playback.GotoFrame"), CKvString("a|b"));
    message->SetFrame(42);
    const CKvString inner = message->ToText();
    const CKvCommandEvent command(std::move(message));
    const CKvString text = command.ToText();
    EXPECT_EQ(text.Str(), "Command|" + inner.Str());
    const auto back = CKvEvent::FromText(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetType(), EEventType::Command);
    const auto& event = static_cast<const CKvCommandEvent&>(*back);
    EXPECT_EQ(event.message->GetName().Str(), "Playback.GotoFrame");
    EXPECT_EQ(event.message->GetParameter().Str(), "a|b");
    EXPECT_EQ(event.message->GetFrame(), 42);
    EXPECT_EQ(back->ToText().Str(), text.Str());
}
