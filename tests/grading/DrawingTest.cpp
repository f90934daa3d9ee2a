#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "core/Environment.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Drawing.h"

namespace {

void OpenElement(CKvXMLReader& reader, const CKvString& body) {
    ASSERT_TRUE(reader.Open(CKvString("<drawing>\n") + body + "</drawing>\n", false));
    ASSERT_FALSE(reader.NextElement());
}

CKvContour Line(std::initializer_list<SKvVec2> points, double time = 0) {
    CKvContour contour(CKvString("line"));
    for (const SKvVec2 p : points) contour.AppendPoint(std::make_unique<CKvDrawingPoint>(p, time));
    return contour;
}

}  // namespace

TEST(DrawingPoint, KeysAndCatmullRomInterpolation) {
    CKvDrawingPoint point({0, 0}, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(point.KeyCount(c), 1);
    point.DeleteKey(0);  // the last key stays
    EXPECT_EQ(point.KeyCount(0), 1);
    EXPECT_EQ(point.NextKeyTime(0), -1);

    point.position = {10, 0};
    point.StoreKey(10);
    point.position = {10, 10};
    point.StoreKey(20);
    // x keys 0, 10, 10 at 0, 10, 20. Catmull-Rom slopes: the end key its one secant, 1; the middle key the
    // slope between its neighbours, 0.5. At t = 5 the Hermite over 10 frames with tangents 10 and 5:
    // h00 = 0.5, h10 = 0.125, h01 = 0.5, h11 = -0.125 gives 0 + 1.25 + 5 - 0.625 = 5.625.
    point.SetCurrentTime(5);
    EXPECT_NEAR(point.position.x, 5.625, 1e-12);
    EXPECT_FALSE(point.keyed);
    point.SetCurrentTime(10);
    EXPECT_TRUE(point.keyed);
    EXPECT_EQ(point.NextKeyTime(10), 20);
    EXPECT_TRUE(point.HasAnimation());
}

TEST(Contour, SetPointTypeDragAndPick) {
    CKvContour single = Line({{50, 50}});
    single.SelectAll(true);
    single.SetPointType(true, false, false);
    EXPECT_EQ(single.Point(0).prevTangent, (SKvVec2{-10, 0}));
    EXPECT_EQ(single.Point(0).nextTangent, (SKvVec2{10, 0}));

    CKvContour three = Line({{0, 0}, {100, 0}, {100, 30}});
    three.Point(1).selected = true;
    three.SetPointType(true, false, true);
    EXPECT_EQ(three.Point(1).prevTangent, (SKvVec2{-20, 0}));  // 100 away: 20 long
    EXPECT_EQ(three.Point(1).nextTangent, (SKvVec2{0, 15}));   // 30 away: halved

    // Smooth: dragging one handle turns the other exactly opposite, keeping its length.
    three.SetPointType(true, true, true);
    ASSERT_TRUE(three.Point(1).smooth);
    ASSERT_TRUE(three.PickHandle({100, 15}, 5) ||
                three.PickHandle(three.Point(1).position + three.Point(1).nextTangent, 5));
    const double otherLength = std::hypot(three.Point(1).prevTangent.x, three.Point(1).prevTangent.y);
    three.DragHandle({7, 0}, true);
    const SKvVec2 next = three.Point(1).nextTangent, prev = three.Point(1).prevTangent;
    EXPECT_NEAR(std::hypot(prev.x, prev.y), otherLength, 1e-12);
    EXPECT_NEAR(prev.x * next.y - prev.y * next.x, 0, 1e-9);
    EXPECT_LT(prev.x * next.x + prev.y * next.y, 0);

    // Both handles of one point at the same distance: the previous one wins.
    CKvContour tie = Line({{0, 0}});
    tie.SelectAll(true);
    tie.SetPointType(true, false, true);
    ASSERT_TRUE(tie.PickHandle({0, 5}, 20));
    tie.DragHandle({0, 1}, true);
    EXPECT_EQ(tie.Point(0).prevTangent, (SKvVec2{-10, 1}));
    EXPECT_EQ(tie.Point(0).nextTangent, (SKvVec2{10, 0}));
}

TEST(Contour, InsertKeepsTheCurveAndOutlineFollowsIt) {
    CKvContour straight = Line({{0, 0}, {10, 20}});
    EXPECT_EQ(straight.InsertPointOnSegment(0, 0.5), 1);
    EXPECT_EQ(straight.Point(1).position, (SKvVec2{5, 10}));
    EXPECT_FALSE(straight.Point(1).spline);
    EXPECT_EQ(straight.InsertPointOnSegment(2, 0.5), -1);  // after the last point of an open contour
    EXPECT_EQ(straight.GetOutline().size(), 3u);           // corners only: one vertex per point

    CKvContour curved = Line({{0, 0}, {100, 0}});
    curved.SelectAll(true);
    curved.SetPointType(true, false, true);
    const std::array<SKvVec2, 4> control{
        curved.Point(0).position, curved.Point(0).position + 2 * curved.Point(0).nextTangent,
        curved.Point(1).position + 2 * curved.Point(1).prevTangent, curved.Point(1).position};
    const std::size_t before = curved.GetOutline().size();
    ASSERT_EQ(curved.InsertPointOnSegment(0, 0.25), 1);
    const SKvVec2 expected = BezierPoint(control, 0.25);
    EXPECT_NEAR(curved.Point(1).position.x, expected.x, 1e-12);
    EXPECT_NEAR(curved.Point(1).position.y, expected.y, 1e-12);
    // The first half of the new left segment is the first eighth of the old curve.
    const std::array<SKvVec2, 4> left{
        curved.Point(0).position, curved.Point(0).position + 2 * curved.Point(0).nextTangent,
        curved.Point(1).position + 2 * curved.Point(1).prevTangent, curved.Point(1).position};
    const SKvVec2 a = BezierPoint(left, 0.5), b = BezierPoint(control, 0.125);
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_GE(before, 2u);

    // Every outline vertex lies on the curve within the flatness threshold of its chord.
    CKvContour arc = Line({{0, 0}, {400, 0}});
    arc.Point(0).spline = arc.Point(1).spline = true;
    arc.Point(0).nextTangent = {0, 150};
    arc.Point(1).prevTangent = {0, 150};
    arc.Point(0).StoreKey(0);
    arc.Point(1).StoreKey(0);
    arc.SetCurrentTime(1);
    arc.SetCurrentTime(0);
    const auto& outline = arc.GetOutline();
    EXPECT_GT(outline.size(), 10u);
    EXPECT_LE(outline.size(), 4u * 4 * 4 * 4 * 4 * 4 * 4 * 4 * 4 + 1);
    const std::array<SKvVec2, 4> arcControl{SKvVec2{0, 0}, {0, 300}, {400, 300}, {400, 0}};
    for (std::size_t i = 1; i < outline.size(); ++i) {
        const double mid = (outline[i - 1].t + outline[i].t) / 2;
        const SKvVec2 on = BezierPoint(arcControl, mid);
        EXPECT_LE(PointSegmentDistance(on, {outline[i - 1].x, outline[i - 1].y}, {outline[i].x, outline[i].y}),
                  0.0625 * 1.5 + 1e-9)
            << i;
    }

    const auto near = straight.FindNearestOnOutline({2.5, 5.0 + 1}, 3);
    EXPECT_EQ(near.point, 0);
    const auto far = straight.FindNearestOnOutline({50, 50}, 3);
    EXPECT_EQ(far.point, -1);
    EXPECT_EQ(far.position, (SKvVec2{50, 50}));
}

TEST(Contour, TargetTransformsByScaleMode) {
    CKvContour contour = Line({{10, 20}, {30, 60}});
    SKvVec2 s, o;
    contour.ComputeTargetTransform(200, 100, 100, 50, s, o);
    EXPECT_EQ(s, (SKvVec2{2, 2}));
    EXPECT_EQ(o, (SKvVec2{0, 0}));
    contour.scaleMode = 1;
    contour.ComputeTargetTransform(200, 200, 100, 50, s, o);
    EXPECT_EQ(s, (SKvVec2{2, 2}));
    EXPECT_EQ(o, (SKvVec2{0, 50}));  // centred vertically
    contour.scaleMode = 3;
    contour.ComputeTargetTransform(100, 100, 100, 50, s, o);
    EXPECT_EQ(s, (SKvVec2{2.5, 2.5}));  // bounds 20 x 40: the smaller of 5 and 2.5
    EXPECT_EQ(o, (SKvVec2{-25, -50}));
}

TEST(Contour, TheOutlinesFlatnessComesFromTheSettings) {
    // A quarter circle of radius 200, drawn as one contour and as a stroke.
    std::vector<SKvVec2> stroke;
    for (int i = 0; i <= 40; ++i) stroke.push_back({200 * std::cos(i * M_PI / 80), 200 * std::sin(i * M_PI / 80)});
    const auto drawn = [] {
        CKvContour arc(CKvString("arc"));
        for (const SKvVec2 p : {SKvVec2{200, 0}, SKvVec2{0, 200}}) {
            CKvDrawingPoint& point = arc.AppendPoint(std::make_unique<CKvDrawingPoint>(p, 0));
            point.spline = true;
            point.StoreKey(0);
        }
        arc.Point(0).nextTangent = {0, 55};
        arc.Point(1).prevTangent = {55, 0};
        arc.Point(0).StoreKey(0);
        arc.Point(1).StoreKey(0);
        arc.SetCurrentTime(0);
        return arc.GetOutline().size();
    };
    const auto fitted = [&] { return CKvContour::FromStroke(stroke, 5, 0)->GetOutline().size(); };
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const struct {
        const char* key;
        std::function<std::size_t()> vertices;
    } cases[] = {{"Application.OpenGLBlitter.DrawingSubdivisionThreshold", drawn},
                 {"Application.OpenGLBlitter.MaskSubdivisionThreshold", fitted}};
    for (const auto& c : cases) {
        settings.Set(CKvString(c.key), 0.25);
        const std::size_t fine = c.vertices();
        settings.Set(CKvString(c.key), 8.0);
        const std::size_t coarse = c.vertices();
        settings.Set(CKvString(c.key), 0.25);
        EXPECT_GT(fine, 2 * coarse) << c.key;
        EXPECT_GT(coarse, 2u) << c.key;
    }
}

TEST(Contour, HandlesShowTheTangentsTheUnkeyedPointsAndAGreyAgainstTheLine) {
    // Two points mapped at twice the size and 10 pixels in: a keyed spline point at (10, 10) with tangents, and
    // a corner point, selected, that has no key at time 1.
    CKvContour contour(CKvString("handles"));
    CKvDrawingPoint& spline = contour.AppendPoint(std::make_unique<CKvDrawingPoint>(SKvVec2{10, 10}, 1));
    spline.spline = true;
    spline.prevTangent = {-5, 0};
    spline.nextTangent = {0, 4};
    spline.StoreKey(1);
    contour.AppendPoint(std::make_unique<CKvDrawingPoint>(SKvVec2{30, 10}, 0)).selected = true;
    contour.SetCurrentTime(1);
    const SKvContourMapping mapping{{2, 2}, {10, 10}};
    const struct {
        std::array<float, 4> line;
        float grey;
    } cases[] = {{{1, 1, 1, 1}, 0}, {{0, 0, 0, 1}, 1}, {{1, 1, 0, 1}, 1}, {{1, 1, 0.6f, 1}, 0}};
    for (const auto& c : cases) {
        contour.lineColour = c.line;
        const CKvOverlayDrawing handles = contour.BuildHandles(mapping);
        // Three squares for the spline point and its two tangent ends, one for the corner: two triangles each.
        ASSERT_EQ(handles.triangles.size(), 4u * 6);
        const auto square = [&](std::size_t index) {
            double left = DBL_MAX, right = -DBL_MAX, top = DBL_MAX, bottom = -DBL_MAX;
            for (std::size_t v = index * 6; v < index * 6 + 6; ++v) {
                left = std::min(left, handles.triangles[v].x);
                right = std::max(right, handles.triangles[v].x);
                top = std::min(top, handles.triangles[v].y);
                bottom = std::max(bottom, handles.triangles[v].y);
            }
            return std::array<double, 5>{left, top, right, bottom, handles.triangles[index * 6].colour[0]};
        };
        const std::array<float, 4> grey{c.grey, c.grey, c.grey, 1};
        EXPECT_EQ(square(0), (std::array<double, 5>{27, 27, 33, 33, c.grey})) << "the point, 3 either side";
        EXPECT_EQ(square(1), (std::array<double, 5>{18, 28, 22, 32, c.grey})) << "the previous tangent's end";
        EXPECT_EQ(square(2), (std::array<double, 5>{28, 36, 32, 40, c.grey})) << "the next tangent's end";
        EXPECT_EQ(square(3), (std::array<double, 5>{66, 26, 74, 34, 1})) << "selected: 4 either side";
        EXPECT_EQ(handles.triangles[0].colour, grey);
        EXPECT_EQ(handles.triangles[18].colour, (std::array<float, 4>{1, 0, 0, 1})) << "no key at time 1: red";
        ASSERT_EQ(handles.lines.size(), 4u) << "a line to each tangent's end";
        EXPECT_EQ(handles.lines[0].x, 30);
        EXPECT_EQ(handles.lines[1].x, 20);
        EXPECT_EQ(handles.lines[3].y, 38);
    }
}

TEST(Contour, FreehandStrokes) {
    const auto two = CKvContour::FromStroke({{0, 0}, {60, 0}}, 5, 0);
    ASSERT_EQ(two->GetPointCount(), 2u);
    EXPECT_EQ(two->name, "Freehand");
    EXPECT_EQ(two->Point(0).nextTangent, (SKvVec2{10, 0}));
    EXPECT_EQ(two->Point(1).prevTangent, (SKvVec2{-10, 0}));

    std::vector<SKvVec2> straight;
    for (int i = 0; i <= 20; ++i) straight.push_back({i * 5.0, i * 2.0});
    EXPECT_EQ(CKvContour::FromStroke(straight, 5, 0)->GetPointCount(), 2u);

    std::vector<SKvVec2> vee;  // a sharp V: the tip's chords meet at about 22 degrees
    for (int i = 0; i <= 20; ++i) vee.push_back({i * 1.0, i * 5.0});
    for (int i = 1; i <= 20; ++i) vee.push_back({20.0 + i, 100.0 - i * 5.0});
    const auto fitted = CKvContour::FromStroke(vee, 5, 0);
    ASSERT_GE(fitted->GetPointCount(), 3u);
    bool tip = false;
    for (std::size_t i = 1; i + 1 < fitted->GetPointCount(); ++i) {
        const CKvDrawingPoint& p = fitted->Point(i);
        if (p.position == SKvVec2{20, 100}) {
            tip = true;
            EXPECT_TRUE(p.spline);
            EXPECT_FALSE(p.smooth);
        } else {
            EXPECT_TRUE(p.smooth) << i;  // a split along a gentle bend
        }
    }
    EXPECT_TRUE(tip);
}

TEST(Drawing, WritesReadsAndWritesTheSameTextAndSharesUntilChanged) {
    CKvRef<CKvDrawing> drawing = MakeRef<CKvDrawing>();
    EXPECT_TRUE(drawing->IsEmpty());
    CKvString empty;
    drawing->WriteXml(empty, 0, false);
    EXPECT_EQ(empty, "  <activecontour>\"0\"</activecontour>\n");

    for (const SKvVec2 p : {SKvVec2{0, 0}, {40, 10}, {80, 0.5}}) drawing->AddStrokePoint(p);
    drawing->AddStrokePoint({80, 0.5});  // the same position again is not captured
    EXPECT_EQ(drawing->GetStroke().size(), 3u);
    drawing->FinishStroke(5);
    EXPECT_TRUE(drawing->IsActiveContour(1));
    EXPECT_EQ(drawing->GetContourName(1), "Freehand");
    drawing->SetLineWeight(5);
    drawing->SetLineColour({1, 0.5f, 0.25f, 1});
    drawing->ActiveContour().anchors = {1, 2, 3, 0};
    drawing->ActiveContour().scaleMode = 4;
    drawing->SetReferenceSize(1920, 1080);

    CKvString first;
    drawing->WriteXml(first, 0, true);
    EXPECT_NE(first.Find("<activecontour>\"0\"</activecontour>"), -1)
        << first.GetText();  // the empty one is not written
    EXPECT_NE(first.Find("<linecolor>\"1, 0.5, 0.25, 1\"</linecolor>"), -1);
    EXPECT_NE(first.Find("<anchors>\"1,2,3,0\"</anchors>"), -1);
    CKvXMLReader reader;
    OpenElement(reader, first);
    std::unique_ptr<CKvError> errors;
    CKvRef<CKvDrawing> read = CKvDrawing::ReadXml(reader, errors);
    ASSERT_TRUE(read);
    EXPECT_EQ(errors, nullptr);
    CKvString second;
    read->WriteXml(second, 0, true);
    EXPECT_EQ(second, first);

    CKvRef<CKvDrawing> holder = MakeRef<CKvDrawing>();
    ASSERT_TRUE(holder->SetSharedData(read->GetSharedData()));
    const CKvString before = holder->GetOpName();
    holder->MoveSelectedPoints({1, 1}, true);  // nothing selected, but a writable edit all the same
    EXPECT_NE(holder->GetOpName(), before);
    EXPECT_NE(holder->GetSharedData().Get(), read->GetSharedData().Get());
    holder->ActiveContour().SelectAll(true);
    holder->MoveSelectedPoints({1, 1}, true);
    CKvString third;
    read->WriteXml(third, 0, true);
    EXPECT_EQ(third, first);
}

TEST(Drawing, ReadingCollectsPointFaultsAndClampsTheActiveContour) {
    const CKvString point("    <point>\n      <position>1,2</position>\n    </point>\n");
    const CKvString body = CKvString(
                               "  <contour>\n    <lineweight>\"12\"</lineweight>\n    <scalemode>\"6\"</scalemode>\n"
                               "    <anchors>\"1,2,4,0\"</anchors>\n") +
                           point + "    <point>\n      <spline>1</spline>\n    </point>\n  </contour>\n" +
                           "  <contour>\n" + point +
                           "    <point>\n    </point>\n    <point>\n      <smooth>1</smooth>\n"
                           "    </point>\n  </contour>\n  <activecontour>\"7\"</activecontour>\n";
    CKvXMLReader reader;
    OpenElement(reader, body);
    std::unique_ptr<CKvError> errors;
    CKvRef<CKvDrawing> read = CKvDrawing::ReadXml(reader, errors);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsActiveContour(1));
    EXPECT_EQ(read->Data().contours[0]->lineWeight, 1.0f);
    EXPECT_EQ(read->Data().contours[0]->scaleMode, 0u);
    EXPECT_EQ(read->Data().contours[0]->anchors, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(read->Data().contours[0]->GetPointCount(), 1u);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->GetMessage(), "Incomplete drawing point definition");
    EXPECT_EQ(errors->GetChildCount(), 1u);  // the empty point is no fault

    CKvXMLReader none;
    OpenElement(none, CKvString("  <activecontour>\"0\"</activecontour>\n"));
    EXPECT_FALSE(CKvDrawing::ReadXml(none, errors));
}

