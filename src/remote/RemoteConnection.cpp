#include "remote/RemoteConnection.h"

#include <chrono>

#include "core/Clock.h"
#include "core/Crc32.h"
#include "core/MasterClock.h"
#include "core/SystemInfo.h"
#include "remote/RemoteConnectionFrame.h"

namespace {

std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

std::uint64_t Now() {
    return CKvClock::Instance().Now();
}

// The domain or work group, the computer and a number that tells this process's sessions apart.
CKvString NewConnectorId() {
    static std::atomic<std::uint32_t> s_sessions{0};
    return DomainName() + "_" + ComputerName() + "_" + CKvString::FromUInt(++s_sessions);
}

bool NameIs(const CKvCommandMessage& message, const char* name) {
    return message.GetName().EqualsNoCase(name);
}

}  // namespace

CKvRemoteConnection::CKvRemoteConnection() : m_connectorId(NewConnectorId()) {}

CKvRemoteConnection::~CKvRemoteConnection() {
    ClearIncoming();
}

void CKvRemoteConnection::Attach(CKvSocketFifoConnection& connection) {
    {
        CKvMutexLock lock(&m_connectionMutex);
        m_fifo = &connection;
        m_openingChecked = false;
    }
    // Announce the connector ID before "RemoteConnection.New" can wake the owner: a server peer greets as soon as
    // it sees that message, and the peer must read our ID ahead of the greeting. Nothing parses incoming frames
    // before this returns (it runs on the FIFO connection's thread), so "New" is still the first message queued.
    SendMessage(CKvCommandMessage("RemoteConnection.ConnectorID", m_connectorId));
    QueueIncoming("RemoteConnection.New");
    m_timeOutDeadline = ~std::uint64_t(0);  // no time-out before the first good frame
    m_keepAliveDeadline = Now() + kKeepAliveNs;
}

void CKvRemoteConnection::Detach(CKvSocketFifoConnection& connection) {
    CKvMutexLock lock(&m_connectionMutex);
    if (m_fifo == &connection) m_fifo = nullptr;
}

void CKvRemoteConnection::OnData(CKvSocketFifoConnection& connection) {
    {
        CKvMutexLock lock(&m_connectionMutex);
        if (CheckOpening()) {
            while (SyncToHeader() && ReceiveFrame()) {
            }
        }
    }
    // A peer that never pauses must still get its keep-alives and its time-out.
    Tick(connection);
}

bool CKvRemoteConnection::CheckOpening() {
    if (m_openingChecked || !m_fifo) return m_fifo != nullptr;
    CKvByteFifo::Lock fifo(m_fifo->GetFifo());
    switch (ClassifyStreamOpening(fifo.GetData(), fifo.GetSize())) {
        case EStreamOpening::Undecided:
            return false;
        case EStreamOpening::Http:
            fifo.Consume(fifo.GetSize());
            Disconnect();
            return false;
        case EStreamOpening::Other:
            break;
    }
    m_openingChecked = true;
    return true;
}

bool CKvRemoteConnection::SyncToHeader() {
    CKvMutexLock connectionLock(&m_connectionMutex);
    if (!m_fifo) return false;
    CKvByteFifo::Lock fifo(m_fifo->GetFifo());
    for (;;) {
        if (fifo.GetSize() < kRemoteFrameHeaderSize) return false;
        const std::uint8_t* data = fifo.GetData();
        const std::uint32_t size = fifo.GetSize();
        std::uint32_t skip = 0;
        while (skip < size && data[skip] != 0xFF) ++skip;
        fifo.Consume(skip);
        if (fifo.GetSize() < kRemoteFrameHeaderSize) return false;
        // The fourth marker byte is not examined: older peers vary it.
        if (fifo.PeekByte(1) == 0xFE && fifo.PeekByte(2) == 0xFD) return true;
        fifo.Consume(1);
    }
}

