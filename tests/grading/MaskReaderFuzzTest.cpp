#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/Annotations.h"
#include "grading/Mask.h"
#include "grading/MaskRenderer.h"
#include "support/Mutations.h"

namespace {

constexpr std::string_view kXmlSyntax("<>/\"=,.;:@!%-0123456789 \nlinear");

/// A mask, a drawing and the notes of a clip, each under its own element.
std::string SampleDocument() {
    CKvString text("<root>\n<Mask>\n");
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    CKvMaskContour contour(CKvString("c"));
    for (const auto& v : {SKvMaskVertex{0, 0, 2}, {8, 0, 0}, {4, 6, 1}}) contour.AddPoint(v, 0);
    (void)contour.SetPointKey(1, {9, 1, 3}, 12);
    mask->Edit().contours.push_back(contour);
    mask->Edit().activeContour = 0;
    mask->SetReferenceSize(16, 16);
    mask->WriteXml(text, 2, true);
    text += "</Mask>\n<annotations>\n";
    CKvRef<CKvAnnotations> notes = MakeRef<CKvAnnotations>();
    notes->frameMode = true;
    notes->SetCurrentTime(3);
    CKvDrawing& drawing = notes->GetNote(true)->GetDrawing();
    for (const SKvVec2 p : {SKvVec2{0, 0}, {5, 9}, {12, 3}, {20, 20}}) drawing.AddStrokePoint(p);
    drawing.FinishStroke(1);
    notes->GetNote(false)->textNotes.emplace_back(1, 2, CKvString("note"));
    notes->WriteXml(text, 2, true);
    text += "</annotations>\n</root>\n";
    return text.Str();
}

/// Hands each element to its reader and uses what was read; nothing may crash or leak.
void ReadAll(const std::string& document) {
    CKvXMLReader reader;
    if (!reader.Open(CKvString(document), false)) return;
    try {
        if (reader.NextElement() || reader.IsAtEnd()) return;
        while (!reader.NextElement() && !reader.IsAtEnd()) {
            std::unique_ptr<CKvError> error;
            const CKvString tag = reader.GetTagName();
            if (tag.EqualsNoCase("Mask")) {
                CKvRef<CKvMask> mask = CKvMask::ReadXml(reader, error);
                if (!mask) {
                    EXPECT_NE(error, nullptr);
                    continue;
                }
                float coverage[8 * 8];
                CKvMaskCoverage(*mask, 6).Render(coverage, 8, 8, 8);
                for (const float c : coverage) EXPECT_TRUE(c >= 0 && c <= 1) << c;
            } else if (tag.EqualsNoCase("annotations")) {
                CKvRef<CKvAnnotations> notes = CKvAnnotations::ReadXml(reader, error);
                if (!notes) {
                    EXPECT_NE(error, nullptr);
                    continue;
                }
                for (const auto& [frame, note] : notes->Data().frameNotes) {
                    CKvRef<CKvDrawing> drawing = MakeRef<CKvDrawing>(note->GetDrawing());
                    drawing->SetCurrentTime(frame + 0.5);
                    (void)drawing->SelectContourAt({5, 5}, 3, {0, 0, 10, 10}, {10, 10}, {10, 10});
                }
            } else {
                (void)reader.SkipElement();
            }
        }
    } catch (const CKvXMLParseError&) {
        // The walk's own steps may meet the garbling too.
    }
}

}  // namespace

TEST(MaskReaderFuzz, MutatedMasksAndNotesNeverCrashAndRefusalsCarryAReport) {
    const std::string original = SampleDocument();
    ReadAll(original);
    std::mt19937 random(20261229);
    for (int round = 0; round < 1500; ++round) ReadAll(Mutated(original, random, kXmlSyntax));
}

TEST(MaskReaderFuzz, RandomStrokesFitWithFiniteTangents) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    for (int round = 0; round < 300; ++round) {
        std::vector<SKvVec2> stroke(2 + round % 40);
        for (SKvVec2& p : stroke) p = {coordinate(random), round % 7 == 0 ? 1.0 : coordinate(random)};
        const auto contour = CKvContour::FromStroke(stroke, 1 + round % 5, 0);
        ASSERT_GE(contour->GetPointCount(), 2u);
        for (std::size_t i = 0; i < contour->GetPointCount(); ++i) {
            const CKvDrawingPoint& p = contour->Point(i);
            EXPECT_TRUE(std::isfinite(p.prevTangent.x) && std::isfinite(p.nextTangent.y)) << round;
        }
        EXPECT_LE(contour->GetOutline().size(), (contour->GetPointCount() - 1) * 262145);
    }
}
