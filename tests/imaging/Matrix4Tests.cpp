#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "imaging/Matrix4.h"

namespace {

TEST(Matrix4, InverseProductTranslationAndScale) {
    CKvMatrix4 m;
    // A colour transform: scale red by 2, green from blue, an offset.
    m.At(0, 0) = 2;
    m.At(1, 2) = 1;
    m.At(1, 1) = 0.5;
    m.At(2, 3) = 0.25;
    EXPECT_EQ(m.Values()[4 * 3 + 2], 0.25);  // stored by columns
    const CKvVector3 p = m.Transform({1, 2, 3});
    EXPECT_DOUBLE_EQ(p.x, 2);
    EXPECT_DOUBLE_EQ(p.y, 4);
    EXPECT_DOUBLE_EQ(p.z, 3.25);
    CKvMatrix4 inverse = m;
    ASSERT_TRUE(inverse.Invert());
    const CKvVector3 back = inverse.Transform(p);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 2, 1e-12);
    EXPECT_NEAR(back.z, 3, 1e-12);
    const CKvMatrix4 identity = CKvMatrix4::Product(m, inverse);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(identity.Values()[i], i % 5 == 0 ? 1 : 0, 1e-12) << i;

    CKvMatrix4 singular;
    singular.At(2, 2) = 0;
    EXPECT_FALSE(singular.Invert());
    EXPECT_EQ(singular.At(0, 0), 1);

    // Product (a, b) applies a first: translate, then scale by 2.
    CKvMatrix4 translate, scale;
    translate.SetTranslation({1, 0, 0});
    scale.At(0, 0) = 2;
    EXPECT_DOUBLE_EQ(CKvMatrix4::Product(translate, scale).Transform({1, 0, 0}).x, 4);
    const CKvVector3 t = translate.TakeTranslation(true);
    EXPECT_EQ(t.x, 1);
    EXPECT_EQ(translate.At(0, 3), 0);
    const CKvVector3 lengths = m.DecomposeScale(true);
    EXPECT_DOUBLE_EQ(lengths.x, 2);
    EXPECT_DOUBLE_EQ(lengths.z, std::sqrt(2.0));  // column 2 is (0, 1, 1)
    EXPECT_DOUBLE_EQ(m.At(0, 0), 1);
    EXPECT_NEAR(AngleBetweenVectors({1, 0, 0}, {0, 2, 0}), std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(AngleBetweenVectors({0, 0, 0}, {1, 0, 0}), 0);
}

}  // namespace
