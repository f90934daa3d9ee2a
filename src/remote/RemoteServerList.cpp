#include "remote/RemoteServerList.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/Clock.h"

namespace {

constexpr std::uint64_t kMaxAgeLimitNs = 10'000'000'000;
constexpr std::uint64_t kDefaultMaxAgeNs = 6'000'000'000;
// The thread looks for datagrams (and its stop request) in waits of this length.
constexpr int kReceiveWaitMs = 10;

std::uint64_t Now() {
    return CKvClock::Instance().Now();
}

bool SameText(const CKvString& a, const CKvString& b) {
    return a.EqualsNoCase(b.GetText());
}

}  // namespace

CKvString CKvRemoteServerEntry::Describe(bool withCapabilities) const {
    CKvString text = m_serverName + " @ " + m_host;
    if (!m_nodes.empty()) text += " (" + CKvString::FromUInt(std::uint32_t(m_nodes.size())) + " running nodes)";
    if (!withCapabilities) return text;
    text += " (";
    if (m_capabilities != -1) {
        if (m_capabilities & kCapabilityPlayback) text += "playback, ";
        if (m_capabilities & kCapabilityRendering) text += "rendering, ";
        if (m_capabilities & kCapabilityLookExchange) text += "look exchange, ";
    }
    if (text.EndsWith("(")) text += "unknown capabilities  ";
    text.RemoveRight(2);
    text += ")";
    return text;
}

void CKvRemoteServerEntry::Connect(std::size_t nodeIndex) {
    std::lock_guard lock(m_clientMutex);
    if (!m_client && !m_nodes.empty()) {
        const Node& node = m_nodes[nodeIndex < m_nodes.size() ? nodeIndex : 0];
        m_client = std::make_unique<CKvRemoteClient>(m_host, node.id, m_queue, CKvString());
    }
    ++m_users;
}

void CKvRemoteServerEntry::Send(const CKvCommandMessage& message) {
    std::lock_guard lock(m_clientMutex);
    if (m_client) m_client->Send(message);
}

void CKvRemoteServerEntry::Release() {
    std::lock_guard lock(m_clientMutex);
    if (m_users <= 1) {
        m_client.reset();
        m_users = 0;
    } else {
        --m_users;
    }
}

bool CKvRemoteServerEntry::IsConnected() {
    std::lock_guard lock(m_clientMutex);
    return m_client && m_client->IsConnected();
}

CKvRemoteServerList::CKvRemoteServerList(CKvCommandQueue* queue, int requestBasePort, int answerBasePort)
    : CKvThread("RIServerList"), m_queue(queue), m_requestBasePort(requestBasePort), m_answerBasePort(answerBasePort) {}

CKvRemoteServerList::~CKvRemoteServerList() {
    RequestStop();
    Wait();
}

CKvRemoteServerList& CKvRemoteServerList::Instance() {
    static CKvRemoteServerList list(nullptr, kDiscoveryRequestBasePort, kDiscoveryAnswerBasePort);
    return list;
}

bool CKvRemoteServerList::EnsureSocket() {
    std::lock_guard lock(m_socketMutex);
    m_lifeDeadline.store(Now() + kLifeNs, std::memory_order_release);
    for (int i = 0; i < kDiscoveryPortCount && !m_socket; ++i) {
        try {
            m_socket = std::make_unique<CKvUdpSocket>(m_answerBasePort + i);
        } catch (const CKvError&) {
            // taken: try the next port
        }
    }
    return m_socket != nullptr;
}

int CKvRemoteServerList::GetReceivePort() {
    std::lock_guard lock(m_socketMutex);
    return m_socket ? m_socket->GetPort() : 0;
}

void CKvRemoteServerList::StartIfStopped() {
    if (!IsRunning()) (void)Start();
}

void CKvRemoteServerList::SendRequest(EDiscoveryType type, const CKvString& host, int offset) {
    const std::vector<std::uint8_t> request = BuildDiscoveryRequest(type, std::uint32_t(GetReceivePort()));
    try {
        CKvUdpSocket socket(CKvString(), m_requestBasePort + offset);
        if (host.IsEmpty()) {
            (void)socket.Broadcast(request.data(), std::uint32_t(request.size()));
        } else {
            (void)socket.Send(request.data(), std::uint32_t(request.size()), host);
        }
    } catch (const CKvError&) {
        // no socket for this request: the next refresh asks again
    }
}

