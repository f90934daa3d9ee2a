#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EditorsRig.h"
#include "core/Environment.h"
#include "core/SystemInfo.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"
#include "core/undo/UndoManager.h"
#include "grading/TransformGizmo.h"
#include "panels/editors/AnnotationEditor.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "support/ui/PixelHost.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/TreeNode.h"

namespace {

class NotesHost final : public IKvClipEditorHost {
public:
    [[nodiscard]] CKvPlaybackEngine* GetPlaybackEngine() const override { return nullptr; }
    [[nodiscard]] CKvTimelineEditor* GetTimelineEditor() const override { return nullptr; }
    void UpdateEditorTabs() override { ++tabUpdates; }
    int tabUpdates = 0;
};

/// A colour event that the fake colour control below owns.
class FakeColourEvent final : public CKvEvent {
public:
    explicit FakeColourEvent(std::int32_t kind) : kind(kind) {}
    [[nodiscard]] std::uint32_t GetType() const override { return 0x2000; }
    std::int32_t kind;
};

class FakeColourControl final : public IKvAnnotationColourControl {
public:
    FakeColourControl(CKvWindowContainer* parent, const CKvPoint& origin)
        : m_window(new CKvWindow(parent, {origin.x, origin.y, origin.x + 100, origin.y + 90}, {}, CKvString())) {}
    CKvWindow& GetWindow() override { return *m_window; }
    void SetColour(const std::array<double, 4>& c) override { colour = c; }
    [[nodiscard]] std::array<double, 4> GetColour() const override { return colour; }
    [[nodiscard]] std::optional<std::int32_t> EditKindOf(const CKvEvent& event) const override {
        if (const auto* fake = dynamic_cast<const FakeColourEvent*>(&event)) return fake->kind;
        return std::nullopt;
    }
    std::array<double, 4> colour{1, 1, 1, 1};

private:
    CKvWindow* m_window;  // the container deletes it
};

/// The defaults: frame notes, the freehand tool, 2-pixel lines.
void UseDefaultSettings() {
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set(CKvString("AnnotationEditor.EditFrame"), true);
    settings.Set(CKvString("AnnotationEditor.ActiveTool"), std::uint32_t(1));
    settings.Set(CKvString("AnnotationEditor.LineWeight"), std::uint32_t(1));
    settings.Set(CKvString("Timeline.AnnotationMode"), std::uint32_t(0));
}

void ClickButton(CKvAnnotationPanel& panel, CKvAnnotationPanel::EButton which) {
    CKvButtonEvent event(&panel, &panel.GetButton(which), EButtonEventKind::Click);
    if (panel.GetButton(which).IsToggle())
        panel.GetButton(which).SetChecked(!panel.GetButton(which).IsChecked(), false);
    (void)panel.OnEvent(event);
}

/// A stroke as a notes file holds it: the scale mode, the anchors, and corner points in reference units.
CKvString StrokeXml(int mode, const char* anchors, std::initializer_list<SKvVec2> points) {
    CKvString text;
    text.Format("    <contour>\n      <scalemode>\"%i\"</scalemode>\n      <anchors>\"%s\"</anchors>\n", mode, anchors);
    for (const SKvVec2 p : points) {
        CKvString point;
        point.Format("      <point>\n        <position>%g,%g</position>\n      </point>\n", p.x, p.y);
        text += point;
    }
    return text + "    </contour>\n";
}

/// Gives the notes those of frame 0 read from a file, drawn on a reference of 1440 x 1080: not the 1920 x 1080
/// picture's aspect, so that each scale mode places the strokes elsewhere.
void LoadNotes(CKvAnnotations& notes, const CKvString& contours) {
    const CKvString body = CKvString("<annotations>\n  <framenote>\n    <frame>\"0\"</frame>\n    <drawing>\n") +
                           contours + "    </drawing>\n  </framenote>\n</annotations>\n";
    CKvXMLReader reader;
    ASSERT_TRUE(reader.Open(body, false));
    ASSERT_FALSE(reader.NextElement());
    std::unique_ptr<CKvError> error;
    const CKvRef<CKvAnnotations> read = CKvAnnotations::ReadXml(reader, error);
    ASSERT_TRUE(read) << (error ? error->GetMessage().GetText() : "");
    ASSERT_TRUE(notes.SetSharedData(read->GetSharedData()));
    notes.MoveDrawing(1440, 1080);
    notes.SetCurrentTime(0);
    ASSERT_NE(notes.GetNote(false), nullptr);
}

/// The panel on a 1920 x 1080 shot that the viewer shows at half size from (100, 50).
class NotesPanel : public ::testing::Test {
protected:
    static constexpr CKvRect kCell{100, 50, 1060, 590};

    NotesPanel() {
        CKvUndoManager::Instance().Enable(CKvString("start"));
        UseDefaultSettings();
        panel = new CKvAnnotationPanel(host.root.get(), frame,
                                       [this](CKvWindowContainer* parent, const CKvPoint& at, CKvEventTarget*) {
                                           auto control = std::make_unique<FakeColourControl>(parent, at);
                                           colours = control.get();
                                           return control;
                                       });
        panel->SetGeometry({0, 700, 1200, 960}, true);
        panel->SetVisible(true);
        panel->SetViewerSource([this]() -> std::optional<SKvAnnotationViewer> {
            if (!viewerShowsFrame) return std::nullopt;
            return SKvAnnotationViewer{kCell, 1920, 1080, 0.5, {0, 0, 1160, 640}};
        });
        panel->SetClip(shot.get());
    }
    ~NotesPanel() override {
        delete panel;
        CKvUndoManager::Instance().Disable();
    }

