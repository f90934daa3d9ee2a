#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DefaultHotkeys.h"
#include "ui/core/Event.h"
#include "ui/menus/Action.h"
#include "ui/menus/HotkeyMap.h"

namespace {

using Body = std::function<void(const CKvCommandMessage&)>;

struct Recorder {
    std::vector<std::string> calls;  // "<action>:<parameter>"

    CKvSimpleAction<Body> Make(const char* category, const char* name) {
        return CKvSimpleAction<Body>(category, name, "title", "help", [this, name](const CKvCommandMessage& message) {
            calls.push_back(std::string(name) + ":" + message.GetParameter().Str());
        });
    }
};

}  // namespace

TEST(ActionRegistry, FindsWithoutRegardToCaseAndTheLaterOfTwoNamesWins) {
    Recorder recorder;
    auto forward = recorder.Make("Playback", "Forward");
    auto again = recorder.Make("PLAYBACK", "FORWARD");
    auto stop = recorder.Make("Playback", "Stop");
    CKvActionRegistry registry(CKvString("Global Functions"));
    registry.Register(forward);
    registry.Register(stop);
    EXPECT_EQ(registry.Find(CKvString("playback.forward")), &forward);
    registry.Register(again);
    EXPECT_EQ(registry.Find(CKvString("Playback.Forward")), &again);
    EXPECT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(registry.Find(CKvString("Playback")), nullptr);
    EXPECT_EQ(registry.Find(CKvString("Playback.Forward.")), nullptr);
}

TEST(ActionRegistry, ExecutesTheNamedActionWithItsMessageAndAnswersWhetherOneWasFound) {
    Recorder recorder;
    auto gotoFrame = recorder.Make("Playback", "GotoFrame");
    CKvActionRegistry next(CKvString("dialog"));
    next.Register(gotoFrame);
    CKvActionRegistry registry(CKvString("Global Functions"), &next);

    EXPECT_TRUE(registry.ExecuteText(CKvString("Playback.GotoFrame|120")));
    EXPECT_TRUE(registry.Execute(CKvCommandMessage(CKvString("playback.gotoframe"), std::int32_t(7))));
    EXPECT_FALSE(registry.Execute(CKvCommandMessage(CKvString("Playback.Rewind"))));
    EXPECT_FALSE(registry.ExecuteText(CKvString()));
    gotoFrame.Execute();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"GotoFrame:120", "GotoFrame:7", "GotoFrame:"}));

    CKvAction& fallback = registry.FindOrDefault(CKvString("Playback.Rewind"));
    EXPECT_EQ(fallback.GetQualifiedName(), "___Default.___DoNothing");
    fallback.Execute();
    EXPECT_EQ(recorder.calls.size(), 3u);
}

TEST(DefaultHotkeys, BindEveryChordOfTheTableOnceAndHoldLeftToPlayBackward) {
    CKvHotkeyMap map;
    BindDefaultHotkeys(map);
    EXPECT_EQ(map.GetEntries().size(), 151u);  // no chord and kind of the table is bound twice
    const auto key = [&](std::int32_t code, bool pressed, bool ctrl = false, bool alt = false) {
        return map.ResolveKey(CKvKeyEvent(nullptr, std::uint32_t(code), 0, pressed, false, ctrl, alt)).Str();
    };
    constexpr std::int32_t left = 0x01000012;
    EXPECT_EQ(key(left, true), "Playback.SingleBack");
    EXPECT_EQ(key(left, true), "Playback.Backward");
    EXPECT_EQ(key(left, true), "");
    EXPECT_EQ(key(left, false), "Playback.Pause");
    EXPECT_EQ(key(0x5A, true, true), "Undo.Undo");
    EXPECT_EQ(key(0x20000030, true), "Playback.DisableGrading");
    EXPECT_EQ(key(0x20000030, false), "Playback.EnableGrading");
    ASSERT_NE(map.FindByAction(CKvString("copy_grade.togglebeforeafter")), nullptr);
    EXPECT_EQ(map.FindByAction(CKvString("copy_grade.togglebeforeafter"))->GetKey(), 0xFF02);
}
