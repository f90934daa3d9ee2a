#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/AutosaveThread.h"
#include "app/SessionDocument.h"
#include "app/SessionFiles.h"
#include "composition/Composition.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "playback/PlaybackFixtures.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

using namespace std::chrono_literals;

/// A player whose composition holds one timeline with a graded shot, an autosave over it every second, and the
/// autosave files in a folder of their own.
struct AutosaveRig {
    AutosaveRig() {
        player.settings.Set(CKvString("AutoSave.IntervalSeconds"), 1.0);
        document.SetEngine(player.engine.get());
        CKvComposition& composition = *player.engine->GetComposition();
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->SetTitle(CKvString("Reel 3"));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 48}, {48, 96}}));
        {
            CKvPlaybackEditLock edit(*player.engine, CKvString());
            composition.AddTimeline(std::move(timeline));
        }
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Korvex.Blur");
        (void)Shot(0).GetCurrentGrading()->AddLayer(std::move(layer));
        mask = Shot(0).GetWritableMask();
        mask->EditActiveContour().SetInverted(true);  // a shape, so that the file keeps the mask
        mask->SetName(CKvString("Window 1"));
    }

    CKvTimeline& Timeline() { return *player.engine->GetComposition()->GetTimeline(0); }
    CKvShotClip& Shot(std::int32_t index) {
        return *dynamic_cast<CKvShotClip*>(Timeline().GetTrack(0)->GetClip(index));
    }

    /// Calls `Check` as the idle timer would until a save starts; false when none did in time.
    bool StartSave() {
        started = false;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!started && std::chrono::steady_clock::now() < deadline) {
            autosave->Check(true);
            if (!started) std::this_thread::sleep_for(5ms);
        }
        return started;
    }
    bool SaveEnded() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (autosave->IsRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return !autosave->IsRunning();
    }

    TempFolder folder;
    PlaybackRig player;
    CKvSessionDocument document;
    CKvSessionFiles files{CKvString(folder.Path().c_str())};
    CapturingLogger log;
    CKvMask* mask = nullptr;
    bool started = false;
    std::unique_ptr<CKvAutosaveThread> autosave =
        std::make_unique<CKvAutosaveThread>(document, player.settings, files, log, [this] { started = true; });
};

}  // namespace

// The panels write the composition and the objects in it on the main thread outside any edit: a timeline's own
// fields, a clip moved in place with its track's extent after it, a mask, the switches that a layer's page writes
// into the layer as it is built. A save that has started writes the composition as it stood when it started, and
// its thread reads none of what such a write changes (the thread sanitizer sees to that).
TEST(AutosaveThread, WritesTheCompositionAsItStoodWhenTheSaveStartedWhateverTheMainThreadWritesMeanwhile) {
    AutosaveRig rig;
    const struct {
        const char* what;
        std::function<void(AutosaveRig&)> write;
    } writes[] = {
        {"the timeline's title", [](AutosaveRig& r) { r.Timeline().SetTitle(CKvString("Reel 4")); }},
        {"a clip moved and its track's extent",
         [](AutosaveRig& r) {
             CKvShotClip& shot = r.Shot(1);
             (void)shot.SetPosition(shot.GetPosition() + 10);
             shot.GetTrack()->UpdateExtent();
         }},
        // The mask editor keeps the shot's mask while it is shown and writes it at each step of a drag.
        {"a mask that an editor holds", [](AutosaveRig& r) { r.mask->SetName(CKvString("Window 2")); }},
        // The split set on the screen layout panel, which the last session brings back.
        {"the screen layout",
         [](AutosaveRig& r) { r.player.engine->GetScreenLayout().SetSplit(CKvScreenLayout::ESplit::Wipe); }},
        {"a layer's page switch",
         [](AutosaveRig& r) {
             (void)r.Shot(0).GetCurrentGrading()->GetLayer(0)->SetNumber(CKvString("Tab2"), 1, CKvString("N1"));
         }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        const std::string before = rig.document.CopyText().Str();
        ASSERT_TRUE(rig.StartSave()) << "no save started";
        write(rig);
        ASSERT_TRUE(rig.SaveEnded());
        // Compared whole, but not shown whole: the texts run to a few hundred lines.
        EXPECT_TRUE(rig.folder.ReadFile("AutoSave.kvcp") == before) << "the autosave holds what was written after";
        EXPECT_TRUE(rig.document.CopyText().Str() != before) << "the write changed nothing that is saved";
    }
}

// A save that falls due inside an edit (a drag holds one open across many events) does not block the main thread
// that holds the edit, and starts once the edit has closed, with the whole of it.
TEST(AutosaveThread, ASaveDueInsideAnOpenEditStartsOnceTheEditHasClosed) {
    AutosaveRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Rename"));
        rig.Timeline().SetTitle(CKvString("Half"));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!rig.log.Contains("Waiting for the edit in progress to end") &&
               std::chrono::steady_clock::now() < deadline) {
            rig.autosave->Check(true);
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(rig.log.Contains("Waiting for the edit in progress to end"));
        rig.autosave->Check(true);
        EXPECT_FALSE(rig.started);
        rig.Timeline().SetTitle(CKvString("Whole"));
    }
    ASSERT_TRUE(rig.StartSave());
    ASSERT_TRUE(rig.SaveEnded());
    const std::string saved = rig.folder.ReadFile("AutoSave.kvcp");
    EXPECT_NE(saved.find("<title>\"Whole\"</title>"), std::string::npos) << saved;
}
