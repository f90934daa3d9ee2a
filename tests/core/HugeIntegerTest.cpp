#include "core/HugeInteger.h"
#include "core/MemoryManager.h"

#include <gtest/gtest.h>

TEST(HugeInteger, GrowsAsABitSet) {
    CKvHugeInteger selection;
    EXPECT_TRUE(selection.IsZero());
    for (std::size_t bit : {0u, 63u, 64u, 1000u}) selection.SetBit(bit);
    for (std::size_t bit : {0u, 63u, 64u, 1000u}) EXPECT_TRUE(selection.GetBit(bit)) << bit;
    for (std::size_t bit : {1u, 62u, 65u, 999u, 5000u}) EXPECT_FALSE(selection.GetBit(bit)) << bit;
    EXPECT_EQ(selection.BitCount(), 1001u);

    CKvHugeInteger copy;
    copy.Assign(selection);
    EXPECT_EQ(copy.Compare(selection), 0);
    copy.SetBit(1000, false);
    EXPECT_EQ(copy.Compare(selection), -1);
    EXPECT_EQ(selection.Compare(copy), 1);
    EXPECT_EQ(copy.BitCount(), 65u);
    EXPECT_TRUE(selection.GetBit(1000)) << "the copy is independent";
}

TEST(HugeInteger, ArithmeticAndItsErrors) {
    CKvHugeInteger two64;
    two64.SetBit(64);
    EXPECT_EQ(two64.ToText(), "18446744073709551616");
    EXPECT_EQ((two64 * two64).ToText(), "340282366920938463463374607431768211456");
    EXPECT_EQ((two64 - CKvHugeInteger(1)).ToText(), "18446744073709551615");
    EXPECT_EQ((two64 / CKvHugeInteger(10)).ToText(), "1844674407370955161");
    EXPECT_EQ((two64 % CKvHugeInteger(10)).ToText(), "6");
    EXPECT_EQ((CKvHugeInteger(-7) % CKvHugeInteger(2)).ToText(), "1") << "the remainder is never negative";

    try {
        (void)(two64 / CKvHugeInteger());
        FAIL() << "no error";
    } catch (const CKvError& error) {
        EXPECT_NE(dynamic_cast<const CKvHugeInteger::CDivideByZero*>(&error), nullptr);
        EXPECT_EQ(error.GetMessage(), "CKvHugeInteger: division by zero.");
    }
    EXPECT_THROW((void)(two64 % CKvHugeInteger()), CKvHugeInteger::CDivideByZero);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers' allocators stop the process on an impossible size instead of failing the allocation.
TEST(HugeInteger, AnImpossibleBitIsOutOfMemory) {
    CKvHugeInteger selection;
    try {
        selection.SetBit(std::size_t{1} << 62);
        FAIL() << "no error";
    } catch (const CKvHugeInteger::COutOfMemory& error) {
        EXPECT_EQ(error.GetMessage(), "CKvHugeInteger: out of memory.");
    }
    // The failed allocation set the pool's budget to the working set; later tests expect no limit.
    CKvMemoryManager::Instance().SetLimit(CKvMemoryManager::kNoLimit);
}
#endif