bool CKvRemoteConnection::ReceiveFrame() {
    CKvMutexLock connectionLock(&m_connectionMutex);
    if (!m_fifo) return false;
    std::unique_ptr<CKvCommandMessage> message;
    bool checked = false;
    {
        CKvByteFifo::Lock fifo(m_fifo->GetFifo());
        if (fifo.GetSize() < kRemoteFrameHeaderSize) return false;
        const std::uint32_t length = ReadU32(fifo.GetData() + 4);
        const std::uint32_t check = ReadU32(fifo.GetData() + 8);
        if (length > kMaxRemoteFramePayload) {
            // No message is that long: the peer is broken or hostile, and waiting for its bytes would only
            // grow the FIFO.
            fifo.Consume(fifo.GetSize());
            Disconnect();
            return false;
        }
        if (fifo.GetSize() - kRemoteFrameHeaderSize < length) {
            // A frame that never completes would hold its bytes for good: it gets the time a silent peer gets.
            if (m_timeOutDeadline == ~std::uint64_t(0)) m_timeOutDeadline = Now() + kTimeOutNs;
            return false;
        }
        // The text ends at a NUL byte, if the payload holds one; the check covers that text.
        CKvString text(reinterpret_cast<const char*>(fifo.GetData() + kRemoteFrameHeaderSize), int(length));
        fifo.Consume(kRemoteFrameHeaderSize + length);
        checked = CKvCrc32::Compute(text.GetText(), std::size_t(text.GetLength())) == check;
        if (checked) message = CKvCommandMessage::FromText(std::move(text));
    }
    if (!checked) {
        QueueIncoming("RemoteConnection.CRCFailed");
        return true;
    }
    if (Deliver(std::move(message))) m_timeOutDeadline = Now() + kTimeOutNs;
    return true;
}

bool CKvRemoteConnection::Deliver(std::unique_ptr<CKvCommandMessage> message) {
    if (!message) return false;
    if (NameIs(*message, "RemoteConnection.ConnectorID")) {
        CKvMutexLock lock(&m_connectionMutex);
        m_peerConnectorId = message->GetParameter();
    } else if (NameIs(*message, "RemoteConnection.RequestClose")) {
        Disconnect();
    } else if (NameIs(*message, "RemoteConnection.RemoteTime")) {
        TakeTimeAnswer(*message, Now());
    } else if (NameIs(*message, "RemoteConnection.RequestTime")) {
        CKvParameterSet answer;
        answer.SetText("ID", message->GetParameter(), CKvString());
        answer.SetText("Time", CKvString::FromUInt64(CKvMasterClock::Instance().Now()), CKvString());
        SendMessage(CKvCommandMessage("RemoteConnection.RemoteTime", answer));
    } else if (IsLocalOnlyCommand(message->GetName())) {
        return false;  // a peer may not launch programs here
    }
    QueueIncoming(std::move(message));
    return true;
}

void CKvRemoteConnection::TakeTimeAnswer(const CKvCommandMessage& message, std::uint64_t receivedAt) {
    const CKvParameterSet* parameters = message.GetParameterSet();
    if (!parameters) return;
    const CKvProperty* id = parameters->Find("ID");
    const CKvProperty* time = parameters->Find("Time");
    if (!id || !time) return;
    std::uint32_t number = 0;
    std::uint64_t remoteTime = 0;
    std::lock_guard lock(m_timeMutex);
    if (!id->GetString().ToUInt(number) || number != m_time.requestCounter || !time->GetString().ToUInt64(remoteTime)) {
        return;
    }
    m_time.replyArrived = true;
    m_time.remoteTime = remoteTime;
    m_time.replyTime = receivedAt;
}

void CKvRemoteConnection::Tick(CKvSocketFifoConnection& connection) {
    const std::uint64_t now = Now();
    if (now > m_keepAliveDeadline) {
        Send("RemoteConnection.StillAlive");
        m_keepAliveDeadline = Now() + kKeepAliveNs;
    }
    if (now > m_timeOutDeadline) {
        QueueIncoming("RemoteConnection.TimeOut");
        m_timeOutDeadline = ~std::uint64_t(0);
        Disconnect();
    }
}

