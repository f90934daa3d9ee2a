#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "core/Logger.h"

/// The log as a text file. It opens on its first line (every run starts a new file), begins with a header of
/// the build and, on request, the machine, and moves itself aside to "<path>.old" when it grows past its limit,
/// so exactly one older generation is kept. Writing never throws and never reports: a line that cannot be
/// written is lost, and the next line tries to open the file again. Safe to call from any thread.
class CKvLogFile : public CKvLogger {
public:
    /// Opens nothing yet. The limit is in KiB.
    CKvLogFile(const CKvString& path, std::uint32_t limitKiB, bool machineHeader);
    /// Writes the closing lines.
    ~CKvLogFile() override;
    CKvLogFile(const CKvLogFile&) = delete;
    CKvLogFile& operator=(const CKvLogFile&) = delete;

    void WriteText(const char* text) override;

    /// Closes the file with its closing lines, moves it to "<path>.old" and starts a new one with a full
    /// header. When the file cannot be moved, it is kept and continued, and the log stops rotating. False when
    /// the file cannot be opened again.
    [[nodiscard]] bool Rotate();
    /// Writes "Closing log file" and the date, and closes the file; the next line opens it anew.
    void Close();

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // The steps below run with m_mutex held; they call one another (opening logs a line, rotating closes).
    void WriteLocked(const CKvString& text);
    void LogLocked(const char* category, const char* message);
    [[nodiscard]] bool OpenLocked(bool append);
    void CloseLocked();
    [[nodiscard]] bool RotateLocked();
    void WriteHeaderLocked();

    const CKvString m_path;
    const bool m_machineHeader;

    std::mutex m_mutex;
    struct Guarded {  // by m_mutex
        std::unique_ptr<std::FILE, FileCloser> file;
        std::uint32_t limitKiB = 0;
    } m_guarded;
};
