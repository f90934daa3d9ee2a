#include "MovieTrackFlags.h"

#include <cstdint>
#include <cstring>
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

}  // namespace

bool EnableTimeCodeTrack(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    // The top-level atoms by their headers alone: the movie resource follows the media data, which is large.
    std::uint64_t at = 0;
    std::vector<std::uint8_t> moov;
    std::uint64_t moovStart = 0;
    for (;;) {
        std::uint8_t header[16];
        file.seekg(std::streamoff(at));
        if (!file.read(reinterpret_cast<char*>(header), 8)) return false;
        std::uint64_t size = BigEndian32(header);
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(header + 8), 8)) return false;
            size = std::uint64_t(BigEndian32(header + 8)) << 32 | BigEndian32(header + 12);
        }
        if (size < 8) return false;  // an atom to the end of the file, or a broken one: no movie resource
        if (std::memcmp(header + 4, "moov", 4) == 0) {
            if (size > (std::uint64_t(64) << 20)) return false;
            moov.resize(std::size_t(size));
            file.seekg(std::streamoff(at));
            if (!file.read(reinterpret_cast<char*>(moov.data()), std::streamsize(size))) return false;
            moovStart = at;
            break;
        }
        at += size;
    }
    const std::optional<SAtom> root = AtomAt(moov, 0, moov.size());
    if (!root) return false;
    for (std::uint64_t child = root->contents; child < root->end;) {
        const std::optional<SAtom> trak = AtomAt(moov, child, root->end);
        if (!trak) return false;
        child = trak->end;
        if (std::memcmp(trak->type, "trak", 4) != 0) continue;
        const std::optional<SAtom> header = Child(moov, *trak, "tkhd");
        const std::optional<SAtom> media = Child(moov, *trak, "mdia");
        const std::optional<SAtom> handler = media ? Child(moov, *media, "hdlr") : std::nullopt;
        // The handler's subtype follows its version, flags and component type.
        if (!header || !handler || handler->contents + 12 > handler->end || header->contents + 4 > header->end ||
            std::memcmp(&moov[handler->contents + 8], "tmcd", 4) != 0)
            continue;
        // The last byte of the track header's flags: bit 0 is "enabled".
        const std::uint64_t flags = header->contents + 3;
        const char enabled = char(moov[flags] | 1);
        file.seekp(std::streamoff(moovStart + flags));
        return file.write(&enabled, 1) && file.flush();
    }
    return false;
}
