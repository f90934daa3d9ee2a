#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/String.h"

class CKvTimeline;
class CKvXMLReader;

/// What a timeline needs of each of its playheads. The composition layer's playhead implements it; the timeline
/// owns its playheads through this interface and reaches no further up.
class IKvTimelinePlayhead {
public:
    virtual ~IKvTimelinePlayhead() = default;

    /// Binds the playhead to the timeline it views (null: none); a change of timeline invalidates it.
    virtual void SetTimeline(CKvTimeline* timeline) = 0;
    /// Forgets the cached render set-up and positions, so that the next frame request rebuilds them.
    virtual void Invalidate() = 0;
    /// A byte estimate of the cached render set-up.
    [[nodiscard]] virtual std::uint32_t MemoryUsage() const = 0;
    /// A copy with the same timeline, offset and settings (what copying a timeline does to its playheads).
    [[nodiscard]] virtual std::unique_ptr<IKvTimelinePlayhead> Copy() const = 0;
    /// Appends the "playhead" element at the indent.
    virtual void WriteXml(CKvString& out, std::uint32_t indent) const = 0;
};

/// Makes the playheads of new timelines and reads the "playhead" elements of composition files. The composition
/// layer installs its own with `KvSetPlayheadFactory`; until then `KvStoredPlayheadFactory` makes playheads that
/// only keep their offset and playing flag, so that a timeline read and written without a player loses nothing.
class IKvPlayheadFactory {
public:
    virtual ~IKvPlayheadFactory() = default;

    [[nodiscard]] virtual std::unique_ptr<IKvTimelinePlayhead> Create() = 0;
    /// Reads a "playhead" element whose start tag was just read, up to its end tag. Null with a report in `error`
    /// when the element does not read.
    [[nodiscard]] virtual std::unique_ptr<IKvTimelinePlayhead> ReadXml(CKvXMLReader& reader,
                                                                       std::unique_ptr<CKvError>& error) = 0;
};

/// The factory every timeline uses from now on; null restores the stored playheads. Borrowed: it must outlive
/// every timeline. Call on the main thread before timelines exist.
void KvSetPlayheadFactory(IKvPlayheadFactory* factory);
[[nodiscard]] IKvPlayheadFactory& KvGetPlayheadFactory();

/// The playhead of a timeline without a player: its offset (frames) and playing flag, read and written.
class CKvStoredPlayhead : public IKvTimelinePlayhead {
public:
    void SetTimeline(CKvTimeline* timeline) override { m_timeline = timeline; }
    void Invalidate() override { ++m_invalidations; }
    [[nodiscard]] std::uint32_t MemoryUsage() const override { return 0; }
    [[nodiscard]] std::unique_ptr<IKvTimelinePlayhead> Copy() const override;
    void WriteXml(CKvString& out, std::uint32_t indent) const override;

    [[nodiscard]] CKvTimeline* GetTimeline() const { return m_timeline; }
    [[nodiscard]] std::int32_t GetOffset() const { return m_offset; }
    void SetOffset(std::int32_t offset) { m_offset = offset; }
    [[nodiscard]] bool IsPlaying() const { return m_playing; }
    void SetPlaying(bool playing) { m_playing = playing; }
    /// How often the timeline told the playhead to rebuild; tests read it.
    [[nodiscard]] std::uint32_t GetInvalidations() const { return m_invalidations; }

private:
    CKvTimeline* m_timeline = nullptr;  // borrowed
    std::int32_t m_offset = 0;
    bool m_playing = false;
    std::uint32_t m_invalidations = 0;
};

/// Reads a "playhead" element into a stored playhead ("offset" and "playing"; other children are passed over).
[[nodiscard]] std::unique_ptr<CKvStoredPlayhead> KvReadStoredPlayhead(CKvXMLReader& reader,
                                                                      std::unique_ptr<CKvError>& error);
