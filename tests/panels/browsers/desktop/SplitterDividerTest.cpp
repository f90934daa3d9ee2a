#include <gtest/gtest.h>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "panels/browsers/desktop/SplitterDivider.h"
#include "support/ui/PixelHost.h"

TEST(SplitterDivider, LaysItselfOutAtThePanesSizeFromEitherEdgeWithinTheArea) {
    PixelHost host;
    const CKvRect area{0, 20, 500, 320};
    const struct {
        EDividerSide side;
        std::int32_t size;
        CKvRect bar;
        std::int32_t kept;
    } cases[] = {
        {EDividerSide::Left, 150, {150, 20, 160, 320}, 150}, {EDividerSide::Right, 150, {340, 20, 350, 320}, 150},
        {EDividerSide::Top, 100, {0, 120, 500, 130}, 100},   {EDividerSide::Bottom, 100, {0, 210, 500, 220}, 100},
        {EDividerSide::Left, 900, {500, 20, 510, 320}, 500},  // wider than the area: at its right edge, kept so
    };
    for (const auto& c : cases) {
        CKvSplitterDivider divider(host.root.get(), c.side, CKvString(), c.size, 0, 0, nullptr);
        divider.Layout(area);
        const CKvRect bar = divider.GetRect();
        EXPECT_EQ(bar.left, c.bar.left) << int(c.side);
        EXPECT_EQ(bar.top, c.bar.top) << int(c.side);
        EXPECT_EQ(bar.right, c.bar.right) << int(c.side);
        EXPECT_EQ(bar.bottom, c.bar.bottom) << int(c.side);
        EXPECT_EQ(divider.GetSize(), c.kept) << int(c.side);
    }
}

TEST(SplitterDivider, ADragStopsAtTheLimitsAndTheSizeOutlivesTheDivider) {
    PixelHost host;
    IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.RemoveSection("Test.DividerWidth");
    {
        CKvSplitterDivider divider(host.root.get(), EDividerSide::Left, "Test.DividerWidth", 300, 200, 400, nullptr);
        EXPECT_EQ(divider.GetSize(), 300);  // no stored value: the size given
        divider.SetLimits(250, 200, 400);   // a size already set stays
        EXPECT_EQ(divider.GetSize(), 300);
        divider.Layout({0, 0, 1000, 500});
        host.Deliver(std::make_unique<CKvMouseEvent>(&divider, EMouseKind::LeftPress, 305, 100));
        host.Deliver(std::make_unique<CKvMouseEvent>(&divider, EMouseKind::Move, 905, 100));
        EXPECT_EQ(divider.GetSize(), 400);  // the maximum
        host.Deliver(std::make_unique<CKvMouseEvent>(&divider, EMouseKind::Move, 5, 100));
        EXPECT_EQ(divider.GetSize(), 200);  // the minimum
        host.Deliver(std::make_unique<CKvMouseEvent>(&divider, EMouseKind::LeftRelease, 255, 100));
        EXPECT_EQ(divider.GetSize(), 250);
        EXPECT_FALSE(divider.IsDragging());
    }
    EXPECT_EQ(settings.GetInt("Test.DividerWidth", 0), 250);
    CKvSplitterDivider again(host.root.get(), EDividerSide::Left, "Test.DividerWidth", 300, 200, 400, nullptr);
    EXPECT_EQ(again.GetSize(), 250);
}
