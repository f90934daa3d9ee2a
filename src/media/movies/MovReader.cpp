#include "media/movies/MovReader.h"

#include <cmath>

#include "core/File.h"
#include "formats/AtomReader.h"
#include "formats/ByteOrder.h"

namespace {

using kvbytes::LoadU32;
using kvbytes::LoadU64;

/// Bit 0 of a time-code description's flags: the track counts in drop-frame time code.
constexpr std::uint32_t kDropFrameFlag = 1;

/// What the reader takes from one "trak" atom.
struct Track {
    std::uint32_t handler = 0;
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    std::vector<std::uint8_t> description;  // the start of "stsd"
    std::uint32_t firstDelta = 0;           // of "stts"
    struct TimeRun {
        std::uint32_t samples, delta;
    };
    std::vector<TimeRun> timeRuns;  // of "stts"
    std::vector<std::uint32_t> sampleSizes;
    struct ChunkRun {
        std::uint32_t firstChunk, samplesPerChunk;
    };
    std::vector<ChunkRun> chunkRuns;
    std::vector<std::uint64_t> chunkOffsets;
    std::vector<std::uint32_t> editDurations;  // segment durations of "elst"
    std::uint64_t fileSize = 0;                // bounds the counts that the tables claim
    bool haveSizes = false, haveRuns = false, haveOffsets = false, haveTimes = false;
};

/// Reads the entered atom's contents, at most `limit` bytes; false when it is shorter than `minimum`.
bool ReadContents(CKvAtomReader& reader, std::vector<std::uint8_t>& bytes, std::uint64_t minimum, std::uint64_t limit) {
    const std::uint64_t size = std::min(reader.DataSize(), limit);
    if (size < minimum) return false;
    bytes.resize(size);
    return reader.Read(bytes.data(), size);
}

/// Entries of a table atom after its version, flags and count: false when the count does not fit the atom.
bool TableEntries(const std::vector<std::uint8_t>& bytes, std::uint64_t header, std::uint64_t entryBytes,
                  std::uint32_t& count) {
    if (bytes.size() < header) return false;
    count = LoadU32(bytes.data() + header - 4, true);
    return std::uint64_t{count} * entryBytes <= bytes.size() - header;
}

bool ReadSampleTables(CKvAtomReader& reader, Track& track) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    while (const std::uint32_t type = reader.EnterAtom()) {
        if (type == FourCc("stsd")) {
            if (!ReadContents(reader, track.description, 16, 94)) return false;
        } else if (type == FourCc("stts")) {
            if (!ReadContents(reader, bytes, 16, reader.DataSize())) return false;
            track.firstDelta = LoadU32(bytes.data() + 12, true);
            const std::uint64_t entries =
                std::min<std::uint64_t>(LoadU32(bytes.data() + 4, true), (bytes.size() - 8) / 8);
            for (std::uint64_t i = 0; i < entries; ++i)
                track.timeRuns.push_back(
                    {LoadU32(bytes.data() + 8 + 8 * i, true), LoadU32(bytes.data() + 12 + 8 * i, true)});
            track.haveTimes = true;
        } else if (type == FourCc("stsz")) {
            if (!ReadContents(reader, bytes, 12, reader.DataSize())) return false;
            const std::uint32_t fixed = LoadU32(bytes.data() + 4, true);
            if (fixed != 0) {
                count = LoadU32(bytes.data() + 8, true);
                // Every sample takes a byte of the file at least.
                if (count > track.fileSize) return false;
                track.sampleSizes.assign(count, fixed);
            } else {
                if (!TableEntries(bytes, 12, 4, count)) return false;
                track.sampleSizes.resize(count);
                for (std::uint32_t i = 0; i < count; ++i)
                    track.sampleSizes[i] = LoadU32(bytes.data() + 12 + 4 * i, true);
            }
            track.haveSizes = true;
        } else if (type == FourCc("stsc")) {
            if (!ReadContents(reader, bytes, 8, reader.DataSize()) || !TableEntries(bytes, 8, 12, count)) return false;
            for (std::uint32_t i = 0; i < count; ++i)
                track.chunkRuns.push_back(
                    {LoadU32(bytes.data() + 8 + 12 * i, true), LoadU32(bytes.data() + 12 + 12 * i, true)});
            track.haveRuns = true;
        } else if (type == FourCc("stco") || type == FourCc("co64")) {
            const std::uint64_t width = type == FourCc("co64") ? 8 : 4;
            if (!ReadContents(reader, bytes, 8, reader.DataSize()) || !TableEntries(bytes, 8, width, count))
                return false;
            for (std::uint32_t i = 0; i < count; ++i)
                track.chunkOffsets.push_back(width == 8 ? LoadU64(bytes.data() + 8 + 8 * i, true)
                                                        : LoadU32(bytes.data() + 8 + 4 * i, true));
            track.haveOffsets = true;
        }
        if (!reader.LeaveAtom()) return false;
    }
    return !track.description.empty() && track.haveTimes && track.haveSizes && track.haveRuns && track.haveOffsets;
}

