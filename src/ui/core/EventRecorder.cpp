#include "ui/core/EventRecorder.h"

#include <chrono>
#include <thread>

#include "core/Clock.h"
#include "core/Environment.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"

namespace {

/// The process clock in whole milliseconds, in the 32 bits that recordings count in.
std::uint32_t NowMs() {
    return static_cast<std::uint32_t>(CKvClock::Instance().Now() / 1000000u);
}

}  // namespace

class CKvEventRecorder::Writer {
public:
    [[nodiscard]] bool Open(const CKvString& path) { return m_file.Create(path, false); }

    void Write(const CKvEvent& event) {
        const std::uint32_t now = NowMs();
        const std::uint32_t interval = now >= m_previousMs ? now - m_previousMs : 0;
        m_previousMs = now;
        CKvString line;
        line.Format("%u - %s\r\n", interval, event.ToText().GetText());
        m_file.Write(line.GetText(), static_cast<std::uint64_t>(line.GetLength()));
    }

private:
    CKvFile m_file;
    std::uint32_t m_previousMs = NowMs();
};

class CKvEventRecorder::Player : public CKvThread {
public:
    Player(CKvEventQueue& queue, std::atomic<bool>& replaying, bool loop, bool untimed)
        : CKvThread("EventPlayer"), m_queue(queue), m_replaying(replaying), m_loop(loop), m_untimed(untimed) {}
    ~Player() override {
        RequestStop();
        Wait();
    }

    [[nodiscard]] bool Open(const CKvString& path) {
        return m_file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false);
    }

protected:
    void Run() override {
        // A pass that replays nothing ends a loop too: rewinding a file without events would spin for ever.
        while (PlayFile() && m_loop && m_postedInPass > 0) m_file.Seek(0, ESeekOrigin::Start);
        m_replaying.store(false, std::memory_order_release);
    }

private:
    /// One pass over the file; false when a stop was requested.
    bool PlayFile() {
        m_postedInPass = 0;
        CKvString line;
        while (m_file.ReadLine(line, true)) {
            if (IsStopRequested()) return false;
            CKvString delay;
            if (!line.NextToken(CKvString("- \t"), delay)) continue;
            if (!m_untimed && !WaitFor(delay.AsUInt())) return false;
            line.Trim(CKvString("- \t"));
            auto event = CKvEvent::FromText(line);
            if (event == nullptr || RunsSystemCommand(*event)) continue;
            m_queue.PostEvent(std::move(event), true);
            ++m_postedInPass;
        }
        return !IsStopRequested();
    }

    /// A recording is a file that anyone can hand over: it may drive the interface, but never the system's
    /// commands, which launch programs and change the machine's set-up.
    static bool RunsSystemCommand(const CKvEvent& event) {
        if (event.GetType() != EEventType::Command) return false;
        const CKvCommandMessage* message = static_cast<const CKvCommandEvent&>(event).message.get();
        return message != nullptr && message->GetName().StartsWith(CKvString("System."), false);
    }

    /// Sleeps until `intervalMs` after the previous event; false when a stop came first.
    bool WaitFor(std::uint32_t intervalMs) {
        while (NowMs() - m_previousMs < intervalMs) {
            if (IsStopRequested()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_previousMs = NowMs();
        return true;
    }

    CKvEventQueue& m_queue;
    std::atomic<bool>& m_replaying;
    CKvFile m_file;
    std::uint32_t m_previousMs = NowMs();
    std::uint32_t m_postedInPass = 0;
    const bool m_loop;
    const bool m_untimed;
};

CKvEventRecorder::CKvEventRecorder(CKvEventQueue& queue) : m_queue(queue) {}

CKvEventRecorder::~CKvEventRecorder() {
    Stop();
}

const CKvString& CKvEventRecorder::GetDefaultPath() {
    if (m_defaultPath.IsEmpty()) {
        m_defaultPath = CKvEnvironment::Instance().GetLogFolder();
        if (!m_defaultPath.IsEmpty() && !m_defaultPath.EndsWith(CKvString("/"))) m_defaultPath += CKvString("/");
        m_defaultPath += CKvString("current.kvev");
    }
    return m_defaultPath;
}

bool CKvEventRecorder::StartRecording(const CKvString& path) {
    Stop();
    auto writer = std::make_unique<Writer>();
    if (!writer->Open(path.IsEmpty() ? GetDefaultPath() : path)) return false;
    m_writer = std::move(writer);
    return true;
}

bool CKvEventRecorder::StartPlayback(const CKvString& path, bool loop, bool untimed) {
    Stop();
    auto player = std::make_unique<Player>(m_queue, m_replaying, loop, untimed);
    if (!player->Open(path.IsEmpty() ? GetDefaultPath() : path)) return false;
    m_replaying.store(true, std::memory_order_release);
    if (!player->Start()) {
        m_replaying.store(false, std::memory_order_release);
        return false;
    }
    m_player = std::move(player);
    return true;
}

void CKvEventRecorder::Stop() {
    if (m_player) {
        m_player.reset();  // stops the thread and waits for it
        m_replaying.store(false, std::memory_order_release);
    } else {
        m_writer.reset();
    }
}

void CKvEventRecorder::RecordEvent(const CKvEvent& event) {
    if (m_writer) m_writer->Write(event);
}
