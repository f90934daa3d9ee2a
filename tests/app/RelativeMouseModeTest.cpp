#include "app/RelativeMouseMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A host that keeps a pointer and the state the mode sets, and writes down each call.
struct FakeHost final : IKvRelativeMouseHost {
    bool DrivesSdiOutput() const override { return sdi; }
    CKvPoint GetSdiPictureCentre() const override { return {960, 540}; }
    CKvPoint GetPointerPosition() const override { return pointer; }
    void MovePointer(const CKvPoint& point) override {
        pointer = point;
        calls.push_back("move");
    }
    void MovePointerGlobal(const CKvPoint& screenPoint) override {
        pointer = {screenPoint.x - windowLeft, screenPoint.y};
        calls.push_back("move global");
    }
    void TakeCapture() override { captured = true; }
    void ReleaseCapture() override { captured = false; }
    void GrabMainWindow(bool grab) override { grabbed = grab; }
    void ShowPointerWindow(bool shown) override { pointerWindow = shown; }
    void ShowCursor(bool shown) override { cursor = shown; }
    void RequestPictureRedraw() override { ++redraws; }

    bool sdi = true;
    int windowLeft = 100;
    CKvPoint pointer{10, 20};
    bool captured = false, grabbed = false, pointerWindow = false, cursor = true;
    int redraws = 0;
    std::vector<std::string> calls;
};

TEST(RelativeMouseMode, GrabsThePointerForTheSdiPictureAndPutsItBackWhereEachModeLeftIt) {
    FakeHost host;
    CKvRelativeMouseMode mode(host);

    // The first time, the pointer starts at the centre of the SDI picture.
    EXPECT_TRUE(mode.Set(true, true));
    EXPECT_TRUE(mode.IsOn());
    EXPECT_TRUE(host.captured && host.grabbed && host.pointerWindow);
    EXPECT_FALSE(host.cursor);
    EXPECT_EQ(host.pointer, (CKvPoint{860, 540}));
    EXPECT_EQ(host.calls, std::vector<std::string>{"move global"});
    EXPECT_FALSE(mode.Set(true, true));  // already on: nothing
    EXPECT_EQ(host.redraws, 1);

    // Off: the system pointer goes back where it was before, and the drawn one's place is kept.
    host.pointer = {300, 400};
    EXPECT_TRUE(mode.Set(false, true));
    EXPECT_EQ(host.pointer, (CKvPoint{10, 20}));
    EXPECT_FALSE(host.captured || host.grabbed || host.pointerWindow);
    EXPECT_TRUE(host.cursor);

    host.pointer = {50, 60};
    EXPECT_TRUE(mode.Set(true, false));
    EXPECT_EQ(host.pointer, (CKvPoint{300, 400}));
    EXPECT_FALSE(host.captured);  // not asked to take it
    EXPECT_TRUE(mode.Set(false, false));
    EXPECT_EQ(host.pointer, (CKvPoint{50, 60}));
    EXPECT_EQ(host.redraws, 4);
}

TEST(RelativeMouseMode, StaysOffWithoutARunningSdiOutput) {
    FakeHost host;
    host.sdi = false;
    CKvRelativeMouseMode mode(host);
    EXPECT_FALSE(mode.Set(true, true));
    EXPECT_FALSE(mode.IsOn());
    EXPECT_FALSE(host.captured || host.grabbed || host.pointerWindow);
    EXPECT_TRUE(host.cursor);
    EXPECT_EQ(host.pointer, (CKvPoint{10, 20}));
    EXPECT_EQ(host.redraws, 0);
}

}  // namespace
