#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/XMLReader.h"
#include "core/settings/Settings.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/MaskGeometry.h"
#include "grading/MaskRenderer.h"
#include "grading/TransformGizmo.h"

namespace {

void OpenElement(CKvXMLReader& reader, const CKvString& body) {
    ASSERT_TRUE(reader.Open(CKvString("<Mask>\n") + body + "</Mask>\n", false));
    ASSERT_FALSE(reader.NextElement());
}

/// The square from (0, 0) to (10, 10) with the same feather at every corner.
CKvMaskContour Square(double feather, double time = 0) {
    CKvMaskContour contour(CKvString("square"));
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
        contour.AddPoint({x, y, feather}, time);
    return contour;
}

CKvRef<CKvMask> MaskOf(CKvMaskContour contour) {
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(contour));
    return mask;
}

CKvString Written(const CKvMask& mask, bool full = true) {
    CKvString text;
    mask.WriteXml(text, 2, full);
    return text;
}

/// The mask that the text reads as; null with a test failure when it does not read.
CKvRef<CKvMask> ReadBack(const CKvString& text) {
    CKvXMLReader reader;
    OpenElement(reader, text);
    std::unique_ptr<CKvError> error;
    CKvRef<CKvMask> read = CKvMask::ReadXml(reader, error);
    EXPECT_TRUE(read) << (error ? error->GetMessage().GetText() : "");
    return read;
}

}  // namespace

TEST(Mask, WritesReadsAndWritesTheSameText) {
    CKvMaskContour moving = Square(4);
    ASSERT_TRUE(moving.SetPointKey(2, {14.25, 12, 0}, 24));
    ASSERT_TRUE(moving.SetFalloffExponent(2.5));
    CKvMaskContour hole(CKvString("hole \"a\""));
    hole.SetInverted(true);
    hole.AddPoint({1, 2, 0.5}, 3);
    CKvRef<CKvMask> mask = MaskOf(std::move(moving));
    mask->Edit().contours.push_back(std::move(hole));
    mask->Edit().activeContour = 1;
    mask->SetName(CKvString("Face"));
    mask->SetReferenceSize(1920, 1080);

    const CKvString first = Written(*mask);
    EXPECT_NE(first.Find("<position>\"linear,value:10,10@0;14.25,12@24\"</position>"), -1) << first.GetText();
    CKvXMLReader reader;
    OpenElement(reader, first);
    std::unique_ptr<CKvError> error;
    CKvRef<CKvMask> read = CKvMask::ReadXml(reader, error);
    ASSERT_TRUE(read) << (error ? error->GetMessage().GetText() : "");
    EXPECT_EQ(Written(*read), first);
    EXPECT_EQ(read->GetReferenceWidth(), 1920);
    EXPECT_EQ(read->Data().activeContour, 1);

    // A look keeps the still shape at the mask's current time, and reads back into the slot.
    mask->SetCurrentTime(12);
    CKvString look;
    ASSERT_TRUE(MakeRef<CKvGrading>()->WriteLookFile(look, mask.Get(), 0, {}));
    CKvRef<CKvMask> slot;
    ASSERT_TRUE(MakeRef<CKvGrading>()->ReadLookFile(look, &slot, nullptr, true));
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->HasKeyframes());
    const auto still = slot->Data().contours[0].ShapeAt(0);
    EXPECT_DOUBLE_EQ(still[2].x, 12.125);  // halfway from 10 to 14.25
    EXPECT_DOUBLE_EQ(still[2].feather, 2);
}

TEST(Mask, CopiesShareTheDataUntilOneChangesAndEachChangeRenamesTheOperator) {
    CKvRef<CKvMask> mask = MaskOf(Square(1));
    CKvRef<CKvMask> copy = MakeRef<CKvMask>(*mask);
    EXPECT_EQ(copy->GetSharedData().Get(), mask->GetSharedData().Get());
    EXPECT_NE(copy->GetOpName(), mask->GetOpName());

    const CKvString before = mask->GetOpName();
    EXPECT_EQ(before, CKvString("*mask") + CKvString::FromUInt(mask->GetStamp()));
    mask->Edit().contours[0].SetInverted(true);
    EXPECT_NE(mask->GetOpName(), before);
    EXPECT_NE(copy->GetSharedData().Get(), mask->GetSharedData().Get());
    EXPECT_FALSE(copy->Data().contours[0].IsInverted());

    CKvRef<CKvMask> other = MakeRef<CKvMask>();
    other->CopyFrom(*mask);
    EXPECT_NE(other->GetSharedData().Get(), mask->GetSharedData().Get());
    EXPECT_EQ(Written(*other), Written(*mask));
    EXPECT_EQ(other->GetSharedData()->GetRefCount(), 2);  // ours and the reference just taken

    other->Clear();
    EXPECT_TRUE(other->IsEmpty());
    EXPECT_FALSE(mask->IsEmpty());
}

TEST(Mask, EmptyOnlyWithoutAnyShape) {
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    EXPECT_TRUE(mask->IsEmpty());
    CKvMaskContour single;
    single.AddPoint({3, 4, 0}, 0);
    mask->Edit().contours.push_back(single);
    EXPECT_TRUE(mask->IsEmpty());
    single.SetInverted(true);  // covers everything outside a point
    mask->Edit().contours.push_back(single);
    EXPECT_FALSE(mask->IsEmpty());
    EXPECT_FALSE(MaskOf(Square(0))->IsEmpty());
}

