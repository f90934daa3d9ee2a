#include "remote/SocketConnection.h"

#include <chrono>

#include "platform/Socket.h"

CKvSocketConnection::CKvSocketConnection(platform::UniqueFd handle, const CKvString& peerHost, int peerPort,
                                         bool noDelay)
    : CKvSocket(true, noDelay), m_peerHost(peerHost), m_peerPort(peerPort), m_sender(*this) {
    Attach(std::move(handle));
    (void)m_sender.Start();
}

CKvSocketConnection::~CKvSocketConnection() {
    StopSender();
    // Only a peer that ended the stream first gets an orderly end back: to a peer that waits for our end as
    // proof that we read everything it sent, anything else must look like what it is.
    if (!HasPeerClosed() && GetHandle() >= 0) platform::ResetOnClose(GetHandle());
    CloseWithoutShutdown();
}

void CKvSocketConnection::StopSender() {
    m_stopSending.store(true, std::memory_order_release);
    {
        std::lock_guard lock(m_mutex);
        m_guarded.stop = true;
    }
    m_changed.notify_all();
    m_sender.RequestStop();
    m_sender.Wait();
    std::lock_guard lock(m_mutex);
    m_guarded.queue.clear();
}

bool CKvSocketConnection::Receive(void* buffer, std::uint32_t& size, int timeoutMs) {
    if (!IsOpen()) return false;
    const platform::EWaitResult ready = platform::WaitReadable(GetHandle(), timeoutMs);
    if (ready == platform::EWaitResult::TimedOut) return false;
    const long received = ready == platform::EWaitResult::Ready ? platform::ReceiveSome(GetHandle(), buffer, size) : -1;
    if (received <= 0) {
        if (received == 0) m_peerClosed.store(true, std::memory_order_release);
        End();
        return false;
    }
    size = std::uint32_t(received);
    return true;
}

bool CKvSocketConnection::SendNow(const CKvSocketPacket& packet) {
    return IsOpen() && platform::SendAll(GetHandle(), packet.bytes.data(), packet.bytes.size(), &m_stopSending);
}

void CKvSocketConnection::Queue(const void* data, std::uint32_t length) {
    if (!IsOpen()) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    {
        std::lock_guard lock(m_mutex);
        m_guarded.queue.push_back(CKvSocketPacket{std::vector<std::uint8_t>(bytes, bytes + length)});
    }
    m_changed.notify_all();
}

void CKvSocketConnection::SendQueued() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_guarded.stop || !m_guarded.queue.empty(); });
        if (m_guarded.stop) return;
        CKvSocketPacket packet = std::move(m_guarded.queue.front());
        m_guarded.queue.pop_front();
        m_guarded.writing = true;
        lock.unlock();
        const bool sent = SendNow(packet);
        m_lastSend.store(sent, std::memory_order_release);
        lock.lock();
        m_guarded.writing = false;
        if (!sent) {
            m_guarded.failed = true;
            End();
            m_guarded.queue.clear();  // the stream is broken: what follows cannot arrive either
        }
        m_changed.notify_all();
    }
}

bool CKvSocketConnection::Flush(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    const bool drained = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return m_guarded.stop || (m_guarded.queue.empty() && !m_guarded.writing);
    });
    return drained && !m_guarded.stop && !m_guarded.failed;
}

bool CKvSocketConnection::FinishSending(int timeoutMs) {
    if (!Flush(timeoutMs)) return false;
    return bool(platform::ShutdownSending(GetHandle()));
}
