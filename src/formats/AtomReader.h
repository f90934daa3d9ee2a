#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/ByteSource.h"

/// Builds a four-character code as QuickTime and IFF files store it: the first letter in the top byte.
[[nodiscard]] constexpr std::uint32_t FourCc(const char (&code)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(code[0])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(code[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(code[2])} << 8 | static_cast<std::uint8_t>(code[3]);
}

/// Walks the atoms of a QuickTime file: entering an atom pushes it on a stack, leaving it moves past its end.
/// Each atom starts with a 32-bit big-endian size and type; a size of 1 means a 64-bit size follows, a size of
/// 0 that the atom runs to the end of its parent. An atom that claims to run past its parent ends the walk.
class CKvAtomReader {
public:
    /// Over a source that the caller keeps alive.
    explicit CKvAtomReader(IKvByteSource& source);
    /// Over a file of its own; false (with the reason) when it cannot be opened.
    CKvAtomReader() = default;
    [[nodiscard]] bool Open(const std::string& path, std::string& error);

    /// Reads the next atom header inside the current atom (or the file) and enters it; its type, 0 at the end
    /// or when the header is broken.
    [[nodiscard]] std::uint32_t EnterAtom();
    /// Moves to the end of the current atom and leaves it; false when no atom is open.
    [[nodiscard]] bool LeaveAtom();
    /// Skips sibling atoms until one of `type` is entered; false at the end (nothing entered then).
    [[nodiscard]] bool FindAtom(std::uint32_t type);

    /// Where the current atom's contents begin, and how many bytes they hold.
    [[nodiscard]] std::uint64_t DataPosition() const;
    [[nodiscard]] std::uint64_t DataSize() const;
    /// The read position (the next header or content byte).
    [[nodiscard]] std::uint64_t Position() const { return m_position; }
    void Seek(std::uint64_t position) { m_position = position; }
    /// Reads at the position and moves it on; false when fewer bytes remain in the current atom.
    [[nodiscard]] bool Read(void* buffer, std::uint64_t count);
    [[nodiscard]] std::uint32_t Depth() const { return static_cast<std::uint32_t>(m_stack.size()); }

private:
    struct Atom {
        std::uint32_t type;
        std::uint64_t dataStart;
        std::uint64_t end;
    };
    [[nodiscard]] std::uint64_t Limit() const;

    std::unique_ptr<CKvFileSource> m_file;
    IKvByteSource* m_source = nullptr;
    std::uint64_t m_position = 0;
    std::vector<Atom> m_stack;
};
