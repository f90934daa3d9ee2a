#pragma once

#include <algorithm>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "compositing/CompositionSource.h"
#include "composition/CompositionTerms.h"
#include "composition/PlayheadPlayer.h"
#include "composition/ReadAhead.h"
#include "composition/RenderSetup.h"
#include "composition/TrackCursor.h"
#include "core/Error.h"
#include "core/SharedObject.h"
#include "timeline/TimelinePlayhead.h"

class CKvClip;
class CKvCompositionSnapshot;
class CKvRenderQuality;
class CKvShotClip;
class CKvTimeline;
class CKvTrack;
class CKvXMLReader;
class IKvFrameCache;

/// How a frame is asked for: the play direction, whether the player's switches count, the qualities and
/// whether the neighbours are read ahead.
struct CKvFrameRequest {
    bool forward = true;  ///< false while the player plays backward
    /// Only the timeline's own grading switch counts (the render output asks so).
    bool ignoreSwitches = false;
    bool readAhead = true;
    /// Handed to the shots of the frame itself and of the read-ahead frames; null for full quality.
    const CKvRenderQuality* quality = nullptr;
    const CKvRenderQuality* readAheadQuality = nullptr;
};

/// One reading position over one timeline, and the live composition source of that position: for the frame
/// under it, it builds a render set-up (the composition string of each eye and every picture and object the
/// strings name), asks the frame cache for the pictures and their neighbours, and hands the finished set-up to
/// the display. Its position is the player's frame plus its offset; without a player it stands at its offset.
///
/// The timeline owns its playheads; the player sets itself as their player. Two set-ups are kept: one being
/// built for the position (pending) and one shown (current); `Prepare` promotes the pending one once its
/// pictures are all there and it was built for where the playhead stands now. No lock of its own: the player
/// drives it under its position mutex, a render thread drives its own copy.
class CKvPlayhead : public IKvCompositionSource, public IKvTimelinePlayhead {
public:
    /// Reads "System.Loader.ReadAhead" (40) and "System.Loader.ReadBehind" (10), storing them when absent.
    CKvPlayhead();
    ~CKvPlayhead() override;
    CKvPlayhead& operator=(const CKvPlayhead&) = delete;

