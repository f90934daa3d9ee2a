#include "MovieTrackFlags.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// An atom of a QuickTime file: where its header starts, where its contents start and end, and its type.
struct SAtom {
    std::uint64_t start = 0, contents = 0, end = 0;
    char type[5] = {};
};

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The atom at `at` inside [at, limit) of `bytes`; none when its size does not fit there.
std::optional<SAtom> AtomAt(const std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint64_t limit) {
    if (limit > bytes.size() || at + 8 > limit) return std::nullopt;
    SAtom atom;
    atom.start = at;
    std::uint64_t size = BigEndian32(&bytes[at]);
    std::memcpy(atom.type, &bytes[at + 4], 4);
    atom.contents = at + 8;
    if (size == 1) {
        if (at + 16 > limit) return std::nullopt;
        size = std::uint64_t(BigEndian32(&bytes[at + 8])) << 32 | BigEndian32(&bytes[at + 12]);
        atom.contents = at + 16;
    } else if (size == 0) {
        size = limit - at;
    }
    if (size < atom.contents - at || size > limit - at) return std::nullopt;
    atom.end = at + size;
    return atom;
}

// The first child of `parent` of `type`.
std::optional<SAtom> Child(const std::vector<std::uint8_t>& bytes, const SAtom& parent, const char* type) {
    for (std::uint64_t at = parent.contents; at < parent.end;) {
        const std::optional<SAtom> atom = AtomAt(bytes, at, parent.end);
        if (!atom) return std::nullopt;
        if (std::memcmp(atom->type, type, 4) == 0) return atom;
        at = atom->end;
    }
    return std::nullopt;
}

void PutBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(value >> (24 - 8 * i));
}

void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutBigEndian32(&bytes[bytes.size() - 4], value);
}

void AppendBigEndian64(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
    AppendBigEndian32(bytes, std::uint32_t(value >> 32));
    AppendBigEndian32(bytes, std::uint32_t(value));
}

// The movie resource of a QuickTime file: its bytes and where it starts. Found by the top-level atoms' headers
// alone: it follows the media data, which is large.
struct SMovieResource {
    std::vector<std::uint8_t> bytes;
    std::uint64_t start = 0;
};

std::optional<SMovieResource> ReadMovieResource(std::fstream& file) {
    std::uint64_t at = 0;
    for (;;) {
        std::uint8_t header[16];
        file.seekg(std::streamoff(at));
        if (!file.read(reinterpret_cast<char*>(header), 8)) return std::nullopt;
        std::uint64_t size = BigEndian32(header);
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(header + 8), 8)) return std::nullopt;
            size = std::uint64_t(BigEndian32(header + 8)) << 32 | BigEndian32(header + 12);
        }
        if (size < 8) return std::nullopt;  // an atom to the end of the file, or a broken one: no movie resource
        if (std::memcmp(header + 4, "moov", 4) == 0) {
            if (size > (std::uint64_t(64) << 20)) return std::nullopt;
            SMovieResource movie;
            movie.bytes.resize(std::size_t(size));
            movie.start = at;
            file.seekg(std::streamoff(at));
            if (!file.read(reinterpret_cast<char*>(movie.bytes.data()), std::streamsize(size))) return std::nullopt;
            return movie;
        }
        at += size;
    }
}

// The first track of `movie` whose media handler is `subtype`.
std::optional<SAtom> TrackOf(const std::vector<std::uint8_t>& movie, const SAtom& root, const char* subtype) {
    for (std::uint64_t child = root.contents; child < root.end;) {
        const std::optional<SAtom> trak = AtomAt(movie, child, root.end);
        if (!trak) return std::nullopt;
        child = trak->end;
        if (std::memcmp(trak->type, "trak", 4) != 0) continue;
        const std::optional<SAtom> media = Child(movie, *trak, "mdia");
        const std::optional<SAtom> handler = media ? Child(movie, *media, "hdlr") : std::nullopt;
        // The handler's subtype follows its version, flags and component type.
        if (handler && handler->contents + 12 <= handler->end &&
            std::memcmp(&movie[handler->contents + 8], subtype, 4) == 0)
            return trak;
    }
    return std::nullopt;
}