    void Mouse(EMouseKind kind, int x, int y, bool shift = false, bool control = false) {
        CKvMouseEvent event(nullptr, kind, x, y);
        event.shift = shift;
        event.control = control;
        used = panel->HandleViewerMouse(event);
    }
    void Drag(std::vector<CKvPoint> path) {
        Mouse(EMouseKind::LeftPress, path.front().x, path.front().y);
        for (std::size_t i = 1; i < path.size(); ++i) Mouse(EMouseKind::Move, path[i].x, path[i].y);
        Mouse(EMouseKind::LeftRelease, path.back().x, path.back().y);
    }
    void Click(CKvAnnotationPanel::EButton which) { ClickButton(*panel, which); }
    /// A text note made with the text tool at the display point, and its text typed.
    void TypeNote(int x, int y, const char* text) {
        Click(CKvAnnotationPanel::TextTool);
        Mouse(EMouseKind::LeftPress, x, y);
        Mouse(EMouseKind::LeftRelease, x, y);
        panel->GetTextBox().SetText(CKvString(text), true);
        host.Dispatch();
    }
    CKvAnnotations& Notes() { return shot->GetNotes(); }
    std::int32_t Steps() { return CKvUndoManager::Instance().GetEntryCount(); }

    PixelHost host;
    NotesHost frame;
    std::unique_ptr<CKvShotClip> shot = TestShot(0, 100);
    CKvAnnotationPanel* panel = nullptr;
    FakeColourControl* colours = nullptr;
    bool viewerShowsFrame = true;
    bool used = false;
};

TEST_F(NotesPanel, AFreehandDragMakesTheFrameNoteAlongThePathAndOneUndoTakesItAwayWhole) {
    ASSERT_EQ(panel->GetTool(), CKvAnnotationPanel::ETool::Freehand);
    ASSERT_TRUE(panel->IsFrameMode());
    Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
    EXPECT_TRUE(used);
    // The reference size became the picture's, and display pixels map onto it at twice their size.
    EXPECT_DOUBLE_EQ(Notes().GetReferenceWidth(), 1920);
    ASSERT_EQ(Notes().Data().frameNotes.size(), 1u);
    const CKvAnnotation& note = *Notes().Data().frameNotes.at(0);
    const CKvContour& stroke = note.GetDrawing().ActiveContour();
    ASSERT_GE(stroke.GetPointCount(), 2u);
    EXPECT_NEAR(stroke.Point(0).position.x, 400, 1e-6);
    EXPECT_NEAR(stroke.Point(0).position.y, 400, 1e-6);
    // The stored line weight is the drop-down's (2 pixels by default).
    EXPECT_FLOAT_EQ(note.GetDrawing().GetLineWeight(), 2.0f);
    EXPECT_TRUE(CKvUndoManager::Instance().CanUndo());

    CKvUndoManager::Instance().Undo(false);
    EXPECT_TRUE(Notes().Data().frameNotes.empty()) << "the note the stroke made stays behind";
    EXPECT_FALSE(Notes().GetCurrentFrame());
}

TEST_F(NotesPanel, TheEditToolDragsAStrokesPointAsOneStepAndShowsTheWidget) {
    Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
    Click(CKvAnnotationPanel::EditTool);
    const std::int32_t before = Steps();
    // The stroke's first point is at (400, 400) of the reference: (300, 250) on screen; 5 pixels off still picks it.
    Drag({{305, 252}, {315, 252}});
    EXPECT_EQ(Steps(), before + 1);
    const CKvContour& moved = Notes().Data().frameNotes.at(0)->GetDrawing().ActiveContour();
    EXPECT_NEAR(moved.Point(0).position.x, 420, 1e-6);
    EXPECT_NEAR(moved.Point(0).position.y, 400, 1e-6);
    EXPECT_TRUE(panel->IsDrawingSelected());
    EXPECT_TRUE(IsTransformWidgetEnabled());
    EXPECT_TRUE(panel->GetButton(CKvAnnotationPanel::DeleteDrawing).IsVisible());
    CKvUndoManager::Instance().Undo(false);
    EXPECT_NEAR(Notes().Data().frameNotes.at(0)->GetDrawing().ActiveContour().Point(0).position.x, 400, 1e-6);
    // The text tool ends the stroke's selection, and with it the widget.
    Click(CKvAnnotationPanel::TextTool);
    EXPECT_FALSE(panel->IsDrawingSelected());
    EXPECT_FALSE(IsTransformWidgetEnabled());
}

TEST_F(NotesPanel, ControlPanelAdjustmentsMergeWithinHalfASecondWhileTheirStepStands) {
    Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
    ManualClock clock;
    panel->SetClock(clock);
    const auto firstX = [&] {
        return Notes().Data().frameNotes.at(0)->GetDrawing().ActiveContour().Point(0).position.x;
    };
    const double drawn = firstX();
    const std::int32_t before = Steps();
    const double gaps[] = {0, 400, 500};
    const std::int32_t steps[] = {1, 1, 2};
    for (std::size_t i = 0; i < std::size(gaps); ++i) {
        clock.AdvanceMs(gaps[i]);
        panel->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
        EXPECT_EQ(Steps(), before + steps[i]) << i;
    }
    ASSERT_GT(firstX(), drawn);
    // An undo takes the last step back; an adjustment within half a second of it records one of its own.
    CKvUndoManager& undo = CKvUndoManager::Instance();
    undo.Undo(false);
    const double twoMoves = firstX();
    clock.AdvanceMs(100);
    panel->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
    ASSERT_GT(firstX(), twoMoves);
    undo.Undo(false);
    EXPECT_DOUBLE_EQ(firstX(), twoMoves);
    undo.Undo(false);
    EXPECT_DOUBLE_EQ(firstX(), drawn);
}

TEST_F(NotesPanel, ShowingTheNotesAgainChangesNothingAndTheLastEditStillUndoes) {
    Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
    Click(CKvAnnotationPanel::EditTool);
    Drag({{305, 252}, {315, 252}});  // the first point from 400 to 420, the stroke selected under its widget
    ASSERT_TRUE(IsTransformWidgetEnabled());
    const auto drawing = [&]() -> const CKvDrawing& { return Notes().Data().frameNotes.at(0)->GetDrawing(); };
    // The copy of the composition that an autosave writes shares the notes meanwhile.
    CKvRef<CKvAnnotations> autosaved = MakeRef<CKvAnnotations>(Notes());
    const CKvSharedResource* notes = Notes().GetSharedData().Get();
    const CKvSharedResource* contours = drawing().GetSharedData().Get();
    const std::uint32_t stamps[] = {Notes().GetStamp(), drawing().GetStamp()};
    const std::int32_t steps = Steps();
    // The pointer passing over the picture, and the page hidden and shown again.
    Mouse(EMouseKind::Move, 700, 300);
    Mouse(EMouseKind::Move, 710, 300);
    panel->SetVisible(false);
    panel->SetVisible(true);
    EXPECT_TRUE(IsTransformWidgetEnabled());
    EXPECT_EQ(Notes().GetSharedData().Get(), notes) << "the notes were copied";
    EXPECT_EQ(drawing().GetSharedData().Get(), contours) << "the stroke was copied";
    EXPECT_EQ(Notes().GetStamp(), stamps[0]);
    EXPECT_EQ(drawing().GetStamp(), stamps[1]);
    EXPECT_EQ(Steps(), steps);

    autosaved.Reset();  // written
    CKvUndoManager::Instance().Undo(false);
    ASSERT_EQ(Notes().Data().frameNotes.size(), 1u) << "the undo took the stroke away rather than its last move";
    EXPECT_NEAR(drawing().ActiveContour().Point(0).position.x, 400, 1e-6);
}

/// The notes as the composition file holds them.
std::string NotesText(const CKvClip& clip) {
    CKvString out;
    static_cast<const CKvShotClip&>(clip).GetNotes().WriteXml(out, 0, true);
    return out.GetText();
}

TEST_F(NotesPanel, StrokeEditsMadeWhileACopySharesTheNotesUndoOneByOneToTheFileBeforeThem) {
    // Two gestures of one kind over the stroke already drawn: A before the copy is taken, B while it lives.
    const struct {
        const char* name;
        CKvAnnotationPanel::EButton tool;
        std::vector<CKvPoint> a, b;
    } cases[] = {
        {"point drags", CKvAnnotationPanel::EditTool, {{305, 252}, {315, 252}}, {{315, 252}, {335, 262}}},
        {"freehand strokes",
         CKvAnnotationPanel::FreehandTool,
         {{300, 400}, {400, 420}, {500, 450}},
         {{700, 300}, {800, 250}}},
    };
    CKvUndoManager& undo = CKvUndoManager::Instance();
    for (const auto& gesture : cases) {
        SCOPED_TRACE(gesture.name);
        (void)Notes().SetSharedData(MakeRef<CKvAnnotationsData>());
        panel->SetClip(shot.get());
        Click(CKvAnnotationPanel::FreehandTool);
        Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
        Click(gesture.tool);
        const std::string drawn = NotesText(*shot);
        Drag(gesture.a);
        const std::string afterA = NotesText(*shot);
        ASSERT_NE(afterA, drawn);
        // The autosave writes a copy of the clip, which shares the notes until one side changes them.
        std::unique_ptr<CKvClip> autosaved = shot->Clone(false);
        Drag(gesture.b);
        const std::string afterB = NotesText(*shot);
        ASSERT_NE(afterB, afterA);
        EXPECT_EQ(NotesText(*autosaved), afterA) << "the edit reached the copy";
        autosaved.reset();  // written

        undo.Undo(false);
        EXPECT_EQ(NotesText(*shot), afterA);
        undo.Undo(false);
        EXPECT_EQ(NotesText(*shot), drawn) << "the first edit did not undo";
        undo.Redo(false);
        undo.Redo(false);
        EXPECT_EQ(NotesText(*shot), afterB);
    }
}

TEST_F(NotesPanel, StrokeEditsAroundAStepOverAllTheNotesUndoAndRedoInTurn) {
    Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
    Click(CKvAnnotationPanel::EditTool);
    std::vector<std::string> texts{NotesText(*shot)};
    Drag({{305, 252}, {315, 252}});
    texts.push_back(NotesText(*shot));
    // The step of a new text note keeps all the notes, which the next edit then copies.
    TypeNote(900, 500, "grain");
    Click(CKvAnnotationPanel::EditTool);
    texts.push_back(NotesText(*shot));
    Drag({{315, 252}, {335, 262}});
    texts.push_back(NotesText(*shot));
    CKvUndoManager& undo = CKvUndoManager::Instance();
    for (std::size_t i = texts.size() - 1; i-- > 0;) {
        undo.Undo(false);
        EXPECT_EQ(NotesText(*shot), texts[i]) << "undone to " << i;
    }
    for (std::size_t i = 1; i < texts.size(); ++i) {
        undo.Redo(false);
        EXPECT_EQ(NotesText(*shot), texts[i]) << "redone to " << i;
    }
}

TEST_F(NotesPanel, AnUndoLeavesACopyThatSharesTheNotesAsItWas) {
    Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
    Click(CKvAnnotationPanel::EditTool);
    Drag({{305, 252}, {315, 252}});
    // The copy that the autosave thread is writing meanwhile.
    const std::unique_ptr<CKvClip> autosaved = shot->Clone(false);
    const std::string written = NotesText(*autosaved);
    CKvUndoManager::Instance().Undo(false);
    ASSERT_NEAR(Notes().Data().frameNotes.at(0)->GetDrawing().ActiveContour().Point(0).position.x, 400, 1e-6);
    EXPECT_EQ(NotesText(*autosaved), written) << "the undo changed the copy";
}

TEST_F(NotesPanel, ABandChoosesPointsReplacingAddingOrRemovingByTheModifiers) {
    Drag({{300, 250}, {400, 250}, {500, 300}, {600, 400}});
    Click(CKvAnnotationPanel::EditTool);
    const auto selected = [&] {
        const CKvContour& contour = Notes().Data().frameNotes.at(0)->GetDrawing().ActiveContour();
        return std::vector<bool>{contour.Point(0).selected, contour.Point(contour.GetPointCount() - 1).selected};
    };
    const auto band = [&](CKvPoint from, CKvPoint to, bool shift, bool control) {
        Mouse(EMouseKind::LeftPress, from.x, from.y, shift, control);
        Mouse(EMouseKind::Move, to.x, to.y, shift, control);
        Mouse(EMouseKind::LeftRelease, to.x, to.y, shift, control);
    };
    // The first point is at (300, 250) on screen, the last at (600, 400); the bands start off the stroke.
    band({280, 230}, {320, 270}, false, false);
    EXPECT_EQ(selected(), (std::vector<bool>{true, false}));
    band({620, 420}, {585, 385}, true, false);
    EXPECT_EQ(selected(), (std::vector<bool>{true, true}));
    band({280, 230}, {320, 270}, false, true);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true}));
    band({280, 230}, {320, 270}, true, true);
    EXPECT_EQ(selected(), (std::vector<bool>{true, true}));
}