    // Position.
    /// The player; null until the composition registers the timeline's playheads. Borrowed.
    [[nodiscard]] IKvPlayheadPlayer* GetPlayer() const { return m_player; }
    void SetPlayer(IKvPlayheadPlayer* player) { m_player = player; }
    [[nodiscard]] CKvTimeline* GetTimeline() const { return m_timeline; }
    [[nodiscard]] std::int32_t GetOffset() const { return m_offset; }
    void SetOffset(std::int32_t offset) { m_offset = offset; }
    /// Lowers the offset by `delta`, counted in 64 bits: an offset that would leave the 32-bit range stops at
    /// its end, as near to the frame as an offset reaches.
    void LowerOffset(std::int64_t delta) {
        m_offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(m_offset - delta, INT32_MIN, INT32_MAX));
    }
    /// A playhead that follows moves with the player; one that does not is kept at its frame by the player.
    [[nodiscard]] bool FollowsPlayer() const { return m_followsPlayer; }
    void SetFollowsPlayer(bool follows) { m_followsPlayer = follows; }
    /// The player's frame plus the offset.
    [[nodiscard]] std::int32_t GetPosition() const;
    /// The player's current frame; 0 without a player.
    [[nodiscard]] std::int32_t GetEnginePosition() const;
    /// The frame the player reports as on screen, without the offset; 0 without a player.
    [[nodiscard]] std::int32_t GetDisplayedPosition() const;
    /// The position the pending set-up was built for, and that of the shown one; `kKvNoPosition` for none.
    [[nodiscard]] std::int32_t GetBuiltPosition() const { return m_builtPosition; }
    [[nodiscard]] std::int32_t GetShownPosition() const { return m_shownPosition; }

    // What the timeline asks of its playheads.
    void SetTimeline(CKvTimeline* timeline) override;
    /// Forgets the cursors, the positions and the read-ahead kept so far; the next request rebuilds. The shown
    /// set-up stays on screen until a new one is ready.
    void Invalidate() override;
    /// The next request builds the set-up again (a grade's op names changed); cursors and read-ahead stay.
    void ForgetSetup() {
        m_builtPosition = kKvNoPosition;
        m_shownPosition = kKvNoPosition;
    }
    [[nodiscard]] std::uint32_t MemoryUsage() const override;
    /// The same player, timeline, offset and settings; nothing built.
    [[nodiscard]] std::unique_ptr<IKvTimelinePlayhead> Copy() const override;
    /// The "playhead" element: "playing" and "offset" (for a playhead that does not follow, its absolute frame).
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    /// Reads a "playhead" element whose start tag was just read. Null for an element without children, and null
    /// with a report when it does not read.
    [[nodiscard]] static std::unique_ptr<CKvPlayhead> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

    /// `Invalidate`, and the shown set-up's pictures released (the player empties the frame cache).
    void FlushRenderSetups();

    // The render set-up.
    /// Builds the pending set-up for the position; returns at once when the position, the arguments, the
    /// switches and the qualities (level, depth and draft) are those of the last build.
    void BuildRenderSetup(const CKvFrameRequest& request);
    /// Turns the pending set-up into pictures: builds it when needed, locks every picture the cache has ready,
    /// stamps them with their request's properties, and hands the cache the read-ahead requests. `ready` tells
    /// whether every picture is there (the set-up is then finished); `pending` (may be null) counts the
    /// read-ahead requests whose picture is not loaded yet. False when some picture failed to load.
    [[nodiscard]] bool RequestFrame(IKvFrameCache& cache, const CKvFrameRequest& request, bool& ready,
                                    std::int32_t* pending = nullptr);
    /// A frozen copy of the shown set-up, for a render in another thread. Unless `keepKeys`, "::AnyCS" keys
    /// become "::RGBOnly" (thumbnails).
    [[nodiscard]] std::unique_ptr<CKvCompositionSnapshot> TakeSnapshot(bool keepKeys);
    /// Appends the shot clips under the position, in track order (hidden tracks too).
    void GetCurrentClips(std::vector<CKvClip*>& clips);
    void UpdateTrackCursors(std::int32_t position);

    [[nodiscard]] const CKvRenderSetup& GetPendingSetup() const { return *m_pending; }
    [[nodiscard]] const CKvRenderSetup& GetCurrentSetup() const { return *m_current; }
    [[nodiscard]] const CKvReadAhead& GetReadAhead() const { return m_readAhead; }
    /// The read-ahead in use: the setting, raised to keep every ticket thread of the cache busy.
    [[nodiscard]] std::uint32_t GetReadAheadFrames() const { return m_readAheadFrames; }

    // IKvCompositionSource: the shown set-up.
    [[nodiscard]] bool IsValid() const override { return m_builtPosition != kKvNoPosition; }
    /// The player's output framing, with the crop of a pan-and-scan track in effect chained in front of its own.
    [[nodiscard]] CKvFraming* GetFraming() override;
    [[nodiscard]] bool IsStereo() const override;
    [[nodiscard]] CKvString GetCompositionString(bool withSuffix, int channel, bool current) override;
    [[nodiscard]] bool HasFailedInputs() const override { return m_current->failed; }
    [[nodiscard]] bool HasErrorFrames() const override { return m_current->HasErrorFrames(); }
    [[nodiscard]] CKvFrameBuffer* GetInputImage(const CKvString& name) override;
    [[nodiscard]] CKvGrading* GetGrading(const CKvString& name) override;
    /// The animated objects are set to the shown position, relative to their clip, first.
    [[nodiscard]] CKvMask* GetMask(const CKvString& name) override;
    [[nodiscard]] CKvPanScan* GetPanScan(const CKvString& name) override;
    [[nodiscard]] CKvFloatingWindow* GetFloatingWindow(const CKvString& name) override;
    [[nodiscard]] CKvTransformationStack* GetGeometry(const CKvString& name) override;
    /// Rebuilds with the last build's arguments first (nothing happens when nothing changed).
    [[nodiscard]] bool UsesGrading(const void* object) override;
    [[nodiscard]] CKvArray<CKvAnnotations> GetAnnotations() override;
    /// Promotes the pending set-up when it is ready, was built for the position the playhead stands at now, and
    /// that position is not the one shown.
    void Prepare() override;

