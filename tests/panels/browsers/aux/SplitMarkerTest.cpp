#include <gtest/gtest.h>

#include "imaging/ImageBuffer.h"
#include "panels/browsers/aux/SplitMarkerOverlay.h"

TEST(SplitMarkers, TheLabelsShareThePictureAtTheDivider) {
    const CKvRect picture{100, 50, 1100, 550};
    const struct {
        std::int32_t divider;
        bool overUnder;
        CKvRect left, right;
    } cases[] = {
        {400, false, {100, 530, 400, 550}, {400, 530, 1100, 550}},
        {100, false, {}, {100, 530, 1100, 550}},  // at the left edge: the right label spans the picture
        {1100, false, {100, 530, 1100, 550}, {}},
        {2000, false, {100, 530, 1100, 550}, {}},
        {300, true, {100, 300, 120, 550}, {100, 50, 120, 300}},
        {50, true, {100, 50, 120, 550}, {}},
    };
    for (const auto& c : cases) {
        const SKvSplitMarkerPlaces places = PlaceSplitMarkers(picture, c.divider, c.overUnder);
        EXPECT_EQ(places.left, c.left) << c.divider << " " << c.overUnder;
        EXPECT_EQ(places.right, c.right) << c.divider << " " << c.overUnder;
    }
}

TEST(SplitMarkers, ALabelNamesTheFolderAndFileOrNothing) {
    CKvImageBuffer frame;
    EXPECT_TRUE(SplitMarkerText(nullptr).IsEmpty());
    frame.GetMetadata().Add(CKvString("Src.FileName"), CKvString("a 1001.dpx"));
    EXPECT_TRUE(SplitMarkerText(&frame).IsEmpty());  // no folder element: no half a name
    frame.GetMetadata().Add(CKvString("Src.PathElement.1"), CKvString("reel é"));
    EXPECT_EQ(SplitMarkerText(&frame).Str(), "reel é/a 1001.dpx");
}
