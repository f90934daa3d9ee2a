#include "remote/SocketFifoConnection.h"

#include <chrono>
#include <thread>

namespace {

// One pass reads at most this many buffers before it lets the handler parse them, so that a peer that sends
// without pause cannot grow the FIFO without bound or keep the handler from its keep-alive.
constexpr int kReadsPerPass = 64;
// A connector whose peer refuses pauses this long before it tries again, instead of spinning.
constexpr auto kRetryPause = std::chrono::milliseconds(10);

}  // namespace

CKvSocketFifoConnection::CKvSocketFifoConnection(std::unique_ptr<CKvSocketConnection> stream, CKvConnection* handler)
    : CKvThread("SocketFiFoConnection"),
      m_handler(handler),
      m_servesOneStream(stream != nullptr),
      m_stream(std::move(stream)),
      m_buffer(std::make_unique<std::uint8_t[]>(kReceiveBufferSize)) {
    (void)Start();
}

CKvSocketFifoConnection::CKvSocketFifoConnection(std::unique_ptr<CKvSocketConnection> stream,
                                                 std::unique_ptr<CKvConnection> handler, bool reconnect)
    : CKvThread("SocketFiFoConnection"),
      m_ownedHandler(std::move(handler)),
      m_handler(m_ownedHandler.get()),
      m_servesOneStream(stream != nullptr || !reconnect),
      m_stream(std::move(stream)),
      m_buffer(std::make_unique<std::uint8_t[]>(kReceiveBufferSize)) {
    (void)Start();
}

CKvSocketFifoConnection::~CKvSocketFifoConnection() {
    Stop();
    {
        std::lock_guard lock(m_streamMutex);
        m_stream.reset();
    }
}

void CKvSocketFifoConnection::Stop() {
    {
        std::lock_guard lock(m_stateMutex);
        m_stopping = true;
    }
    m_stateChanged.notify_all();
    RequestStop();
    Wait();
}

bool CKvSocketFifoConnection::IsConnected() {
    std::lock_guard lock(m_streamMutex);
    return m_stream && m_stream->IsOpen() && m_receiving.load(std::memory_order_acquire);
}

void CKvSocketFifoConnection::SetConnection(std::unique_ptr<CKvSocketConnection> stream) {
    std::lock_guard lock(m_streamMutex);
    m_stream = std::move(stream);
}

CKvString CKvSocketFifoConnection::PeerHost() {
    std::lock_guard lock(m_streamMutex);
    return m_stream ? m_stream->GetPeerHost() : CKvString();
}

void CKvSocketFifoConnection::Send(const void* data, std::uint32_t length) {
    std::lock_guard lock(m_streamMutex);
    if (m_stream) m_stream->Queue(data, length);
}

bool CKvSocketFifoConnection::FinishSending(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::lock_guard lock(m_streamMutex);
        // A stream that already ended cannot confirm anything: the peer may have left before reading.
        if (!m_stream || !m_stream->IsOpen() || !m_stream->FinishSending(timeoutMs)) return false;
    }
    std::unique_lock lock(m_stateMutex);
    const bool ended =
        m_stateChanged.wait_until(lock, deadline, [this] { return !m_receiving.load(std::memory_order_acquire); });
    // Only an orderly end after ours proves that the peer read everything; a reset means it did not.
    return ended && m_endedInOrder;
}

void CKvSocketFifoConnection::Run() {
    while (!IsStopRequested()) {
        if (m_handler) m_handler->OnConnect(*this);
        {
            std::lock_guard lock(m_stateMutex);
            m_receiving.store(true, std::memory_order_release);
        }
        ReceiveLoop();
        {
            std::lock_guard lock(m_stateMutex);
            m_endedInOrder = m_stream && m_stream->HasPeerClosed();
            m_receiving.store(false, std::memory_order_release);
        }
        m_stateChanged.notify_all();
        if (m_handler) m_handler->OnDisconnect(*this);
        SetConnection(nullptr);
        // A served stream is not re-established: the owner deletes this connection once it has ended.
        if (m_servesOneStream) IdleUntilStopped();
    }
}