/// The notes of frame 0 read from a file, with the edit tool on.
class MappedNotesPanel : public NotesPanel {
protected:
    void Load(const CKvString& contours) {
        LoadNotes(Notes(), contours);
        Click(CKvAnnotationPanel::EditTool);
    }
    const CKvDrawing& Drawing() { return Notes().Data().frameNotes.at(0)->GetDrawing(); }
};

TEST_F(MappedNotesPanel, APressOnADrawnHandlePicksItsPointAndADragMovesItByTheStrokesOwnScale) {
    // Points at (400, 300), (800, 500) and (1200, 300) of the reference; the cell shows the picture at half size
    // from (100, 50). Where the middle point is drawn on screen, and the screen scale of its stroke.
    const struct {
        int mode;
        const char* anchors;
        SKvVec2 drawn, scale;
    } cases[] = {
        {0, "0,0,0,0", {100 + 800 * 2 / 3.0, 300}, {2 / 3.0, 0.5}},  // the reference stretched over the picture
        {1, "0,0,0,0", {620, 300}, {0.5, 0.5}},                      // centred at its own aspect
        {2, "0,0,0,0", {580, 590}, {1.2, 2.7}},                      // its bounds stretched over the picture
        {3, "0,0,0,0", {580, 290}, {1.2, 1.2}},                      // its bounds fitted in the picture
        {4, "0,0,1,0", {740, 300}, {0.5, 0.5}},                      // held to the right edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Load(StrokeXml(c.mode, c.anchors, {{400, 300}, {800, 500}, {1200, 300}}));
        // The display draws the handle there: the middle of its square.
        const CKvOverlayDrawing handles =
            Drawing().ActiveContour().BuildHandles(Drawing().MapActiveToView(kCell, {1920, 1080}, {1440, 1080}));
        ASSERT_EQ(handles.triangles.size(), 3u * 6);
        double left = DBL_MAX, right = -DBL_MAX, top = DBL_MAX, bottom = -DBL_MAX;
        for (std::size_t v = 6; v < 12; ++v) {
            left = std::min(left, handles.triangles[v].x);
            right = std::max(right, handles.triangles[v].x);
            top = std::min(top, handles.triangles[v].y);
            bottom = std::max(bottom, handles.triangles[v].y);
        }
        EXPECT_NEAR((left + right) / 2, c.drawn.x, 1e-9);
        EXPECT_NEAR((top + bottom) / 2, c.drawn.y, 1e-9);

        const std::int32_t before = Steps();
        const CKvPoint press{std::int32_t(std::lround(c.drawn.x)), std::int32_t(std::lround(c.drawn.y))};
        Drag({press, {press.x + 15, press.y - 10}, {press.x + 30, press.y - 20}});
        EXPECT_EQ(Steps(), before + 1);
        const CKvContour& moved = Drawing().ActiveContour();
        EXPECT_TRUE(moved.Point(1).selected);
        EXPECT_NEAR(moved.Point(1).position.x, 800 + 30 / c.scale.x, 1e-6);
        EXPECT_NEAR(moved.Point(1).position.y, 500 - 20 / c.scale.y, 1e-6);
        EXPECT_EQ(moved.Point(0).position, (SKvVec2{400, 300}));
        EXPECT_EQ(moved.Point(2).position, (SKvVec2{1200, 300}));
    }
}

