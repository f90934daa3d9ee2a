#pragma once

#include <memory>

#include "composition/ScreenLayout.h"
#include "core/undo/UndoManager.h"
#include "imaging/ImageBuffer.h"
#include "panels/editors/ClipEditor.h"
#include "playback/PlaybackFixtures.h"
#include "playback/display/DisplayBlitter.h"
#include "support/TestCompositionSource.h"
#include "support/ui/PixelHost.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Track.h"

/// A display without drawing, installed as the program's while it lives, showing one 1920 x 1080 picture on a
/// 1920 x 1080 screen at half size: the picture lies at (480, 270) to (1440, 810), half a display pixel per
/// picture pixel.
class ViewerDisplay final : public CKvDisplayBlitter {
public:
    ViewerDisplay() {
        SetDisplayBlitter(this);
        layout.SetPlayheadCount(1, false);
        SetLayout(&layout);
        source.inputs = {{"A", picture.get()}};
        source.composition = "A";
        SetViewSources({&source});
        SetViewTransform(false, false, 0.5, 0.5, 0, 0, false);
        UpdateLayout();
    }
    ~ViewerDisplay() override { SetDisplayBlitter(nullptr); }

    bool Initialize(IKvDisplayWindow*) override { return true; }
    bool AttachSecondaryDisplay(IKvDisplayWindow*) override { return true; }
    bool IsDisplayUsable() const override { return true; }

    /// The viewer loses its picture (a placeholder shows).
    void ShowNothing() {
        SetViewImages(nullptr, 0);
        UpdateLayout();
    }

    CKvScreenLayout layout;
    std::unique_ptr<CKvImageBuffer> picture = CKvImageBuffer::Create(
        1920, 1080, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
    CTestCompositionSource source;

protected:
    void UpdateClientSizes() override { SetClientSizes({1920, 1080}, {}, false); }
};

/// What an editor needs of the grading panel frame: the engine of a test player, no timeline editor.
class EditorsHost final : public IKvClipEditorHost {
public:
    explicit EditorsHost(PlaybackRig& player) : m_player(player) {}
    CKvPlaybackEngine* GetPlaybackEngine() const override { return m_player.engine.get(); }
    CKvTimelineEditor* GetTimelineEditor() const override { return nullptr; }
    void UpdateEditorTabs() override { ++tabUpdates; }
    int tabUpdates = 0;

private:
    PlaybackRig& m_player;
};

/// The display, a player, the toolkit's host and the process's undo history, recording, for one editor test.
/// With `programHistory` the player records its edits in the process's history as in the program, so that the
/// editors hear an undo of them; otherwise in a history of its own.
struct EditorsRig {
    explicit EditorsRig(std::unique_ptr<IKvFrameCache> cache = std::make_unique<CKvPlaceholderFrameCache>(),
                        bool programHistory = false)
        : player(CKvString(), 4096, std::move(cache), [programHistory](SKvPlaybackServices& services) {
              if (programHistory) services.undo = &CKvUndoManager::Instance();
          }) {
        CKvUndoManager::Instance().Enable(CKvString("start"));
    }
    ~EditorsRig() { CKvUndoManager::Instance().Disable(); }

    [[nodiscard]] static std::int32_t UndoSteps() { return CKvUndoManager::Instance().GetEntryCount(); }
    /// Adds a timeline of one track of `kind` holding `clip` to the played composition, in an edit; the clip.
    CKvClip* PlayClip(EKvClipKind kind, std::unique_ptr<CKvClip> clip) {
        CKvPlaybackEditLock edit(*player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(kind);
        const std::int32_t position = clip->GetPosition();
        CKvClip* played = track->InsertClip(position, std::move(clip));
        timeline->AddTrack(std::move(track));
        player.engine->GetComposition()->AddTimeline(std::move(timeline));
        return played;
    }
    /// The first clip of the played composition's first track: after an undo of an edit of the player, a copy.
    [[nodiscard]] CKvClip* PlayedClip() const {
        return player.engine->GetComposition()->GetTimeline(0)->GetTrack(0)->GetClip(0);
    }
    void Mouse(EMouseKind kind, int x, int y, bool alt = false) {
        CKvMouseEvent event(nullptr, kind, x, y);
        event.alt = alt;
        taken.push_back(editor->HandleViewerMouse(event));
    }

    ViewerDisplay display;
    PixelHost host;
    PlaybackRig player;
    EditorsHost editorHost{player};
    IKvClipEditor* editor = nullptr;
    std::vector<bool> taken;
};
