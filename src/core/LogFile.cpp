#include "core/LogFile.h"

#include <cstdio>

#include "core/DateTime.h"
#include "core/LogHeader.h"

namespace {

constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
// The build that the first line of every log names: version, build number and date.
constexpr const char* kBuildStamp = " [ Build 6.0x236 / 2012-03-30 ]";

CKvString Normalized(CKvString path) {
    path.NormalizePath();
    return path;
}

}  // namespace

CKvLogFile::CKvLogFile(const CKvString& path, std::uint32_t limitKiB, bool machineHeader)
    : m_path(Normalized(path)), m_machineHeader(machineHeader) {
    m_guarded.limitKiB = limitKiB;
}

CKvLogFile::~CKvLogFile() {
    Close();
}

void CKvLogFile::WriteText(const char* text) {
    std::lock_guard lock(m_mutex);
    WriteLocked(CKvString(text));
}

bool CKvLogFile::Rotate() {
    std::lock_guard lock(m_mutex);
    return RotateLocked();
}

void CKvLogFile::Close() {
    std::lock_guard lock(m_mutex);
    CloseLocked();
}

void CKvLogFile::WriteLocked(const CKvString& text) {
    try {
        if (!m_guarded.file && !OpenLocked(false)) return;
        std::FILE* file = m_guarded.file.get();
        std::fputs(text.GetText(), file);
        std::fflush(file);
        const long position = std::ftell(file);
        if (position >= 0 && static_cast<std::uint64_t>(position) / 1024 > m_guarded.limitKiB) (void)RotateLocked();
    } catch (...) {
        // Logging never throws to its caller; the line is lost.
    }
}

void CKvLogFile::LogLocked(const char* category, const char* message) {
    WriteLocked(FormatLine(category, CKvString(message)));
}

bool CKvLogFile::OpenLocked(bool append) {
    // Close-on-exec: children never inherit the log.
    std::FILE* file = std::fopen(m_path.GetText(), append ? "ae" : "we");
    if (!file) return false;
    m_guarded.file.reset(file);
    std::fseek(file, 0, SEEK_END);
    WriteHeaderLocked();
    LogLocked("KvLog", "LogFile initialized");
    return true;
}

void CKvLogFile::WriteHeaderLocked() {
    std::FILE* file = m_guarded.file.get();
    const CKvString first = CKvDateTime::Now().FormatDate(true) + kBuildStamp + "\n";
    std::fputs(first.GetText(), file);
    const CKvString block = m_machineHeader ? MachineHeaderBlock() : CKvString("\n");
    std::fputs(block.GetText(), file);
    std::fflush(file);
}

void CKvLogFile::CloseLocked() {
    if (!m_guarded.file) return;
    // The closing lines never start a rotation: that would close the file a second time inside this close and
    // leave a fresh file behind that holds nothing but its header.
    const std::uint32_t limit = m_guarded.limitKiB;
    m_guarded.limitKiB = kNoLimit;
    LogLocked("KvLog", "Closing log file");
    m_guarded.limitKiB = limit;
    const CKvString last = "\n" + CKvDateTime::Now().FormatLocalDate() + "\n";
    std::fputs(last.GetText(), m_guarded.file.get());
    m_guarded.file.reset();
}

bool CKvLogFile::RotateLocked() {
    CloseLocked();
    // One older generation: the rename replaces an earlier ".old" file. When the file cannot be moved, its
    // lines are kept and the log grows on without further rotations.
    const CKvString old = m_path + ".old";
    if (std::rename(m_path.GetText(), old.GetText()) == 0) return OpenLocked(false);
    m_guarded.limitKiB = kNoLimit;
    return OpenLocked(true);
}
