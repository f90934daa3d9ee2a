#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/CommandQueue.h"
#include "core/String.h"
#include "core/Thread.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteDiscovery.h"
#include "remote/Socket.h"

/// One machine found by discovery, with the main programs (nodes) that run on it. Its fields are guarded by the
/// list's mutex; its client by its own.
class CKvRemoteServerEntry {
public:
    static constexpr std::size_t kMaxNodes = 12;

    struct Node {
        std::int32_t id;         // the node's TCP port
        std::uint64_t lastSeen;  // CKvClock nanoseconds
    };

    explicit CKvRemoteServerEntry(CKvCommandQueue* queue) : m_queue(queue) {}

    /// "name @ host", with " (n running nodes)" when it has nodes and, with `withCapabilities`, the list of its
    /// capabilities in brackets.
    [[nodiscard]] CKvString Describe(bool withCapabilities) const;

    /// Makes sure a client to the node at `nodeIndex` (the first when out of range) exists and counts one more
    /// user of it.
    void Connect(std::size_t nodeIndex);
    void Send(const CKvCommandMessage& message);
    /// One user fewer; the last one deletes the client.
    void Release();
    [[nodiscard]] bool IsConnected();

    [[nodiscard]] const CKvString& GetHost() const { return m_host; }
    [[nodiscard]] const CKvString& GetAddress() const { return m_address; }
    [[nodiscard]] std::size_t GetNodeCount() const { return m_nodes.size(); }
    [[nodiscard]] std::int32_t GetNodeId(std::size_t index) const { return m_nodes.at(index).id; }
    [[nodiscard]] std::uint64_t GetLastSeen(std::size_t index) const { return m_nodes.at(index).lastSeen; }
    [[nodiscard]] const CKvNodeGuid& GetGuid() const { return m_guid; }
    [[nodiscard]] const CKvString& GetServerName() const { return m_serverName; }
    /// -1 until an answer told them.
    [[nodiscard]] std::int32_t GetCapabilities() const { return m_capabilities; }

private:
    friend class CKvRemoteServerList;

    CKvCommandQueue* const m_queue;
    CKvString m_host;
    CKvString m_address;
    std::vector<Node> m_nodes;
    CKvNodeGuid m_guid{};
    CKvString m_serverName;
    std::int32_t m_capabilities = -1;

    std::mutex m_clientMutex;
    std::unique_ptr<CKvRemoteClient> m_client;  // by m_clientMutex
    int m_users = 0;                            // by m_clientMutex
};

/// Told of the datagrams and removals of a server list; runs on the list's thread under its lock.
class IKvServerListListener {
public:
    virtual ~IKvServerListListener() = default;
    /// True when the listener consumed the datagram.
    virtual bool OnDatagram(const std::uint8_t* bytes, std::uint32_t length, CKvRemoteServerEntry& entry,
                            int receivePort) = 0;
    virtual void OnEntryRemoved(CKvRemoteServerEntry& entry) = 0;
};

/// Finds the main programs of the network: sends discovery requests to a host or as broadcasts, collects the
/// answers on its thread "RIServerList" into entries and their nodes, and expires nodes that stop answering.
/// Changes are posted as "RemoteIntegration.ServerFound", ".NodeAdded", ".NodeDisconnected" and
/// ".ServerDisconnected" with the entry's host as parameter. The thread ends 10 s after the last datagram,
/// search or refresh, and starts again with the next search or refresh.
class CKvRemoteServerList : public CKvThread {
public:
    static constexpr std::uint64_t kLifeNs = 10'000'000'000;

    /// `queue` is borrowed and may be null.
    CKvRemoteServerList(CKvCommandQueue* queue, int requestBasePort, int answerBasePort);
    ~CKvRemoteServerList() override;

    /// The process-wide list: no queue, requests to 8901-8912, answers on one of 8951-8962.
    [[nodiscard]] static CKvRemoteServerList& Instance();

    /// Makes sure a socket for the answers is bound (the first free port of 12) and extends the list's life.
    [[nodiscard]] bool EnsureSocket();
    /// Asks `host` (or, with an empty host, the whole network) for full answers; a named host gets an entry at
    /// once.
    [[nodiscard]] bool Search(const CKvString& host, const CKvString& serverName);
    /// Asks every entry again, and removes the nodes of unconnected entries that have not answered for
    /// `maxAgeNs` (at most 10 s; 0 means 6 s).
    [[nodiscard]] bool Refresh(bool rendering, std::uint64_t maxAgeNs);
    void SetFilter(std::int32_t mask);
    /// The entry whose host or address is `text` (case ignored), or null; valid until it is removed.
    [[nodiscard]] CKvRemoteServerEntry* FindServer(const CKvString& text);
    void RemoveServer(const CKvString& text);
    void Clear();
    void AddListener(IKvServerListListener* listener);
    void RemoveListener(IKvServerListListener* listener);

    /// Hold it while reading the entries.
    [[nodiscard]] std::mutex& GetMutex() { return m_mutex; }
    /// Every entry, in the order found.
    [[nodiscard]] const std::vector<std::unique_ptr<CKvRemoteServerEntry>>& GetAllEntries() const { return m_all; }
    /// The entries whose capabilities share a bit with the filter, sorted by server name.
    [[nodiscard]] const std::vector<CKvRemoteServerEntry*>& GetFilteredEntries() const { return m_filtered; }
    /// The port the answers arrive on; 0 without a socket.
    [[nodiscard]] int GetReceivePort();

protected:
    void Run() override;

private:
    void HandleDatagram(const std::uint8_t* bytes, std::uint32_t length, const CKvString& sender);
    [[nodiscard]] CKvRemoteServerEntry* FindLocked(const CKvString& text);
    void SendRequest(EDiscoveryType type, const CKvString& host, int offset);
    void Post(const char* name, const CKvString& host);
    void RebuildFiltered();
    void StartIfStopped();
    [[nodiscard]] bool PassesFilter(const CKvRemoteServerEntry& entry) const;

    CKvCommandQueue* const m_queue;
    const int m_requestBasePort;
    const int m_answerBasePort;
    std::atomic<std::uint64_t> m_lifeDeadline{0};
    std::uint64_t m_previousRefresh = 0;  // by m_mutex

    std::mutex m_socketMutex;
    std::unique_ptr<CKvUdpSocket> m_socket;  // by m_socketMutex

    std::mutex m_mutex;  // the entries, their nodes, the filter and the listeners
    std::int32_t m_filter = 7;
    std::vector<std::unique_ptr<CKvRemoteServerEntry>> m_all;
    std::vector<CKvRemoteServerEntry*> m_filtered;
    std::vector<IKvServerListListener*> m_listeners;
};
