#include "panels/timeline/KeyframeStrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "core/undo/UndoManager.h"
#include "raster/RasterImage.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// Keyframes at times with kinds; records the moves made on it.
class FakeKeyframed : public IKvKeyframed {
public:
    struct Key {
        double time;
        int kind;
    };
    explicit FakeKeyframed(std::vector<Key> keys) : keys(std::move(keys)) {}
    ~FakeKeyframed() override = default;
    CKvRef<CKvSharedResource> GetSharedData() const override { return payload; }
    bool SetSharedData(const CKvRef<CKvSharedResource>&) override { return true; }
    bool HasKeyframes() const override { return !keys.empty(); }
    double FirstKeyframeTime(int* kind) const override {
        if (keys.empty()) return DBL_MAX;
        *kind = keys.front().kind;
        return keys.front().time;
    }
    double NextKeyframeTime(double time, int* kind) const override {
        for (const Key& key : keys)
            if (key.time > time + 1e-9) {
                *kind = key.kind;
                return key.time;
            }
        return time - 1;
    }
    void DeleteKeyframe(double time) override {
        keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const Key& k) { return k.time == time; }), keys.end());
    }
    void MoveKeyframe(double from, double to) override {
        moves.push_back({from, to});
        for (Key& key : keys)
            if (key.time == from) key.time = to;
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
        if (listener) listener->Refresh();
    }
    void SetListener(IKvKeyframeListener* l) override { listener = l; }
    IKvKeyframeListener* GetListener() const override { return listener; }

    std::vector<Key> keys;
    std::vector<std::pair<double, double>> moves;
    IKvKeyframeListener* listener = nullptr;
    CKvRef<CKvSharedResource> payload = MakeRef<CKvSharedResource>();
};

struct Owner : IKvKeyframeStripOwner {
    bool IsTimelineLocked() const override { return timelineLocked; }
    bool IsTrackLocked() const override { return trackLocked; }
    void OnKeyframesAppeared() override { ++appeared; }
    void OnKeyframesMoved() override { ++moved; }
    bool timelineLocked = false;
    bool trackLocked = false;
    int appeared = 0;
    int moved = 0;
};

// A strip 100 pixels wide over frames 0 to 100 of a clip of 100 frames: a frame is a pixel.
class KeyframeStrips : public ::testing::Test {
protected:
    // Objects outlive the strips that show them, as clips outlive their views.
    FakeKeyframed& Keys(std::vector<FakeKeyframed::Key> keys) {
        objects.push_back(std::make_unique<FakeKeyframed>(std::move(keys)));
        return *objects.back();
    }
    CKvKeyframeStrip& Make(FakeKeyframed& keyframed, bool visible = true) {
        strip = new CKvKeyframeStrip(host.root.get(), owner, {0, 0, 100, 15});
        strip->SetVisible(visible);
        strip->SetKeyframed(&keyframed);
        strip->SetRange(0, 100, 0, 100);
        return *strip;
    }
    void Mouse(EMouseKind kind, int x, bool shift = false, bool control = false) {
        auto event = std::make_unique<CKvMouseEvent>(strip, kind, x, 7);
        event->shift = shift;
        event->control = control;
        host.Deliver(std::move(event));
    }
    std::vector<bool> Selection() const {
        std::vector<bool> selected;
        for (const auto& marker : strip->GetMarkers()) selected.push_back(marker.selected);
        return selected;
    }
    std::vector<std::unique_ptr<FakeKeyframed>> objects;
    Owner owner;
    PixelHost host;
    CKvKeyframeStrip* strip = nullptr;
};

}  // namespace

TEST_F(KeyframeStrips, MarkersFollowTheKeyframesAndAHiddenStripAsksToBeShown) {
    FakeKeyframed& single = Keys({{0, 1}});
    Make(single, false);
    ASSERT_EQ(strip->GetMarkers().size(), 1u);
    EXPECT_EQ(strip->GetMarkers()[0].kind, 1);
    EXPECT_EQ(owner.appeared, 0);  // one keyframe at 0 is nothing to show

    FakeKeyframed& tweened = Keys({{0, 1}, {40, 0}});
    strip->SetKeyframed(&tweened);
    ASSERT_EQ(strip->GetMarkers().size(), 2u);
    EXPECT_EQ(strip->GetMarkers()[1].kind, 0);
    EXPECT_EQ(owner.appeared, 1);
    EXPECT_EQ(single.GetListener(), nullptr);  // the strip moved on
    EXPECT_EQ(tweened.GetListener(), strip);
}

TEST_F(KeyframeStrips, TheStripLetsGoOfItsObjectWhenItGoes) {
    FakeKeyframed& keyframed = Keys({{10, 1}});
    Make(keyframed);
    delete strip;
    EXPECT_EQ(keyframed.GetListener(), nullptr);
}

TEST_F(KeyframeStrips, ClicksAndBandsSelect) {
    FakeKeyframed& keyframed = Keys({{10, 1}, {30, 1}, {50, 1}, {70, 1}});
    Make(keyframed);
    // A plain click on a keyframe selects it alone.
    Mouse(EMouseKind::LeftPress, 31);
    Mouse(EMouseKind::LeftRelease, 31);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, false}));
    // A band without modifiers selects what it covers and nothing else.
    Mouse(EMouseKind::LeftPress, 40);
    Mouse(EMouseKind::Move, 75);
    Mouse(EMouseKind::LeftRelease, 75);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true, true}));
    // Shift+Ctrl on a keyframe toggles it and bands on, toggling those inside.
    Mouse(EMouseKind::LeftPress, 10, true, true);
    Mouse(EMouseKind::Move, 55, true, true);
    Mouse(EMouseKind::LeftRelease, 55, true, true);
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false, true}));
    // Ctrl alone deselects.
    Mouse(EMouseKind::LeftPress, 70, false, true);
    Mouse(EMouseKind::LeftRelease, 70, false, true);
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false, false}));
}