TEST(MaskCoverage, InsideOutsideInvertedAndAcrossTheFeather) {
    CKvMaskContour exponentTwo = Square(4);
    ASSERT_TRUE(exponentTwo.SetFalloffExponent(2));
    CKvMaskContour inverted = Square(4);
    inverted.SetInverted(true);
    CKvMaskContour hard = Square(0);
    // Feather 0 at the left corners, 8 at the right ones: 4 halfway up the right edge... and 2 at (5, 0)-(5, -d).
    CKvMaskContour ramped(CKvString("ramp"));
    for (const auto& v : {SKvMaskVertex{0, 0, 0}, {10, 0, 8}, {10, 10, 8}, {0, 10, 0}}) ramped.AddPoint(v, 0);

    const struct {
        const CKvMaskContour* contour;
        double x, y, expected;
    } cases[] = {
        {nullptr, 5, 5, 1},                         // inside
        {nullptr, 12, 5, 0.5},                      // 2 into a feather of 4
        {nullptr, 13, 5, 0.25},                     //
        {nullptr, 15, 5, 0},                        // beyond the feather
        {nullptr, 12, 12, 1 - std::sqrt(8.0) / 4},  // off a corner
        {&exponentTwo, 12, 5, 0.25},                // (1 - 2/4)^2
        {&exponentTwo, 5, 5, 1},                    //
        {&inverted, 5, 5, 0},                       //
        {&inverted, 12, 5, 0.5},                    //
        {&inverted, 20, 5, 1},                      //
        {&hard, 10.5, 5, 0},                        // no feather: a hard edge
        {&hard, 9.5, 5, 1},                         //
        {&ramped, 5, -1, 1 - 1.0 / 4},              // the bottom edge's feather is 4 at x 5
        {&ramped, 12, 5, 1 - 2.0 / 8},              //
    };
    const CKvMaskContour plain = Square(4);
    for (const auto& c : cases) {
        const CKvMaskCoverage coverage(*MaskOf(c.contour ? *c.contour : plain), 0);
        EXPECT_NEAR(coverage.At(c.x, c.y), c.expected, 1e-12) << c.x << "," << c.y;
    }

    // Two contours cover their union.
    CKvRef<CKvMask> both = MaskOf(Square(0));
    CKvMaskContour right = Square(0);
    for (std::size_t i = 0; i < 4; ++i) {
        SKvMaskVertex v = right.ShapeAt(0)[i];
        v.x += 20;
        ASSERT_TRUE(right.SetPointKey(i, v, 0));
    }
    both->Edit().contours.push_back(right);
    const CKvMaskCoverage union2(*both, 0);
    EXPECT_EQ(union2.At(5, 5), 1);
    EXPECT_EQ(union2.At(25, 5), 1);
    EXPECT_EQ(union2.At(15, 5), 0);
}

TEST(MaskCoverage, RendersPixelCentresScaledFromTheReferenceSize) {
    CKvRef<CKvMask> mask = MaskOf(Square(8));
    mask->SetReferenceSize(20, 20);  // a 2 x 2 picture samples (5, 5), (15, 5), (5, 15), (15, 15)
    const CKvMaskCoverage coverage(*mask, 0);
    float floats[2 * 3] = {};
    coverage.Render(floats, 2, 2, 3);
    EXPECT_FLOAT_EQ(floats[0], 1.0f);
    EXPECT_FLOAT_EQ(floats[1], 0.375f);  // 5 into a feather of 8
    EXPECT_FLOAT_EQ(floats[3], 0.375f);
    EXPECT_FLOAT_EQ(floats[4], static_cast<float>(1 - std::sqrt(50.0) / 8));
    EXPECT_EQ(floats[2], 0.0f);  // past the row: untouched

    std::uint8_t bytes[4] = {};
    coverage.Render(bytes, 2, 2, 2);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 96);  // 0.375 x 255 = 95.6
    EXPECT_EQ(bytes[3], 30);  // 0.1161 x 255 = 29.6
}

TEST(MaskContour, KeyframesInterpolateLinearlyAndShift) {
    CKvMaskContour contour;
    contour.AddPoint({0, 0, 0}, 0);
    ASSERT_TRUE(contour.SetPointKey(0, {10, 20, 4}, 10));
    contour.AddPoint({5, 5, 1}, 4);  // a second point keyed once, at another time
    const struct {
        double time, x, y, feather;
    } cases[] = {{-3, 0, 0, 0}, {0, 0, 0, 0}, {2.5, 2.5, 5, 1}, {7.5, 7.5, 15, 3}, {10, 10, 20, 4}, {30, 10, 20, 4}};
    for (const auto& c : cases) {
        const auto shape = contour.ShapeAt(c.time);
        EXPECT_DOUBLE_EQ(shape[0].x, c.x) << c.time;
        EXPECT_DOUBLE_EQ(shape[0].y, c.y) << c.time;
        EXPECT_DOUBLE_EQ(shape[0].feather, c.feather) << c.time;
        EXPECT_DOUBLE_EQ(shape[1].x, 5) << c.time;
    }

    CKvRef<CKvMask> mask = MaskOf(contour);
    EXPECT_TRUE(mask->HasKeyframes());
    EXPECT_EQ(mask->FirstKeyframeTime(nullptr), 0);
    EXPECT_EQ(mask->NextKeyframeTime(0, nullptr), 4);
    EXPECT_EQ(mask->NextKeyframeTime(4, nullptr), 10);
    EXPECT_EQ(mask->NextKeyframeTime(10, nullptr), 9);  // none: the time - 1

    mask->ShiftKeyframes(100, true);
    EXPECT_EQ(mask->FirstKeyframeTime(nullptr), 100);
    EXPECT_DOUBLE_EQ(mask->Data().contours[0].ShapeAt(102.5)[0].y, 5);

    CKvRef<CKvMask> still = MaskOf(Square(0));
    still->ShiftKeyframes(100, true);
    EXPECT_EQ(still->FirstKeyframeTime(nullptr), 0);  // a single key at 0 stays
    still->ShiftKeyframes(100, false);
    EXPECT_EQ(still->FirstKeyframeTime(nullptr), 100);

    mask->DeleteKeyframe(110);
    EXPECT_EQ(mask->NextKeyframeTime(104, nullptr), 103);
    mask->DeleteKeyframe(100);  // the last key of each point stays
    EXPECT_DOUBLE_EQ(mask->Data().contours[0].ShapeAt(0)[0].x, 0);
}

