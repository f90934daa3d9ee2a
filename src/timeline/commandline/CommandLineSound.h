#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "core/XMLWriter.h"

class IKvCommandLineMedia;

/// One sound file of a command line: where it starts on the timeline and how long it lasts, in frames of the
/// composition's rate (either may be fractional).
struct CKvCommandLineSound {
    explicit CKvCommandLineSound(double rate) : frameRate(rate) {}

    /// Normalises the name and asks `media` for its samples. False when the file holds no sound.
    [[nodiscard]] bool Load(const CKvString& file, IKvCommandLineMedia& media);
    /// The "sound" element: whole frames on the timeline, the fraction as its offset, at unity gain.
    void WriteXml(CKvXMLWriter& writer) const;
    /// Measures again at a new composition rate what was given in time: the file's length and the part of the
    /// position that an offset gave in seconds, milliseconds or samples. Frames stay frames.
    void SetFrameRate(double rate);
    /// The whole frames it covers: [first, end).
    [[nodiscard]] std::int64_t FirstFrame() const;
    [[nodiscard]] std::int64_t EndFrame() const;

    CKvString path;
    double frameRate = 0.0;
    double position = 0.0;
    double duration = 0.0;
    double timeOffset = 0.0;  // seconds of the position that were given as a time
    std::int64_t samples = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t trackIndex = 0;
};

/// The sound files of one timeline of a command line, packed into sound tracks when the timeline closes.
class CKvCommandLineSoundList {
public:
    /// Writes through `writer` (borrowed; it must outlive the list).
    CKvCommandLineSoundList(CKvXMLWriter& writer, double frameRate) : m_writer(writer), m_frameRate(frameRate) {}

    /// Appends a new entry at the list's rate and returns it.
    CKvCommandLineSound& AddNew();
    [[nodiscard]] bool IsEmpty() const { return m_sounds.empty(); }
    [[nodiscard]] CKvCommandLineSound& Last() { return *m_sounds.back(); }
    /// The rate of new entries and of every entry already in the list, which are measured again at it.
    void SetFrameRate(double rate);
    /// Packs the entries into tracks (an entry goes to the first track where it overlaps nothing; touching
    /// entries share a track), writes one "track" element per track, and empties the list.
    void WriteTracks();
    void DeleteAll() { m_sounds.clear(); }

private:
    CKvXMLWriter& m_writer;
    double m_frameRate;
    std::vector<std::unique_ptr<CKvCommandLineSound>> m_sounds;
};