bool CKvRemoteServerList::Search(const CKvString& host, const CKvString& serverName) {
    if (!EnsureSocket()) return false;
    if (!host.IsEmpty()) {
        std::lock_guard lock(m_mutex);
        const bool known =
            std::any_of(m_all.begin(), m_all.end(), [&](const auto& e) { return SameText(e->m_host, host); });
        if (!known) {
            auto entry = std::make_unique<CKvRemoteServerEntry>(m_queue);
            entry->m_host = host;
            entry->m_serverName = serverName;
            m_all.push_back(std::move(entry));
            RebuildFiltered();
        }
    }
    for (int i = 0; i < kDiscoveryPortCount; ++i) SendRequest(EDiscoveryType::FullRequest, host, i);
    StartIfStopped();
    return true;
}

bool CKvRemoteServerList::Refresh(bool rendering, std::uint64_t maxAgeNs) {
    if (!EnsureSocket()) return false;
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < kDiscoveryPortCount; ++i) {
            for (const auto& entry : m_all) {
                EDiscoveryType type = EDiscoveryType::PresenceRequest;
                if (entry->m_nodes.empty()) {
                    type = EDiscoveryType::FullRequest;
                } else if (rendering && entry->m_capabilities != -1 && (entry->m_capabilities & kCapabilityRendering)) {
                    type = EDiscoveryType::RenderingPresenceRequest;
                }
                SendRequest(type, entry->m_host, i);
            }
        }
    }
    StartIfStopped();

    std::lock_guard lock(m_mutex);
    const std::uint64_t now = Now();
    std::uint64_t threshold = maxAgeNs == 0 ? kDefaultMaxAgeNs : std::min(maxAgeNs, kMaxAgeLimitNs);
    if (m_previousRefresh != 0) threshold = std::max(threshold, now - m_previousRefresh);
    m_previousRefresh = now;
    for (const auto& entry : m_all) {
        if (entry->IsConnected()) continue;
        auto& nodes = entry->m_nodes;
        for (auto node = nodes.begin(); node != nodes.end();) {
            if (now - node->lastSeen <= threshold) {
                ++node;
                continue;
            }
            node = nodes.erase(node);
            Post(nodes.empty() ? "RemoteIntegration.ServerDisconnected" : "RemoteIntegration.NodeDisconnected",
                 entry->m_host);
        }
    }
    return true;
}

void CKvRemoteServerList::Run() {
    if (GetReceivePort() == 0) return;
    m_lifeDeadline.store(Now() + kLifeNs, std::memory_order_release);
    std::uint8_t buffer[kDiscoveryReceiveSize];
    while (!IsStopRequested() && Now() < m_lifeDeadline.load(std::memory_order_acquire)) {
        std::uint32_t length = sizeof buffer;
        CKvString sender;
        bool received;
        {
            std::lock_guard lock(m_socketMutex);
            if (!m_socket) break;
            received = m_socket->Receive(buffer, length, &sender, 0);
        }
        if (!received) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kReceiveWaitMs));
            continue;
        }
        if (!IsDiscoveryDatagram(buffer, length)) continue;
        std::lock_guard lock(m_mutex);
        HandleDatagram(buffer, length, sender);
    }
    std::lock_guard lock(m_socketMutex);
    if (Now() >= m_lifeDeadline.load(std::memory_order_acquire)) m_socket.reset();
}