// Adds `delta` to the size of the atom that starts at `at`, in whichever of its two size forms it has.
bool Grow(std::vector<std::uint8_t>& movie, std::uint64_t at, std::uint64_t delta) {
    const std::uint32_t size = BigEndian32(&movie[at]);
    if (size == 1) {
        const std::uint64_t large = (std::uint64_t(BigEndian32(&movie[at + 8])) << 32 | BigEndian32(&movie[at + 12]));
        PutBigEndian32(&movie[at + 8], std::uint32_t((large + delta) >> 32));
        PutBigEndian32(&movie[at + 12], std::uint32_t(large + delta));
        return true;
    }
    if (size < 8 || std::uint64_t(size) + delta > 0xFFFFFFFFu) return false;
    PutBigEndian32(&movie[at], std::uint32_t(size + delta));
    return true;
}

// A full atom (version 0, no flags) of `type` around `contents`.
std::vector<std::uint8_t> FullAtom(const char* type, const std::vector<std::uint8_t>& contents) {
    std::vector<std::uint8_t> atom;
    AppendBigEndian32(atom, std::uint32_t(12 + contents.size()));
    atom.insert(atom.end(), type, type + 4);
    AppendBigEndian32(atom, 0);
    atom.insert(atom.end(), contents.begin(), contents.end());
    return atom;
}

}  // namespace

bool EnableTimeCodeTrack(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    const std::optional<SMovieResource> movie = ReadMovieResource(file);
    if (!movie) return false;
    const std::vector<std::uint8_t>& moov = movie->bytes;
    const std::optional<SAtom> root = AtomAt(moov, 0, moov.size());
    const std::optional<SAtom> trak = root ? TrackOf(moov, *root, "tmcd") : std::nullopt;
    const std::optional<SAtom> header = trak ? Child(moov, *trak, "tkhd") : std::nullopt;
    if (!header || header->contents + 4 > header->end) return false;
    // The last byte of the track header's flags: bit 0 is "enabled".
    const std::uint64_t flags = header->contents + 3;
    const char enabled = char(moov[flags] | 1);
    file.seekp(std::streamoff(movie->start + flags));
    return file.write(&enabled, 1) && file.flush();
}

