#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "composition/Composition.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "playback/PlaybackFixtures.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "timeline/clips/Track.h"

/// The grading's keyframes become one neutral keyframe at each of the frames.
inline void SetKeyTimes(CKvKeyframedGrading& keyframed, std::initializer_list<double> times) {
    CKvGradingKeyframes& keys = keyframed.MakeUnique();
    keys.Clear();
    for (const double time : times) {
        auto grading = MakeRef<CKvGrading>();
        grading->SetTime(time);
        keys.Append(grading);
    }
}

/// A grading with one keyframe at each of the frames.
inline CKvRef<CKvKeyframedGrading> KeyedGrading(std::initializer_list<double> times) {
    auto keyframed = MakeRef<CKvKeyframedGrading>();
    SetKeyTimes(*keyframed, times);
    return keyframed;
}

/// A timeline editor of `width` pixels in a toolkit test host, attached to a player on test devices and `cache`. With
/// `displayComposes`, the host composes every window's surface as the program's display does, rather than
/// drawing the windows without surfaces into their parents'. `customise` changes the player's services, as the
/// player rig's does.
struct EditorRig {
    explicit EditorRig(std::int32_t width = 1920,
                       std::unique_ptr<IKvFrameCache> cache = std::make_unique<CKvPlaceholderFrameCache>(),
                       bool displayComposes = false, const std::function<void(SKvPlaybackServices&)>& customise = {})
        : player(CKvString(), 4096, std::move(cache), customise) {
        host.composesAll = displayComposes;
        SKvTimelineEditorServices services;
        services.settings = &player.settings;
        services.post = [this](const CKvString& name) { posted.push_back(name.GetText()); };
        services.report = [this](const CKvString& message) { reported.push_back(message.GetText()); };
        services.saveTimeline = [this](std::int32_t index) { saved.push_back(index); };
        services.reportClipEdit = [this](const CKvClip& clip, const CKvTrack& track, const CKvTimeline&,
                                         EKvClipEdit edit) {
            clipEdits.push_back({clip.GetPosition(), track.GetClipCount(), edit});
        };
        editor = std::make_unique<CKvTimelineEditor>(host.root.get(), services);
        editor->SetGeometry(CKvRect{0, 0, width, 300}, true);
    }
    ~EditorRig() { editor.reset(); }

    /// A timeline with one shot track of clips at the given [start, end) places, added in an edit.
    CKvTimeline& AddTimeline(std::initializer_list<std::pair<int, int>> places, const char* title = "Reel 1") {
        CKvPlaybackEditLock edit(*player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->SetTitle(CKvString(title));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, places));
        CKvTimeline& added = *timeline;
        player.engine->GetComposition()->AddTimeline(std::move(timeline));
        return added;
    }

    /// A timeline of the given tracks, added in an edit.
    CKvTimeline& AddTracks(std::vector<std::unique_ptr<CKvTrack>> tracks) {
        CKvPlaybackEditLock edit(*player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        for (auto& track : tracks) timeline->AddTrack(std::move(track));
        CKvTimeline& added = *timeline;
        player.engine->GetComposition()->AddTimeline(std::move(timeline));
        return added;
    }

    void Attach() { editor->SetPlaybackEngine(player.engine.get()); }
    /// The composition as its file would hold it.
    [[nodiscard]] std::string SavedText() {
        CKvString text;
        Composition().Save(text);
        return text.GetText();
    }
    [[nodiscard]] CKvTimelineView& View(std::size_t index = 0) const { return *editor->GetTimelineViews()[index]; }
    [[nodiscard]] CKvTrackView& Track(std::size_t view = 0, std::size_t track = 0) const {
        return *View(view).GetTrackViews()[track];
    }
    [[nodiscard]] CKvClipView& Clip(std::size_t view, std::size_t track, std::size_t clip) const {
        return *Track(view, track).GetClipViews()[clip];
    }
    [[nodiscard]] CKvComposition& Composition() const { return *player.engine->GetComposition(); }
    /// Paints every window that asks for it.
    void Render() { host.root->RenderChildren(true); }
    /// Lays the views out as the next update pass would, then paints.
    void Settle() {
        editor->GetRootElement().RunUpdatePass();
        Render();
    }
    /// A mouse event to a window at a point of its own, as the host routes it.
    void Mouse(CKvWindow& window, EMouseKind kind, CKvPoint local, bool shift = false, bool control = false) {
        const CKvPoint at = window.GetAbsolutePosition();
        auto event = std::make_unique<CKvMouseEvent>(&window, kind, at.x + local.x, at.y + local.y);
        event->shift = shift;
        event->control = control;
        host.Deliver(std::move(event));
    }

    PixelHost host;
    PlaybackRig player;
    std::vector<std::string> posted;
    std::vector<std::string> reported;
    std::vector<std::int32_t> saved;  // the timelines whose save dialog was asked for
    struct SClipEdit {
        std::int32_t position;  // of the clip, after the edit
        std::int32_t clips;     // on its track, after the edit
        EKvClipEdit edit;
        bool operator==(const SClipEdit&) const = default;
    };
    std::vector<SClipEdit> clipEdits;  // what the usage report was told
    std::unique_ptr<CKvTimelineEditor> editor;
};

/// `frames` frames of a numbered sequence "shots/<name>.0001.dpx" on; nothing reads the pictures before they show.
/// The first frame's path.
inline CKvString WriteSequence(const TempFolder& folder, const char* name = "plate", int frames = 10) {
    for (int frame = 1; frame <= frames; ++frame) {
        char file[64];
        std::snprintf(file, sizeof file, "shots/%s.%04d.dpx", name, frame);
        folder.WriteFile(file, "not read before it is shown");
    }
    return CKvString(folder.File(std::string("shots/") + name + ".0001.dpx").c_str());
}
