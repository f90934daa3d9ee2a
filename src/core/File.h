#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ByteSink.h"
#include "core/String.h"
#include "platform/Descriptor.h"

/// value raised to the next multiple of divisor (value itself when it is one). divisor must not be 0.
[[nodiscard]] constexpr std::uint32_t RoundUpToMultiple(std::uint32_t value, std::uint32_t divisor) {
    const std::uint32_t raised = value + divisor - 1;
    return raised - raised % divisor;
}
[[nodiscard]] constexpr std::uint64_t RoundUpToMultiple(std::uint64_t value, std::uint64_t divisor) {
    const std::uint64_t raised = value + divisor - 1;
    return raised - raised % divisor;
}

/// How a file is opened. The numbers are those that callers have always passed.
enum class EFileAccess : int { Read = 0, ReadWrite = 1 };
enum class EFileDisposition : int { OpenExisting = 0, CreateAlways = 1 };

/// A file on a descriptor, read and written at its own position (pread and pwrite), for frame loaders, containers
/// and writers. Opened with the unbuffered request for reading, reads of whole sectors into sector-aligned memory
/// keep the file out of the system cache (the pages are dropped once read); any other read goes through the cache.
/// Not shared between threads.
class CKvFile : public CKvByteSink {
public:
    CKvFile() { AddTypeId<CKvFile>(); }
    ~CKvFile() override;
    CKvFile(const CKvFile&) = delete;
    CKvFile& operator=(const CKvFile&) = delete;

    /// Closes any open file first. Reopening an existing file read-write puts the position at its end, so writes
    /// append. An unbuffered request for read-write makes every write reach the disk before it returns.
    [[nodiscard]] bool Open(const CKvString& path, EFileAccess access, EFileDisposition disposition, bool unbuffered);
    /// Open for read-write, created anew (emptied when it exists).
    [[nodiscard]] bool Create(const CKvString& path, bool unbuffered) {
        return Open(path, EFileAccess::ReadWrite, EFileDisposition::CreateAlways, unbuffered);
    }
    /// Opens the kept path again with the kept access, buffered or not; nothing happens when it is open in that
    /// mode already. Reopening never empties the file.
    [[nodiscard]] bool Reopen(bool buffered);
    /// Position 0; size and sector size forgotten.
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_fd.IsOpen(); }
    [[nodiscard]] bool IsUnbuffered() const { return m_unbuffered; }
    /// The open file's descriptor (-1 when closed), borrowed: for mapping the file; it stays the file's.
    [[nodiscard]] int Descriptor() const { return m_fd.Get(); }

    /// Reads at the position and moves it on by the bytes read, which are returned (fewer at the end).
    std::uint64_t Read(void* buffer, std::uint64_t count);
    /// The next line: CRs dropped, the LF kept unless stripNewline. A last line without LF counts; false only
    /// when the end comes before any byte. Reads ahead in blocks, so a line costs no system call per byte.
    [[nodiscard]] bool ReadLine(CKvString& line, bool stripNewline);

    std::uint64_t Write(const void* data, std::uint64_t length) override;
    /// In unbuffered mode an offset that is not a whole number of sectors leaves the position as it is.
    std::uint64_t Seek(std::int64_t offset, ESeekOrigin origin) override;
    [[nodiscard]] std::uint64_t Position() override { return m_position; }
    /// The size, asked once and then kept up to date by this object's own writes.
    [[nodiscard]] std::uint64_t Size() override;
    [[nodiscard]] const CKvString& Name() const override { return m_path; }

    /// Reads the creation time (the birth time where the file system keeps one, else the last status change) and
    /// the modification time; false when either is not available.
    [[nodiscard]] bool UpdateTimes();
    /// Seconds since 1970 UTC, -1 until UpdateTimes succeeds.
    [[nodiscard]] std::int64_t CreationTime() const { return m_creationTime; }
    [[nodiscard]] std::int64_t ModificationTime() const { return m_modificationTime; }

    /// The file system's block size for the file, in bytes (asked once).
    [[nodiscard]] std::uint32_t SectorSize();
    /// The value raised to a whole number of sectors when unbuffered, unchanged otherwise.
    [[nodiscard]] std::uint64_t AlignUp(std::uint64_t value);
    /// Room to allocate for reading count bytes into sector-aligned memory: count plus two sectors when
    /// unbuffered, else count.
    [[nodiscard]] std::uint64_t GetAllocationSize(std::uint64_t count);
    /// Appends zero bytes up to the next multiple of the larger of 8,192 and the sector size.
    [[nodiscard]] bool PadToBlock();

private:
    [[nodiscard]] bool OpenDescriptor(bool truncate);
    [[nodiscard]] bool FillLineBuffer();

    platform::UniqueFd m_fd;
    CKvString m_path;
    int m_flags = 0;  // the open flags, kept to reopen
    bool m_unbuffered = false;
    bool m_currentBuffered = true;
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
    bool m_sizeKnown = false;
    std::uint32_t m_sectorSize = 0;  // 0 until asked
    std::int64_t m_creationTime = -1;
    std::int64_t m_modificationTime = -1;

    // ReadLine's read-ahead: bytes of the file from m_aheadOffset on; emptied by every write.
    std::vector<char> m_ahead;
    std::uint64_t m_aheadOffset = 0;
};

/// Owns a C library stream, for text files read and written with stdio (the log, the XML reader, settings).
class CKvStdioFile {
public:
    CKvStdioFile() = default;
    ~CKvStdioFile();
    CKvStdioFile(const CKvStdioFile&) = delete;
    CKvStdioFile& operator=(const CKvStdioFile&) = delete;

    /// Closes a previous stream and opens path with an fopen mode ("r", "wb", "at"…; 't' is the default here).
    /// The stream is close-on-exec. A path written on another machine is refused.
    [[nodiscard]] bool Open(const CKvString& path, const char* mode);
    /// fclose; false when the stream could not write out what it held.
    bool Close();
    [[nodiscard]] bool IsOpen() const { return m_stream != nullptr; }
    /// The stream, null when closed. Its users read and write it directly.
    [[nodiscard]] std::FILE* Stream() const { return m_stream; }

private:
    std::FILE* m_stream = nullptr;
};

/// Read-only files on one path, so that several loader threads read one container at once, each through its
/// own descriptor, without an open per frame. Acquire and Release may be called from any thread; a file is
/// used by one thread between the two.
class CKvFilePool {
public:
    CKvFilePool() = default;
    CKvFilePool(const CKvFilePool&) = delete;
    CKvFilePool& operator=(const CKvFilePool&) = delete;

    /// The path and mode of files opened from now on.
    void SetPath(const CKvString& path, bool unbuffered);
    /// A free pooled file, else a newly opened one; null when the file cannot be opened. The pool keeps it.
    [[nodiscard]] CKvFile* Acquire();
    /// Makes a file from Acquire free again; it stays open for the next one.
    void Release(CKvFile* file);
    /// Closes and forgets every file; none may be in use.
    void Clear();

private:
    struct Pooled {
        std::unique_ptr<CKvFile> file;
        bool inUse = false;
    };

    std::mutex m_mutex;
    std::vector<Pooled> m_files;  // by m_mutex
    CKvString m_path;             // by m_mutex
    bool m_unbuffered = false;    // by m_mutex
};