TEST(ContourGizmo, StepsTransformThePointsAboutTheCentre) {
    CKvContour contour = Line({{110, 50}, {90, 50}, {100, 80}});
    contour.Point(0).spline = true;
    contour.Point(0).nextTangent = {4, 0};
    contour.Point(0).StoreKey(0);
    contour.Point(0).selected = contour.Point(1).selected = true;
    contour.UpdateGizmo(true);
    CKvContourGizmo& gizmo = contour.GetGizmo();
    EXPECT_EQ(gizmo.GetCentre().x, 100);  // the mean of the two selected points
    EXPECT_EQ(gizmo.GetCentre().y, 50);

    double quarter = std::acos(0.0);
    gizmo.OnRotate(quarter, true, false);
    EXPECT_NEAR(contour.Point(0).position.x, 100, 1e-12);  // C + (10, 0) goes to C + (0, -10)
    EXPECT_NEAR(contour.Point(0).position.y, 40, 1e-12);
    EXPECT_NEAR(contour.Point(0).nextTangent.x, 0, 1e-12);
    EXPECT_NEAR(contour.Point(0).nextTangent.y, -4, 1e-12);
    EXPECT_EQ(contour.Point(2).position, (SKvVec2{100, 80}));  // not selected

    CKvContourGizmo::Vec twice{2, 1};
    gizmo.OnScale(twice, false, false);
    EXPECT_NEAR(contour.Point(1).position.x, 100 - 0 * 2, 1e-9);  // (90, 50) turned to (100, 60)
    EXPECT_NEAR(contour.Point(2).position.x, 100, 1e-12);
    EXPECT_NEAR(contour.Point(0).nextTangent.y, -4, 1e-12);
    contour.SetCurrentTime(5);  // no point is keyed there: without force nothing moves
    const SKvVec2 before = contour.Point(2).position;
    gizmo.OnScale(twice, false, false);
    EXPECT_EQ(contour.Point(2).position, before);
    gizmo.OnScale(twice, false, true);
    EXPECT_NEAR(contour.Point(2).position.y, before.y, 1e-12);
    EXPECT_NEAR(contour.Point(2).position.x, 100 + (before.x - 100) * 2, 1e-12);
}

