#include <gtest/gtest.h>

#include "app/toolbar/ZoomFactorList.h"
#include "support/TempFolder.h"

TEST(ZoomFactorList, TheBuiltInStepsThenWholeNumbersInBothDirections) {
    const CKvZoomFactorList list{CKvString()};
    const std::vector<double> builtIn = {0.05, 0.1, 0.125, 0.2, 0.25, 0.333, 0.5, 0.667, 0.75, 1.0};
    EXPECT_EQ(list.GetFactors(), builtIn);
    const struct {
        double from, in, out;
    } cases[] = {
        {1.0, 2, 0.75}, {2, 3, 1}, {3, 4, 2}, {0.3, 0.333, 0.25}, {0.05, 0.1, 0.05}, {0.01, 0.05, 0.05}, {2.5, 3, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(list.NextZoomFactor(c.from), c.in) << c.from;
        EXPECT_DOUBLE_EQ(list.PreviousZoomFactor(c.from), c.out) << c.from;
    }
}

TEST(ZoomFactorList, APresetFileKeepsItsOrderAndOneWithoutPositiveNumbersGivesTheBuiltInSteps) {
    TempFolder folder;
    folder.WriteFile("steps.svps", "2\r\n1\t0.5 x -3\n");
    const CKvZoomFactorList list(CKvString(folder.File("steps.svps").c_str()));
    EXPECT_EQ(list.GetFactors(), (std::vector<double>{2, 1, 0.5}));
    EXPECT_DOUBLE_EQ(list.NextZoomFactor(0.7), 2);
    EXPECT_DOUBLE_EQ(list.PreviousZoomFactor(0.7), 0.5);  // searched from the end

    folder.WriteFile("none.svps", "abc -1 0 1e400\n");
    EXPECT_EQ(CKvZoomFactorList(CKvString(folder.File("none.svps").c_str())).GetFactors().size(), 10u);
    EXPECT_EQ(CKvZoomFactorList(CKvString(folder.File("missing.svps").c_str())).GetFactors().size(), 10u);
}