bool ReadMedia(CKvAtomReader& reader, Track& track) {
    std::vector<std::uint8_t> bytes;
    bool tables = false;
    while (const std::uint32_t type = reader.EnterAtom()) {
        if (type == FourCc("mdhd")) {
            if (!ReadContents(reader, bytes, 24, 32)) return false;
            // Version 1 carries 64-bit times and duration.
            const bool wide = bytes[0] == 1 && bytes.size() >= 32;
            track.timescale = LoadU32(bytes.data() + (wide ? 20 : 12), true);
            track.duration = wide ? LoadU64(bytes.data() + 24, true) : LoadU32(bytes.data() + 16, true);
        } else if (type == FourCc("hdlr")) {
            if (!ReadContents(reader, bytes, 12, 25)) return false;
            track.handler = LoadU32(bytes.data() + 8, true);
        } else if (type == FourCc("minf")) {
            if (!reader.FindAtom(FourCc("stbl"))) return false;
            tables = ReadSampleTables(reader, track);
            if (!tables) return false;
            (void)reader.LeaveAtom();  // stbl
        }
        if (!reader.LeaveAtom()) return false;
    }
    return tables;
}

/// Every "trak" of the movie, with its edit list; false when the movie atom cannot be walked.
bool ReadTracks(const CKvString& path, std::vector<Track>& tracks) {
    CKvAtomReader reader;
    std::string error;
    if (!reader.Open(path.Str(), error) || !reader.FindAtom(FourCc("moov"))) return false;
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    while (reader.FindAtom(FourCc("trak"))) {
        Track track;
        track.fileSize = file.Size();
        bool media = false;
        while (const std::uint32_t type = reader.EnterAtom()) {
            if (type == FourCc("mdia")) {
                media = ReadMedia(reader, track);
            } else if (type == FourCc("edts") && reader.FindAtom(FourCc("elst"))) {
                std::vector<std::uint8_t> bytes;
                std::uint32_t count = 0;
                if (ReadContents(reader, bytes, 8, reader.DataSize()) && TableEntries(bytes, 8, 12, count))
                    for (std::uint32_t i = 0; i < count; ++i)
                        track.editDurations.push_back(LoadU32(bytes.data() + 8 + 12 * i, true));
                (void)reader.LeaveAtom();  // elst
            }
            if (!reader.LeaveAtom()) return false;
        }
        (void)reader.LeaveAtom();  // trak
        if (media) tracks.push_back(std::move(track));
    }
    return true;
}

/// One offset per sample from the chunk runs; false when a sample falls past the last chunk.
bool SampleOffsets(const Track& track, std::vector<std::uint64_t>& offsets) {
    if (track.chunkRuns.empty()) return false;
    std::size_t run = 0;
    std::uint64_t chunk = 0, inChunk = 0, sum = 0;
    std::uint32_t perChunk = track.chunkRuns[0].samplesPerChunk;
    offsets.clear();
    offsets.reserve(track.sampleSizes.size());
    for (const std::uint32_t size : track.sampleSizes) {
        if (inChunk >= perChunk) {
            ++chunk;
            inChunk = sum = 0;
            if (run + 1 < track.chunkRuns.size() && track.chunkRuns[run + 1].firstChunk == chunk + 1)
                perChunk = track.chunkRuns[++run].samplesPerChunk;
        }
        if (chunk >= track.chunkOffsets.size()) return false;
        offsets.push_back(track.chunkOffsets[chunk] + sum);
        sum += size;
        ++inChunk;
    }
    return true;
}

/// Bytes from `offset` to the end of the top-level "mdat" atom that holds it; none when no such atom.
bool MediaDataEnd(const CKvString& path, std::uint64_t offset, std::uint64_t& bytes) {
    CKvAtomReader reader;
    std::string error;
    if (!reader.Open(path.Str(), error)) return false;
    while (const std::uint32_t type = reader.EnterAtom()) {
        const std::uint64_t end = reader.DataPosition() + reader.DataSize();
        if (type == FourCc("mdat") && end > offset) {
            bytes = end - offset;
            return true;
        }
        if (!reader.LeaveAtom()) return false;
    }
    return false;
}

}  // namespace

