#include "core/CommandQueue.h"

#include <limits>

#include "core/MasterClock.h"

namespace {
constexpr std::uint64_t kDueToleranceNs = 100000;  // 0.1 ms
}

CKvCommandQueue::~CKvCommandQueue() {
    Clear();
}

void CKvCommandQueue::Post(std::unique_ptr<CKvCommandMessage> message, double delayMs) {
    if (!message) return;
    CKvMutexLock lock(&m_mutex);
    if (delayMs > std::numeric_limits<double>::epsilon()) {
        const double delayNs = delayMs * 1000000.0;
        const std::uint64_t offset =
            delayNs >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(delayNs);
        const std::uint64_t now = CKvMasterClock::Instance().Now();
        message->SetDue(offset > UINT64_MAX - now ? UINT64_MAX : now + offset);
    }
    // From the tail: behind the last message due no later, so that equal due times keep their posting order.
    auto after = m_messages.rbegin();
    while (after != m_messages.rend() && (*after)->GetDue() > message->GetDue()) ++after;
    m_messages.insert(after.base(), std::move(message));
}

bool CKvCommandQueue::IsHeadDueLocked() const {
    if (m_messages.empty()) return false;
    const std::uint64_t now = CKvMasterClock::Instance().Now();
    const std::uint64_t limit = now > UINT64_MAX - kDueToleranceNs ? UINT64_MAX : now + kDueToleranceNs;
    return m_messages.front()->GetDue() <= limit;
}

std::unique_ptr<CKvCommandMessage> CKvCommandQueue::TakeDue() {
    CKvMutexLock lock(&m_mutex);
    if (!IsHeadDueLocked()) return nullptr;
    std::unique_ptr<CKvCommandMessage> message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

const CKvCommandMessage* CKvCommandQueue::PeekDue() {
    CKvMutexLock lock(&m_mutex);
    return IsHeadDueLocked() ? m_messages.front().get() : nullptr;
}

void CKvCommandQueue::Clear() {
    std::list<std::unique_ptr<CKvCommandMessage>> doomed;
    {
        CKvMutexLock lock(&m_mutex);
        doomed.swap(m_messages);
    }
    // Deleted outside the lock: a message's destructor may post again.
}

std::uint32_t CKvCommandQueue::GetCount() {
    CKvMutexLock lock(&m_mutex);
    return static_cast<std::uint32_t>(m_messages.size());
}
