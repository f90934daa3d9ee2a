#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Logger.h"
#include "core/settings/SettingsInterface.h"
#include "remote/RemoteDiscovery.h"
#include "remote/RemoteNode.h"
#include "remote/Socket.h"

class CKvRemoteServer;

/// Offered every discovery datagram before the server answers it; runs on the server's thread.
class IKvDatagramHandler {
public:
    virtual ~IKvDatagramHandler() = default;
    /// The datagram with the server's discovery and TCP ports written into bytes 4-11, the sender's address and
    /// the port the sender asked the answer to go to. True when it consumed the datagram.
    virtual bool OnDatagram(std::uint8_t* bytes, std::uint32_t length, const CKvString& sender,
                            std::uint32_t answerPort) = 0;
};

/// One connected peer of the server: a thread "RIServer Connection" that hands the peer's commands on, with the
/// peer's session and the FIFO connection that carries its stream.
class CKvRemoteServerPeer : public CKvThread {
public:
    CKvRemoteServerPeer(CKvRemoteServer& server, std::unique_ptr<CKvSocketConnection> stream);
    /// Stops the thread, then the FIFO connection (which closes the stream), then the session.
    ~CKvRemoteServerPeer() override;

    [[nodiscard]] const CKvString& GetHost() const { return m_host; }
    [[nodiscard]] int GetPort() const { return m_port; }
    [[nodiscard]] CKvRemoteConnection& GetSession() { return m_session; }

protected:
    void Run() override { ServeConnection(); }

private:
    /// Greets the peer with "KVX.Alive" and hands every command on until the stream has ended and all that
    /// came before its end is delivered.
    void ServeConnection();

    CKvRemoteServer& m_server;
    const CKvString m_host;
    const int m_port;
    CKvRemoteConnection m_session;
    std::unique_ptr<CKvSocketFifoConnection> m_fifo;
};

/// The remote server: a thread "KVXServer" that listens for peers, gives each a thread of its own, hands their
/// commands to its command queue (or to the application) and, with capabilities, answers discovery datagrams.
///
/// The protocol has no login: anyone who reaches the port drives the program. By default it listens on the
/// loopback interface only.
class CKvRemoteServer : public CKvRemoteNode {
public:
    static constexpr int kDefaultPort = 8800;

    /// Stopped until `Reconfigure`. `queue` is borrowed and may be null.
    explicit CKvRemoteServer(CKvCommandQueue* queue = nullptr);
    /// Stops the thread, which deletes every peer.
    ~CKvRemoteServer() override;

    /// Applies the settings and makes sure the thread runs. Port 0 lets the system choose (see
    /// GetListeningPort). Capabilities other than 0 open a discovery port, the first free one of the 12 from
    /// `discoveryBasePort`.
    void Reconfigure(int port, bool loopbackOnly, std::int32_t capabilities, const CKvString& name,
                     int discoveryBasePort);
    /// Stops the thread and switches discovery off.
    void Stop();

    /// Sends to every connected peer.
    void Send(const CKvCommandMessage& message) override;
    /// At least one peer is listed.
    [[nodiscard]] bool IsConnected() override;

    /// The port the listener is bound to; 0 while none listens.
    [[nodiscard]] int GetListeningPort() const { return m_listeningPort.load(std::memory_order_acquire); }
    /// The discovery port; 0 without discovery.
    [[nodiscard]] int GetDiscoveryPort();
    [[nodiscard]] std::size_t GetPeerCount();

    void AddDatagramHandler(IKvDatagramHandler* handler);
    void RemoveDatagramHandler(IKvDatagramHandler* handler);
    /// Where warnings go (listening on every interface); borrowed, may be null.
    void SetLogger(CKvLogger* logger) { m_logger.store(logger, std::memory_order_release); }

protected:
    void Run() override;

private:
    friend class CKvRemoteServerPeer;

    /// Serves one listener until it is lost or a stop is asked for.
    void ServeListener(CKvTcpListener& listener);
    void RegisterStream(std::unique_ptr<CKvSocketConnection> stream);
    void RemoveEndedPeers();
    void RemoveAllPeers();
    /// Answers every datagram waiting on the discovery socket.
    void AnswerDatagrams();
    void OpenDiscoverySocket(int basePort);
    void DeliverFromPeer(std::unique_ptr<CKvCommandMessage> message) { Deliver(std::move(message)); }

    // Set by Reconfigure while the thread is stopped; read by the thread.
    int m_port = 0;
    bool m_loopbackOnly = true;
    std::atomic<int> m_listeningPort{0};
    std::atomic<CKvLogger*> m_logger{nullptr};

    std::mutex m_discoveryMutex;  // guards the discovery members: Reconfigure may change them while the thread runs
    std::int32_t m_capabilities = 0;
    CKvString m_name;
    std::unique_ptr<CKvUdpSocket> m_discoverySocket;
    int m_discoveryPort = 0;
    std::vector<IKvDatagramHandler*> m_datagramHandlers;

    std::mutex m_peersMutex;
    std::vector<std::unique_ptr<CKvRemoteServerPeer>> m_peers;  // by m_peersMutex
};

/// The main program's remote server as its settings ask: "RemotingInterface.ListeningMode" (1, the default:
/// the loopback interface only; 0: no server; any other value: every interface) and "RemotingInterface.Port"
/// (8800 by default; 0 or less: no server), each stored with its default when missing. Starts the server with
/// discovery off and the name "Tintara"; false when the settings ask for no server. `logger` (borrowed, may be
/// null) is told when the server listens on every interface.
bool StartRemoteServerFromSettings(CKvRemoteServer& server, IKvSettings& settings, CKvLogger* logger = nullptr);