private:
    CKvPlayhead(const CKvPlayhead& source);

    /// The switches in force for a build.
    struct Switches {
        bool grading = true;
        bool gradingPanel = true;
        bool stereoGeometry = true;
        friend bool operator==(const Switches&, const Switches&) = default;
    };
    /// What the last build was asked for.
    struct LastBuild {
        bool forward = true;
        bool ignoreSwitches = true;
        Switches switches;
        std::unique_ptr<CKvRenderQuality> quality;
        std::unique_ptr<CKvRenderQuality> readAheadQuality;
    };

    [[nodiscard]] Switches SwitchesFor(bool ignoreSwitches) const;
    [[nodiscard]] bool KeepQualities(const CKvFrameRequest& request);
    void UpdateReadAhead(std::int32_t position, const CKvFrameRequest& request);
    void BuildEye(std::int32_t position, int eye, const Switches& switches, const CKvRenderQuality* quality,
                  CKvCompositionTerms& terms);
    void AddShotTerm(CKvShotClip& shot, std::int32_t position, int eye, const Switches& switches,
                     const CKvRenderQuality* quality, CKvCompositionTerms& terms);
    void AddLookObjects(class CKvLookHolder& look, std::int32_t timeOrigin);
    [[nodiscard]] std::int32_t FirstTrackFor(std::int32_t position, int eye) const;
    [[nodiscard]] bool ServesEye(const CKvTrack& track, int eye) const;
    void FinishRenderSetup();
    void ResolveFormatColourSpace(CKvString& string);
    void StampPicture(CKvSetupInput& input, std::int32_t position) const;
    [[nodiscard]] double ShownTime(std::int32_t timeOrigin) const;

    IKvPlayheadPlayer* m_player = nullptr;  // borrowed
    CKvTimeline* m_timeline = nullptr;      // borrowed: the timeline owns the playhead
    CKvRef<CKvFraming> m_framing;           // the copy `GetFraming` returns when a crop track crops
    std::int32_t m_offset = 0;
    std::int32_t m_builtPosition = kKvNoPosition;
    std::int32_t m_shownPosition = kKvNoPosition;
    bool m_followsPlayer = true;
    std::array<CKvRenderSetup, 2> m_setups;
    CKvRenderSetup* m_pending = &m_setups[0];
    CKvRenderSetup* m_current = &m_setups[1];
    LastBuild m_last;
    std::vector<CKvTrackCursor> m_cursors;  // one per track; empty: rebuilt on the next update
    std::uint32_t m_readAheadSetting;
    std::uint32_t m_readAheadFrames;
    std::uint32_t m_readBehind;
    CKvReadAhead m_readAhead;
};

/// Makes the player's playheads for new timelines and reads them from composition files; installed with
/// `KvSetPlayheadFactory` by whoever creates the player.
class CKvPlayheadFactory : public IKvPlayheadFactory {
public:
    [[nodiscard]] std::unique_ptr<IKvTimelinePlayhead> Create() override;
    [[nodiscard]] std::unique_ptr<IKvTimelinePlayhead> ReadXml(CKvXMLReader& reader,
                                                               std::unique_ptr<CKvError>& error) override;
};
