#include <gtest/gtest.h>

#include "composition/CompositionSnapshot.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "imaging/ImageBuffer.h"

TEST(CompositionSnapshot, WithoutACacheServesThePicturesGivenAndItsOwnObjects) {
    CKvCompositionSnapshot snapshot;
    CKvImageBuffer picture;
    CKvImageBuffer broken;
    broken.Attributes().isErrorFrame = true;
    EXPECT_TRUE(snapshot.AddInputImage("/shots/A.0001.dpx", &picture, nullptr));
    EXPECT_FALSE(snapshot.HasErrorFrames());
    EXPECT_TRUE(snapshot.AddInputImage("/shots/B.0001.dpx", &broken, std::make_unique<CKvMetadata>()));
    snapshot.Prepare();  // nothing to wait for
    EXPECT_EQ(snapshot.GetInputImage("/shots/A.0001.dpx"), &picture);
    EXPECT_EQ(snapshot.GetInputImage("/shots/a.0001.dpx"), nullptr);  // file names keep their case
    EXPECT_TRUE(snapshot.HasErrorFrames());
    EXPECT_FALSE(snapshot.HasFailedInputs());
    EXPECT_TRUE(snapshot.IsValid());
    EXPECT_EQ(snapshot.GetGeometry("*mesh4"), nullptr);
    EXPECT_TRUE(snapshot.GetAnnotations().IsEmpty());

    const auto first = MakeRef<CKvGrading>();
    const auto second = MakeRef<CKvGrading>();
    EXPECT_TRUE(snapshot.SetGrading("*grading5", first.Get()));
    EXPECT_FALSE(snapshot.SetGrading("*grading5", second.Get()));  // the first one stays
    EXPECT_EQ(snapshot.GetGrading("*GRADING5"), first.Get());      // object names ignore case
    EXPECT_TRUE(snapshot.UsesGrading(first.Get()));
    EXPECT_FALSE(snapshot.UsesGrading(second.Get()));
    EXPECT_FALSE(snapshot.SetGrading("*grading6", nullptr));  // absent
    EXPECT_TRUE(snapshot.SetGrading("*grading5", nullptr));
    EXPECT_EQ(snapshot.GetGrading("*grading5"), nullptr);

    const auto mask = MakeRef<CKvMask>();
    mask->SetCurrentTime(3);
    EXPECT_TRUE(snapshot.SetMask("*mask9", mask.Get()));
    EXPECT_EQ(snapshot.GetMask("*mask9"), mask.Get());
}

TEST(CompositionSnapshot, SecondEyeFallsBackToTheMainStringAndTheSuffixFollowsEvenAnEmptyOne) {
    CKvCompositionSnapshot snapshot;
    EXPECT_STREQ(snapshot.GetCompositionString(true, 0, true).GetText(), "");
    snapshot.SetCompositionString("", "|/luts/p3.cube|*lut", 0);
    EXPECT_STREQ(snapshot.GetCompositionString(true, 0, true).GetText(), "|/luts/p3.cube|*lut");
    snapshot.SetCompositionString("A.dpx", "|/luts/p3.cube|*lut", 0);
    EXPECT_STREQ(snapshot.GetCompositionString(false, 1, true).GetText(), "A.dpx");
    snapshot.SetCompositionString("B.dpx", "|/luts/p3.cube|*lut", 1);
    EXPECT_STREQ(snapshot.GetCompositionString(true, 1, false).GetText(), "B.dpx|/luts/p3.cube|*lut");
}

TEST(CompositionSnapshot, ReplacesWholeTermsOnly) {
    const struct {
        const char* string;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"A|*grading123|*grading12", "*grading12", "*grading40", "A|*grading123|*grading40"},
        {"*GRADING12|B", "*grading12", "*grading40", "*grading40|B"},
        {"A|*grading12|*push|*grading12|*pop", "*grading12", "*grading7", "A|*grading7|*push|*grading7|*pop"},
        {"A|*mask5 0.5", "*mask5", "*mask6", "A|*mask6 0.5"},
        {"A|x*grading12", "*grading12", "*grading7", "A|x*grading12"},
    };
    for (const auto& c : cases) {
        CKvString string(c.string);
        (void)KvReplaceTerm(string, c.from, c.to);
        EXPECT_STREQ(string.GetText(), c.result) << c.string;
    }
}