void CKvRemoteServerList::HandleDatagram(const std::uint8_t* bytes, std::uint32_t length, const CKvString& sender) {
    m_lifeDeadline.store(Now() + kLifeNs, std::memory_order_release);
    // Every answer carries the node's TCP port; a shorter datagram (a request of someone else's) names no node.
    if (length < 12) return;
    const auto nodeId = std::int32_t(ReadDiscoveryU32(bytes + 8));

    CKvRemoteServerEntry* entry = FindLocked(sender);
    bool consumed = false;
    if (entry) {
        consumed = std::any_of(m_listeners.begin(), m_listeners.end(), [&](auto* listener) {
            return listener->OnDatagram(bytes, length, *entry, GetReceivePort());
        });
    }
    if (!consumed && length > 32 && EDiscoveryType(bytes[3]) == EDiscoveryType::FullAnswer) {
        CKvString computerName;
        CKvString serverName;
        ReadDiscoveryNames(bytes, length, computerName, serverName);
        CKvNodeGuid guid;
        std::copy(bytes + 16, bytes + 32, guid.begin());
        const auto capabilities = std::int32_t(ReadDiscoveryU32(bytes + 12));
        CKvRemoteServerEntry* update = entry;
        for (auto it = m_all.rbegin(); !update && it != m_all.rend(); ++it) {
            if ((*it)->m_guid == guid) update = it->get();
        }
        for (auto it = m_all.begin(); !update && it != m_all.end(); ++it) {
            const auto& e = **it;
            if (e.m_nodes.empty() && e.m_address.IsEmpty() && SameText(e.m_host, computerName)) update = it->get();
        }
        if (!update) {
            m_all.push_back(std::make_unique<CKvRemoteServerEntry>(m_queue));
            update = m_all.back().get();
            update->m_host = computerName;
        } else if (SameText(update->m_host, sender)) {
            update->m_host = computerName;
        }
        update->m_serverName = serverName;
        update->m_address = sender;
        update->m_guid = guid;
        update->m_capabilities = capabilities;
        RebuildFiltered();
        entry = update;
    }
    if (!entry) return;
    auto& nodes = entry->m_nodes;
    auto node = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.id == nodeId; });
    if (node == nodes.end()) {
        if (nodes.size() >= CKvRemoteServerEntry::kMaxNodes) return;
        nodes.push_back({nodeId, 0});
        node = nodes.end() - 1;
    }
    node->lastSeen = Now();
    Post(nodes.size() == 1 ? "RemoteIntegration.ServerFound" : "RemoteIntegration.NodeAdded", entry->m_host);
}

CKvRemoteServerEntry* CKvRemoteServerList::FindLocked(const CKvString& text) {
    for (const auto& entry : m_all) {
        if (SameText(entry->m_host, text) || SameText(entry->m_address, text)) return entry.get();
    }
    return nullptr;
}

CKvRemoteServerEntry* CKvRemoteServerList::FindServer(const CKvString& text) {
    std::lock_guard lock(m_mutex);
    return FindLocked(text);
}

void CKvRemoteServerList::RemoveServer(const CKvString& text) {
    std::lock_guard lock(m_mutex);
    CKvRemoteServerEntry* entry = FindLocked(text);
    if (!entry) return;
    std::erase(m_filtered, entry);
    for (auto* listener : m_listeners) listener->OnEntryRemoved(*entry);
    std::erase_if(m_all, [&](const auto& e) { return e.get() == entry; });
}

void CKvRemoteServerList::Clear() {
    std::lock_guard lock(m_mutex);
    m_filtered.clear();
    m_all.clear();
}

void CKvRemoteServerList::AddListener(IKvServerListListener* listener) {
    std::lock_guard lock(m_mutex);
    m_listeners.push_back(listener);
}

void CKvRemoteServerList::RemoveListener(IKvServerListListener* listener) {
    std::lock_guard lock(m_mutex);
    std::erase(m_listeners, listener);
}

void CKvRemoteServerList::SetFilter(std::int32_t mask) {
    std::lock_guard lock(m_mutex);
    if (mask == m_filter) return;
    m_filter = mask;
    RebuildFiltered();
}

bool CKvRemoteServerList::PassesFilter(const CKvRemoteServerEntry& entry) const {
    return (entry.m_capabilities & m_filter) != 0;
}

void CKvRemoteServerList::RebuildFiltered() {
    m_filtered.clear();
    for (const auto& entry : m_all) {
        if (PassesFilter(*entry)) m_filtered.push_back(entry.get());
    }
    std::stable_sort(m_filtered.begin(), m_filtered.end(),
                     [](const auto* a, const auto* b) { return a->m_serverName.View() < b->m_serverName.View(); });
}

void CKvRemoteServerList::Post(const char* name, const CKvString& host) {
    if (m_queue) m_queue->Post(std::make_unique<CKvCommandMessage>(name, host), 0);
}