TEST_F(MappedNotesPanel, AClickOnAnotherStrokeWhereItIsDrawnMakesItActive) {
    // The active stroke fills the reference; the other, centred, is drawn from (270, 100) to (370, 100), where
    // the reference's plain scale would put it between (167, 100) and (300, 100).
    Load(StrokeXml(0, "0,0,0,0", {{400, 300}, {800, 500}, {1200, 300}}) +
         StrokeXml(1, "0,0,0,0", {{100, 100}, {200, 100}, {300, 100}}) + "    <activecontour>\"0\"</activecontour>\n");
    ASSERT_TRUE(Drawing().IsActiveContour(0));
    Mouse(EMouseKind::LeftPress, 340, 101);
    Mouse(EMouseKind::LeftRelease, 340, 101);
    EXPECT_TRUE(Drawing().IsActiveContour(1));
    EXPECT_TRUE(panel->IsDrawingSelected());
    // A click on nothing drawn leaves the choice alone.
    Mouse(EMouseKind::LeftPress, 200, 101);
    Mouse(EMouseKind::LeftRelease, 200, 101);
    EXPECT_TRUE(Drawing().IsActiveContour(1));
}

TEST_F(NotesPanel, ATextNoteIsMadeWhereTheButtonIsReleasedCarriesTheUserAndGoesWithOneUndo) {
    Click(CKvAnnotationPanel::TextTool);
    ASSERT_TRUE(panel->IsTextMode());
    EXPECT_FALSE(panel->GetLineWeightList().IsVisible());
    EXPECT_TRUE(panel->GetTextSizeList().IsVisible());
    Mouse(EMouseKind::LeftPress, 200, 100);
    Mouse(EMouseKind::LeftRelease, 300, 150);
    const CKvAnnotation& note = *Notes().Data().frameNotes.at(0);
    ASSERT_EQ(note.textNotes.size(), 1u);
    EXPECT_DOUBLE_EQ(note.textNotes[0].x, 400);
    EXPECT_DOUBLE_EQ(note.textNotes[0].y, 200);
    // The box opens over the note with the keyboard in it: cell (100, 50) plus half the reference point.
    CKvEditBox& box = panel->GetTextBox();
    ASSERT_TRUE(box.IsVisible());
    EXPECT_EQ(box.GetRect().left, 300 - 2);
    EXPECT_EQ(box.GetRect().top, 150 - 4);
    EXPECT_EQ(host.GetFocus(), &box);

    box.SetText(CKvString("Sky too warm"), true);
    host.Dispatch();
    const CKvAnnotationDrawing& text = Notes().Data().frameNotes.at(0)->textNotes.at(0);
    EXPECT_EQ(std::string(text.text.GetText()), "Sky too warm");
    EXPECT_EQ(std::string(text.modifiedBy.GetText()), std::string(UserName().GetText()));
    EXPECT_TRUE(panel->GetTextInfo().IsVisible());

    // Making the note and typing its first text is one step; a later edit is a step of its own.
    CKvUndoManager::Instance().Undo(false);
    EXPECT_TRUE(Notes().Data().frameNotes.empty());
    EXPECT_FALSE(panel->GetTextBox().IsVisible());
    CKvUndoManager::Instance().Redo(false);
    EXPECT_EQ(std::string(Notes().Data().frameNotes.at(0)->textNotes.at(0).text.GetText()), "Sky too warm");
}

