#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "composition/ScreenLayout.h"
#include "core/Error.h"
#include "core/SharedResource.h"
#include "core/String.h"
#include "media/assets/ReelTable.h"
#include "timeline/clips/SoundFile.h"

class CKvGrading;
class CKvPlayhead;
class CKvTimeline;
class IKvCompositionPlayer;

/// What a composition file keeps of its player: the rate, the drop-frame flag and the position.
struct SKvPlayerRates {
    double baseRate = 24.0;
    bool dropFrame = false;
    std::int32_t position = 0;
};

/// What a composition file keeps of its player's view: the layout shown and the other split configuration.
struct SKvPlayerLayouts {
    CKvScreenLayout current;
    CKvScreenLayout alternate;
};

/// The timeline editor's visible span of one view, kept with the file.
struct SKvCompositionView {
    double firstVisibleFrame = 0;
    double secondsShown = 0;
    friend bool operator==(const SKvCompositionView&, const SKvCompositionView&) = default;
};

/// What a composition file is read with besides its text.
struct SKvCompositionReadOptions {
    /// The file name that the report's entries carry.
    CKvString sourceName;
    /// Reels and sound files of the composition being replaced, by GUID text, shared instead of opened again;
    /// either may be null.
    const CKvReelReuseMap* reelReuse = nullptr;
    const std::unordered_map<CKvString, CKvRef<IKvSoundFile>>* soundReuse = nullptr;
    /// Opens the sound clips' files; without one, every sound clip keeps its element on a silent stand-in.
    /// Borrowed.
    IKvSoundFileOpener* soundOpener = nullptr;
    /// The project folder that sound-file names may be relative to; empty for none.
    CKvString projectFolder;
};

/// The open document: the ordered timelines the user works on (it owns them), the playheads that look into them
/// (the timelines own those; the composition numbers them by their index in its list), which playhead is the
/// current ("master") one, the in and out points, the range its timelines cover, the base frame rate and the view
/// state that the timeline editor restores.
///
/// The player holds one composition and reaches it through its `IKvCompositionPlayer`. A composition without a
/// player (an undo snapshot, a render job's copy, the set-up thread's) takes no lock, opens no edit and tells
/// nobody: its operations change only the document. With a player, the operations that change the lists the
/// frame road reads take the player's position mutex, after opening any edit they need.
///
/// Frames are int32 timeline frames; `kNone` (INT32_MAX) means no in or out point.
class CKvComposition : public CKvSharedResource {
public:
    static constexpr std::int32_t kNone = INT32_MAX;

    /// The current view entries of the timeline editor below 4; 4 + n is the playhead at index n.
    enum EView : std::uint32_t { ViewAll = 0, ViewInOut = 1, ViewSelected = 2, ViewMaster = 3, ViewFirstPlayhead = 4 };

    /// An empty composition; its frame rate is the player's base rate, or 24 without one.
    explicit CKvComposition(IKvCompositionPlayer* player = nullptr);
    /// A deep copy bound to `player` (null for an undo snapshot): timelines copied sharing their clips' data
    /// (their gradings, masks and corrections; with `shareClipData` false each clip has its own, which the
    /// source's editors can go on changing in place while another thread reads the copy), playheads in the same
    /// order, the copy of the current playhead current. Pending playhead, set-up request and report are not copied.
    CKvComposition(const CKvComposition& other, IKvCompositionPlayer* player, bool shareClipData = true);
    CKvComposition(const CKvComposition&) = delete;
    CKvComposition& operator=(const CKvComposition&) = delete;

    [[nodiscard]] IKvCompositionPlayer* GetPlayer() const { return m_player; }
    /// The timelines' sizes over the reference count, for the undo budget.
    [[nodiscard]] std::uint64_t GetMemoryUse() const override;