TEST(ContourGizmo, PlacementsReturnForTheSameSelection) {
    CKvContour contour = Line({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}});
    contour.SelectInRect({-1, -1}, {11, 1}, 0);      // A and B
    EXPECT_EQ(contour.GetGizmo().GetCentre().x, 5);  // first use: the mean of the two selected points
    contour.GetGizmo().SetCentre({7, 7}, 0.5);
    contour.SelectInRect({19, -1}, {21, 1}, 0);  // C: the gizmo stays where it is
    EXPECT_EQ(contour.GetGizmo().GetCentre().x, 7);
    contour.Point(2).selected = false;
    contour.Point(3).selected = true;
    contour.UpdateGizmo(true);  // a new selection of one point, reset: the mean of all points
    EXPECT_EQ(contour.GetGizmo().GetCentre().x, 30);
    contour.SelectInRect({19, -1}, {21, 1}, 0);
    contour.GetGizmo().SetCentre({7, 7}, 0.5);
    contour.GetGizmo().SetCentre({-3, 0}, 0);
    contour.SelectInRect({-1, -1}, {11, 1}, 0);
    EXPECT_EQ(contour.GetGizmo().GetCentre().x, 7);
    EXPECT_EQ(contour.GetGizmo().GetAngle(), 0.5);

    // Five more distinct selections forget the oldest. The memory status counts 68 bytes for each one kept.
    const std::size_t placements = contour.GetGizmoPlacements().size();
    const std::uint32_t memory = contour.GetMemoryUse();
    for (int i = 0; i < 5; ++i) contour.SelectInRect({i * 10.0 + 9, -1}, {i * 10.0 + 31, 1}, 0);
    EXPECT_EQ(contour.GetGizmoPlacements().size(), 5u);
    EXPECT_EQ(contour.GetMemoryUse(), memory + 68 * (5 - placements));
    contour.GetGizmo().SetCentre({99, 0}, 0);
    contour.SelectInRect({-1, -1}, {11, 1}, 0);  // A and B again, forgotten: no reset
    EXPECT_EQ(contour.GetGizmo().GetCentre().x, 99);
}