TEST(Mask, GarbledTextIsRefusedWithAMessageAndLeavesTheModelAsItWas) {
    const CKvString point("    <point>\n      <position>\"1,2\"</position>\n    </point>\n");
    const struct {
        CKvString body;
        const char* message;
    } cases[] = {
        {CKvString("  <contour>\n    <point>\n      <feather>\"2\"</feather>\n    </point>\n  </contour>\n"),
         "Incomplete mask point definition"},
        {CKvString("  <contour>\n    <point>\n      <position>\"1;x\"</position>\n    </point>\n  </contour>\n"),
         "Incomplete mask point definition"},
        {CKvString("  <contour>\n") + point +
             "    <point>\n      <position>\"1,2\"</position>\n      "
             "<feather>\"linear,value:@\"</feather>\n    </point>\n  </contour>\n",
         "Incomplete mask point definition"},
        {CKvString("  <contour>\n    <exponent>\"0\"</exponent>\n") + point + "  </contour>\n",
         "Invalid contour in mask definition"},
        {CKvString("  <contour>\n    <point>\n      <position>\"1,2\"</position>\n      "
                   "<falloff>\"0.5\"</falloff>\n    </point>\n  </contour>\n"),
         "Incomplete mask point definition"},
        {CKvString("  <contour>\n    <shape>\n") + point + "    </shape>\n  </contour>\n",
         "Invalid contour in mask definition"},  // a shape without its time
        {CKvString("  <contour>\n") + point + "    <shape>\n      <time>\"0\"</time>\n    </shape>\n  </contour>\n",
         "Invalid contour in mask definition"},  // two shapes at one time
        {CKvString("  <contour>\n    <inverted>\"maybe\"</inverted>\n  </contour>\n"),
         "Invalid contour in mask definition"},
        {CKvString("  <width>\"-5\"</width>\n"), "Invalid reference size in mask definition"},
        {CKvString("  <activecontour>\"1\"</activecontour>\n  <contour>\n") + point + "  </contour>\n",
         "Invalid active contour in mask definition"},
    };
    for (const auto& c : cases) {
        CKvXMLReader reader;
        OpenElement(reader, c.body);
        std::unique_ptr<CKvError> error;
        EXPECT_FALSE(CKvMask::ReadXml(reader, error)) << c.body.GetText();
        ASSERT_NE(error, nullptr) << c.body.GetText();
        EXPECT_EQ(error->GetMessage(), c.message) << c.body.GetText();
        // The whole element was read: the reader stands after it.
        EXPECT_TRUE(reader.NextElement() || reader.IsAtEnd()) << c.body.GetText();

        // In a look, the slot keeps what it held and the layers after the mask are still read.
        CKvRef<CKvMask> held = MaskOf(Square(2));
        const CKvString before = Written(*held);
        CKvRef<CKvMask> slot = held;
        const CKvString look = CKvString("<look>\n<mask>\n") + c.body +
                               "</mask>\n<shader>\n<name>\"Primary\"</name>\n</shader>\n</look>\n";
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        EXPECT_TRUE(grading->ReadLookFile(look, &slot, nullptr, true)) << c.body.GetText();
        EXPECT_EQ(slot.Get(), held.Get());
        EXPECT_EQ(Written(*held), before);
        EXPECT_EQ(grading->GetLayerCount(), 1u) << c.body.GetText();
    }
}

