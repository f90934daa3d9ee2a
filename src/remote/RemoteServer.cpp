#include "remote/RemoteServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/SystemInfo.h"

namespace {

// The listener is watched in waits of this length, between which ended peers are removed and discovery is
// answered; a new peer is taken as soon as it knocks.
constexpr int kAcceptWaitMs = 100;
constexpr auto kListenerRetry = std::chrono::milliseconds(100);
// A peer's thread looks at its stop request at least this often.
constexpr int kPeerPollMs = 10;

}  // namespace

CKvRemoteServerPeer::CKvRemoteServerPeer(CKvRemoteServer& server, std::unique_ptr<CKvSocketConnection> stream)
    : CKvThread("RIServer Connection"), m_server(server), m_host(stream->GetPeerHost()), m_port(stream->GetPeerPort()) {
    m_fifo = std::make_unique<CKvSocketFifoConnection>(std::move(stream), &m_session);
    (void)Start();
}

CKvRemoteServerPeer::~CKvRemoteServerPeer() {
    RequestStop();
    Wait();
    m_fifo->Stop();
    m_session.Detach(*m_fifo);
    m_fifo.reset();
}

void CKvRemoteServerPeer::ServeConnection() {
    // The session is attached on the FIFO connection's thread, which queues "RemoteConnection.New" first of all:
    // greet only once it is, so that the greeting is not dropped.
    std::unique_ptr<CKvCommandMessage> message;
    while (!IsStopRequested() && !(message = m_session.WaitIncoming(kPeerPollMs))) {
    }
    if (!message) return;
    m_session.SendMessage(CKvCommandMessage("KVX.Alive"));
    // The session queues "RemoteConnection.Close" after it has parsed the last bytes of the stream: up to then
    // every command that arrived is handed on, also those that came just before the peer closed.
    for (;;) {
        if (message) {
            const bool closed = message->GetName().EqualsNoCase("RemoteConnection.Close");
            if (!IsSessionMessage(*message) && !message->GetName().EqualsNoCase("KVX.Alive")) {
                m_server.DeliverFromPeer(std::move(message));
            }
            if (closed) return;
        }
        if (IsStopRequested()) return;
        message = m_session.WaitIncoming(kPeerPollMs);
    }
}

CKvRemoteServer::CKvRemoteServer(CKvCommandQueue* queue) : CKvRemoteNode("KVXServer", true, queue) {}

CKvRemoteServer::~CKvRemoteServer() {
    RequestStop();
    Wait();
}

void CKvRemoteServer::Stop() {
    RequestStop();
    Wait();
    std::lock_guard lock(m_discoveryMutex);
    m_capabilities = 0;
}

void CKvRemoteServer::Reconfigure(int port, bool loopbackOnly, std::int32_t capabilities, const CKvString& name,
                                  int discoveryBasePort) {
    if (port != m_port || loopbackOnly != m_loopbackOnly) {
        if (IsRunning()) Stop();
        m_port = port;
        m_loopbackOnly = loopbackOnly;
        SetStatus("Reinitializing...", ERemoteStatus::Starting);
    }
    {
        std::lock_guard lock(m_discoveryMutex);
        if (capabilities != m_capabilities || name.Compare(m_name) != 0) {
            m_capabilities = capabilities;
            m_name = name;
            m_discoverySocket.reset();
            m_discoveryPort = 0;
            if (capabilities != 0) OpenDiscoverySocket(discoveryBasePort);
        }
    }
    (void)Start();
}

void CKvRemoteServer::OpenDiscoverySocket(int basePort) {
    for (int i = 0; i < kDiscoveryPortCount && !m_discoverySocket; ++i) {
        try {
            m_discoverySocket = std::make_unique<CKvUdpSocket>(basePort + i);
            m_discoveryPort = m_discoverySocket->GetPort();
        } catch (const CKvError&) {
            // taken: try the next one
        }
    }
}

int CKvRemoteServer::GetDiscoveryPort() {
    std::lock_guard lock(m_discoveryMutex);
    return m_discoveryPort;
}

void CKvRemoteServer::Run() {
    SetStatus("Starting up...", ERemoteStatus::Starting);
    bool failureLogged = false;  // once for each run: it is tried again every tenth of a second
    while (!IsStopRequested()) {
        std::unique_ptr<CKvTcpListener> listener;
        try {
            listener = std::make_unique<CKvTcpListener>(m_port, m_loopbackOnly, -1);
        } catch (const CKvError& error) {
            SetStatus("Failed to create local socket", ERemoteStatus::Failed);
            // A port that another program holds (another Tintara) would leave the launcher talking to that one.
            CKvLogger* logger = m_logger.load(std::memory_order_acquire);
            if (logger != nullptr && !failureLogged)
                logger->Log("KVXServer", "Cannot listen for remote commands on port %d: %s; trying until it is free",
                            m_port, error.GetMessage().GetText());
            failureLogged = true;
            std::this_thread::sleep_for(kListenerRetry);
            continue;
        }
        if (CKvLogger* logger = m_logger.load(std::memory_order_acquire); logger != nullptr && failureLogged)
            logger->Log("KVXServer", "Listening for remote commands on port %d", listener->GetPort());
        failureLogged = false;
        m_listeningPort.store(listener->GetPort(), std::memory_order_release);
        if (!m_loopbackOnly) {
            if (CKvLogger* logger = m_logger.load(std::memory_order_acquire)) {
                logger->Log("KVXServer",
                            "Listening for remote commands on every network interface, port %d: the protocol has "
                            "no login, so anyone who can reach this port can control the program",
                            listener->GetPort());
            }
        }
        SetStatus("Server running...", ERemoteStatus::Running);
        ServeListener(*listener);
        RemoveAllPeers();
        m_listeningPort.store(0, std::memory_order_release);
    }
}