    // Timelines.
    [[nodiscard]] std::int32_t GetTimelineCount() const { return static_cast<std::int32_t>(m_timelines.size()); }
    /// Null past the ends.
    [[nodiscard]] CKvTimeline* GetTimeline(std::int32_t index) const;
    [[nodiscard]] std::int32_t IndexOfTimeline(const CKvTimeline* timeline) const;
    /// Appends and registers the timeline; its index. No lock: callers run it inside an edit.
    std::int32_t AddTimeline(std::unique_ptr<CKvTimeline> timeline);
    /// Inserts at `index` (clamped to the count) and registers it.
    void InsertTimelineAt(std::unique_ptr<CKvTimeline> timeline, std::int32_t index);
    /// Inserts after the timeline at `after` (-1: first).
    void InsertTimeline(std::unique_ptr<CKvTimeline> timeline, std::int32_t after);
    /// A copy of the current playhead's timeline (clips not shared), appended and registered; with a size, the
    /// player's output fits the picture into it; a calibration entry is added when given. Null without a current
    /// playhead.
    CKvTimeline* CreateTimeline(std::int32_t width, std::int32_t height, bool withAudio, std::int32_t takeMode,
                                const CKvString& calibration);
    /// Moves the timeline to `index`, or to the last place.
    void MoveTimeline(const CKvTimeline* timeline, std::int32_t index);
    /// Removes the timeline and its playheads (the first remaining playhead becomes current when the current one
    /// goes) and deletes it. Nothing for a timeline that is not here.
    void RemoveTimeline(const CKvTimeline* timeline);
    /// Deletes every timeline; no playhead is current afterwards.
    void Clear();
    /// The first timeline titled `name`, compared without regard to case.
    [[nodiscard]] CKvTimeline* FindTimeline(const CKvString& name) const;
    /// Every timeline's calibration becomes the one entry.
    void SetTimelinePaths(const CKvString& path);
    /// Every clip takes the rate; the composition's own rate stays.
    void PropagateFrameRate(double rate);

    // Playheads.
    [[nodiscard]] std::int32_t GetPlayheadCount() const { return static_cast<std::int32_t>(m_playheads.size()); }
    [[nodiscard]] CKvPlayhead* GetPlayhead(std::int32_t index) const;
    [[nodiscard]] std::int32_t IndexOfPlayhead(const CKvPlayhead* playhead) const;
    /// The indices of the timeline's playheads in the list, ascending.
    [[nodiscard]] std::vector<std::int32_t> IndicesOfPlayheads(const CKvTimeline& timeline) const;
    [[nodiscard]] CKvPlayhead* GetCurrentPlayhead() const { return m_current; }
    [[nodiscard]] CKvPlayhead* GetPendingPlayhead() const { return m_pending; }
    /// Appends a playhead (of one of the timelines) that is not listed yet.
    void AddPlayhead(CKvPlayhead* playhead);
    /// Takes a playhead off the list while more than one is listed; the caller then removes it from its timeline.
    /// Callers never pass the current playhead.
    void DeletePlayhead(CKvPlayhead* playhead);
    /// Makes the playhead (or none) current. With a player, the player's position takes the playhead's offset so
    /// that no playhead changes its frame, and the new current playhead follows the player.
    void SetCurrentPlayhead(CKvPlayhead* playhead);
    /// The viewer shows the playhead: made current, its timeline's marks taken as in and out points; when no cell
    /// of the active layout shows it, it waits as the pending playhead instead. `releasePrevious` makes the
    /// previously current playhead stop following the player.
    void SelectPlayheadForCell(CKvPlayhead* playhead, bool releasePrevious);
    /// Takes over a pending playhead once it has built a set-up; true once per pending choice.
    bool ApplyPendingPlayhead();
    /// Moves the current playhead by `delta` frames while every other playhead keeps its frame.
    void ShiftPlayheads(std::int32_t delta);
    void InvalidatePlayheads();
    /// Tells the player's layout the playhead count and the playback listener that the list changed.
    void NotifyPlayheadsChanged();
    void UpdatePlayheads();

    // In and out points, range.
    [[nodiscard]] std::int32_t GetInPoint() const { return m_inPoint; }
    [[nodiscard]] std::int32_t GetOutPoint() const { return m_outPoint; }
    /// The in point, or the range start.
    [[nodiscard]] std::int32_t GetEffectiveInPoint() const {
        return m_inPoint != kNone ? m_inPoint : m_rangeStart.load();
    }
    /// The out point (exclusive), or the range end.
    [[nodiscard]] std::int32_t GetEffectiveOutPoint() const {
        return m_outPoint != kNone ? m_outPoint : m_rangeEnd.load();
    }
    void SetInPoint(std::int32_t frame);
    void SetOutPoint(std::int32_t frame);
    void SetInOutPoints(std::int32_t in, std::int32_t out);
    [[nodiscard]] std::int32_t GetRangeStart() const { return m_rangeStart; }
    [[nodiscard]] std::int32_t GetRangeEnd() const { return m_rangeEnd; }
    /// Recomputes the range over the timelines that the active layout shows (all of them when it shows none).
    void Refresh();