TEST_F(NotesPanel, DraggingATextNoteByItsGripMovesItAndItsEditorAsOneStep) {
    TypeNote(300, 150, "Flicker");
    const std::int32_t before = Steps();
    CKvWindow& grip = panel->GetTextGrip();
    ASSERT_TRUE(grip.IsVisible());
    const CKvRect box = panel->GetTextBox().GetRect();
    // Through the grip itself, which keeps the mouse for the drag: 10 and 5 display pixels are 20 and 10 of the
    // reference.
    host.Mouse(EMouseKind::LeftPress, 280, 150, &grip);
    host.Mouse(EMouseKind::Move, 290, 155, &grip);
    host.Mouse(EMouseKind::LeftRelease, 290, 155, &grip);
    const CKvAnnotationDrawing& text = Notes().Data().frameNotes.at(0)->textNotes.at(0);
    EXPECT_DOUBLE_EQ(text.x, 420);
    EXPECT_DOUBLE_EQ(text.y, 210);
    EXPECT_EQ(panel->GetTextBox().GetRect().left, box.left + 10);
    EXPECT_EQ(panel->GetTextBox().GetRect().top, box.top + 5);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(host.GetCapture(), nullptr);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Notes().Data().frameNotes.at(0)->textNotes.at(0).x, 400);
}

TEST_F(NotesPanel, AColourDragOnATextNoteIsOneUndoStep) {
    TypeNote(300, 150, "Grain");
    const std::int32_t before = Steps();
    for (std::int32_t kind : {0, 1, 1, 1, 1, 2}) {
        colours->colour = {0.25 * kind, 0.5, 1.0, 0.5};
        FakeColourEvent event(kind == 2 ? 2 : kind);
        EXPECT_TRUE(panel->OnEvent(event));
    }
    EXPECT_EQ(Steps(), before + 1);
    // floor(c x 255 + 0.5) per channel, red lowest; the alpha is always opaque.
    const std::uint32_t expected = 0xFF000000u + 255u * 65536u + 128u * 256u + 128u;
    EXPECT_EQ(Notes().Data().frameNotes.at(0)->textNotes.at(0).textColour, expected);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Notes().Data().frameNotes.at(0)->textNotes.at(0).textColour, 0xFFFFFFFFu);
}

