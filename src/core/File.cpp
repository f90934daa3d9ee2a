#include "core/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/Path.h"
#include "platform/Listing.h"
#include "platform/PathRules.h"

namespace {

// Unbuffered reads go in pieces of 16 MiB; each piece's pages are dropped from the cache once it is read.
constexpr std::uint64_t kUnbufferedPiece = 16u << 20;
constexpr std::size_t kReadAhead = 64u << 10;

bool IsMultiple(std::uint64_t value, std::uint32_t divisor) {
    return divisor != 0 && value % divisor == 0;
}

}  // namespace

// CKvFile

CKvFile::~CKvFile() {
    Close();
}

bool CKvFile::Open(const CKvString& path, EFileAccess access, EFileDisposition disposition, bool unbuffered) {
    Close();
    // A '\' from a path written on Windows separates folders here too.
    m_path = path;
    m_path.NormalizePath();
    m_unbuffered = false;
    m_flags = access == EFileAccess::ReadWrite ? O_RDWR : O_RDONLY;
    if (disposition == EFileDisposition::CreateAlways) m_flags |= O_CREAT;
    if (unbuffered) {
        if (access == EFileAccess::Read) {
            m_unbuffered = true;
        } else {
            m_flags |= O_DSYNC;  // writes go through to the disk; reads stay buffered
        }
    }
    if (!OpenDescriptor(disposition == EFileDisposition::CreateAlways)) return false;
    m_currentBuffered = !m_unbuffered;
    if (access == EFileAccess::ReadWrite && disposition == EFileDisposition::OpenExisting) Seek(0, ESeekOrigin::End);
    return true;
}

