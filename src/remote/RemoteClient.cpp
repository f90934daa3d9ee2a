#include "remote/RemoteClient.h"

#include <chrono>
#include <random>
#include <thread>

#include "core/Clock.h"

namespace {

constexpr auto kContactRetry = std::chrono::milliseconds(100);
// A contact waits for the stream in ten steps of 50 to 250 ms, so that clients that start together spread out.
constexpr int kContactSteps = 10;
constexpr int kAliveRounds = 50;
constexpr int kAliveRoundMs = 50;
// The thread looks at its stop request at least this often.
constexpr int kPollMs = 10;

std::mutex s_globalMutex;
std::unique_ptr<CKvRemoteClient> s_globalClient;  // by s_globalMutex

}  // namespace

CKvRemoteClient::CKvRemoteClient(const CKvString& host, int port, CKvCommandQueue* queue,
                                 const CKvString& notificationName)
    : CKvRemoteNode("KVXClient", false, queue), m_host(host), m_port(port), m_notificationName(notificationName) {
    (void)Start();
}

CKvRemoteClient::~CKvRemoteClient() {
    RequestStop();
    Wait();
}

void CKvRemoteClient::SetStatus(const CKvString& text, ERemoteStatus code, bool notify) {
    CKvRemoteNode::SetStatus(text, code);
    if (notify && !m_notificationName.IsEmpty()) Deliver(std::make_unique<CKvCommandMessage>(m_notificationName));
}

void CKvRemoteClient::SetConnected(bool connected) {
    {
        std::lock_guard lock(m_connectedMutex);
        m_connected.store(connected, std::memory_order_release);
    }
    m_connectedChanged.notify_all();
}

bool CKvRemoteClient::WaitForConnection(int timeoutMs) {
    std::unique_lock lock(m_connectedMutex);
    return m_connectedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return IsConnected(); });
}

void CKvRemoteClient::Send(const CKvCommandMessage& message) {
    if (IsConnected()) m_session.SendMessage(message);
}

void CKvRemoteClient::Run() {
    SetStatus("Starting up...", ERemoteStatus::Starting, true);
    while (!IsStopRequested()) {
        if (m_finishing.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));  // finished: wait for the stop
            continue;
        }
        if (!Contact()) {
            if (!IsStopRequested()) std::this_thread::sleep_for(kContactRetry);
            continue;
        }
        if (!WaitForAlive()) continue;
        SetStatus("Connected", ERemoteStatus::Running, true);
        SetConnected(true);
        ServeSession();
        SetConnected(false);
        DropConnection();
    }
    SetConnected(false);
    DropConnection();
}

bool CKvRemoteClient::Contact() {
    SetStatusText("Contacting server " + m_host + "...");
    {
        std::lock_guard lock(m_fifoMutex);
        m_fifo = CreateClientFifoConnection(m_host, m_port, true, &m_session, false);
    }
    static thread_local std::minstd_rand random(std::uint32_t(CKvClock::Instance().Now()));
    std::chrono::milliseconds limit{0};
    for (int step = 0; step < kContactSteps; ++step) limit += std::chrono::milliseconds(50 * (1 + random() % 5));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!IsStopRequested() && !m_fifo->IsConnected() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_fifo->IsConnected()) {
        SetStatusText("Server contacted");
        return true;
    }
    DropConnection();
    SetStatus("No answer from server", ERemoteStatus::Failed, false);
    return false;
}

bool CKvRemoteClient::WaitForAlive() {
    for (int round = 0; round < kAliveRounds; ++round) {
        if (IsStopRequested() || !m_session.IsConnected()) break;
        // The session queues "RemoteConnection.New" when it attaches, so the first round normally ends here.
        if (m_session.WaitIncoming(kAliveRoundMs)) return true;
        SetStatusText("Waiting for server's alive signal...");
    }
    DropConnection();
    SetStatus("Timed out waiting for alive signal", ERemoteStatus::Failed, false);
    return false;
}

void CKvRemoteClient::ServeSession() {
    // The session queues "RemoteConnection.Close" only after it has parsed the stream's last bytes, so waiting
    // for it hands on everything the server sent before it closed.
    while (!IsStopRequested()) {
        std::unique_ptr<CKvCommandMessage> message = m_session.WaitIncoming(kPollMs);
        if (!message) continue;
        if (message->GetName().EqualsNoCase("RemoteConnection.Close")) {
            SetStatus("Disconnected from server", ERemoteStatus::Failed, true);
            return;
        }
        if (OfferToWaiter(message)) continue;
        if (IsSessionMessage(*message) || message->GetName().StartsWith("KVX.", false)) continue;
        Deliver(std::move(message));
    }
}

bool CKvRemoteClient::OfferToWaiter(std::unique_ptr<CKvCommandMessage>& message) {
    std::lock_guard lock(m_waiterMutex);
    if (!m_waiter.armed || !message->GetName().MatchesWildcards(m_waiter.pattern)) return false;
    m_waiter.armed = false;
    m_waiter.matched = true;
    bool consumed = false;
    if (m_waiter.consume) {
        if (m_waiter.out) *m_waiter.out = std::move(message);
        message.reset();
        consumed = true;
    } else if (m_waiter.out) {
        *m_waiter.out = message->Clone();
    }
    m_waiterChanged.notify_all();
    return consumed;
}

bool CKvRemoteClient::WaitForMessage(const CKvString& pattern, std::unique_ptr<CKvCommandMessage>* out, bool consume,
                                     double seconds) {
    std::unique_lock lock(m_waiterMutex);
    if (m_waiter.armed) return false;
    m_waiter = Waiter{true, consume, false, pattern, out};
    const auto timeout = std::chrono::duration<double>(seconds);
    m_waiterChanged.wait_for(lock, timeout, [this] { return m_waiter.matched; });
    const bool matched = m_waiter.matched;
    m_waiter = Waiter{};
    return matched;
}

bool CKvRemoteClient::Finish(int timeoutMs) {
    m_finishing.store(true, std::memory_order_release);
    std::lock_guard lock(m_fifoMutex);
    return IsConnected() && m_fifo && m_fifo->FinishSending(timeoutMs);
}

void CKvRemoteClient::DropConnection() {
    std::lock_guard lock(m_fifoMutex);
    if (!m_fifo) return;
    m_fifo->Stop();
    m_session.Detach(*m_fifo);
    m_fifo.reset();
    m_session.ClearIncoming();
}

CKvRemoteClient& CreateGlobalClient(const CKvString& host, int port, CKvCommandQueue* queue,
                                    const CKvString& notificationName) {
    std::lock_guard lock(s_globalMutex);
    s_globalClient.reset();
    s_globalClient = std::make_unique<CKvRemoteClient>(host, port, queue, notificationName);
    return *s_globalClient;
}

CKvRemoteClient* GetGlobalClient() {
    std::lock_guard lock(s_globalMutex);
    return s_globalClient.get();
}

void DeleteGlobalClient() {
    std::lock_guard lock(s_globalMutex);
    s_globalClient.reset();
}