void CKvRemoteConnection::OnDisconnect(CKvSocketFifoConnection& connection) {
    QueueIncoming("RemoteConnection.Close");
    CKvMutexLock lock(&m_connectionMutex);
    if (m_fifo && m_fifo->IsConnected()) Send("RemoteConnection.RequestClose");
    m_fifo = nullptr;
}

void CKvRemoteConnection::SendMessage(const CKvCommandMessage& message) {
    CKvMutexLock lock(&m_connectionMutex);
    if (!m_fifo) return;
    // Header and text go as one block, so that no other sender's frame can come between them.
    const std::vector<std::uint8_t> frame = EncodeRemoteFrame(message.ToText());
    m_fifo->Send(frame.data(), std::uint32_t(frame.size()));
}

void CKvRemoteConnection::Send(const char* name) {
    SendMessage(CKvCommandMessage(name));
}

std::unique_ptr<CKvCommandMessage> CKvRemoteConnection::PopIncoming() {
    std::lock_guard lock(m_queueMutex);
    if (m_incoming.empty()) return nullptr;
    std::unique_ptr<CKvCommandMessage> message = std::move(m_incoming.front());
    m_incoming.pop_front();
    return message;
}

std::unique_ptr<CKvCommandMessage> CKvRemoteConnection::WaitIncoming(int timeoutMs) {
    std::unique_lock lock(m_queueMutex);
    if (!m_queueChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_incoming.empty(); })) {
        return nullptr;
    }
    std::unique_ptr<CKvCommandMessage> message = std::move(m_incoming.front());
    m_incoming.pop_front();
    return message;
}

void CKvRemoteConnection::QueueIncoming(std::unique_ptr<CKvCommandMessage> message) {
    if (!message) return;
    {
        std::lock_guard lock(m_queueMutex);
        m_incoming.push_back(std::move(message));
    }
    m_queueChanged.notify_all();
}

void CKvRemoteConnection::QueueIncoming(const char* name) {
    QueueIncoming(std::make_unique<CKvCommandMessage>(name));
}

void CKvRemoteConnection::ClearIncoming() {
    std::lock_guard lock(m_queueMutex);
    m_incoming.clear();
}

bool CKvRemoteConnection::IsConnected() {
    CKvMutexLock lock(&m_connectionMutex);
    return m_fifo && m_fifo->IsConnected();
}

CKvString CKvRemoteConnection::PeerHost() {
    CKvMutexLock lock(&m_connectionMutex);
    return m_fifo ? m_fifo->PeerHost() : CKvString();
}

void CKvRemoteConnection::Disconnect() {
    CKvMutexLock lock(&m_connectionMutex);
    if (m_fifo) m_fifo->RequestStop();
}

CKvString CKvRemoteConnection::GetPeerConnectorId() {
    CKvMutexLock lock(&m_connectionMutex);
    return m_peerConnectorId;
}

void CKvRemoteConnection::RequestTime() {
    std::uint32_t number;
    {
        std::lock_guard lock(m_timeMutex);
        number = ++m_time.requestCounter;
        m_time.replyArrived = false;
        m_time.replyTime = 0;
        m_time.requestTime = Now();
    }
    SendMessage(CKvCommandMessage("RemoteConnection.RequestTime", number));
}

bool CKvRemoteConnection::GetTimeEstimate(std::uint64_t& remoteTime, std::uint64_t& localTime, double& roundTripMs) {
    std::lock_guard lock(m_timeMutex);
    if (!m_time.replyArrived) return false;
    m_time.replyArrived = false;
    const std::uint64_t roundTrip = m_time.replyTime - m_time.requestTime;
    remoteTime = m_time.remoteTime + roundTrip / 2;
    localTime = m_time.replyTime;
    roundTripMs = double(roundTrip) / 1e6;
    return true;
}