void CKvSocketFifoConnection::IdleUntilStopped() {
    std::unique_lock lock(m_stateMutex);
    while (!m_stopping && !IsStopRequested()) m_stateChanged.wait_for(lock, std::chrono::milliseconds(10));
}

void CKvSocketFifoConnection::ReceiveLoop() {
    CKvSocketConnection* stream = m_stream.get();  // replaced only on this thread
    if (!stream || !stream->IsOpen()) {
        // A connector gave up because a stop was asked for; do not spin meanwhile.
        if (!IsStopRequested()) std::this_thread::sleep_for(kRetryPause);
        return;
    }
    while (!IsStopRequested()) {
        bool arrived = false;
        std::uint32_t size = kReceiveBufferSize;
        for (int reads = 0; reads < kReadsPerPass && stream->Receive(m_buffer.get(), size, reads == 0 ? 10 : 0);
             ++reads) {
            CKvMutexLock lock(&m_fifo.GetMutex());
            if (!m_fifo.Append(m_buffer.get(), size)) {
                stream->End();  // no memory for what the peer sends: drop the peer, not the process
                break;
            }
            arrived = true;
            size = kReceiveBufferSize;
        }
        if (m_handler) {
            if (arrived) {
                m_handler->OnData(*this);
            } else {
                m_handler->OnIdle(*this);
            }
        }
        if (!stream->IsOpen()) break;
    }
}

CKvClientConnector::CKvClientConnector(const CKvString& host, int port, bool noDelay, CKvConnection* listener)
    : m_host(host), m_port(port), m_noDelay(noDelay), m_listener(listener) {
    m_host.NormalizeIPv4();
}

void CKvClientConnector::OnConnect(CKvSocketFifoConnection& connection) {
    while (!connection.IsStopRequested()) {
        try {
            if (auto stream = ConnectTcp(m_host, m_port, m_noDelay)) {
                connection.SetConnection(std::move(stream));
                if (m_listener) m_listener->OnConnect(connection);
                return;
            }
        } catch (const CKvError& error) {
            if (m_listener) m_listener->OnError(connection, error);
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

void CKvClientConnector::OnData(CKvSocketFifoConnection& connection) {
    if (m_listener) m_listener->OnData(connection);
}

void CKvClientConnector::OnIdle(CKvSocketFifoConnection& connection) {
    if (m_listener) m_listener->OnIdle(connection);
}

void CKvClientConnector::OnDisconnect(CKvSocketFifoConnection& connection) {
    if (m_listener) m_listener->OnDisconnect(connection);
}

CKvServerConnector::CKvServerConnector(int port, bool loopbackOnly, bool noDelay, CKvConnection* listener)
    : m_socket(port, loopbackOnly, -1), m_noDelay(noDelay), m_listener(listener) {}

void CKvServerConnector::OnConnect(CKvSocketFifoConnection& connection) {
    while (!connection.IsStopRequested()) {
        if (auto stream = m_socket.Accept(m_noDelay)) {
            connection.SetConnection(std::move(stream));
            if (m_listener) m_listener->OnConnect(connection);
            return;
        }
    }
}

void CKvServerConnector::OnData(CKvSocketFifoConnection& connection) {
    if (m_listener) m_listener->OnData(connection);
}

void CKvServerConnector::OnIdle(CKvSocketFifoConnection& connection) {
    if (m_listener) m_listener->OnIdle(connection);
}

void CKvServerConnector::OnDisconnect(CKvSocketFifoConnection& connection) {
    if (m_listener) m_listener->OnDisconnect(connection);
}

std::unique_ptr<CKvSocketFifoConnection> CreateClientFifoConnection(const CKvString& host, int port, bool noDelay,
                                                                    CKvConnection* listener, bool reconnect) {
    return std::make_unique<CKvSocketFifoConnection>(
        nullptr, std::make_unique<CKvClientConnector>(host, port, noDelay, listener), reconnect);
}

std::unique_ptr<CKvSocketFifoConnection> CreateServerFifoConnection(int port, bool loopbackOnly, bool noDelay,
                                                                    CKvConnection* listener) {
    return std::make_unique<CKvSocketFifoConnection>(
        nullptr, std::make_unique<CKvServerConnector>(port, loopbackOnly, noDelay, listener));
}