bool WriteTimeCodeRuns(const std::string& path, const std::vector<std::uint32_t>& frames) {
    // Runs of consecutive frame numbers: their first numbers and their lengths.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> runs;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (i > 0 && frames[i] == frames[i - 1] + 1)
            ++runs.back().second;
        else
            runs.emplace_back(frames[i], 1);
    if (runs.size() < 2) return true;

    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    std::optional<SMovieResource> movie = ReadMovieResource(file);
    if (!movie) return false;
    std::vector<std::uint8_t>& moov = movie->bytes;
    // The new samples go where the movie resource is, and it after them: it must be the file's last atom, so that
    // nothing else moves and every other track's offsets stay valid.
    std::error_code failed;
    if (std::filesystem::file_size(path, failed) != movie->start + moov.size() || failed) return false;
    const std::optional<SAtom> root = AtomAt(moov, 0, moov.size());
    const std::optional<SAtom> trak = root ? TrackOf(moov, *root, "tmcd") : std::nullopt;
    const std::optional<SAtom> media = trak ? Child(moov, *trak, "mdia") : std::nullopt;
    const std::optional<SAtom> information = media ? Child(moov, *media, "minf") : std::nullopt;
    const std::optional<SAtom> table = information ? Child(moov, *information, "stbl") : std::nullopt;
    const std::optional<SAtom> times = table ? Child(moov, *table, "stts") : std::nullopt;
    if (!times || times->contents + 8 > times->end) return false;

    // The track keeps its length: the runs share the muxer's single sample's duration by their frames, rounded so
    // that their sum is exact.
    std::uint64_t total = 0;
    const std::uint32_t entries = BigEndian32(&moov[times->contents + 4]);
    if (times->contents + 8 + std::uint64_t(entries) * 8 > times->end) return false;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = times->contents + 8 + std::uint64_t(i) * 8;
        total += std::uint64_t(BigEndian32(&moov[entry])) * BigEndian32(&moov[entry + 4]);
    }
    std::vector<std::uint8_t> stts, stsz, stsc, chunkOffsets, samples;
    AppendBigEndian32(stts, std::uint32_t(runs.size()));
    std::uint64_t counted = 0, reached = 0;
    for (const auto& [first, length] : runs) {
        counted += length;
        const std::uint64_t end = (total * counted + frames.size() / 2) / frames.size();
        if (end - reached > 0xFFFFFFFFu) return false;
        AppendBigEndian32(stts, 1);
        AppendBigEndian32(stts, std::uint32_t(end - reached));
        reached = end;
        AppendBigEndian32(samples, first);
    }
    AppendBigEndian32(stsz, 4);
    AppendBigEndian32(stsz, std::uint32_t(runs.size()));
    // One chunk holds every sample: its number, samples and description.
    for (const std::uint32_t value : {1u, 1u, std::uint32_t(runs.size()), 1u}) AppendBigEndian32(stsc, value);
    const std::uint64_t offset = movie->start + 8;  // past the new media data's header
    const bool large = offset > 0xFFFFFFFFu;
    AppendBigEndian32(chunkOffsets, 1);
    if (large)
        AppendBigEndian64(chunkOffsets, offset);
    else
        AppendBigEndian32(chunkOffsets, std::uint32_t(offset));

    // The sample table anew: the description and anything else as they were, the four tables replaced.
    std::vector<std::uint8_t> contents;
    for (std::uint64_t at = table->contents; at < table->end;) {
        const std::optional<SAtom> atom = AtomAt(moov, at, table->end);
        if (!atom) return false;
        at = atom->end;
        const std::string type(atom->type, 4);
        std::vector<std::uint8_t> replaced;
        if (type == "stts")
            replaced = FullAtom("stts", stts);
        else if (type == "stsz")
            replaced = FullAtom("stsz", stsz);
        else if (type == "stsc")
            replaced = FullAtom("stsc", stsc);
        else if (type == "stco" || type == "co64")
            replaced = FullAtom(large ? "co64" : "stco", chunkOffsets);
        else if (type == "stss" || type == "ctts" || type == "stps" || type == "sdtp")
            continue;  // of the muxer's one sample, not of the runs
        else
            replaced.assign(moov.begin() + std::ptrdiff_t(atom->start), moov.begin() + std::ptrdiff_t(atom->end));
        contents.insert(contents.end(), replaced.begin(), replaced.end());
    }
    const std::uint64_t oldSize = table->end - table->contents;
    if (contents.size() < oldSize) return false;  // the tables only grow; anything else is not the muxer's movie
    const std::uint64_t delta = contents.size() - oldSize;
    for (const SAtom* atom : {&*root, &*trak, &*media, &*information, &*table})
        if (!Grow(moov, atom->start, delta)) return false;
    moov.erase(moov.begin() + std::ptrdiff_t(table->contents), moov.begin() + std::ptrdiff_t(table->end));
    moov.insert(moov.begin() + std::ptrdiff_t(table->contents), contents.begin(), contents.end());

    std::vector<std::uint8_t> data;
    AppendBigEndian32(data, std::uint32_t(8 + samples.size()));
    data.insert(data.end(), {'m', 'd', 'a', 't'});
    data.insert(data.end(), samples.begin(), samples.end());
    file.seekp(std::streamoff(movie->start));
    return file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size())) &&
           file.write(reinterpret_cast<const char*>(moov.data()), std::streamsize(moov.size())) && file.flush();
}