/// The panel on the first shot of the played composition, whose edits go to the process's history.
class NotesInComposition : public ::testing::Test, protected EditorsRig {
protected:
    NotesInComposition() : EditorsRig(std::make_unique<CKvPlaceholderFrameCache>(), true) {
        UseDefaultSettings();
        PlayClip(EKvClipKind::Shot, TestShot(0, 100));
        panel = new CKvAnnotationPanel(host.root.get(), editorHost,
                                       [](CKvWindowContainer* parent, const CKvPoint& at, CKvEventTarget*) {
                                           return std::make_unique<FakeColourControl>(parent, at);
                                       });
        editor = panel;
        panel->SetGeometry({0, 820, 1200, 1080}, true);
        panel->SetVisible(true);
        panel->SetClip(PlayedClip());
    }
    ~NotesInComposition() override { delete panel; }
    CKvAnnotations* PlayedNotes() const { return &static_cast<CKvShotClip*>(PlayedClip())->GetNotes(); }

    CKvAnnotationPanel* panel = nullptr;
};

TEST_F(NotesInComposition, UndoOfAnEngineEditLetsGoOfTheFreedShotUntilTheHostHandsTheNewOne) {
    ASSERT_EQ(panel->GetAnnotations(), PlayedNotes());
    ASSERT_TRUE(display.IsUnderEdit(PlayedNotes()));
    // A stroke is under way in the picture when the undo frees the shot and its notes.
    Mouse(EMouseKind::LeftPress, 600, 400);
    ASSERT_TRUE(taken.back());
    { CKvPlaybackEditLock edit(*player.engine, CKvString("Rename"), false); }
    const CKvComposition* before = player.engine->GetComposition();
    CKvUndoManager::Instance().Undo(false);
    ASSERT_NE(player.engine->GetComposition(), before);
    EXPECT_EQ(panel->GetAnnotations(), nullptr) << "the notes went with the old composition";
    EXPECT_FALSE(display.IsUnderEdit(PlayedNotes()));
    const std::int32_t steps = UndoSteps();
    Mouse(EMouseKind::Move, 700, 400);
    Mouse(EMouseKind::LeftRelease, 700, 400);
    EXPECT_EQ(UndoSteps(), steps);
    // The host hands the shot of the new composition; a notice after that keeps it. The stroke drew nothing there:
    // its press made the note before the edit, and the note has no line.
    panel->SetClip(PlayedClip());
    CKvUndoManager::Instance().NotifyRestored(player.engine.get());
    EXPECT_EQ(panel->GetAnnotations(), PlayedNotes());
    for (const auto& [frame, note] : PlayedNotes()->Data().frameNotes) EXPECT_TRUE(note->IsEmpty()) << frame;
    panel->SetClip(nullptr);
}

TEST_F(NotesInComposition, TheTextToolMakesNoFrameNoteWhileThePlayheadIsOnAnotherShot) {
    {
        CKvPlaybackEditLock edit(*player.engine);
        (void)player.engine->GetComposition()->GetTimeline(0)->GetTrack(0)->InsertClip(100, TestShot(0, 100));
    }
    ClickButton(*panel, CKvAnnotationPanel::TextTool);
    CKvEditBox& box = panel->GetTextBox();
    // The viewer shows the second shot: a click there is not the first shot's, and leaves the keys to the program.
    player.engine->Seek(150);
    const std::int32_t steps = UndoSteps();
    Mouse(EMouseKind::LeftPress, 800, 400);
    Mouse(EMouseKind::LeftRelease, 800, 400);
    EXPECT_EQ(taken, (std::vector<bool>{false, false}));
    EXPECT_TRUE(PlayedNotes()->Data().frameNotes.empty());
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_FALSE(box.IsVisible());
    EXPECT_NE(host.GetFocus(), &box);
    // Back on the shot, the note is made at the frame shown, with the keys going into it.
    player.engine->Seek(20);
    Mouse(EMouseKind::LeftPress, 800, 400);
    Mouse(EMouseKind::LeftRelease, 800, 400);
    ASSERT_EQ(PlayedNotes()->Data().frameNotes.size(), 1u);
    EXPECT_TRUE(PlayedNotes()->Data().frameNotes.contains(20));
    EXPECT_TRUE(box.IsVisible());
    EXPECT_EQ(host.GetFocus(), &box);
    EXPECT_EQ(UndoSteps(), steps + 1);
}

