#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/String.h"
#include "core/Thread.h"
#include "remote/Socket.h"

/// One block of bytes waiting to be written.
struct CKvSocketPacket {
    std::vector<std::uint8_t> bytes;
};

/// A connected TCP stream. Sending only queues a copy of the bytes; the stream's own thread "Socket" writes the
/// packets in queue order, so no caller ever waits on the network. Receiving is done by one reader thread.
class CKvSocketConnection : public CKvSocket {
public:
    /// Takes the descriptor (blocking mode, with the no-delay option) and starts the sender thread.
    CKvSocketConnection(platform::UniqueFd handle, const CKvString& peerHost, int peerPort, bool noDelay);
    /// Stops the sender (packets still queued are dropped), then closes: in order when the peer ended the stream
    /// first, else with a reset.
    ~CKvSocketConnection() override;

    /// Waits at most `timeoutMs` for bytes and reads up to `size` of them; `size` is then the count read. The end
    /// of the stream or an error ends the socket (IsOpen turns false) and gives false.
    [[nodiscard]] virtual bool Receive(void* buffer, std::uint32_t& size, int timeoutMs);
    /// Writes one packet now, in the caller's thread; true when every byte was taken.
    [[nodiscard]] virtual bool SendNow(const CKvSocketPacket& packet);

    /// Queues a copy of the bytes; nothing happens when the socket has ended.
    void Queue(const void* data, std::uint32_t length);
    /// Waits until every queued packet is written, at most `timeoutMs`. True when the queue is empty and no
    /// write has failed.
    [[nodiscard]] bool Flush(int timeoutMs);
    /// After the queued packets: ends the sending direction, so the peer reads the end of the stream once it
    /// has read everything before it. Receiving goes on.
    [[nodiscard]] bool FinishSending(int timeoutMs);

    [[nodiscard]] bool GetLastSend() const { return m_lastSend.load(std::memory_order_acquire); }
    /// The peer ended the stream in order (its last bytes were followed by the end of the stream), as opposed to
    /// a reset or an error.
    [[nodiscard]] bool HasPeerClosed() const { return m_peerClosed.load(std::memory_order_acquire); }
    [[nodiscard]] const CKvString& GetPeerHost() const { return m_peerHost; }
    /// The peer's port, in host byte order.
    [[nodiscard]] int GetPeerPort() const { return m_peerPort; }

private:
    class CSender : public CKvThread {
    public:
        explicit CSender(CKvSocketConnection& owner) : CKvThread("Socket"), m_owner(owner) {}
        ~CSender() override {
            RequestStop();
            Wait();
        }

    protected:
        void Run() override { m_owner.SendQueued(); }

    private:
        CKvSocketConnection& m_owner;
    };

    /// The sender's body: writes packets until asked to stop.
    void SendQueued();
    void StopSender();

    const CKvString m_peerHost;
    const int m_peerPort;
    std::atomic<bool> m_lastSend{false};
    std::atomic<bool> m_peerClosed{false};
    std::atomic<bool> m_stopSending{false};  // ends a write that waits for a peer that does not read

    struct Guarded {  // by m_mutex
        std::deque<CKvSocketPacket> queue;
        bool writing = false;  // the sender holds a packet taken off the queue
        bool failed = false;   // a write failed; nothing more is written
        bool stop = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;  // a packet came, a packet was written, or a stop was asked for
    Guarded m_guarded;
    CSender m_sender;  // last: it stops before the members above go
};
