#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "core/XMLReader.h"
#include "grading/FloatingWindow.h"
#include "grading/PanScan.h"
#include "grading/PanScanGizmo.h"
#include "grading/TransformationStack.h"
#include "imaging/Transform2D.h"

namespace {

/// Opens a document around `body` and stands after the start tag of its root.
void OpenElement(CKvXMLReader& reader, const CKvString& body) {
    ASSERT_TRUE(reader.Open(CKvString("<root>\n") + body + "</root>\n", false));
    ASSERT_FALSE(reader.NextElement());
}

}  // namespace

TEST(PanScan, TransformAboutTheCentreMatchesHandValues) {
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>(0);
    EXPECT_TRUE(panScan->IsBypassed());
    panScan->SetValueAtCurrent(CKvPanScan::ScaleX, 2);
    panScan->SetValueAtCurrent(CKvPanScan::ScaleY, 2);
    panScan->SetValueAtCurrent(CKvPanScan::Rotation, 90);
    panScan->SetValueAtCurrent(CKvPanScan::PanX, 10);
    panScan->SetValueAtCurrent(CKvPanScan::PanY, 5);
    EXPECT_FALSE(panScan->IsBypassed());
    CKvTransform2D transform;
    panScan->BuildTransform(transform, 0, {100, 50}, 1.0, false);
    // (100, 25): about the centre (50, 0), scaled (100, 0), turned a quarter (0, 100), then centre + pan with
    // pan Y up: (50 + 10 + 0, 25 - 5 + 100).
    const struct { double x, y, outX, outY; } cases[] = {{50, 25, 60, 20}, {100, 25, 60, 120}, {50, 0, 110, 20}};
    for (const auto& c : cases) {
        double x = 0, y = 0;
        transform.Apply(c.x, c.y, x, y);
        EXPECT_NEAR(x, c.outX, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.outY, 1e-9) << c.x << "," << c.y;
    }
    CKvTransform2D mirrored;
    CKvPanScan::Flags flags;
    flags.mirrorPanX = true;
    panScan->SetFlags(flags);
    panScan->BuildTransform(mirrored, 0, {100, 50}, 1.0, true);
    double x = 0, y = 0;
    mirrored.Apply(50, 25, x, y);
    EXPECT_NEAR(x, 40, 1e-9);
}

TEST(PanScan, KeyframesHoldsAndOpNames) {
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>(0);
    EXPECT_TRUE(panScan->IsAtKeyframe());
    const CKvString opName = panScan->GetPanScanOpName();
    EXPECT_EQ(panScan->GetXformOpName(), CKvString("*xform") + opName.Mid(8));
    panScan->SetCurrentTime(10);
    EXPECT_FALSE(panScan->IsAtKeyframe());
    panScan->SetValueAtCurrent(CKvPanScan::PanX, 20);  // a key on pan X only; keyframes follow scale X
    panScan->ToggleKeyframe();                         // keys every curve at 10, not smooth
    EXPECT_TRUE(panScan->IsAtKeyframe());
    EXPECT_NE(panScan->GetPanScanOpName(), opName);
    double hold = -1;
    panScan->SetCurrentTime(5);
    EXPECT_TRUE(panScan->GetHoldStart(hold));  // the key after 0 is not smooth: 0 holds
    EXPECT_DOUBLE_EQ(hold, 0);
    int kind = -1;
    EXPECT_DOUBLE_EQ(panScan->NextKeyframeTime(0, &kind), 10);
    EXPECT_EQ(kind, 1);
    EXPECT_DOUBLE_EQ(panScan->Evaluate(CKvPanScan::PanX, 10), 20);
    panScan->ShiftKeyframes(5, true);
    EXPECT_DOUBLE_EQ(panScan->FirstKeyframeTime(&kind), 5);
    panScan->SetCurrentTime(15);
    panScan->DeleteCurrentKeyframe();
    EXPECT_FALSE(panScan->HasKeyframes());
    panScan->DeleteCurrentKeyframe();  // one key left: nothing
    EXPECT_EQ(panScan->GetCurves().Curve(CKvPanScan::ScaleX).GetKeyCount(), 1);
}