TEST(Drawing, TheActiveContoursGizmoDragsTheSelectionOfAPrivateCopy) {
    CKvRef<CKvDrawing> drawing = MakeRef<CKvDrawing>();
    for (const SKvVec2 p : {SKvVec2{0, 0}, {40, 0}, {80, 0}}) drawing->AddStrokePoint(p);
    drawing->FinishStroke(0.1);
    drawing->SelectAll();
    ASSERT_TRUE(drawing->HasSelection());
    drawing->ActiveContour().UpdateGizmo(true);
    const SKvVec2 centre{drawing->ActiveContour().GetGizmo().GetCentre().x,
                         drawing->ActiveContour().GetGizmo().GetCentre().y};
    const double firstX = drawing->ActiveContour().Point(0).position.x;
    CKvRef<CKvDrawing> before = MakeRef<CKvDrawing>(*drawing);

    const bool enabled = IsTransformWidgetEnabled();
    SetTransformWidgetEnabled(false);
    EXPECT_FALSE(drawing->IsOverGizmo(centre, {1, 1}));
    SetTransformWidgetEnabled(true);
    EXPECT_TRUE(drawing->IsOverGizmo(centre, {1, 1}));
    EXPECT_FALSE(drawing->IsOverGizmo({centre.x + 500, centre.y}, {1, 1}));
    drawing->BeginGizmoDrag(centre, {1, 1});
    drawing->GizmoHandleDrag({centre.x + 10, centre.y + 5}, false, true);
    EXPECT_NEAR(drawing->ActiveContour().Point(0).position.x, firstX + 10, 1e-9);
    drawing->GizmoApplyDrag(CKvTransformGizmo::CmdMove, -10, -5, false, true);
    EXPECT_NEAR(drawing->ActiveContour().Point(0).position.x, firstX, 1e-9);
    drawing->DeselectAll();
    EXPECT_FALSE(drawing->HasSelection());
    SetTransformWidgetEnabled(enabled);
    // The copy made before kept its own points and selection.
    EXPECT_TRUE(before->HasSelection());
    EXPECT_EQ(before->ActiveContour().Point(0).position.x, firstX);
}