TEST_F(NotesInComposition, TheWidgetStandsWhereItsStrokeIsDrawnAndIsTakenThere) {
    // A centred stroke: the display shows the picture at half size from (480, 270), and the 1440-wide reference
    // sits 240 picture pixels in, so that the middle point (800, 500) is drawn at (1000, 520).
    LoadNotes(*PlayedNotes(), StrokeXml(1, "0,0,0,0", {{400, 300}, {800, 500}, {1200, 300}}));
    ClickButton(*panel, CKvAnnotationPanel::EditTool);
    const auto middle = [&] { return PlayedNotes()->Data().frameNotes.at(0)->GetDrawing().ActiveContour().Point(1); };
    Mouse(EMouseKind::LeftPress, 1000, 520);
    Mouse(EMouseKind::Move, 1010, 520);
    Mouse(EMouseKind::LeftRelease, 1010, 520);
    ASSERT_TRUE(middle().selected);
    EXPECT_EQ(middle().position, (SKvVec2{820, 500}));
    ASSERT_NE(display.GetGizmo(), nullptr);
    const SKvContourMapping placed = display.PlaceGizmo(display.GetView(0));
    EXPECT_EQ(placed.scale, (SKvVec2{0.5, 0.5}));
    EXPECT_EQ(placed.offset, (SKvVec2{600, 270})) << "drawn over the picture's pixels, not the stroke's";
    // The widget's move disc, 5 pixels up and left of its centre where the display draws it, takes the next press.
    const CKvTransformGizmo::Vec centre = display.GetGizmo()->GetCentre();
    const CKvPoint disc{std::int32_t(std::lround(600 + centre.x / 2)) - 5,
                        std::int32_t(std::lround(270 + centre.y / 2)) - 5};
    const std::int32_t steps = UndoSteps();
    Mouse(EMouseKind::LeftPress, disc.x, disc.y);
    Mouse(EMouseKind::Move, disc.x + 20, disc.y);
    Mouse(EMouseKind::LeftRelease, disc.x + 20, disc.y);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(CKvUndoManager::Instance().GetPendingDescription(), "Curve editing (widget)");
    EXPECT_EQ(middle().position, (SKvVec2{860, 500}));
}

TEST_F(NotesPanel, TheTreeListsNotesByFrameAndSurvivesAnUndoThatReplacesThem) {
    Drag({{300, 250}, {400, 260}, {500, 300}});
    TypeNote(200, 100, "A note far too long to fit the hundred pixels of the tree's row");
    Click(CKvAnnotationPanel::ShowTree);
    CKvTreeControl& tree = panel->GetTree();
    ASSERT_TRUE(tree.IsVisible());
    // The tools page and the top row make room for the tree.
    EXPECT_EQ(panel->GetToolsPage().GetRect().left, CKvAnnotationPanel::kTreeRight + 8);
    EXPECT_EQ(panel->GetButton(CKvAnnotationPanel::Clip).GetRect().left, 29 + CKvAnnotationPanel::kTreeRight + 8);

    const std::vector<CKvTreeNode*> top = tree.GetChildren(nullptr);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(std::string(top[0]->GetText().GetText()), "Notes for this clip");
    EXPECT_TRUE(tree.GetChildren(top[0]).empty());
    EXPECT_EQ(std::string(top[1]->GetText().GetText()), "Bookmark at frame 0");
    const std::vector<CKvTreeNode*> children = tree.GetChildren(top[1]);
    ASSERT_EQ(children.size(), 2u);
    const std::string comment = children[0]->GetText().GetText();
    EXPECT_EQ(comment.rfind("Comment \"A note", 0), 0u) << comment;
    EXPECT_NE(comment.find("...\""), std::string::npos) << comment;  // shortened with an ellipsis
    EXPECT_EQ(std::string(children[1]->GetText().GetText()), "Freehand");

    // The undo replaces every note; choosing the stroke's entry afterwards must still find it by its place.
    CKvUndoManager::Instance().Undo(false);
    const std::vector<CKvTreeNode*> after = tree.GetChildren(tree.GetChildren(nullptr).at(1));
    ASSERT_EQ(after.size(), 1u);
    tree.SetCurrentNode(after[0], true);
    EXPECT_EQ(panel->GetTool(), CKvAnnotationPanel::ETool::Edit);
    EXPECT_TRUE(panel->IsDrawingSelected());
    EXPECT_TRUE(panel->GetButton(CKvAnnotationPanel::DeleteDrawing).IsVisible());

    Click(CKvAnnotationPanel::ShowTree);
    EXPECT_EQ(panel->GetToolsPage().GetRect().left, 0);
    EXPECT_EQ(panel->GetButton(CKvAnnotationPanel::Clip).GetRect().left, 29);
}

TEST_F(NotesPanel, ClickingTheModeThatIsOnKeepsItAndDetachingDisablesTheTools) {
    Click(CKvAnnotationPanel::Frame);  // on already: the click turned it off
    EXPECT_TRUE(panel->GetButton(CKvAnnotationPanel::Frame).IsChecked());
    EXPECT_FALSE(panel->GetButton(CKvAnnotationPanel::Clip).IsChecked());
    Click(CKvAnnotationPanel::Clip);
    EXPECT_TRUE(panel->GetButton(CKvAnnotationPanel::Clip).IsChecked());
    EXPECT_FALSE(panel->GetButton(CKvAnnotationPanel::Frame).IsChecked());
    EXPECT_FALSE(Notes().frameMode);
    EXPECT_TRUE(panel->GetButton(CKvAnnotationPanel::DeleteAllClipNotes).IsVisible());
    EXPECT_FALSE(panel->GetButton(CKvAnnotationPanel::NextNote).IsVisible());

    // Removing a clip note that holds nothing records nothing.
    const std::int32_t before = Steps();
    panel->RemoveClipNote();
    EXPECT_EQ(Steps(), before);

    panel->SetClip(nullptr);
    EXPECT_FALSE(panel->GetWidthBox().IsEnabled());
    EXPECT_FALSE(panel->GetHeightBox().IsEnabled());
    EXPECT_FALSE(panel->GetButton(CKvAnnotationPanel::DeleteDrawing).IsVisible());
    EXPECT_FALSE(panel->GetButton(CKvAnnotationPanel::EditTool).IsEnabled());
}

