#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "core/CommandMessage.h"
#include "core/Mutex.h"
#include "core/String.h"
#include "remote/SocketFifoConnection.h"

/// One end of a command-message session over TCP, between two workstations or between the launcher and the main
/// program. It is the handler of one socket FIFO connection: it frames outgoing messages, finds and checks the
/// frames that arrive, answers the session's own messages, sends a keep-alive every second, drops a peer after
/// 15 s without a good frame, and keeps what arrived (and what it reports itself) in an incoming queue that its
/// owner empties.
///
/// Session messages, by name: "RemoteConnection.New" (queued when attached), ".ConnectorID" (sent on attaching,
/// with the sender's connector ID), ".StillAlive" (keep-alive), ".TimeOut" (queued), ".Close" (queued when the
/// stream ended), ".RequestClose" (the peer asks to drop the stream), ".CRCFailed" (queued for a frame that
/// failed its check), ".RequestTime" and ".RemoteTime" (the time exchange).
///
/// The FIFO connection's thread calls the handler slots; the owner's thread sends and takes incoming messages.
/// The session never owns the FIFO connection.
class CKvRemoteConnection : public CKvConnection {
public:
    static constexpr std::uint64_t kKeepAliveNs = 1'000'000'000;
    static constexpr std::uint64_t kTimeOutNs = 15'000'000'000;

    CKvRemoteConnection();
    ~CKvRemoteConnection() override;
    CKvRemoteConnection(const CKvRemoteConnection&) = delete;
    CKvRemoteConnection& operator=(const CKvRemoteConnection&) = delete;

    void OnConnect(CKvSocketFifoConnection& connection) override { Attach(connection); }
    void OnData(CKvSocketFifoConnection& connection) override;
    void OnIdle(CKvSocketFifoConnection& connection) override { Tick(connection); }
    void OnDisconnect(CKvSocketFifoConnection& connection) override;

    /// Takes the FIFO connection, announces the connector ID and then queues "RemoteConnection.New".
    void Attach(CKvSocketFifoConnection& connection);
    /// Sends the keep-alive when due, and drops a peer that has been silent too long.
    void Tick(CKvSocketFifoConnection& connection);
    /// Forgets the FIFO connection if it is this one; its owner calls it before deleting it.
    void Detach(CKvSocketFifoConnection& connection);

    /// Frames and queues one message; dropped when no FIFO connection is attached.
    void SendMessage(const CKvCommandMessage& message);

    /// Drops bytes up to the next frame marker; true when a whole header is at the front.
    [[nodiscard]] bool SyncToHeader();
    /// Takes the frame at the front when all of it has arrived; false when more bytes are needed.
    [[nodiscard]] bool ReceiveFrame();

    /// The oldest incoming message, or null.
    [[nodiscard]] std::unique_ptr<CKvCommandMessage> PopIncoming();
    /// The oldest incoming message, waiting at most `timeoutMs` for one; null when none came.
    [[nodiscard]] std::unique_ptr<CKvCommandMessage> WaitIncoming(int timeoutMs);
    void QueueIncoming(std::unique_ptr<CKvCommandMessage> message);
    void ClearIncoming();

    /// A FIFO connection is attached and connected.
    [[nodiscard]] bool IsConnected();
    [[nodiscard]] CKvString PeerHost();
    /// Asks the FIFO connection's thread to stop; it then drops the stream.
    void Disconnect();

    /// Sends a time request with the next request number.
    void RequestTime();
    /// The estimate from the last answer: the peer's time at the moment the answer arrived, that moment on the
    /// local clock and the round trip in milliseconds. False until an answer to the last request arrived; each
    /// answer is read once.
    [[nodiscard]] bool GetTimeEstimate(std::uint64_t& remoteTime, std::uint64_t& localTime, double& roundTripMs);

    [[nodiscard]] const CKvString& GetConnectorId() const { return m_connectorId; }
    [[nodiscard]] CKvString GetPeerConnectorId();

private:
    void Send(const char* name);
    void QueueIncoming(const char* name);
    /// Looks at the first bytes of a new stream; false when they close it.
    [[nodiscard]] bool CheckOpening();
    /// Handles a frame that passed its check; false when the message was dropped.
    [[nodiscard]] bool Deliver(std::unique_ptr<CKvCommandMessage> message);
    void TakeTimeAnswer(const CKvCommandMessage& message, std::uint64_t receivedAt);

    const CKvString m_connectorId;

    // The connection mutex: re-entrant, since answering a frame sends while parsing holds it.
    CKvMutex m_connectionMutex;
    CKvSocketFifoConnection* m_fifo = nullptr;  // by m_connectionMutex; borrowed
    CKvString m_peerConnectorId;                // by m_connectionMutex
    bool m_openingChecked = false;              // by m_connectionMutex: the stream did not open like HTTP

    // Touched on the FIFO connection's thread only (Attach, OnData, Tick).
    std::uint64_t m_keepAliveDeadline = ~std::uint64_t(0);
    std::uint64_t m_timeOutDeadline = ~std::uint64_t(0);

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::unique_ptr<CKvCommandMessage>> m_incoming;  // by m_queueMutex, oldest first

    struct TimeExchange {  // by m_timeMutex
        bool replyArrived = false;
        std::uint64_t requestTime = 0;
        std::uint64_t replyTime = 0;
        std::uint64_t remoteTime = 0;
        std::uint32_t requestCounter = 0;
    };
    std::mutex m_timeMutex;
    TimeExchange m_time;
};