bool CKvMovReader::Open(const CKvString& path, double& frameRate, std::uint32_t& sampleCount) {
    m_sampleOffsets.clear();
    m_path = path;
    CKvFile file;
    if (file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false) && file.UpdateTimes()) {
        m_created = file.CreationTime();
        m_modified = file.ModificationTime();
    }
    std::vector<Track> tracks;
    if (!ReadTracks(path, tracks)) return false;
    for (const Track& track : tracks) {
        if (track.handler != FourCc("vide")) continue;
        if (track.firstDelta == 0 || track.sampleSizes.empty() || !SampleOffsets(track, m_sampleOffsets)) return false;
        if (!MediaDataEnd(path, m_sampleOffsets.back(), m_lastSampleSize)) return false;
        sampleCount = static_cast<std::uint32_t>(m_sampleOffsets.size());
        frameRate = static_cast<double>(track.timescale) / track.firstDelta;
        return true;
    }
    return false;
}

bool ReadMovTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list, bool ignoreEditList) {
    std::vector<Track> tracks;
    if (!ReadTracks(path, tracks)) return false;
    const Track* found = nullptr;
    for (const Track& track : tracks)
        if (track.handler == FourCc("tmcd")) {
            found = &track;
            break;
        }
    if (found == nullptr) return false;
    const Track& track = *found;
    // The sample description: its format at 12, its flags at 28, then the time-code timescale, frame duration and
    // frames.
    if (track.description.size() < 41 || LoadU32(track.description.data() + 12, true) != FourCc("tmcd")) return false;
    // The stored frame numbers count every frame; a drop-frame track labels them by the drop-frame rule, and read
    // as non-drop at 29.97 they lose two labels a minute (01:00:00;00 would show as 00:59:56:12).
    const bool dropFrame = (LoadU32(track.description.data() + 28, true) & kDropFrameFlag) != 0;
    const std::uint32_t timescale = LoadU32(track.description.data() + 32, true);
    std::uint32_t frameDuration = LoadU32(track.description.data() + 36, true);
    const std::uint32_t frames = track.description[40];
    double rate;
    if (frameDuration != 0) {
        rate = static_cast<double>(timescale) / frameDuration;
    } else if (frames != 0) {
        rate = frames;
        frameDuration = static_cast<std::uint32_t>(std::floor(timescale / rate + 0.5));
    } else {
        return false;
    }
    if (frameDuration == 0 || track.timescale == 0 || rate <= 0) return false;

    std::vector<std::uint64_t> durations;
    if (track.sampleSizes.size() >= 2 && !ignoreEditList) {
        if (track.editDurations.size() == track.sampleSizes.size()) {
            durations.assign(track.editDurations.begin(), track.editDurations.end());
        } else {
            // One edit over the whole media, as most writers make it: each sample lasts as long as the media says.
            for (const Track::TimeRun& run : track.timeRuns)
                for (std::uint32_t n = 0; n < run.samples && durations.size() < track.sampleSizes.size(); ++n)
                    durations.push_back(std::uint64_t{run.delta} * timescale / track.timescale);
            if (durations.size() != track.sampleSizes.size()) return false;
        }
    } else {
        std::uint64_t duration = track.duration * timescale / track.timescale;
        // A track shorter than two units says nothing of its length: the video's samples do.
        if (duration < 2) {
            CKvMovReader video;
            double videoRate = 0;
            std::uint32_t samples = 0;
            duration =
                std::uint64_t{frameDuration} * (video.Open(path, videoRate, samples) ? std::max(samples, 1u) : 1);
        }
        durations.push_back(duration);
    }

    std::vector<std::uint64_t> offsets;
    if (!SampleOffsets(track, offsets)) return false;
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    const std::uint64_t fileSize = file.Size();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < durations.size() && i < offsets.size(); ++i) {
        std::uint8_t sample[4];
        if (file.Seek(static_cast<std::int64_t>(offsets[i]), ESeekOrigin::Start) != offsets[i] ||
            file.Read(sample, 4) != 4)
            return false;
        const std::uint64_t count = (durations[i] + frameDuration - 1) / frameDuration;
        // Each time code stands for a frame of the file: more than it has bytes, over all the stretches, is no
        // count (each stretch alone may fit while their sum would fill memory).
        total += count;
        if (total > fileSize) return false;
        CKvTimeCode code = CKvTimeCode::FromFrames(LoadU32(sample, true), rate, dropFrame);
        for (std::uint64_t n = 0; n < count; ++n) {
            list.push_back(code);
            code.AddFrames(1);
        }
    }
    return true;
}