TEST_F(NotesPanel, AGestureEndsAtItsReleaseEvenWhenThePictureWentMeanwhile) {
    Mouse(EMouseKind::LeftPress, 300, 250);
    viewerShowsFrame = false;
    Mouse(EMouseKind::Move, 400, 250);
    EXPECT_FALSE(used);
    Mouse(EMouseKind::LeftRelease, 400, 250);
    EXPECT_TRUE(used);
    // With the picture back, a move is a hover again, not the end of a stroke.
    viewerShowsFrame = true;
    Mouse(EMouseKind::Move, 500, 250);
    Mouse(EMouseKind::LeftRelease, 500, 250);
    EXPECT_FALSE(used);
}

TEST_F(NotesPanel, ATextNoteNearTheRightEdgeKeepsItsBoxInsideThePicture) {
    Click(CKvAnnotationPanel::TextTool);
    Mouse(EMouseKind::LeftPress, 1050, 300);
    Mouse(EMouseKind::LeftRelease, 1050, 300);
    const CKvRect box = panel->GetTextBox().GetRect();
    // The picture area is 1160 wide; the box keeps 120 pixels and the grip's room at the right.
    EXPECT_EQ(box.right, 1160 - 21);
    EXPECT_EQ(box.Width(), 120);
    EXPECT_EQ(panel->GetTextDeleteButton().GetRect().left, box.right);
    // As high as the font's line at the note's size, rounded up, and 9 pixels of margin.
    const CKvFont::Metrics& metrics = CKvUIPreferences::Instance().GetRegularFont().GetMetrics();
    EXPECT_EQ(box.Height(), std::int32_t(std::ceil(metrics.height * 12.0 / metrics.unitsPerEm)) + 9);
}

TEST(AnnotationPanelTables, NearestLineWeightAndTextSizeItems) {
    const struct {
        float weight;
        std::int32_t index;
    } weights[] = {{4.0f, 2}, {8.5f, 4}, {1.5f, 0}, {0.0f, 0}, {100.0f, 5}, {6.0f, 3}};
    for (const auto& [weight, index] : weights)
        EXPECT_EQ(CKvAnnotationPanel::NearestLineWeight(weight), index) << weight;
    const struct {
        std::uint32_t size;
        std::int32_t index;
    } sizes[] = {{12, 0}, {13, 1}, {14, 1}, {20, 2}, {40, 3}};
    for (const auto& [size, index] : sizes) EXPECT_EQ(CKvAnnotationPanel::TextSizeIndex(size), index) << size;
}

TEST(AnnotationPanelSettings, StoredValuesOutOfRangeFallBack) {
    const struct {
        std::uint32_t lineWeight, tool, displayMode;
        std::int32_t weightIndex;
        CKvAnnotationPanel::ETool expectedTool;
        std::int32_t modeIndex;
    } cases[] = {{5, 0, 2, 5, CKvAnnotationPanel::ETool::Edit, 2},
                 {6, 7, 3, 1, CKvAnnotationPanel::ETool::Freehand, 0},
                 {0, 2, 1, 0, CKvAnnotationPanel::ETool::Text, 1}};
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    for (const auto& c : cases) {
        settings.Set(CKvString("AnnotationEditor.LineWeight"), c.lineWeight);
        settings.Set(CKvString("AnnotationEditor.ActiveTool"), c.tool);
        settings.Set(CKvString("Timeline.AnnotationMode"), c.displayMode);
        PixelHost host;
        NotesHost frame;
        auto* panel = new CKvAnnotationPanel(host.root.get(), frame);
        EXPECT_EQ(panel->GetLineWeightList().GetCurrentIndex(), c.weightIndex) << c.lineWeight;
        EXPECT_EQ(panel->GetTool(), c.expectedTool) << c.tool;
        EXPECT_EQ(panel->GetDisplayModeList().GetCurrentIndex(), c.modeIndex) << c.displayMode;
        delete panel;
    }
}

}  // namespace

TEST_F(NotesPanel, ATextSizeChosenWithoutATextNoteStaysChosenAndIsSaved) {
    Click(CKvAnnotationPanel::TextTool);
    CKvDropDown& sizes = panel->GetTextSizeList();
    ASSERT_TRUE(sizes.IsVisible());
    // Open the list with the mouse and press on its third row, "Large", as the user does.
    const CKvPoint at = sizes.GetAbsolutePosition();
    host.Mouse(EMouseKind::LeftPress, at.x + 10, at.y + 10);
    host.root->RenderChildren(false);
    ASSERT_TRUE(sizes.IsOpen());
    const CKvPoint list = sizes.GetList().GetAbsolutePosition();
    host.Mouse(EMouseKind::LeftRelease, at.x + 10, at.y + 10);
    host.Mouse(EMouseKind::Move, list.x + 10, list.y + 2 * CKvDropDownPopup::kRowHeight + 5);
    host.Mouse(EMouseKind::LeftPress, list.x + 10, list.y + 2 * CKvDropDownPopup::kRowHeight + 5);
    host.Dispatch();
    host.root->RenderChildren(false);
    EXPECT_EQ(sizes.GetCurrentIndex(), 2);
    EXPECT_FALSE(sizes.IsOpen());
    delete panel;
    panel = nullptr;
    EXPECT_EQ(CKvEnvironment::Instance().GetUserSettings().GetUInt(CKvString("AnnotationEditor.TextSize"), 0), 2u);
}