bool CKvFile::OpenDescriptor(bool truncate) {
    const std::string path = m_path.Str();
    if (path.empty() || platform::IsForeignPath(path)) return false;
    m_fd.Reset(platform::OpenCloseOnExec(path, m_flags | (truncate ? O_TRUNC : 0)));
    if (!m_fd.IsOpen()) return false;
    struct stat facts {};
    if (::fstat(m_fd.Get(), &facts) != 0 || S_ISDIR(facts.st_mode)) {
        m_fd.Reset();
        return false;
    }
    if (m_unbuffered) ::posix_fadvise(m_fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool CKvFile::Reopen(bool buffered) {
    if (IsOpen() && m_currentBuffered == buffered) return true;
    m_currentBuffered = buffered;
    m_fd.Reset();
    return OpenDescriptor(false);
}

void CKvFile::Close() {
    m_fd.Reset();
    m_position = 0;
    m_sizeKnown = false;
    m_sectorSize = 0;
    m_ahead.clear();
}

std::uint64_t CKvFile::Read(void* buffer, std::uint64_t count) {
    if (count == 0 || !IsOpen()) return 0;
    auto* bytes = static_cast<char*>(buffer);
    const std::uint32_t sector = m_unbuffered ? SectorSize() : 0;
    const bool direct = m_unbuffered && IsMultiple(reinterpret_cast<std::uintptr_t>(buffer), sector) &&
                        IsMultiple(count, sector) && IsMultiple(m_position, sector);
    std::uint64_t done = 0;
    if (!direct) {
        done = platform::ReadFullyAt(m_fd.Get(), bytes, count, m_position);
    } else {
        while (done < count) {
            const std::uint64_t piece = std::min(kUnbufferedPiece, count - done);
            const std::uint64_t got = platform::ReadFullyAt(m_fd.Get(), bytes + done, piece, m_position + done);
            ::posix_fadvise(m_fd.Get(), static_cast<off_t>(m_position + done), static_cast<off_t>(got),
                            POSIX_FADV_DONTNEED);
            done += got;
            if (got < piece) break;
        }
    }
    m_position += done;
    return done;
}

bool CKvFile::FillLineBuffer() {
    m_ahead.resize(kReadAhead);
    m_aheadOffset = m_position;
    const std::size_t got = platform::ReadFullyAt(m_fd.Get(), m_ahead.data(), m_ahead.size(), m_position);
    m_ahead.resize(got);
    return got > 0;
}

bool CKvFile::ReadLine(CKvString& line, bool stripNewline) {
    line = CKvString();
    if (!IsOpen()) return false;
    std::string text;
    bool any = false;
    for (;;) {
        const bool inside = m_position >= m_aheadOffset && m_position < m_aheadOffset + m_ahead.size();
        if (!inside && !FillLineBuffer()) break;
        const char* begin = m_ahead.data() + (m_position - m_aheadOffset);
        const char* end = m_ahead.data() + m_ahead.size();
        const char* feed = std::find(begin, end, '\n');
        const char* stop = feed == end ? end : feed + 1;
        any = true;
        for (const char* p = begin; p != feed; ++p) {
            if (*p != '\r') text += *p;
        }
        m_position += static_cast<std::uint64_t>(stop - begin);
        if (feed != end) {
            if (!stripNewline) text += '\n';
            break;
        }
    }
    line = CKvString(text);
    return any;
}

std::uint64_t CKvFile::Write(const void* data, std::uint64_t length) {
    if (!IsOpen() || length == 0) return 0;
    m_ahead.clear();
    const std::uint64_t written = platform::WriteFullyAt(m_fd.Get(), data, length, m_position);
    m_position += written;
    // The kept size must follow the file: a write past the end makes it longer.
    if (m_sizeKnown) m_size = std::max(m_size, m_position);
    return written;
}

std::uint64_t CKvFile::Seek(std::int64_t offset, ESeekOrigin origin) {
    if (m_unbuffered && !IsMultiple(static_cast<std::uint64_t>(offset), SectorSize())) return m_position;
    std::int64_t target;
    switch (origin) {
        case ESeekOrigin::Start:
            target = offset;
            break;
        case ESeekOrigin::Current:
            target = static_cast<std::int64_t>(m_position) + offset;
            break;
        case ESeekOrigin::End:
            target = static_cast<std::int64_t>(Size()) + offset;
            break;
        default:
            return m_position;
    }
    if (target >= 0) m_position = static_cast<std::uint64_t>(target);
    return m_position;
}

std::uint64_t CKvFile::Size() {
    if (!m_sizeKnown && IsOpen()) {
        struct stat facts {};
        if (::fstat(m_fd.Get(), &facts) != 0) return 0;
        m_size = static_cast<std::uint64_t>(facts.st_size);
        m_sizeKnown = true;
    }
    return m_sizeKnown ? m_size : 0;
}

bool CKvFile::UpdateTimes() {
    platform::PathFacts facts;
    const bool known = platform::QueryPath(m_path.Str(), facts).Ok();
    m_creationTime = known ? facts.creationTime : -1;
    m_modificationTime = known ? facts.modificationTime : -1;
    return m_creationTime != -1 && m_modificationTime != -1;
}

std::uint32_t CKvFile::SectorSize() {
    if (m_sectorSize == 0) {
        if (IsOpen()) {
            struct stat facts {};
            if (::fstat(m_fd.Get(), &facts) == 0 && facts.st_blksize > 0)
                m_sectorSize = static_cast<std::uint32_t>(facts.st_blksize);
        } else {
            CKvString folder = GetFolder(m_path);
            struct statvfs facts {};
            if (::statvfs(folder.IsEmpty() ? "." : folder.GetText(), &facts) == 0 && facts.f_bsize > 0)
                m_sectorSize = static_cast<std::uint32_t>(facts.f_bsize);
        }
        if (m_sectorSize == 0) m_sectorSize = 512;
    }
    return m_sectorSize;
}

std::uint64_t CKvFile::AlignUp(std::uint64_t value) {
    return m_unbuffered ? RoundUpToMultiple(value, std::uint64_t{SectorSize()}) : value;
}

std::uint64_t CKvFile::GetAllocationSize(std::uint64_t count) {
    return m_unbuffered ? count + 2 * std::uint64_t{SectorSize()} : count;
}

bool CKvFile::PadToBlock() {
    const std::uint64_t block = std::max<std::uint64_t>(8192, SectorSize());
    const std::uint64_t size = Size();
    const std::uint64_t pad = RoundUpToMultiple(size, block) - size;
    if (pad == 0) return true;
    m_position = size;
    const std::vector<char> zeros(pad, 0);
    return WriteAll(zeros.data(), pad);
}

// CKvStdioFile

CKvStdioFile::~CKvStdioFile() {
    (void)Close();
}

bool CKvStdioFile::Open(const CKvString& path, const char* mode) {
    (void)Close();
    CKvString file(path);
    file.NormalizePath();
    if (file.IsEmpty() || platform::IsForeignPath(file.View()) || mode == nullptr) return false;
    std::string flags;
    for (const char* m = mode; *m != 0; ++m) {
        if (*m != 't') flags += *m;  // text and binary are one here
    }
    flags += 'e';  // close-on-exec
    m_stream = std::fopen(file.GetText(), flags.c_str());
    return m_stream != nullptr;
}

bool CKvStdioFile::Close() {
    if (m_stream == nullptr) return true;
    const bool closed = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    return closed;
}

// CKvFilePool

void CKvFilePool::SetPath(const CKvString& path, bool unbuffered) {
    std::lock_guard lock(m_mutex);
    m_path = path;
    m_unbuffered = unbuffered;
}

CKvFile* CKvFilePool::Acquire() {
    std::lock_guard lock(m_mutex);
    auto free = std::find_if(m_files.begin(), m_files.end(), [](const Pooled& pooled) { return !pooled.inUse; });
    if (free == m_files.end()) {
        auto file = std::make_unique<CKvFile>();
        if (!file->Open(m_path, EFileAccess::Read, EFileDisposition::OpenExisting, m_unbuffered)) return nullptr;
        m_files.push_back(Pooled{std::move(file), false});
        free = m_files.end() - 1;
    }
    free->inUse = true;
    return free->file.get();
}

void CKvFilePool::Release(CKvFile* file) {
    std::lock_guard lock(m_mutex);
    for (Pooled& pooled : m_files) {
        if (pooled.file.get() == file) pooled.inUse = false;
    }
}

void CKvFilePool::Clear() {
    std::lock_guard lock(m_mutex);
    m_files.clear();
}
