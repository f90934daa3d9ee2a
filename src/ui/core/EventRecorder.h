#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/File.h"
#include "core/String.h"
#include "core/Thread.h"

class CKvEvent;
class CKvEventQueue;

/// Writes each event that the queue dispatches as one line of an event recording (".kvev"), and plays such a
/// file back into the queue with the recorded timing. A line is the milliseconds since the previous event, " - "
/// and the event's text form, ended by CR LF. At most one of recording and replay runs. Main thread, except that
/// `IsReplaying` may be asked from any thread.
class CKvEventRecorder {
public:
    explicit CKvEventRecorder(CKvEventQueue& queue);
    virtual ~CKvEventRecorder();
    CKvEventRecorder(const CKvEventRecorder&) = delete;
    CKvEventRecorder& operator=(const CKvEventRecorder&) = delete;

    /// Stops what runs and records into `path` (empty: the default file), replacing what it held. False when the
    /// file cannot be created.
    bool StartRecording(const CKvString& path);
    /// Stops what runs and replays `path` (empty: the default file) on the "EventPlayer" thread: with `loop` from
    /// the start again at its end, with `untimed` without waiting between events. False when the file cannot be
    /// opened or the thread cannot start.
    bool StartPlayback(const CKvString& path, bool loop, bool untimed);
    /// Ends a replay (waiting for its thread) or else a recording.
    void Stop();
    /// Writes the event's line while recording.
    void RecordEvent(const CKvEvent& event);

    [[nodiscard]] bool IsRecording() const { return m_writer != nullptr; }
    /// Whether a replay thread runs; any thread.
    [[nodiscard]] bool IsReplaying() const { return m_replaying.load(std::memory_order_acquire); }
    /// Recording, or a player exists (it may have reached the end of a file played once).
    [[nodiscard]] bool IsBusy() const { return m_writer || m_player; }

    /// The folder of the log followed by "current.kvev", unless set otherwise.
    [[nodiscard]] const CKvString& GetDefaultPath();
    void SetDefaultPath(const CKvString& path) { m_defaultPath = path; }

private:
    class Writer;
    class Player;

    CKvEventQueue& m_queue;
    CKvString m_defaultPath;  // empty until first asked
    std::unique_ptr<Player> m_player;
    std::unique_ptr<Writer> m_writer;
    std::atomic<bool> m_replaying{false};  // set when a player starts; cleared by its end and by Stop
};
