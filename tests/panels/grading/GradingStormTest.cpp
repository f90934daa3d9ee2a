// A seeded storm through the timeline editor and the grading panel under it, recording into the one history the
// program has: the timeline's edits, and between them the Mask and Look tabs editing the selected shot's own mask
// and look, clips dragged by their edges and bodies, grades copied from clip to clip, gradings extracted to a
// grading track, clip edits at the playhead, the playhead moved and another timeline's made current, steps undone
// and redone in between, and at the start of each round the session saved and opened again. Undoing every step of
// a round gives back the file saved before it; redoing every step gives the one after. TINTARA_STORM_EDITS and
// TINTARA_STORM_SEED choose a longer run.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "core/undo/UndoManager.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "panels/editors/MaskEditor.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/grading/LookPanel.h"
#include "panels/timeline/EditStorm.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "panels/timeline/TimelineSetupPage.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/Slider.h"

using namespace edit_storm;

namespace {

CKvRef<CKvMask> Triangle() {
    auto mask = MakeRef<CKvMask>();
    CKvMaskContour contour(CKvString("triangle"));
    for (const auto& [x, y] : {std::pair{10.0, 10.0}, {90.0, 10.0}, {50.0, 80.0}}) contour.AddPoint({x, y, 0}, 0);
    mask->Edit().contours.push_back(std::move(contour));
    return mask;
}

/// The file as the check compares it: the player stopped at frame 0, and without the way the playheads are looked
/// at (which one is the master, where each one that does not follow stands), which no step records.
std::string Compared(EditorRig& rig) {
    rig.player.engine->Seek(0);
    static const std::regex viewState(R"(\s*<masterplayhead>.*)");
    static const std::regex playheads(R"(\s*<playhead>[\s\S]*?</playhead>)");
    return std::regex_replace(std::regex_replace(Saved(rig), viewState, ""), playheads, "");
}

class CGradingStorm {
public:
    CGradingStorm(EditorRig& rig, CKvGradingPanelFrame& frame, CKvTimelinePropertiesPanel& properties,
                  std::uint64_t seed)
        : m_rig(rig), m_frame(frame), m_properties(properties), m_timeline(rig, seed) {}

    /// One random step: half the time an edit of the timeline's storm, else a step of the tabs or of an action on
    /// a random clip of the first timeline, selected first as a click selects it.
    void Edit() {
        const std::vector<CKvClipView*> clips = m_timeline.Clips();
        if (clips.empty() || Below(2) == 0) {
            m_timeline.Edit();
            return;
        }
        CKvClipView& clip = *clips[Below(clips.size())];
        CKvTimelineEditor& editor = *m_rig.editor;
        CKvPlaybackEngine& engine = *m_rig.player.engine;
        // What the tabs and the actions edit: the selected clip, as a click on it selects it.
        editor.SelectClip(nullptr, &clip);
        CKvMaskEditor* mask = m_frame.GetMaskEditor();
        CKvLookPanel& look = m_frame.GetLookPanel();
        switch (Below(14)) {
            case 0:
                if (mask != nullptr) mask->InsertPresetKeyframe(std::int32_t(Below(4)));
                break;
            case 1:
                if (mask != nullptr) Below(2) == 0 ? mask->ResetMask() : mask->RecordKeyframe();
                break;
            case 2:
                if (Below(3) == 0)
                    look.DeleteLookLayer();
                else
                    look.AddLookLayer(CKvString(Below(2) == 0 ? "Primary" : "Secondary"));
                break;
            case 3:
                // A drag of the layer's opacity slider: one step.
                for (const ESliderEventKind kind :
                     {ESliderEventKind::Begin, ESliderEventKind::Change, ESliderEventKind::End}) {
                    CKvSliderEvent event(&look, &look.GetOpacitySlider(), kind, false, double(Below(100)) / 100.0);
                    (void)look.OnEvent(event);
                }
                break;
            case 4: {
                // The grade of another clip copied onto the selected one.
                CKvClipView& source = *clips[Below(clips.size())];
                editor.CopyFromClipUnderMouse(&source);
                break;
            }
            case 5:
                // The grading of the clip's track moved to a grading track; a few times only, as tracks add up.
                if (Below(6) == 0 && m_rig.Composition().GetTimeline(0)->GetTrackCount() < 8) {
                    editor.SetCurrentTrackView(&clip.GetTrackView());
                    m_properties.GetSetupPage().ExtractGrading();
                }
                break;
            case 6:
                engine.Seek(std::int32_t(Below(260)));
                break;
            case 7:
                // Another timeline's playhead made the master, and back: the playheads are parked and taken up.
                m_rig.View(Below(2)).MakeFirstPlayheadCurrent();
                break;
            case 8:
                engine.Seek(clip.GetClip()->GetPosition() + std::int32_t(Below(20)));
                Below(2) == 0 ? editor.SetClipInPointAtPlayhead() : editor.SetClipOutPointAtPlayhead();
                break;
            case 9:
                editor.OffsetCurrentClip(std::int32_t(Below(21)) - 10);
                break;
            case 10:
                if (Below(3) == 0)
                    editor.ReverseCurrentClip();
                else
                    editor.SplitCurrentClip();
                break;
            case 11: {
                // Ctrl+Z and Shift+Ctrl+Z in between: the steps that follow drop what could be redone.
                CKvUndoManager& history = CKvUndoManager::Instance();
                for (std::uint64_t n = 1 + Below(3); n > 0; --n)
                    Below(3) == 0 ? history.Redo(false) : history.Undo(false);
                break;
            }
            case 12: {
                // A drag on the clip as a hand makes it: its edges trim, its body slides it (with Shift on its track
                // only, with Ctrl alone), over its neighbours. One step, opened at the first move.
                const std::int32_t width = std::max(clip.Width(), 1);
                const CKvPoint press{std::int32_t(Below(std::uint64_t(width))), 9};
                const CKvPoint to{press.x + std::int32_t(Below(241)) - 120, press.y};
                const bool shift = Below(3) == 0, control = Below(3) == 0;
                m_rig.Mouse(clip, EMouseKind::LeftPress, press, shift, control);
                m_rig.Mouse(clip, EMouseKind::Move, {(press.x + to.x) / 2, to.y}, shift, control);
                m_rig.Mouse(clip, EMouseKind::Move, to, shift, control);
                m_rig.Mouse(clip, EMouseKind::LeftRelease, to, shift, control);
                break;
            }
            default:
                m_timeline.Edit();
                break;
        }
        editor.GetRootElement().RunUpdatePass();
    }

private:
    std::uint64_t Below(std::uint64_t n) { return m_timeline.Below(n); }