TEST(PanScan, WriteReadWriteGivesTheSameText) {
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>(0);
    panScan->SetValueAtCurrent(CKvPanScan::Rotation, 12.5);
    panScan->SetCurrentTime(24);
    panScan->SetValueAtCurrent(CKvPanScan::Rotation, -3);
    CKvPanScan::Flags flags;
    flags.panYPercent = true;
    flags.mirrorRotation = true;
    panScan->SetFlags(flags);
    panScan->SetConstraints({2, 4, 1});
    CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
    window->SetCornerAtCurrent(CKvFloatingWindow::TopRight, 1.5);
    CKvCropSpec crop;
    ASSERT_TRUE(crop.Parse(CKvString("T10 B10")));
    CKvString first;
    panScan->WriteXml(first, 2, true, &crop, window.Get());

    CKvXMLReader reader;
    OpenElement(reader, first);
    CKvRef<CKvFloatingWindow> readWindow = MakeRef<CKvFloatingWindow>();
    CKvCropSpec readCrop;
    std::unique_ptr<CKvError> error;
    CKvRef<CKvPanScan> read = CKvPanScan::ReadXml(reader, readWindow.Get(), &readCrop, error);
    ASSERT_TRUE(read) << (error ? error->GetMessage().GetText() : "");
    EXPECT_TRUE(readWindow->IsActive());
    CKvString second;
    read->WriteXml(second, 2, true, &readCrop, readWindow.Get());
    EXPECT_EQ(second, first);

    CKvXMLReader bad;
    OpenElement(bad, CKvString("<crop>\"Q\"</crop>\n"));
    EXPECT_FALSE(CKvPanScan::ReadXml(bad, nullptr, nullptr, error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetMessage(), "Invalid crop definition in pan & scan");
}

TEST(FloatingWindow, ActiveOnceACornerMovesAndEdgesInPixels) {
    CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
    EXPECT_FALSE(window->IsActive());
    const CKvString opName = window->GetOpName();
    EXPECT_TRUE(opName.StartsWith(CKvString("*fwindow")));
    window->SetCornerAtCurrent(4 + CKvFloatingWindow::BottomLeft, 2.5);  // right eye
    EXPECT_TRUE(window->IsActive());
    EXPECT_NE(window->GetOpName(), opName);
    double edges[4] = {};
    double antiAlias[2] = {};
    window->GetEdges({1920, 1080}, edges, antiAlias, true);
    EXPECT_DOUBLE_EQ(edges[CKvFloatingWindow::BottomLeft], 48);  // 2.5% of 1920
    EXPECT_DOUBLE_EQ(edges[CKvFloatingWindow::TopLeft], 0);
    EXPECT_DOUBLE_EQ(antiAlias[0], 1.0 / 1920);
    window->GetEdges({1920, 1080}, edges, antiAlias, false);
    EXPECT_DOUBLE_EQ(edges[CKvFloatingWindow::BottomLeft], 0);

    CKvString first;
    window->WriteXml(first, 0);
    CKvXMLReader reader;
    OpenElement(reader, first);
    std::unique_ptr<CKvError> error;
    CKvRef<CKvFloatingWindow> read = CKvFloatingWindow::ReadXml(reader, error);
    ASSERT_TRUE(read);
    CKvString second;
    read->WriteXml(second, 0);
    EXPECT_EQ(second, first);
}

TEST(PanScan, CopiesShareTheCurvesUntilOneSideChanges) {
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>(0);
    panScan->SetValueAtCurrent(CKvPanScan::PanX, 7);
    CKvRef<CKvPanScan> copy = MakeRef<CKvPanScan>(*panScan);
    const auto shared = [](const CKvPanScan& a, const CKvPanScan& b) {
        return a.GetCurves().GetSharedData().Get() == b.GetCurves().GetSharedData().Get();
    };
    EXPECT_TRUE(shared(*copy, *panScan));
    copy->SetCurrentTime(12);  // the time is each copy's own and changes no curve
    EXPECT_TRUE(shared(*copy, *panScan));
    const CKvString opName = panScan->GetPanScanOpName();
    copy->SetValueAtCurrent(CKvPanScan::PanX, -3);
    EXPECT_FALSE(shared(*copy, *panScan));
    EXPECT_EQ(panScan->GetPanScanOpName(), opName);
    EXPECT_DOUBLE_EQ(panScan->Evaluate(CKvPanScan::PanX, 12), 7);
    EXPECT_DOUBLE_EQ(copy->Evaluate(CKvPanScan::PanX, 12), -3);

    // The keyframe editors' shared data, set back, shares the curves too; a change still parts them.
    CKvRef<CKvPanScan> target = MakeRef<CKvPanScan>(0);
    ASSERT_TRUE(target->SetSharedData(panScan->GetSharedData()));
    EXPECT_TRUE(shared(*target, *panScan));
    panScan->SetFlags({.mirrorPanX = true});
    panScan->ApplyRightEyeMirror();
    EXPECT_DOUBLE_EQ(panScan->Evaluate(CKvPanScan::PanX, 0), -7);
    EXPECT_DOUBLE_EQ(target->Evaluate(CKvPanScan::PanX, 0), 7);
}

TEST(FloatingWindow, CopiesShareTheCurvesUntilOneSideChanges) {
    CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
    window->SetCornerAtCurrent(CKvFloatingWindow::TopLeft, 1.5);
    CKvRef<CKvFloatingWindow> copy = MakeRef<CKvFloatingWindow>(*window);
    CKvRef<CKvFloatingWindow> assigned = MakeRef<CKvFloatingWindow>();
    assigned->Assign(*window);
    for (const CKvFloatingWindow* other : {copy.Get(), assigned.Get()})
        EXPECT_EQ(other->GetCurves().GetSharedData().Get(), window->GetCurves().GetSharedData().Get());
    copy->SetCurrentTime(10);
    copy->ToggleKeyframe();
    EXPECT_NE(copy->GetCurves().GetSharedData().Get(), window->GetCurves().GetSharedData().Get());
    EXPECT_EQ(assigned->GetCurves().GetSharedData().Get(), window->GetCurves().GetSharedData().Get());
    EXPECT_TRUE(copy->HasKeyframes());
    EXPECT_FALSE(window->HasKeyframes());
}

TEST(WarpMesh, FilesAreAcceptedOnlyWhenCompleteAndMapped) {
    const char* const good =
        "# a quad\nVERTICES 4\nFACES 1\nMAPPING normalized\nSAMPLING ANISOTROPIC 4\n"
        "0 0 1 0 0\n1 0 1 1 0\n1 1 0.5 1 1\n0 1 1 0 1\n[ 0 1 2 3 ]\n";
    std::unique_ptr<CKvError> none;
    std::unique_ptr<CKvWarpMesh> mesh = CKvWarpMesh::ReadText(CKvString(good), none);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetVertices().size(), 4u);
    ASSERT_EQ(mesh->GetFaces().size(), 1u);
    EXPECT_EQ(mesh->GetFaces()[0].corners, 4u);
    EXPECT_DOUBLE_EQ(mesh->GetVertices()[2].alpha, 0.5);
    EXPECT_FLOAT_EQ(mesh->GetAnisotropy(), 4.0f);
    EXPECT_FALSE(mesh->IsPixelMapping());
    // Each read mesh has a revision of its own, by which the screen tells a stale display list.
    const std::unique_ptr<CKvWarpMesh> again = CKvWarpMesh::ReadText(CKvString(good), none);
    EXPECT_NE(mesh->GetRevision(), 0u);
    EXPECT_NE(again->GetRevision(), mesh->GetRevision());
    EXPECT_TRUE(mesh->UpdateDrawnCoordinates({10, 20, 110, 70}));
    EXPECT_DOUBLE_EQ(mesh->GetVertices()[2].drawnU, 110);
    EXPECT_DOUBLE_EQ(mesh->GetVertices()[2].drawnV, 70);
    EXPECT_FALSE(mesh->UpdateDrawnCoordinates({10, 20, 110, 70}));  // same rectangle: the list stays

    // What a refusal says: the reason, and the record that ended the scan early with its line (0: none).
    const char* const head = "VERTICES 3\nFACES 1\n";
    const char* const corners = "0 0 1 0 0\n1 0 1 1 0\n0 1 1 0 1\n";
    const struct {
        std::string text;
        const char* message;  // null: accepted
        const char* stoppedBy;
        int line;
    } cases[] = {
        {std::string(head) + "MAPPING NONE\nSAMPLING LINEAR\n" + corners + "[0 1 2]\n",
         "The mesh's MAPPING is not NORMALIZED or PIXELS", nullptr, 0},
        {std::string(head) + "SAMPLING LINEAR\n" + corners + "[0 1 2]\n",
         "The mesh's MAPPING is not NORMALIZED or PIXELS", nullptr, 0},
        {std::string(head) + "MAPPING PIXELS\n" + corners + "[0 1 2]\n", "The mesh has no SAMPLING record", nullptr, 0},
        {"VERTICES 2\nFACES 1\nMAPPING PIXELS\nSAMPLING LINEAR\n0 0 1 0 0\n1 0 1 1 0\n[0 1 1]\n",
         "The mesh has fewer vertices or faces than it declares", "The VERTICES count is not between 3 and 100000", 5},
        {std::string(head) + "MAPPING PIXELS\nSAMPLING LINEAR\n" + corners + "[0 1 3]\n",
         "The mesh has fewer vertices or faces than it declares", "A face names a vertex beyond the VERTICES count", 8},
        {std::string(head) + "MAPPING PIXELS\nSAMPLING LINEAR\n" + corners + "[0 1 2]\nrest\n", nullptr, nullptr,
         0},  // trailing text ends the scan only
        {std::string(head) + "MAPPING pixels\nSAMPLING LINEAR\n0 0 1 0 0\n1 0 1 1 0\n0 1 1\n[0 1 2]\n",
         "The mesh has fewer vertices or faces than it declares",
         "A record is neither a keyword, a face nor five vertex numbers", 7},
        {std::string(head) + "MAPPING PIXELS\nSAMPLING LINEAR\n" + corners + "[0 1]\n",
         "The mesh has fewer vertices or faces than it declares",
         "A face is not three or four vertex numbers in brackets", 8},
        {std::string("FACES 1\nMAPPING PIXELS\nSAMPLING LINEAR\n[0 1 2]\n") + corners,
         "The mesh declares no VERTICES or no FACES count", "A face comes before the VERTICES count", 4},
        {std::string(head) + "MAPPING PIXELS\nSAMPLING CUBIC\n" + corners + "[0 1 2]\n",
         "The mesh has fewer vertices or faces than it declares",
         "The SAMPLING is not LINEAR or ANISOTROPIC with a number", 4},
        {std::string(head) + "MAPPING WARPED\nSAMPLING LINEAR\n" + corners + "[0 1 2]\n",
         "The mesh has fewer vertices or faces than it declares", "The MAPPING is not NORMALIZED, PIXELS or NONE", 3},
        {std::string("VERTICES x\n"), "The mesh declares no VERTICES or no FACES count",
         "The VERTICES record has no count", 1},
        {std::string(), "The mesh declares no VERTICES or no FACES count", nullptr, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CKvError> error;
        const std::unique_ptr<CKvWarpMesh> read = CKvWarpMesh::ReadText(CKvString(c.text), error, CKvString("m.mesh"));
        if (!c.message) {
            EXPECT_TRUE(read) << c.text;
            EXPECT_EQ(error, nullptr) << c.text;
            continue;
        }
        EXPECT_FALSE(read) << c.text;
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_EQ(error->GetMessage(), c.message) << c.text;
        EXPECT_EQ(error->GetFile(), "m.mesh");
        const CKvError* stop = error->GetChild(0);
        ASSERT_EQ(stop != nullptr, c.stoppedBy != nullptr) << c.text;
        if (!stop) continue;
        EXPECT_EQ(stop->GetMessage(), c.stoppedBy) << c.text;
        EXPECT_EQ(stop->GetLine(), c.line) << c.text;
    }
    std::unique_ptr<CKvError> error;
    EXPECT_FALSE(CKvWarpMesh::ReadFile(CKvString("/nonexistent/a.mesh"), error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetMessage(), "The mesh file cannot be read");
    EXPECT_EQ(error->GetFile(), "/nonexistent/a.mesh");
}

TEST(TransformationStack, KeystoneMeshBlendsAndRoundTrips) {
    CKvRef<CKvTransformationStack> stack = MakeRef<CKvTransformationStack>();
    EXPECT_TRUE(stack->IsIdentity());
    const CKvString opName = stack->GetOpName();
    CKvStackGeometry first;
    first.time = 0;
    CKvStackGeometry second;
    second.time = 10;
    second.keystone = {20, 10, 0, 0, 0, 0, 0, 0};  // top-left corner 20 px right and 10 px down
    stack->SetKeyframe(first);
    stack->SetKeyframe(second);
    EXPECT_NE(stack->GetOpName(), opName);
    stack->SetFrame(0);
    EXPECT_TRUE(stack->IsIdentity());
    stack->SetFrame(5);
    EXPECT_FALSE(stack->IsIdentity());
    stack->PrepareRender(1.0 / 100, 1.0 / 50);
    const CKvWarpMesh& mesh = stack->GetMesh();
    ASSERT_EQ(mesh.GetFaces().size(), 1u);
    // Half way: the corner is 10 px right (0.1 of 100) and 5 px down (0.1 of 50).
    EXPECT_DOUBLE_EQ(mesh.GetVertices()[0].x, 0.1);
    EXPECT_DOUBLE_EQ(mesh.GetVertices()[0].y, 0.1);
    EXPECT_DOUBLE_EQ(mesh.GetVertices()[2].x, 1.0);
    const std::uint64_t revision = mesh.GetRevision();
    stack->PrepareRender(1.0 / 100, 1.0 / 50);
    EXPECT_EQ(stack->GetMesh().GetRevision(), revision);  // unchanged geometry keeps the mesh

    CKvStackGeometry grid;
    grid.time = 20;
    grid.gridColumns = 2;
    grid.gridRows = 2;
    grid.grid = {0, 0, 0, 0, 0, 0, 4, -2};
    stack->SetKeyframe(grid);
    CKvString text;
    stack->WriteXml(text, 2);
    CKvXMLReader reader;
    OpenElement(reader, text);
    std::unique_ptr<CKvError> error;
    CKvRef<CKvTransformationStack> read = CKvTransformationStack::ReadXml(reader, error);
    ASSERT_TRUE(read) << (error ? error->GetMessage().GetText() : "");
    CKvString again;
    read->WriteXml(again, 2);
    EXPECT_EQ(again, text);
    read->SetFrame(30);
    read->PrepareRender(0.25, 0.5);
    EXPECT_EQ(read->GetMesh().GetFaces().size(),
              CKvTransformationStack::kMeshSteps * CKvTransformationStack::kMeshSteps);
    // The bottom-right corner of the last quad moves by the grid's (4, -2) px: (1 + 4 / 4, 1 - 2 / 2).
    const CKvWarpMesh::Vertex& corner = read->GetMesh().GetVertices()[read->GetMesh().GetVertices().size() - 2];
    EXPECT_DOUBLE_EQ(corner.x, 2.0);
    EXPECT_DOUBLE_EQ(corner.y, 0.0);
    EXPECT_DOUBLE_EQ(corner.givenU, 1.0);
}

TEST(PanScan, GizmoDragsPanScaleAndTurnTheFrameAtTheCurrentTime) {
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>(0);
    panScan->DragGizmo(0, {960, 540});
    panScan->UpdateGizmoRotation();
    CKvPanScanGizmo& gizmo = panScan->GetGizmo();
    EXPECT_EQ(gizmo.GetCentre().x, 960);
    EXPECT_EQ(gizmo.GetAngle(), 0);

    // The centre disc moves the frame: right 40 and up 40 on screen is pan (40, 40), pan Y pointing up.
    gizmo.BeginDrag({960, 540}, {1, 1});
    ASSERT_EQ(gizmo.GetDraggedHandle(), CKvTransformGizmo::Move);
    gizmo.HandleDrag({1000, 500}, false, false, false);
    EXPECT_EQ(panScan->Evaluate(CKvPanScan::PanX, 0), 40);
    EXPECT_EQ(panScan->Evaluate(CKvPanScan::PanY, 0), 40);
    EXPECT_FALSE(panScan->IsBypassed());
    // Alt moves the gizmo alone.
    gizmo.HandleDrag({1010, 500}, true, false, false);
    EXPECT_EQ(panScan->Evaluate(CKvPanScan::PanX, 0), 40);
    panScan->UpdateGizmoRotation();  // back over the frame's centre
    EXPECT_EQ(gizmo.GetCentre().x, 1000);
    EXPECT_EQ(gizmo.GetCentre().y, 500);

    // A quarter turn and a doubling from the control surface; the gizmo turns with the frame.
    const double steps = GetTransformWidgetSensitivity() + 1;  // one doubling
    gizmo.ApplyCommand(CKvTransformGizmo::CmdRotate, 90, 0, false, false, false);
    gizmo.ApplyCommand(CKvTransformGizmo::CmdScale, steps, steps, false, false, false);
    EXPECT_NEAR(panScan->Evaluate(CKvPanScan::Rotation, 0), 90, 1e-9);
    EXPECT_NEAR(panScan->Evaluate(CKvPanScan::ScaleX, 0), 2, 1e-9);
    EXPECT_NEAR(panScan->Evaluate(CKvPanScan::ScaleY, 0), 2, 1e-9);
    EXPECT_NEAR(gizmo.GetAngle(), std::numbers::pi / 2, 1e-12);
    // The reset undoes the scale exactly.
    gizmo.ApplyCommand(CKvTransformGizmo::CmdResetScale, 1, 1, false, false, false);
    EXPECT_NEAR(panScan->Evaluate(CKvPanScan::ScaleX, 0), 1, 1e-12);

    // Another time: the gizmo follows the pan and the rotation there.
    panScan->SetCurrentTime(10);
    panScan->SetValueAtCurrent(CKvPanScan::PanX, 100);
    panScan->SetValueAtCurrent(CKvPanScan::Rotation, 0);
    panScan->SetCurrentTime(0);
    panScan->DragGizmo(10, {960, 540});
    EXPECT_NEAR(gizmo.GetCentre().x, 1060, 1e-9);
    EXPECT_NEAR(gizmo.GetCentre().y, 500, 1e-9);
    EXPECT_EQ(gizmo.GetAngle(), 0);
    EXPECT_EQ(panScan->GetCurrentTime(), 10);

    // A copy has a gizmo of its own, where the source's stood.
    CKvRef<CKvPanScan> copy = MakeRef<CKvPanScan>(*panScan);
    EXPECT_EQ(copy->GetGizmo().GetCentre().x, gizmo.GetCentre().x);
    copy->GetGizmo().BeginDrag(copy->GetGizmo().GetCentre(), {1, 1});
    copy->GetGizmo().HandleDrag({1070, 500}, false, false, false);
    EXPECT_EQ(copy->Evaluate(CKvPanScan::PanX, 10), 110);
    EXPECT_EQ(panScan->Evaluate(CKvPanScan::PanX, 10), 100);

    // A percent pan moves by hundredths of the side: 19.2 pixels of a 1920 picture.
    CKvPanScan::Flags flags;
    flags.panXPercent = true;
    copy->SetFlags(flags);
    copy->GetGizmo().HandleDrag({1070 + 19.2, 500}, false, false, false);
    EXPECT_NEAR(copy->Evaluate(CKvPanScan::PanX, 10), 111, 1e-9);
}