TEST(MaskContour, SelectsMovesAndMeasuresAtTheCurrentTime) {
    CKvMaskContour square = Square(2);
    const auto feather = square.FeatherShapeAt(0);
    EXPECT_NEAR(feather[0].x, -std::sqrt(2.0), 1e-12);  // out along the corner's bisector
    EXPECT_NEAR(feather[0].y, -std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(feather[2].x, 10 + std::sqrt(2.0), 1e-12);

    EXPECT_TRUE(square.SelectNear(-1.3, -1.3, 0.5, 0, 1));  // the feather point of (0, 0)
    EXPECT_TRUE(square.IsSelected(0));
    EXPECT_FALSE(square.SelectNear(-1.3, -1.3, 0.5, 1, 0));  // not an outline point
    square.SelectInRect(9, -1, 11, 11, 1, 0);                // adds (10, 0) and (10, 10)
    EXPECT_TRUE(square.IsSelected(1) && square.IsSelected(2) && !square.IsSelected(3));
    EXPECT_TRUE(square.HitTestPoint(10.2, 10.2, 0.5, 0, true));
    EXPECT_FALSE(square.HitTestPoint(0.2, 10.2, 0.5, 0, true));

    square.MoveSelectedPoints(5, 0, false);  // keyed at time 0: all three move
    const auto moved = square.ShapeAt(0);
    EXPECT_EQ(moved[0].x, 5);
    EXPECT_EQ(moved[2].x, 15);
    EXPECT_EQ(moved[3].x, 0);
    square.SetCurrentTime(10);
    square.MoveSelectedPoints(5, 0, false);  // no key at 10: nothing
    EXPECT_EQ(square.ShapeAt(10)[0].x, 5);
    square.MoveSelectedPoints(5, 0, true);
    EXPECT_EQ(square.ShapeAt(10)[0].x, 10);
    EXPECT_EQ(square.ShapeAt(5)[0].x, 7.5);

    square.SetCurrentTime(0);
    EXPECT_DOUBLE_EQ(square.GetArea(), 125);  // the trapezoid (5,0) (15,0) (15,10) (0,10): (10 + 15) / 2 x 10
    square.CopyKeyframe(0, 10);
    EXPECT_EQ(square.ShapeAt(10)[0].x, 5);

    double x = 0, y = 0;
    ASSERT_TRUE(square.RandomInsidePoint(x, y, [] { return 0.5; }));
    EXPECT_EQ(x, 7.5);

    square.DeleteSelected();
    EXPECT_EQ(square.GetPointCount(), 1u);
    EXPECT_FALSE(square.HasSelection());
    EXPECT_FALSE(square.RandomInsidePoint(x, y, [] { return 0.5; }));
}

TEST(Mask, LivesInASettingsStoreAsItsOwnElement) {
    CKvRef<CKvMask> mask = MaskOf(Square(3));
    mask->SetName(CKvString("vignette"));
    CKvString first;
    mask->WriteXml(first, 2);
    EXPECT_TRUE(first.StartsWith(CKvString("  <Mask>\n    <name>\"vignette\"</name>\n"))) << first.GetText();
    CKvString file;
    {
        CKvSettings store(&file, CKvString("MetaData"), false);
        ASSERT_TRUE(store.SetObject(CKvString("Clip.Mask"), mask->Clone()));
        ASSERT_TRUE(store.Save(false));
    }
    CKvRef<CKvMask> prototype = MakeRef<CKvMask>();
    CKvSettings store(&file, CKvString("MetaData"), false);
    ASSERT_TRUE(store.RegisterObjectFactory(CKvString("Mask"), prototype.Get()));
    ASSERT_TRUE(store.Load());
    const IKvSettingsObject* read = store.FindObject(CKvString("Clip.Mask"));
    ASSERT_NE(read, nullptr);
    CKvString second;
    read->WriteXml(second, 2);
    EXPECT_EQ(second, first);
}

TEST(MaskCoverage, CurvedEdgesFollowTheBezier) {
    // A(0, 0) to B(10, 0) bulges out to y = -7.5 at its middle: the control points are (0, -10) and (10, -10),
    // and the cubic at t = 0.5 is 0.375 x -10 + 0.375 x -10 = -7.5.
    CKvMaskContour bulge;
    bulge.AddPoint({0, 0, 2, 0, 0, 0, -5}, 0);
    bulge.AddPoint({10, 0, 2, 0, -5, 0, 0}, 0);
    bulge.AddPoint({5, 10, 2}, 0);
    const CKvMaskCoverage coverage(*MaskOf(bulge), 0);
    EXPECT_EQ(coverage.At(5, -7.4), 1);
    EXPECT_NEAR(coverage.At(5, -8.5), 0.5, 1e-12);  // 1 outside the apex, feather 2
    EXPECT_EQ(coverage.At(5, -9.6), 0);

    // The tangents round-trip and move with their keys.
    ASSERT_TRUE(bulge.SetPointKey(0, {0, 0, 2, 0, 0, 0, -10}, 10));
    CKvRef<CKvMask> mask = MaskOf(bulge);
    const CKvString first = Written(*mask);
    EXPECT_NE(first.Find("<nexttangent>\"linear,value:0,-5@0;0,-10@10\"</nexttangent>"), -1) << first.GetText();
    CKvXMLReader reader;
    OpenElement(reader, first);
    std::unique_ptr<CKvError> error;
    CKvRef<CKvMask> read = CKvMask::ReadXml(reader, error);
    ASSERT_TRUE(read);
    EXPECT_EQ(Written(*read), first);
    EXPECT_DOUBLE_EQ(read->Data().contours[0].ShapeAt(5)[0].nextY, -7.5);
}

TEST(MaskContour, NodeTypesOfTheSelection) {
    CKvMaskContour contour;
    for (const auto& v : {SKvMaskVertex{0, 0}, {100, 0}, {100, 30}}) contour.AddPoint(v, 0);
    CKvRef<CKvMask> mask = MaskOf(contour);
    mask->Edit().activeContour = 0;
    mask->Edit().contours[0].SelectNear(100, 0, 1, 0, 0);
    ASSERT_TRUE(mask->ApplySelectionEdit(true, false, false));
    SKvMaskVertex v = mask->Data().contours[0].ShapeAt(0)[1];
    EXPECT_EQ(v.prevX, -20);  // 100 away: 20 long
    EXPECT_EQ(v.prevY, 0);
    EXPECT_EQ(v.nextX, 0);  // 30 away: halved
    EXPECT_EQ(v.nextY, 15);

    ASSERT_TRUE(mask->ApplySelectionEdit(true, true, false));
    v = mask->Data().contours[0].ShapeAt(0)[1];
    EXPECT_NEAR(std::hypot(v.prevX, v.prevY), 20, 1e-12);
    EXPECT_NEAR(std::hypot(v.nextX, v.nextY), 15, 1e-12);
    EXPECT_NEAR(v.prevX * v.nextY - v.prevY * v.nextX, 0, 1e-9);  // opposite
    EXPECT_LT(v.prevX * v.nextX + v.prevY * v.nextY, 0);

    ASSERT_TRUE(mask->ApplySelectionEdit(false, false, false));
    v = mask->Data().contours[0].ShapeAt(0)[1];
    EXPECT_EQ(v.prevX, 0);
    EXPECT_EQ(v.nextY, 0);
    mask->Edit().contours[0].SetCurrentTime(4);  // no key at 4: only with autoKey
    EXPECT_FALSE(mask->ApplySelectionEdit(true, false, false));
    EXPECT_TRUE(mask->ApplySelectionEdit(true, false, true));
}

TEST(MaskContour, FitToBoxDropsKeysTheCurveDoesNotNeed) {
    CKvMaskContour contour;
    contour.AddPoint({0, 0}, 0);
    // x runs 0, 10.05, 20, 40 at 0, 10, 20, 30: the key at 10 is 0.05 off the line, the one at 20 is 5 off.
    ASSERT_TRUE(contour.SetPointKey(0, {10.05, 0}, 10));
    ASSERT_TRUE(contour.SetPointKey(0, {20, 0}, 20));
    ASSERT_TRUE(contour.SetPointKey(0, {40, 0}, 30));
    CKvRef<CKvMask> mask = MaskOf(contour);
    mask->Edit().activeContour = 0;
    mask->FitToBox(0, 30, 0.1);
    const CKvMaskContour& thinned = mask->Data().contours[0];
    EXPECT_EQ(thinned.NextKeyframeTime(0), 20);   // 10 went: without it x(10) is 10, within 0.1
    EXPECT_EQ(thinned.NextKeyframeTime(20), 30);  // 20 stays: without it x(20) would be 26.67
    EXPECT_EQ(thinned.FirstKeyframeTime(), 0);
}

TEST(MaskFalloff, CurveOfExponentAndWeight) {
    // Power p = 2e + 1; the weight blends r^p (weight 0) with 1 - (1 - r)^p (weight 1) by m = (f - g) r + g.
    const struct {
        double ramp, exponent, weight, expected;
    } cases[] = {
        {0.5, 0, 0.8, 0.5},       // exponent 0: linear whatever the weight
        {0.5, 1, 0, 0.125},       // 0.5^3
        {0.5, 1, 1, 0.875},       // 1 - 0.5^3
        {0.25, 1, 0.5, 0.15625},  // 0.25 (1 - 0.75^3) + 0.75 0.25^3
        {0.5, 0.5, 0.75, 0.625},  // m = 0.5 0.5 + 0.5 = 0.75: 0.75 (1 - 0.25) + 0.25 0.25
        {1, 1, 0.3, 1},           // the outline is covered
        {0, 1, 0.7, 0},           // the feather's edge is not
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MaskFalloffCoverage(c.ramp, c.exponent, c.weight), c.expected, 1e-12) << c.ramp << "," << c.weight;
        // The geometry's colours encode the same curve for the other engine, plain and turned round.
        const auto r = static_cast<float>(c.ramp), e = static_cast<float>(c.exponent);
        const auto w = static_cast<float>(c.weight);
        EXPECT_NEAR(CKvMaskGeometry::WeightOf({e, w, 1 - r, r}), c.expected, 1e-6);
        EXPECT_NEAR(CKvMaskGeometry::WeightOf({e, 1 - w, r, 1 - r}), 1 - c.expected, 1e-6);
    }
}

