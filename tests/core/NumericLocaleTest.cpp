#include <gtest/gtest.h>

#include "core/String.h"
#include "support/DecimalCommaLocale.h"
#include "support/TempFolder.h"

namespace {

TEST(NumericLocale, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    TempFolder folder;
    DecimalCommaLocale german(folder.Path());
    if (!german.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    EXPECT_EQ(CKvString::FromDouble(0.25, 5, false, true), "0.25");
    EXPECT_EQ(CKvString::FromDouble(-1234.5, 3), "-1234.500");
    EXPECT_EQ(CKvString::FromDouble2(1.5, 0.25), "1.5,0.25");
    double value = 0;
    EXPECT_TRUE(CKvString("23.976").ToDouble(value));
    EXPECT_EQ(value, 23.976);
    EXPECT_FALSE(CKvString("23,976").ToDouble(value));
}

}  // namespace