TEST_F(KeyframeStrips, ADragMovesTheSelectionAgainstItsDirectionAsOneUndoStep) {
    CKvUndoManager& undo = CKvUndoManager::Instance();
    undo.Enable(CKvString("start"));
    for (const int offset : {5, -5}) {
        FakeKeyframed& keyframed = Keys({{10, 1}, {20, 1}, {30, 1}, {60, 1}});
        Make(keyframed);
        Mouse(EMouseKind::LeftPress, 0);
        Mouse(EMouseKind::Move, 35);
        Mouse(EMouseKind::LeftRelease, 35);  // the first three
        const std::int32_t entries = undo.GetEntryCount();
        Mouse(EMouseKind::LeftPress, 20);  // a plain press on a selected keyframe drags them all
        Mouse(EMouseKind::Move, 20 + offset);
        Mouse(EMouseKind::LeftRelease, 20 + offset);
        EXPECT_EQ(undo.GetEntryCount(), entries + 1) << offset;
        const std::vector<std::pair<double, double>> forward = {{30, 35}, {20, 25}, {10, 15}};
        const std::vector<std::pair<double, double>> backward = {{10, 5}, {20, 15}, {30, 25}};
        EXPECT_EQ(keyframed.moves, offset > 0 ? forward : backward);
        EXPECT_EQ(owner.moved, offset > 0 ? 1 : 2);
        delete strip;
    }
    EXPECT_EQ(undo.GetPendingDescription().Str(), "Keyframe editing");
    undo.Disable();
}

TEST_F(KeyframeStrips, ATinyDragOrALostCaptureMovesNothing) {
    FakeKeyframed& keyframed = Keys({{10, 1}, {40, 1}});
    Make(keyframed);
    Mouse(EMouseKind::LeftPress, 10);
    Mouse(EMouseKind::LeftRelease, 10);
    EXPECT_TRUE(keyframed.moves.empty());
    Mouse(EMouseKind::LeftPress, 10);
    Mouse(EMouseKind::Move, 30);
    strip->SetVisible(false);  // hiding takes the capture away mid-drag
    EXPECT_FALSE(strip->IsPressed());
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_TRUE(keyframed.moves.empty());
}

TEST_F(KeyframeStrips, ALockedTrackIgnoresClicksAndSaysWhy) {
    FakeKeyframed& keyframed = Keys({{10, 1}});
    Make(keyframed);
    owner.trackLocked = true;
    Mouse(EMouseKind::LeftPress, 10);
    Mouse(EMouseKind::LeftRelease, 10);
    EXPECT_EQ(Selection(), (std::vector<bool>{false}));
    EXPECT_EQ(strip->GetToolTip({10, 7}).Str(), "Track is locked");
    owner.timelineLocked = true;
    EXPECT_EQ(strip->GetToolTip({10, 7}).Str(), "Timeline is locked");
}

TEST_F(KeyframeStrips, LockedMarkersAreNeverHitNorBanded) {
    FakeKeyframed& keyframed = Keys({{10, 3}, {20, 4}, {50, 1}});
    Make(keyframed);
    Mouse(EMouseKind::LeftPress, 10);
    Mouse(EMouseKind::Move, 60);
    Mouse(EMouseKind::LeftRelease, 60);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true}));
}

TEST_F(KeyframeStrips, AnInterpolatedKeyframeIsJoinedToTheOneBeforeByAnArrow) {
    FakeKeyframed& keyframed = Keys({{10, 1}, {60, 0}, {90, 1}});
    Make(keyframed);
    host.root->RenderChildren(true);
    const CKvRasterImage* icon = WidgetImage("KeyframeIcon");
    ASSERT_NE(icon, nullptr);
    const auto centre = static_cast<int>(icon->GetHeight() / 2);
    EXPECT_EQ(PixelHost::PixelOf(*strip, 35, centre), 0xffffffffu);  // between 10 and 60: the arrow
    EXPECT_NE(PixelHost::PixelOf(*strip, 75, centre), 0xffffffffu);  // 90 is not interpolated: no arrow
}

TEST_F(KeyframeStrips, TheClipsExtentAndTheBandAreFaintOverWhatLiesUnder) {
    // The surface holds premultiplied pixels: the extent's white at an eighth is stored as a grey at an eighth,
    // never as a white that the display would lay on at full strength and the white arrows would vanish on.
    FakeKeyframed& keyframed = Keys({{10, 1}, {30, 1}});
    Make(keyframed);
    strip->SetRange(0, 100, 0, 50);
    Mouse(EMouseKind::LeftPress, 60);
    Mouse(EMouseKind::Move, 90);
    host.root->RenderChildren(true);
    EXPECT_EQ(PixelHost::PixelOf(*strip, 45, 14), 0x20202020u);  // the extent, below the icons
    EXPECT_EQ(PixelHost::PixelOf(*strip, 55, 14), 0u);           // past the clip's end
    EXPECT_EQ(PixelHost::PixelOf(*strip, 75, 7), 0x80326480u);   // the band: 0x8064c8ff at half strength
    Mouse(EMouseKind::LeftRelease, 90);
}
