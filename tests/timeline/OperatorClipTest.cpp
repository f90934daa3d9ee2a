#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/XMLReader.h"
#include "grading/PanScan.h"
#include "support/Mutations.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/Track.h"

namespace {

// Opens the text and reads past the element's own start tag, where the clip readers begin.
void OpenAtElement(CKvXMLReader& reader, const CKvString& text) {
    ASSERT_TRUE(reader.Open(text, false));
    ASSERT_FALSE(reader.NextElement());
}

std::unique_ptr<CKvOperatorClip> ReadOperator(const CKvString& text, std::unique_ptr<CKvError>& error) {
    CKvXMLReader reader;
    if (!reader.Open(text, false)) return nullptr;
    try {
        if (reader.NextElement()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return CKvOperatorClip::ReadXml(reader, error);
}

const char* const kFadeElement =
    "<operator>\n"
    "  <operator>\"BuiltIn.Fade\"</operator>\n"
    "  <envelope>\"linear up\"</envelope>\n"
    "  <operatorafter>\"BuiltIn.BlendForeground\"</operatorafter>\n"
    "  <envelopeafter>\"constant down\"</envelopeafter>\n"
    "  <timelineposition>\"100\"</timelineposition>\n"
    "  <duration>\"10\"</duration>\n"
    "</operator>\n";

}  // namespace

TEST(OperatorClip, TermsBeforeInsideAndAfterTheTransition) {
    CKvTrack track(EKvClipKind::Operator);
    std::unique_ptr<CKvError> error;
    CKvClip* clip = track.InsertClip(100, ReadOperator(kFadeElement, error));
    ASSERT_FALSE(error);
    const auto& fade = static_cast<const CKvOperatorClip&>(*clip);
    // Inside, the blend is taken at the middle of the frame: (frame - 100 + 0.5) / 10.
    const struct {
        std::int32_t frame;
        const char* term;
    } cases[] = {{99, "*fade 0.0"},    {100, "*fade! 0.05"}, {104, "*fade! 0.45"},
                 {109, "*fade! 0.95"}, {110, "*over 0.0"},   {500, "*over 0.0"}};
    for (const auto& [frame, term] : cases) EXPECT_EQ(fade.BuildCompositionString(frame), term) << frame;

    track.SetDefaultOperator(1);
    track.SetDefaultEnvelope(0);
    EXPECT_EQ(fade.BuildCompositionString(0), "*over 1.0");

    const CKvOperatorClip constant(0, 4, CKvOperatorClip::Over, CKvOperatorClip::ConstantUp, 0, 0);
    EXPECT_EQ(constant.BuildCompositionString(-1), "*over 0.0");  // on no track
    EXPECT_EQ(constant.BuildCompositionString(2), "*over! 1.0");
    EXPECT_EQ(constant.BuildCompositionString(4), "*fade 1.0");
    const CKvOperatorClip down(0, 4, CKvOperatorClip::Fade, CKvOperatorClip::LinearDown, 0, 0);
    EXPECT_EQ(down.BuildCompositionString(1), "*fade! 0.625");
    const CKvOperatorClip unknown(0, 4, 7, CKvOperatorClip::LinearDown, 0, 0);
    EXPECT_EQ(unknown.BuildCompositionString(1), "*fade 0.0");
}

TEST(OperatorClip, WritesWhatItReadsByteForByte) {
    std::unique_ptr<CKvError> error;
    const auto clip = ReadOperator(kFadeElement, error);
    ASSERT_TRUE(clip);
    CKvString written;
    clip->WriteXml(written, 0);
    EXPECT_EQ(written, kFadeElement);
    const auto again = ReadOperator(written, error);
    ASSERT_TRUE(again);
    CKvString rewritten;
    again->WriteXml(rewritten, 0);
    EXPECT_EQ(rewritten, written);
}

TEST(OperatorClip, ReadsLegacyFunctionsAndRefusesWhatItCannotPlay) {
    std::unique_ptr<CKvError> error;
    const auto legacy = ReadOperator(
        "<operator><function>\"builtin.fadedown\"</function>"
        "<duration>\"5\"</duration></operator>",
        error);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->GetOperator(), CKvOperatorClip::Fade);
    EXPECT_EQ(legacy->GetEnvelope(), CKvOperatorClip::LinearDown);
    EXPECT_EQ(legacy->GetOperatorAfter(), CKvOperatorClip::Fade);
    EXPECT_EQ(legacy->GetEnvelopeAfter(), CKvOperatorClip::ConstantDown);

    const struct {
        const char* element;
        const char* message;
    } refused[] = {
        {"<operator><operator>\"BuiltIn.Fade\"</operator><operatorafter>\"BuiltIn.Fade\"</operatorafter>"
         "<envelopeafter>\"linear up\"</envelopeafter><duration>\"5\"</duration></operator>",
         "Unsupported envelope: linear up"},
        {"<operator><operator>\"BuiltIn.Wipe\"</operator></operator>", "Unsupported operator: BuiltIn.Wipe"},
        {"<operator><operator>\"BuiltIn.Fade\"</operator><operatorafter>\"BuiltIn.Fade\"</operatorafter>"
         "</operator>",
         "Incomplete operator definition"},
        {"<operator><function>\"BuiltIn.Dissolve\"</function><duration>\"5\"</duration></operator>",
         "Incomplete operator definition"},
    };
    for (const auto& [element, message] : refused) {
        error.reset();
        EXPECT_FALSE(ReadOperator(element, error)) << element;
        ASSERT_TRUE(error) << element;
        EXPECT_EQ(error->GetMessage(), message);
    }

    error.reset();
    EXPECT_FALSE(ReadOperator("<operator>\"\"</operator>", error));
    EXPECT_FALSE(error);  // an element without children is no clip and no fault
}

TEST(OperatorClip, GarbledElementsFailWithALineAndNeverCrash) {
    std::unique_ptr<CKvError> error;
    const auto truncated = ReadOperator(std::string(kFadeElement).substr(0, 120).c_str(), error);
    EXPECT_FALSE(truncated);
    ASSERT_TRUE(error);
    EXPECT_GT(error->GetLine(), 1);

    std::mt19937 random(0x5eed);
    for (int round = 0; round < 2000; ++round) {
        const std::string mutated = Mutated(kFadeElement, random, "<>/\"\n");
        error.reset();
        const auto clip = ReadOperator(mutated.c_str(), error);
        if (clip) {
            EXPECT_GT(clip->GetDuration(), 0) << mutated;
        }
    }
}

TEST(PanScanClip, KeepsItsPlaceSharesOnRequestAndRoundTrips) {
    auto panScan = MakeRef<CKvPanScan>();
    panScan->SetValueAtCurrent(CKvPanScan::PanX, 12.5);
    auto crop = CKvCropSpec::FromText("W50% H50%");
    ASSERT_TRUE(crop);
    CKvPanScanClip clip(panScan, std::move(crop));
    EXPECT_EQ(clip.SetPosition(40), 0);
    EXPECT_EQ(clip.BuildCompositionString(), panScan->GetPanScanOpName());

    const auto shared = clip.Clone(true);
    EXPECT_EQ(&static_cast<CKvPanScanClip&>(*shared).GetPanScan(), panScan.Get());
    const auto copied = clip.Clone(false);
    EXPECT_NE(&static_cast<CKvPanScanClip&>(*copied).GetPanScan(), panScan.Get());

    CKvString written;
    clip.WriteXml(written, 2);
    CKvXMLReader reader;
    OpenAtElement(reader, written);
    std::unique_ptr<CKvError> error;
    const auto read = CKvPanScanClip::ReadXml(reader, error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    EXPECT_EQ(read->GetPosition(), 0);
    EXPECT_EQ(read->GetDuration(), 1);
    EXPECT_TRUE(read->GetCrop().Equals(clip.GetCrop()));
    CKvString rewritten;
    read->WriteXml(rewritten, 2);
    EXPECT_EQ(rewritten, written);
}
