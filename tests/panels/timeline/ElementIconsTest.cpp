#include <gtest/gtest.h>

#include "panels/timeline/EditorRig.h"
#include "panels/timeline/ElementIcons.h"

TEST(ElementIcons, EachDragCarriesANewPayloadOfItsKind) {
    PixelHost host;
    CKvSolidClipIcon black(host.root.get(), false, CKvRect{0, 0, 32, 32});
    CKvSolidClipIcon white(host.root.get(), true, CKvRect{0, 0, 32, 32});
    const auto colour = [](CKvDragDropWidget& icon) {
        const auto payload = icon.CreateDragPayload();
        EXPECT_TRUE(payload->IsKindOf<CKvSolidColorDragItem>());
        return static_cast<const CKvSolidColorDragItem&>(*payload).GetColour();
    };
    EXPECT_EQ(colour(black), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(colour(white), (std::array<float, 4>{1, 1, 1, 1}));

    // The set-up page's dissolves: (index, envelope after).
    const struct { std::int32_t index, value; } dissolves[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}};
    for (const auto& [index, value] : dissolves) {
        CKvDissolveIcon icon(host.root.get(), index, value, CKvRect{0, 0, 32, 32});
        const auto payload = icon.CreateDragPayload();
        ASSERT_TRUE(payload->IsKindOf<CKvOperatorDragItem>());
        const auto& op = static_cast<const CKvOperatorDragItem&>(*payload);
        EXPECT_EQ(op.GetEnvelope(), index);
        EXPECT_EQ(op.GetEnvelopeAfter(), value);
    }

    CKvGradingIcon grading(host.root.get(), CKvRect{0, 0, 32, 32});
    const auto first = grading.CreateDragPayload();
    const auto second = grading.CreateDragPayload();
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->IsKindOf<CKvGradingDragItem>());
    EXPECT_FALSE(first->IsKindOf<CKvPanScanDragItem>());

    CKvTrackGroupIcon end(host.root.get(), true, CKvRect{0, 0, 32, 32});
    auto marker = end.CreateDragPayload();
    ASSERT_TRUE(marker->IsKindOf<CKvTrackGroupDragItem>());
    const auto track = static_cast<CKvTrackGroupDragItem&>(*marker).TakeTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetKind(), EKvClipKind::GroupEnd);
}
