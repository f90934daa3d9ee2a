#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "app/SessionDocument.h"
#include "app/SessionFiles.h"
#include "core/Thread.h"

class CKvLogger;
class IKvSettings;

/// The thread "SvApp AutoSave": writes the open composition to the autosave files in the background, after the
/// program has been idle for "AutoSave.IntervalSeconds" (default 5) and in any case every
/// "AutoSave.AlwaysIntervalMinutes" (default 5), while "AutoSave.Enabled" (default true) is set.
///
/// `Check` belongs to the main thread, and so does the copy of the composition that a save writes: the panels
/// write the composition and the objects in it in place outside any edit, so the copy is taken there, between
/// two of their writes and never inside an open edit, and shares none of what they change. The thread makes the
/// file text of the copy and writes it, so that the main thread waits only for the copy. At a normal exit the
/// destructor waits for a running save and removes the autosave files, unless the work is not safe elsewhere
/// (`KeepAutosavesAtExit`).
class CKvAutosaveThread : public CKvThread {
public:
    /// All borrowed; they outlive the thread. `beforeSave` runs on the main thread before each save starts (it
    /// saves the user settings and the browsers' order files).
    CKvAutosaveThread(CKvSessionDocument& document, IKvSettings& settings, const CKvSessionFiles& files, CKvLogger& log,
                      std::function<void()> beforeSave);
    ~CKvAutosaveThread() override;

    /// From the playback step (`idle` false: only the long deadline counts) and the idle timer (true). A save
    /// that falls due while an edit is open (a drag holds one) starts on the first call after it has closed.
    void Check(bool idle);
    /// Leaves the autosave files at exit: the last session could not be written, so they hold the work.
    void KeepAutosavesAtExit() { m_keepAtExit = true; }

    static constexpr std::uint64_t kUnarmed = ~std::uint64_t(0);

protected:
    void Run() override;

private:
    /// Reads both intervals (at least one second and one minute) into the thread's copy.
    void ReadIntervals();
    void Arm(std::uint64_t now);

    CKvSessionDocument& m_document;
    IKvSettings& m_settings;
    const CKvSessionFiles& m_files;
    CKvLogger& m_log;
    std::function<void()> m_beforeSave;
    // Written by the main thread while the thread does not run, read and re-armed by the thread at its end.
    std::atomic<std::uint64_t> m_idleDeadline{kUnarmed};
    std::atomic<std::uint64_t> m_longDeadline{kUnarmed};
    std::atomic<std::uint64_t> m_idleIntervalNs{0};
    std::atomic<std::uint64_t> m_longIntervalNs{0};
    bool m_keepAtExit = false;
    bool m_waitLogged = false;  // the wait for an open edit was said for the save that is due
    // Taken and released by the main thread while the thread does not run; the thread saves it.
    CKvSessionDocument::SCopy m_copy;
};