void CKvRemoteServer::ServeListener(CKvTcpListener& listener) {
    while (!IsStopRequested()) {
        if (!listener.IsOpen()) {
            SetStatus("Local listening socket lost - re-opening...", ERemoteStatus::Failed);
            return;
        }
        AnswerDatagrams();
        RemoveEndedPeers();
        if (auto stream = listener.Accept(true, kAcceptWaitMs)) {
            SetStatusText(stream->GetPeerHost() + " - requests to connect...");
            RegisterStream(std::move(stream));
        }
    }
}

void CKvRemoteServer::RegisterStream(std::unique_ptr<CKvSocketConnection> stream) {
    std::lock_guard lock(m_peersMutex);
    const CKvString host = stream->GetPeerHost();
    const auto same = std::find_if(m_peers.begin(), m_peers.end(), [&](const auto& peer) {
        return peer->GetPort() == stream->GetPeerPort() && peer->GetHost().EqualsNoCase(host.GetText());
    });
    if (same != m_peers.end()) {
        SetStatusText("Removing previous connection to " + host);
        m_peers.erase(same);
    }
    SetStatusText("Connected to " + host);
    m_peers.push_back(std::make_unique<CKvRemoteServerPeer>(*this, std::move(stream)));
}

void CKvRemoteServer::RemoveEndedPeers() {
    std::lock_guard lock(m_peersMutex);
    for (auto peer = m_peers.begin(); peer != m_peers.end();) {
        if ((*peer)->IsRunning()) {
            ++peer;
            continue;
        }
        SetStatusText("Connection " + (*peer)->GetHost() + " has exited.");
        peer = m_peers.erase(peer);
    }
}

void CKvRemoteServer::RemoveAllPeers() {
    for (;;) {
        std::unique_ptr<CKvRemoteServerPeer> peer;
        {
            std::lock_guard lock(m_peersMutex);
            if (m_peers.empty()) return;
            peer = std::move(m_peers.back());
            m_peers.pop_back();
        }
        peer.reset();  // outside the lock: its thread may be sending
    }
}

void CKvRemoteServer::Send(const CKvCommandMessage& message) {
    std::lock_guard lock(m_peersMutex);
    for (const auto& peer : m_peers) {
        if (peer->GetSession().IsConnected()) peer->GetSession().SendMessage(message);
    }
}

bool CKvRemoteServer::IsConnected() {
    std::lock_guard lock(m_peersMutex);
    return !m_peers.empty();
}

std::size_t CKvRemoteServer::GetPeerCount() {
    std::lock_guard lock(m_peersMutex);
    return m_peers.size();
}

void CKvRemoteServer::AddDatagramHandler(IKvDatagramHandler* handler) {
    std::lock_guard lock(m_discoveryMutex);
    m_datagramHandlers.push_back(handler);
}

void CKvRemoteServer::RemoveDatagramHandler(IKvDatagramHandler* handler) {
    std::lock_guard lock(m_discoveryMutex);
    std::erase(m_datagramHandlers, handler);
}

void CKvRemoteServer::AnswerDatagrams() {
    std::lock_guard lock(m_discoveryMutex);
    if (!m_discoverySocket) return;
    std::uint8_t buffer[kDiscoveryReceiveSize];
    for (;;) {
        std::uint32_t length = sizeof buffer;
        CKvString sender;
        if (!m_discoverySocket->Receive(buffer, length, &sender, 0)) return;
        if (!IsDiscoveryDatagram(buffer, length)) continue;
        const std::uint32_t answerPort = ReadDiscoveryU32(buffer + 4);
        CKvDiscoveryIdentity identity;
        identity.discoveryPort = std::uint32_t(m_discoveryPort);
        identity.tcpPort = std::uint32_t(GetListeningPort());
        identity.capabilities = std::uint32_t(m_capabilities);
        identity.guid = ProcessNodeGuid();
        identity.computerName = ComputerName();
        identity.serverName = m_name;
        WriteDiscoveryU32(buffer + 4, identity.discoveryPort);  // the buffer has room past a short datagram
        WriteDiscoveryU32(buffer + 8, identity.tcpPort);
        const bool consumed = std::any_of(m_datagramHandlers.begin(), m_datagramHandlers.end(), [&](auto* handler) {
            return handler->OnDatagram(buffer, length, sender, answerPort);
        });
        if (consumed) continue;
        const std::vector<std::uint8_t> answer = BuildDiscoveryAnswer(buffer, length, identity);
        if (answer.empty() || answerPort == 0 || answerPort > 65535) continue;
        try {
            CKvUdpSocket reply(CKvString{}, int(answerPort));
            (void)reply.Send(answer.data(), std::uint32_t(answer.size()), sender);
        } catch (const CKvError&) {
            // no socket to answer with: the asker asks again
        }
    }
}

bool StartRemoteServerFromSettings(CKvRemoteServer& server, IKvSettings& settings, CKvLogger* logger) {
    const std::uint32_t mode = settings.GetOrInitUInt("RemotingInterface.ListeningMode", 1);
    const std::int32_t port = settings.GetOrInitInt("RemotingInterface.Port", CKvRemoteServer::kDefaultPort);
    if (mode == 0 || port <= 0) return false;
    server.SetLogger(logger);
    server.Reconfigure(port, mode == 1, 0, "Tintara", kDiscoveryRequestBasePort);
    return true;
}