TEST(MaskFalloff, PointsKeepTheirOwnFalloffAveragedShiftedAndWritten) {
    CKvMaskContour contour = Square(4);
    double exponent = -1, weight = -1;
    bool differ = true;
    // Without a falloff of their own the points follow the contour's power (1: exponent 0) with weight 0.
    contour.GetSelectionCentre(exponent, weight, differ, false);
    EXPECT_EQ(exponent, 0);
    EXPECT_EQ(weight, 0);
    EXPECT_FALSE(differ);
    // Nothing selected: nothing considered.
    contour.GetSelectionCentre(exponent, weight, differ, true);
    EXPECT_EQ(weight, 0.5);

    // The two right-hand points (1 and 2) get exponent 1 and weight 1.
    contour.SelectInRect(9, -1, 11, 11, 0, 0);
    ASSERT_TRUE(contour.ScaleRotateSelection(1, 1, true, false));
    contour.GetSelectionCentre(exponent, weight, differ, false);
    EXPECT_DOUBLE_EQ(exponent, 0.5);
    EXPECT_DOUBLE_EQ(weight, 0.5);
    EXPECT_TRUE(differ);
    // The right edge covers along the curve (0.5 into a feather of 4: 1 - 0.5^3); the left one stays linear.
    {
        const CKvMaskCoverage coverage(*MaskOf(contour), 0);
        EXPECT_NEAR(coverage.At(12, 5), 0.875, 1e-12);
        EXPECT_NEAR(coverage.At(-2, 5), 0.5, 1e-12);
        // Halfway along the bottom edge, the falloff is halfway between its points'.
        EXPECT_NEAR(coverage.At(5, -2), MaskFalloffCoverage(0.5, 0.5, 0.5), 1e-12);
    }
    // Moving the average keeps the differences, clamped to 0 to 1.
    ASSERT_TRUE(contour.ScaleRotateSelection(0.75, 0.25, false, false));
    const std::vector<SKvMaskVertex> shape = contour.ShapeAt(0);
    EXPECT_DOUBLE_EQ(shape[0].exponent, 0.25);
    EXPECT_DOUBLE_EQ(shape[0].weight, 0);
    EXPECT_DOUBLE_EQ(shape[1].exponent, 1);
    EXPECT_DOUBLE_EQ(shape[1].weight, 0.75);
    // A point without a key at the current time is keyed only with the auto-keyframe flag.
    contour.SetCurrentTime(10);
    EXPECT_FALSE(contour.ScaleRotateSelection(0, 0, false, false));
    ASSERT_TRUE(contour.ScaleRotateSelection(0, 0, false, true));
    // The average there was 0.625, so point 1 went from 1 to 0.375; halfway between the keys: 0.6875.
    EXPECT_DOUBLE_EQ(contour.ShapeAt(5)[1].exponent, 0.6875);

    // The geometry carries each slice's falloff in its colours.
    contour.SetCurrentTime(0);
    const CKvMaskGeometry geometry = CKvMaskGeometry::Build(*MaskOf(contour), 0, 0, false);
    int right = 0;
    for (const CKvMaskGeometry::Vertex& v : geometry.triangles)
        if (v.x > 10.5) {
            ++right;
            EXPECT_EQ(v.colour[0], 1.0f);
            EXPECT_EQ(v.colour[1], 0.75f);
        }
    EXPECT_GT(right, 0);

    // The falloff is written, read and written the same; a still point has none in the text.
    const CKvRef<CKvMask> mask = MaskOf(contour);
    const CKvString first = Written(*mask);
    EXPECT_NE(first.Find("<falloff>"), -1) << first.GetText();
    const CKvRef<CKvMask> read = ReadBack(first);
    ASSERT_TRUE(read);
    EXPECT_EQ(Written(*read), first);
    EXPECT_EQ(Written(*MaskOf(Square(4))).Find("<falloff>"), -1);
}

