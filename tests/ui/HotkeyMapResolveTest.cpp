#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/Event.h"
#include "ui/menus/HotkeyMap.h"

namespace {

constexpr std::int32_t kLeft = EKeyCode::Left;
constexpr std::int32_t kKeypad0 = 0x20000030;

// What the map answers for a run of key events: 'd' down (a press or an auto-repeat), 'u' up.
std::vector<std::string> Resolve(CKvHotkeyMap& map, std::int32_t key, const char* run, bool ctrl = false) {
    std::vector<std::string> answers;
    for (const char* step = run; *step; ++step) {
        const CKvKeyEvent event(nullptr, std::uint32_t(key), 0, *step == 'd', false, ctrl, false);
        answers.push_back(map.ResolveKey(event).Str());
    }
    return answers;
}

}  // namespace

TEST(HotkeyMap, OneChordDrivesItsPressHoldAndReleaseBindings) {
    CKvHotkeyMap map;
    map.Bind(CKvString("Playback.SingleBack"), kLeft, false, false, false, EHotkeyKind::Press);
    map.Bind(CKvString("Playback.Backward"), kLeft, false, false, false, EHotkeyKind::HoldStart);
    map.Bind(CKvString("Playback.Pause"), kLeft, false, false, false, EHotkeyKind::HoldEnd);
    map.Bind(CKvString("Playback.DisableGrading"), kKeypad0, false, false, false, EHotkeyKind::PressOnce);
    map.Bind(CKvString("Playback.EnableGrading"), kKeypad0, false, false, false, EHotkeyKind::Release);
    map.Bind(CKvString("Zoom_and_Pan.ZoomPlus"), 0x2B, false, false, false, EHotkeyKind::Press);

    // A tap, a hold with repeats, and a tap again.
    EXPECT_EQ(Resolve(map, kLeft, "du"), (std::vector<std::string>{"Playback.SingleBack", ""}));
    EXPECT_EQ(Resolve(map, kLeft, "ddddu"),
              (std::vector<std::string>{"Playback.SingleBack", "Playback.Backward", "", "", "Playback.Pause"}));
    EXPECT_EQ(Resolve(map, kLeft, "du"), (std::vector<std::string>{"Playback.SingleBack", ""}));
    // Held down: disabled once however long it repeats, enabled on release.
    EXPECT_EQ(Resolve(map, kKeypad0, "dddu"),
              (std::vector<std::string>{"Playback.DisableGrading", "", "", "Playback.EnableGrading"}));
    // A plain press repeats with the key.
    EXPECT_EQ(Resolve(map, 0x2B, "ddu"),
              (std::vector<std::string>{"Zoom_and_Pan.ZoomPlus", "Zoom_and_Pan.ZoomPlus", ""}));
    // Another chord of the key is another binding: Ctrl+Left is not bound.
    EXPECT_EQ(Resolve(map, kLeft, "du", true), (std::vector<std::string>{"", ""}));
}

TEST(HotkeyMap, ABindingReplacesTheOneOfItsChordAndKindAndParentsAnswerWhatAChildLacks) {
    CKvHotkeyMap parent;
    parent.Bind(CKvString("Timeline.Save"), 0x53, false, true, false, EHotkeyKind::Press);
    parent.Bind(CKvString("User_Interface.SettingsToggleVisible"), 0x53, false, false, false, EHotkeyKind::Press);
    CKvHotkeyMap child(&parent);
    child.Bind(CKvString("Dialog.Close"), 0x53, false, false, false, EHotkeyKind::Press);
    child.Bind(CKvString("Dialog.Next"), 0x53, false, false, false, EHotkeyKind::Press);
    EXPECT_EQ(child.GetEntries().size(), 1u);

    EXPECT_EQ(Resolve(child, 0x53, "du"), (std::vector<std::string>{"Dialog.Next", ""}));
    EXPECT_EQ(Resolve(child, 0x53, "du", true), (std::vector<std::string>{"Timeline.Save", ""}));
    ASSERT_NE(child.FindByAction(CKvString("timeline.save")), nullptr);
    EXPECT_EQ(child.FindByAction(CKvString("timeline.save"))->GetCtrl(), true);
    EXPECT_EQ(child.FindByAction(CKvString("Dialog.Close")), nullptr);
}

TEST(HotkeyMap, ReadsAChordAsTheUserDoes) {
    const struct {
        std::int32_t key;
        bool shift, ctrl, alt;
        EHotkeyKind kind;
        const char* text;
    } cases[] = {
        {0x53, true, true, false, EHotkeyKind::Press, "SHIFT CTRL S"},
        {EKeyCode::Right, false, false, false, EHotkeyKind::HoldStart, "Cursor Right (when held down)"},
        {EKeyCode::Left, false, false, false, EHotkeyKind::HoldEnd, "Cursor Left (when held and released)"},
        {kKeypad0, false, false, false, EHotkeyKind::Release, "Numpad 0 (when released)"},
        {0x0100003B, false, false, true, EHotkeyKind::PressOnce, "ALT F12"},
        {0x01000023, false, false, false, EHotkeyKind::Press, "!Unknown!"},
        {0x31, false, false, false, EHotkeyKind::Press, "!Unknown!"},
        {0x2000002E, false, false, false, EHotkeyKind::Press, "Numpad ."},
    };
    for (const auto& [key, shift, ctrl, alt, kind, text] : cases)
        EXPECT_EQ(GetHotkeyDisplayText(key, shift, ctrl, alt, kind).Str(), text) << std::hex << key;
}
