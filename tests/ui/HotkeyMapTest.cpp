#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menus/HotkeyMap.h"

namespace {

constexpr std::int32_t kLeft = 0x01000012;

/// The texts that a sequence of down (d) and up (u) events of a chord without modifiers resolves to.
std::vector<std::string> Resolve(CKvHotkeyMap& map, std::int32_t key, const char* events) {
    std::vector<std::string> texts;
    for (const char* e = events; *e; ++e) texts.push_back(map.ResolveKey(key, *e == 'd', false, false, false).Str());
    return texts;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(HotkeyMap, PressHoldAndReleaseFireFromTheStreamOfKeyEvents) {
    CKvHotkeyMap map;
    map.Bind(CKvString("Playback.StepBack"), kLeft, false, false, false, EHotkeyKind::Press);
    map.Bind(CKvString("Playback.ShuttleBack"), kLeft, false, false, false, EHotkeyKind::HoldStart);
    map.Bind(CKvString("Playback.Stop"), kLeft, false, false, false, EHotkeyKind::HoldEnd);
    EXPECT_EQ(Resolve(map, kLeft, "du"), (Texts{"Playback.StepBack", ""}));  // a tap: no hold actions
    EXPECT_EQ(Resolve(map, kLeft, "dddu"), (Texts{"Playback.StepBack", "Playback.ShuttleBack", "", "Playback.Stop"}));
    map.Bind(CKvString("Playback.Release"), kLeft, false, false, false, EHotkeyKind::Release);
    EXPECT_EQ(Resolve(map, kLeft, "du"), (Texts{"Playback.StepBack", "Playback.Release"}));

    CKvHotkeyMap plain;
    plain.Bind(CKvString("Repeat"), 'R', false, false, false, EHotkeyKind::Press);
    plain.Bind(CKvString("Once"), 'O', false, false, false, EHotkeyKind::PressOnce);
    plain.Bind(CKvString("Up"), 'O', false, false, false, EHotkeyKind::Release);
    EXPECT_EQ(Resolve(plain, 'R', "dddu"), (Texts{"Repeat", "Repeat", "Repeat", ""}));
    EXPECT_EQ(Resolve(plain, 'O', "ddu"), (Texts{"Once", "", "Up"}));
    // Without a Hold End binding, the release after a hold fires the release binding.
    plain.Bind(CKvString("Held"), 'O', false, false, false, EHotkeyKind::HoldStart);
    EXPECT_EQ(Resolve(plain, 'O', "dddu"), (Texts{"Once", "Held", "", "Up"}));
}

TEST(HotkeyMap, OnlyAPressBindingMakesAChordAnswerAndItHidesTheParent) {
    CKvHotkeyMap parent;
    parent.Bind(CKvString("Parent.Press"), 'K', false, false, false, EHotkeyKind::Press);
    parent.Bind(CKvString("Parent.Release"), 'K', false, false, false, EHotkeyKind::Release);
    parent.Bind(CKvString("Parent.OnlyRelease"), 'Q', false, false, false, EHotkeyKind::Release);
    CKvHotkeyMap child(&parent);
    EXPECT_EQ(Resolve(child, 'Q', "du"), (Texts{"", ""}));
    EXPECT_EQ(Resolve(child, 'K', "du"), (Texts{"Parent.Press", "Parent.Release"}));
    child.Bind(CKvString("Child.Press"), 'K', false, false, false, EHotkeyKind::PressOnce);
    EXPECT_EQ(Resolve(child, 'K', "du"), (Texts{"Child.Press", ""}));  // the parent's release is hidden too
}

TEST(HotkeyMap, AnUpEventWithOtherModifiersLeavesTheBindingPending) {
    CKvHotkeyMap map;
    map.Bind(CKvString("Save"), 'S', true, false, false, EHotkeyKind::PressOnce);
    EXPECT_EQ(map.ResolveKey('S', true, true, false, false).Str(), "Save");
    EXPECT_EQ(map.ResolveKey('S', false, false, false, false).Str(), "");  // Shift went up first
    EXPECT_TRUE(map.Find('S', true, false, false, EHotkeyKind::PressOnce)->IsPending());
    EXPECT_EQ(map.ResolveKey('S', true, true, false, false).Str(), "");  // counts as a repeat
    EXPECT_EQ(map.ResolveKey('S', false, true, false, false).Str(), "");
    EXPECT_EQ(map.ResolveKey('S', true, true, false, false).Str(), "Save");
}

TEST(HotkeyMap, RebindingReplacesAndActionsAreFoundIgnoringCase) {
    CKvHotkeyMap parent;
    parent.Bind(CKvString("Timeline.Save"), 'S', false, true, false, EHotkeyKind::Press);
    CKvHotkeyMap map(&parent);
    map.Bind(CKvString("Old.Text"), 'X', false, false, false, EHotkeyKind::Press);
    map.Bind(CKvString("Other"), 'Y', false, false, false, EHotkeyKind::Press);
    map.Bind(CKvString("New.Text"), 'X', false, false, false, EHotkeyKind::Press);
    ASSERT_EQ(map.GetEntries().size(), 2u);
    EXPECT_EQ(map.GetEntries().back()->GetText().Str(), "New.Text");
    EXPECT_EQ(map.FindByAction(CKvString("Old.Text")), nullptr);
    ASSERT_NE(map.FindByAction(CKvString("timeline.SAVE")), nullptr);
    EXPECT_EQ(map.FindByAction(CKvString("timeline.SAVE"))->GetKey(), 'S');
}

TEST(HotkeyMap, DisplayTextsNameTheModifiersTheKeyAndTheKind) {
    const struct {
        std::int32_t key;
        bool shift, ctrl, alt;
        EHotkeyKind kind;
        const char* text;
    } cases[] = {
        {'S', true, true, false, EHotkeyKind::Press, "SHIFT CTRL S"},
        {0x01000014, false, false, false, EHotkeyKind::HoldStart, "Cursor Right (when held down)"},
        {'A', true, true, true, EHotkeyKind::Release, "SHIFT CTRL ALT A (when released)"},
        {0x01000023, false, false, false, EHotkeyKind::Press, "!Unknown!"},
        {0x01000055, false, false, true, EHotkeyKind::HoldEnd, "ALT Alt (when held and released)"},
        {0x0100003B, false, false, false, EHotkeyKind::PressOnce, "F12"},
        {0x20000037, false, false, false, EHotkeyKind::Press, "Numpad 7"},
        {'7', false, false, false, EHotkeyKind::Press, "!Unknown!"},
        {0x2C, false, false, false, EHotkeyKind::Press, ", (Comma)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetHotkeyDisplayText(c.key, c.shift, c.ctrl, c.alt, c.kind).Str(), c.text) << c.text;
    }
}