TEST(MaskShapes, ShapeKeyframesHoldTheirOwnPointsUntilTheNextStarts) {
    CKvMaskContour contour = Square(4);  // four points from time 0
    contour.SetCurrentTime(10);
    ASSERT_TRUE(contour.SetPointPositions(2, 100, 100));  // a circle of radius 25 round (50, 50) from time 10
    contour.SetCurrentTime(20);
    ASSERT_TRUE(contour.SetPointPositions(0, 100, 100));  // an empty shape from 20, then a triangle in it
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {30.0, 0.0}, {0.0, 30.0}}) contour.AddPoint({x, y, 0}, 20);
    EXPECT_FALSE(contour.SetPointPositions(4, 100, 100));

    ASSERT_EQ(contour.GetShapeCount(), 3u);
    const struct {
        double time;
        std::size_t points;
        double nextShape, coverageAtCentre;
    } cases[] = {
        {-5, 4, 10, 0}, {0, 4, 10, 0}, {9.5, 4, 10, 0}, {10, 4, 20, 1}, {19, 4, 20, 1}, {20, 3, DBL_MAX, 0},
    };
    for (const auto& c : cases) {
        contour.SetCurrentTime(c.time);
        EXPECT_EQ(contour.GetPointCount(), c.points) << c.time;
        EXPECT_EQ(contour.ShapeAt(c.time).size(), c.points) << c.time;
        EXPECT_EQ(contour.GetShapeTime(), c.nextShape) << c.time;
        EXPECT_EQ(CKvMaskCoverage(*MaskOf(contour), c.time).At(50, 50), c.coverageAtCentre) << c.time;
    }
    EXPECT_EQ(CKvMaskCoverage(*MaskOf(contour), 25).At(5, 5), 1);  // inside the triangle

    // Write, read, write: the same text, with each shape and its time.
    const CKvString first = Written(*MaskOf(contour));
    EXPECT_NE(first.Find("<shape>\n      <time>\"10\"</time>"), -1) << first.GetText();
    const CKvRef<CKvMask> read = ReadBack(first);
    ASSERT_TRUE(read);
    EXPECT_EQ(Written(*read), first);
    ASSERT_EQ(read->Data().contours.front().GetShapeCount(), 3u);

    // Keys copy only between shapes of the same point count.
    CKvMaskContour copied = contour;
    copied.CopyKeyframe(5, 25);
    EXPECT_EQ(copied.ShapeAt(25)[1].x, 30);
    copied.CopyKeyframe(5, 15);  // square onto circle: four points each
    EXPECT_EQ(copied.ShapeAt(15)[1].x, 10);
    EXPECT_EQ(copied.ShapeAt(15)[1].prevX, 0);
    EXPECT_NE(copied.ShapeAt(10)[1].x, 10);  // the circle's own key at 10 stays

    // Moving a shape's start moves it; deleting it there removes it while another is left.
    contour.MoveKeyframe(20, 30);
    EXPECT_EQ(contour.ShapeAt(25).size(), 4u);
    EXPECT_EQ(contour.ShapeAt(30).size(), 3u);
    contour.DeleteKeyframe(10);
    EXPECT_EQ(contour.GetShapeCount(), 2u);
    EXPECT_EQ(contour.ShapeAt(15).front().x, 0);  // the square holds until 30
}