    // View state and rate.
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    void SetFrameRate(double rate) { m_frameRate = rate; }
    [[nodiscard]] const std::vector<SKvCompositionView>& GetViews() const { return m_views; }
    void SetViews(std::vector<SKvCompositionView> views) { m_views = std::move(views); }
    [[nodiscard]] std::uint32_t GetCurrentView() const { return m_currentView; }
    void SetCurrentView(std::uint32_t view) { m_currentView = view; }
    [[nodiscard]] double GetPlayheadViewZoom() const { return m_playheadViewZoom; }
    void SetPlayheadViewZoom(double zoom) { m_playheadViewZoom = zoom; }

    // The file.
    /// Appends the document to `text`: every timeline (`timelineIndex` -1), or only the one at the index (the
    /// master playhead, master time, views and layouts then only when it is the only timeline). With a player,
    /// its rate, drop-frame flag, position and layouts are written under its position mutex; without one,
    /// `rates` and `layouts` (either may be null) supply them.
    void Save(CKvString& text, std::int32_t timelineIndex = -1, const SKvPlayerRates* rates = nullptr,
              const SKvPlayerLayouts* layouts = nullptr) const;
    /// Reads a document (`replace`: in place of the timelines and settings; else the timelines are appended).
    /// True when it read and at least one timeline was taken over; on failure the composition is unchanged.
    /// `report` receives the problems (warnings come with success), or null when there were none.
    [[nodiscard]] bool Load(const CKvString& text, bool replace, std::unique_ptr<CKvError>& report,
                            const SKvCompositionReadOptions& options = {});

    // Opening files.
    /// A composition or playlist (".kvpl", in any case) file.
    [[nodiscard]] bool OpenFile(CKvString path, bool replace, std::unique_ptr<CKvError>& report,
                                const SKvCompositionReadOptions& options = {});
    /// An edit decision list; its file name becomes the timeline's title. `source` and `requireSource` pass to
    /// the list's timeline builder (a grading every shot takes; without it, `requireSource` fails).
    [[nodiscard]] bool OpenEDL(CKvString path, bool replace, std::unique_ptr<CKvError>& report,
                               const CKvGrading* source = nullptr, bool requireSource = false);
    /// Adds the timeline of an EDL text at the rate "Playback.DefaultFps".
    [[nodiscard]] bool LoadEDL(const CKvString& text, bool replace, std::unique_ptr<CKvError>& report,
                               const CKvGrading* source, bool requireSource, const CKvString& title);

    /// Takes over the timelines of `source` (the set-up thread's composition), each marked with the source's in
    /// and out points; `source` is left empty. With a `step` the adoption is that undo step.
    void AdoptTimelines(CKvComposition& source, const CKvString& step = CKvString());

protected:
    ~CKvComposition() override;

private:
    /// Stores the in and out points as the current timeline's marks, before another playhead becomes current.
    void KeepPointsWithCurrentTimeline();
    class CReader;

    void RegisterTimeline(CKvTimeline& timeline);
    void RemovePlayheadsOf(const CKvTimeline& timeline);
    void TakeOver(std::vector<std::unique_ptr<CKvTimeline>> timelines, bool replace);
    [[nodiscard]] bool HasContent() const;
    /// Moves the player to `frame`; playheads that do not follow keep their frame. While this composition is not
    /// the one the player shows yet (a read that replaces it), the move is made here, on this one's playheads.
    void SeekTo(std::int32_t frame);
    /// The playheads of the written timelines in document order: what the file's playhead numbers count.
    [[nodiscard]] std::vector<const CKvPlayhead*> DocumentPlayheads(std::int32_t timelineIndex) const;

    IKvCompositionPlayer* m_player = nullptr;  // borrowed; the player owns its composition
    std::vector<std::unique_ptr<CKvTimeline>> m_timelines;
    std::vector<CKvPlayhead*> m_playheads;  // borrowed from the timelines
    CKvPlayhead* m_current = nullptr;
    CKvPlayhead* m_pending = nullptr;
    bool m_pendingReleasesPrevious = false;
    std::int32_t m_inPoint = kNone;
    std::int32_t m_outPoint = kNone;
    // Atomic: the timeline window refreshes the range on the main thread while the autosave copies the composition.
    std::atomic<std::int32_t> m_rangeStart = 0;
    std::atomic<std::int32_t> m_rangeEnd = 0;
    double m_frameRate = 24.0;
    std::vector<SKvCompositionView> m_views;
    std::uint32_t m_currentView = ViewAll;
    double m_playheadViewZoom = 1.0;
};
