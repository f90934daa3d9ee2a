#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "core/String.h"

/// A ZIP archive written through minizip and read back before it counts: every entry's digest, taken while
/// writing, must match the digest of what the archive returns. An archive that fails anywhere (an entry that
/// cannot be opened or written, a read-back that differs) is deleted, and so is one that is dropped unfinished:
/// the destructor deletes an archive that was never verified. Used by one thread at a time.
class CKvVerifiedZip {
public:
    CKvVerifiedZip() = default;
    ~CKvVerifiedZip();
    CKvVerifiedZip(const CKvVerifiedZip&) = delete;
    CKvVerifiedZip& operator=(const CKvVerifiedZip&) = delete;

    /// Creates (or truncates) the archive at `path`; an archive still open is first closed and verified.
    /// False when the file cannot be created.
    [[nodiscard]] bool Open(const CKvString& path);
    [[nodiscard]] bool IsOpen() const { return m_zip != nullptr; }

    /// Adds an entry compressed with deflate, stamped with the local time. False when the entry cannot be
    /// opened, written or closed; the archive then fails its verification.
    [[nodiscard]] bool Add(const std::string& name, std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool Add(const std::string& name, const std::string& text);

    /// Closes the archive and reads every entry back. True when every entry was written whole and reads back
    /// to its digest, no entry is missing and none is unknown (a "ReadMe.txt" is allowed). Otherwise the file is
    /// deleted. True when no archive is open.
    [[nodiscard]] bool CloseAndVerify();
    /// Closes the archive and deletes its file.
    void Abandon();

private:
    using Digest = std::array<std::uint8_t, 16>;

    [[nodiscard]] bool Verify();
    void Finish(bool keep);

    void* m_zip = nullptr;  // minizip's zipFile
    CKvString m_path;
    bool m_failed = false;
    std::map<std::string, Digest> m_digests;  // by lower-case entry name: entry names ignore case
};