    EditorRig& m_rig;
    CKvGradingPanelFrame& m_frame;
    CKvTimelinePropertiesPanel& m_properties;
    CStorm m_timeline;
};

}  // namespace

TEST(GradingStorm, UndoingEveryStepOfTheTabsAndTheTimelineGivesBackTheFileAndRedoingGivesTheEditedOne) {
    const std::uint64_t edits = FromEnvironment("TINTARA_STORM_EDITS", 300);
    const std::uint64_t seed = FromEnvironment("TINTARA_STORM_SEED", 20261231);
    constexpr std::uint64_t kRound = 150;
    CKvUndoManager& history = CKvUndoManager::Instance();
    // The player records into the program's one history, as the tabs do.
    EditorRig rig(1920, std::make_unique<CKvPlaceholderFrameCache>(), false,
                  [&](SKvPlaybackServices& services) { services.undo = &history; });
    const auto reel = TestMovie("/media/a.mov", 1000);
    ShowTimelines(rig, [&](std::int32_t in, std::int32_t out) {
        return std::make_unique<CKvShotClip>(0, 24.0, reel, in, out, -1, KeyedGrading({5, 20}), Triangle());
    });
    CKvGradingPanelFrame* frame = AttachGradingPanel(rig, {0, 320, 1920, 640});
    CKvTimelinePropertiesPanel properties(rig.host.root.get(), rig.player.engine.get(),
                                          [](CKvWindowContainer*, CKvEventTarget*, const CKvString&) {
                                              return std::unique_ptr<IKvCalibrationChooser>();
                                          });
    properties.SetTimelineEditor(rig.editor.get());
    CGradingStorm storm(rig, *frame, properties, seed);
    for (std::uint64_t done = 0; done < edits; done += kRound) {
        // The session as saved, opened again: a history of its own starts from it.
        const std::string saved = Saved(rig);
        std::unique_ptr<CKvError> report;
        ASSERT_TRUE(rig.player.engine->LoadComposition(CKvString(saved.c_str()), CKvString("session"), report))
            << "seed " << seed << ", edits " << done;
        rig.editor->GetRootElement().RunUpdatePass();
        history.Disable();
        history.Enable(CKvString("Round"));
        const std::string before = Compared(rig);
        for (std::uint64_t i = done; i < std::min(edits, done + kRound); ++i) storm.Edit();
        // What the round's steps lead to, from wherever its last undo or redo left the history.
        while (history.CanRedo()) history.Redo(false);
        const std::string after = Compared(rig);
        std::int32_t undone = 0;
        for (; history.CanUndo(); ++undone) history.Undo(false);
        ASSERT_EQ(FirstDifference(Compared(rig), before), "")
            << "seed " << seed << ", edits " << done << " on, " << undone << " steps undone";
        while (history.CanRedo()) history.Redo(false);
        ASSERT_EQ(FirstDifference(Compared(rig), after), "") << "seed " << seed << ", edits " << done << " on";
    }
    history.Disable();
    rig.editor->SetHost(nullptr);
    delete frame;
}