TEST(MaskShapes, PresetsRecordingAndDroppingTheAnimation) {
    CKvMaskContour contour;
    contour.SetCurrentTime(0);
    ASSERT_TRUE(contour.SetPointPositions(1, 200, 100));  // r = 25 round (100, 50)
    const std::vector<SKvMaskVertex> square = contour.ShapeAt(0);
    ASSERT_EQ(square.size(), 4u);
    const double corners[4][2] = {{75, 75}, {125, 75}, {125, 25}, {75, 25}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(square[i].x, corners[i][0]);
        EXPECT_EQ(square[i].y, corners[i][1]);
    }
    // The circle's Bezier quarters meet the circle halfway along: radius 25 at 45 degrees.
    ASSERT_TRUE(contour.SetPointPositions(2, 200, 100));
    EXPECT_EQ(contour.GetShapeCount(), 1u);  // in place of the square at the same time
    const std::vector<SKvMaskVertex> circle = contour.PolygonAt(0);
    const SKvMaskVertex& half = circle[CKvMaskContour::kCurveSteps / 2];
    EXPECT_NEAR(std::hypot(half.x - 100, half.y - 50), 25, 1e-3);
    EXPECT_NEAR(half.x - 100, 25 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(half.y - 50, -25 / std::sqrt(2.0), 1e-3);  // from the right point up to the top one
    // The vignette: radii 0.8 of sqrt(0.1) of the reference size, its ring out to the full radii.
    ASSERT_TRUE(contour.SetPointPositions(3, 200, 100));
    const std::vector<SKvMaskVertex> vignette = contour.ShapeAt(0);
    EXPECT_NEAR(vignette[0].x, 100 + 0.8 * 200 * std::sqrt(0.1), 1e-9);
    EXPECT_NEAR(vignette[0].feather, 0.2 * 200 * std::sqrt(0.1), 1e-9);
    EXPECT_NEAR(vignette[1].y, 50 - 0.8 * 100 * std::sqrt(0.1), 1e-9);
    EXPECT_NEAR(vignette[1].feather, 0.2 * 100 * std::sqrt(0.1), 1e-9);

    // Recording keys the considered points at the current time; removing the key there takes it away again.
    contour.SetCurrentTime(8);
    EXPECT_FALSE(contour.HasKeyAtCurrentTime(false));
    contour.SelectNear(vignette[0].x, vignette[0].y, 1, 0, 0);
    contour.SyncToShapeTime(true);
    EXPECT_TRUE(contour.HasKeyAtCurrentTime(true));
    EXPECT_TRUE(contour.HasKeyframes());
    ASSERT_TRUE(contour.SetPointKey(0, {vignette[0].x + 10, vignette[0].y, vignette[0].feather}, 8));
    EXPECT_NEAR(contour.ShapeAt(4)[0].x, vignette[0].x + 5, 1e-9);
    contour.SetSmooth(true);
    EXPECT_FALSE(contour.HasKeyAtCurrentTime(false));
    EXPECT_FALSE(contour.HasKeyframes());

    // Dropping the animation: the shape in effect alone, from time 0, each point keyed once where it stands.
    contour.SetCurrentTime(12);
    ASSERT_TRUE(contour.SetPointPositions(1, 200, 100));
    ASSERT_TRUE(contour.SetPointKey(2, {140, 25, 0}, 20));
    contour.SetCurrentTime(16);
    contour.AddShapeKeyframe(false);
    EXPECT_EQ(contour.GetShapeCount(), 1u);
    EXPECT_EQ(contour.GetShapeStart(0), 0);
    EXPECT_FALSE(contour.HasKeyframes());
    EXPECT_NEAR(contour.ShapeAt(0)[2].x, 125 + 15 * 4.0 / 8, 1e-9);  // its value at 16
    EXPECT_EQ(contour.ShapeAt(0)[0].x, 75);
}

TEST(MaskContour, InsertingOnTheOutlineKeepsItsCourseAndTangentHandlesDrag) {
    // On a straight edge, at every key time of the shape: the edge from (0, 0) to (10, 0), then (20, 0) at 10.
    CKvMaskContour square = Square(4);
    ASSERT_TRUE(square.SetPointKey(1, {20, 0, 4}, 10));
    EXPECT_EQ(square.InsertPointNear(5, 0.5, 1, 2), 1u);
    ASSERT_EQ(square.GetPointCount(), 5u);
    EXPECT_TRUE(square.IsSelected(1));
    EXPECT_FALSE(square.IsSelected(2));
    const struct { double time, x; } along[] = {{0, 5}, {5, 7.5}, {10, 10}};
    for (const auto& [time, x] : along) {
        EXPECT_NEAR(square.ShapeAt(time)[1].x, x, 1e-9) << time;
        EXPECT_NEAR(square.ShapeAt(time)[1].y, 0, 1e-9) << time;
        EXPECT_NEAR(square.ShapeAt(time)[1].feather, 4, 1e-9) << time;
    }
    // Far from the outline: after the last point.
    EXPECT_EQ(square.InsertPointNear(50, 50, 1, 2), 5u);
    EXPECT_EQ(square.ShapeAt(0)[5].x, 50);

    // On a curve the edge is split where it runs: the circle stays a circle of radius 25 round (50, 50).
    CKvMaskContour circle;
    ASSERT_TRUE(circle.SetPointPositions(2, 100, 100));
    const SKvMaskVertex middle = circle.PolygonAt(0)[CKvMaskContour::kCurveSteps / 2];
    EXPECT_EQ(circle.InsertPointNear(middle.x, middle.y, 1, 2), 1u);
    EXPECT_NEAR(circle.ShapeAt(0)[1].x, middle.x, 1e-6);
    EXPECT_NEAR(circle.ShapeAt(0)[1].y, middle.y, 1e-6);
    for (const SKvMaskVertex& v : circle.PolygonAt(0)) EXPECT_NEAR(std::hypot(v.x - 50, v.y - 50), 25, 0.01);

    // The handle of the first point towards the top: (75, 50) plus twice its tangent (0, -25 k).
    const double k = 4.0 / 3.0 * (std::sqrt(0.5) - 0.5);
    EXPECT_FALSE(circle.HitTestOutline(75, 50 - 50 * k, 1, 1));  // feather points have no handles
    EXPECT_FALSE(circle.HitTestOutline(90, 90, 1, 0));
    circle.MoveSelection(2, 0, true);  // nothing remembered: nothing moves
    EXPECT_EQ(circle.ShapeAt(0)[0].nextX, 0);
    const double shortened = circle.ShapeAt(0)[0].nextY;  // the split halved the handle
    EXPECT_NEAR(shortened, -25 * k / 2, 1e-9);
    ASSERT_TRUE(circle.HitTestOutline(75, 50 + 2 * shortened + 0.5, 1, 0));
    circle.MoveSelection(2, 0, false);
    EXPECT_NEAR(circle.ShapeAt(0)[0].nextX, 1, 1e-12);
    EXPECT_NEAR(circle.ShapeAt(0)[0].nextY, shortened, 1e-12);
    EXPECT_NEAR(circle.ShapeAt(0)[0].prevY, 25 * k, 1e-12);
}

TEST(Mask, NearestPlaceOnTheActiveOutlineAndCopiedPoints) {
    CKvRef<CKvMask> mask = MaskOf(Square(4));
    double x = 0, y = 0;
    EXPECT_FALSE(mask->TransformPoint(5, 1, 2, 0, x, y));  // no active contour
    mask->Edit().activeContour = 0;
    const struct {
        double x, y;
        int filter;
        bool found;
        double nearX, nearY;
    } cases[] = {
        {5, 1, 0, true, 5, 0},                 // the bottom edge of the outline
        {5, -3, 1, true, 5, -std::sqrt(8.0)},  // the edge between the feather points, pushed out 4 diagonally
        {5, -3, 2, true, 5, -std::sqrt(8.0)},  // the nearer of the two
        {5, -1, 2, true, 5, 0},                //
        {5, -3, 0, false, 0, 0},               // beyond the radius of the outline
        {5, 5, 2, false, 0, 0},                // the middle: far from both
        {11, 11, 0, true, 10, 10},             // a corner
    };
    for (const auto& c : cases) {
        x = y = -1;
        EXPECT_EQ(mask->TransformPoint(c.x, c.y, 2, c.filter, x, y), c.found) << c.x << "," << c.y << "," << c.filter;
        if (!c.found) continue;
        EXPECT_NEAR(x, c.nearX, 1e-9) << c.x << "," << c.y << "," << c.filter;
        EXPECT_NEAR(y, c.nearY, 1e-9) << c.x << "," << c.y << "," << c.filter;
    }

    CKvMaskContour circle(CKvString("circle"));
    ASSERT_TRUE(circle.SetPointPositions(2, 100, 100));
    CKvMaskContour copy = Square(1);
    copy.SetInverted(true);
    copy.CopyPointsFrom(&circle);
    EXPECT_EQ(copy.GetName(), "square");
    EXPECT_TRUE(copy.IsInverted());
    EXPECT_EQ(copy.ShapeAt(0)[0].x, 75);
    copy.CopyPointsFrom(nullptr);
    EXPECT_EQ(copy.GetPointCount(), 0u);
    EXPECT_TRUE(copy.HoldsNoShape());
}

TEST(MaskContour, TheGizmoMovesTurnsScalesAndGrowsTheSelection) {
    CKvMaskContour contour = Square(0);
    const double v = GetTransformWidgetSensitivity() + 1;  // the command steps that make one doubling
    // Nothing selected: nothing to act on.
    contour.GetGizmo().SetCentre({5, 5}, 0);
    contour.GetGizmo().ApplyCommand(CKvTransformGizmo::CmdMove, 2, 3, false, true, false);
    EXPECT_EQ(contour.ShapeAt(0)[0].x, 0);

    contour.SelectAll(true);
    CKvMaskContourGizmo& gizmo = contour.GetGizmo();
    gizmo.ApplyCommand(CKvTransformGizmo::CmdMove, 2, 3, false, true, false);
    EXPECT_EQ(contour.ShapeAt(0)[0].x, 2);
    EXPECT_EQ(contour.ShapeAt(0)[0].y, 3);
    EXPECT_EQ(gizmo.GetCentre().x, 7);
    // A quarter turn about the centre (7, 8): up-left of it turns to down-left on screen.
    gizmo.ApplyCommand(CKvTransformGizmo::CmdRotate, 90, 0, false, true, false);
    EXPECT_NEAR(contour.ShapeAt(0)[0].x, 2, 1e-9);
    EXPECT_NEAR(contour.ShapeAt(0)[0].y, 13, 1e-9);
    gizmo.ApplyCommand(CKvTransformGizmo::CmdResetRotation, 0, 0, false, true, false);
    EXPECT_NEAR(contour.ShapeAt(0)[0].y, 3, 1e-9);
    // Doubling about the centre, then the reset undoes it.
    gizmo.ApplyCommand(CKvTransformGizmo::CmdScale, v, v, false, true, false);
    EXPECT_NEAR(contour.ShapeAt(0)[0].x, -3, 1e-9);
    EXPECT_NEAR(contour.ShapeAt(0)[2].y, 18, 1e-9);
    gizmo.ApplyCommand(CKvTransformGizmo::CmdResetScale, 1, 1, false, true, false);
    EXPECT_NEAR(contour.ShapeAt(0)[0].x, 2, 1e-9);
    // Growing by 1 pushes each corner out along its diagonal.
    gizmo.ApplyCommand(CKvTransformGizmo::CmdGrow, v / 10, 0, false, true, false);
    EXPECT_NEAR(contour.ShapeAt(0)[0].x, 2 - std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(contour.ShapeAt(0)[2].y, 13 + std::sqrt(0.5), 1e-9);
    gizmo.ApplyCommand(CKvTransformGizmo::CmdResetGrow, 0, 0, false, true, false);
    EXPECT_NEAR(contour.ShapeAt(0)[0].x, 2, 1e-9);

    // Points without a key at the current time move only with automatic keying, and are keyed there.
    contour.SetCurrentTime(10);
    gizmo.ApplyCommand(CKvTransformGizmo::CmdMove, 1, 0, false, true, false);
    EXPECT_EQ(contour.ShapeAt(10)[0].x, 2);
    gizmo.ApplyCommand(CKvTransformGizmo::CmdMove, 1, 0, false, true, true);
    EXPECT_EQ(contour.ShapeAt(10)[0].x, 3);
    EXPECT_EQ(contour.ShapeAt(0)[0].x, 2);

    // A copy's gizmo acts on the copy.
    CKvMaskContour copy = contour;
    copy.GetGizmo().ApplyCommand(CKvTransformGizmo::CmdMove, 1, 0, false, true, true);
    EXPECT_EQ(copy.ShapeAt(10)[0].x, 4);
    EXPECT_EQ(contour.ShapeAt(10)[0].x, 3);
    EXPECT_EQ(copy.GetGizmo().GetCentre().x, contour.GetGizmo().GetCentre().x + 1);
}
