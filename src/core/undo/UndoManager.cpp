#include "core/undo/UndoManager.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

namespace {

/// Every live manager, so that a holder's destructor can reach the histories that name it. Never destroyed:
/// holders may die during static destruction, after any manager. Its mutex is innermost: nothing else is locked
/// while it is held, so a holder may die under any lock, the position mutex of a player included.
struct ManagerRegistry {
    std::mutex mutex;
    std::vector<CKvUndoManager*> managers;
    // Slots naming a live object over all managers; zero lets a dying holder skip the lock.
    std::atomic<std::int64_t> heldSlots{0};
};

ManagerRegistry& Registry() {
    static ManagerRegistry& registry = *new ManagerRegistry;
    return registry;
}

const char kUpdateMessage[] = "UpdateListBox";

}  // namespace

// A holder that dies tells the histories; this is the one place every undoable object passes through.
IKvSharedDataHolder::~IKvSharedDataHolder() {
    CKvUndoManager::ForgetObjectEverywhere(this);
}

CKvUndoRestoreListener::CKvUndoRestoreListener() {
    CKvUndoManager::Instance().AddRestoreListener(this);
}

CKvUndoRestoreListener::~CKvUndoRestoreListener() {
    ManagerRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (CKvUndoManager* manager : registry.managers) manager->RemoveRestoreListener(this);
}

bool CKvUndoEntry::Differs(const CKvUndoEntry& other) const {
    if (description != other.description || slots.size() != other.slots.size()) return true;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Slot& a = slots[i];
        const Slot& b = other.slots[i];
        if (a.object != b.object || a.state != b.state || a.laterState != b.laterState) return true;
    }
    return false;
}

/// Refreshes the view when its queue dispatches "UpdateListBox".
class CKvUndoManager::HistoryListener : public IKvMessageListener {
public:
    HistoryListener(CKvUndoManager& manager, IKvMessageQueue* queue) : m_manager(manager), m_queue(queue) {
        if (m_queue) m_queue->AddMessageListener(this);
    }
    ~HistoryListener() override {
        if (m_queue) m_queue->RemoveMessageListener(this);
    }
    HistoryListener(const HistoryListener&) = delete;
    HistoryListener& operator=(const HistoryListener&) = delete;

    bool OnMessage(const CKvString& name) override {
        if (name.EqualsNoCase(kUpdateMessage)) m_manager.RefreshHistoryView();
        return true;
    }
    void Post() {
        if (m_queue) m_queue->PostMessage(this, CKvString(kUpdateMessage));
    }

private:
    CKvUndoManager& m_manager;
    IKvMessageQueue* const m_queue;
};

CKvUndoManager& CKvUndoManager::Instance() {
    static CKvUndoManager manager;
    return manager;
}

CKvUndoManager::CKvUndoManager() {
    ManagerRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.managers.push_back(this);
}

CKvUndoManager::~CKvUndoManager() {
    Disable();
    m_historyListener.reset();
    ManagerRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.managers, this);
}

void CKvUndoManager::CountHeldSlots(std::int64_t delta) {
    ManagerRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    m_heldSlots += delta;
    registry.heldSlots.fetch_add(delta, std::memory_order_acq_rel);
}

void CKvUndoManager::Enable(const CKvString& description) {
    if (m_enabled) return;
    m_enabled = true;
    ++m_stamp;
    m_cursor = -1;
    m_reference = true;
    m_pendingDescription = description;
    PostViewUpdate();
}

void CKvUndoManager::Disable() {
    if (!m_enabled) return;
    std::vector<std::unique_ptr<CKvUndoEntry>> dropped;
    {
        CKvMutexLock lock(&m_mutex);
        dropped.swap(m_entries);
        m_savedObjects.clear();
        m_cursor = -1;
        m_positionIndex = 0;
        CountHeldSlots(-m_heldSlots);
        {
            std::lock_guard registryLock(Registry().mutex);
            m_destroyed.clear();  // nothing names them any more
        }
        m_enabled = false;
        ++m_stamp;
    }
    // Released outside the lock: a state may own holders whose destructors come back here.
    dropped.clear();
    PostViewUpdate();
}

bool CKvUndoManager::IsSaved(const IKvSharedDataHolder* object) const {
    return std::find(m_savedObjects.begin(), m_savedObjects.end(), object) != m_savedObjects.end();
}

void CKvUndoManager::Unsave(const IKvSharedDataHolder* object) {
    // The saved list is newest first; the object saved first is the last occurrence.
    auto found = std::find(m_savedObjects.rbegin(), m_savedObjects.rend(), object);
    if (found != m_savedObjects.rend()) m_savedObjects.erase(std::next(found).base());
}

static std::int64_t LiveSlots(const CKvUndoEntry& entry) {
    return std::count_if(entry.slots.begin(), entry.slots.end(), [](const auto& slot) { return slot.object; });
}

void CKvUndoManager::DropRedoTail() {
    // Drops the entries from the newest down to the cursor entry, which goes last and leaves its label pending.
    while (!m_entries.empty()) {
        const bool atCursor = static_cast<std::int32_t>(m_entries.size()) - 1 == m_cursor;
        std::unique_ptr<CKvUndoEntry> newest = std::move(m_entries.back());
        m_entries.pop_back();
        for (const auto& slot : newest->slots)
            if (slot.laterState && slot.object) Unsave(slot.object);
        CountHeldSlots(-LiveSlots(*newest));
        if (atCursor) m_pendingDescription = newest->description;
        newest.reset();
        if (atCursor) break;
    }
    m_cursor = -1;
}

void CKvUndoManager::RecordStep(std::span<IKvSharedDataHolder* const> objects, const CKvString& description) {
    if (!m_enabled || m_paused || objects.empty()) return;
    // The states first, outside the history's lock: an object takes its own lock to hand its state over, and
    // the history must never wait for one while it holds its own.
    std::vector<CKvRef<CKvSharedResource>> states;
    states.reserve(objects.size());
    for (IKvSharedDataHolder* object : objects) states.push_back(object ? object->GetSharedData() : nullptr);
    CKvMutexLock lock(&m_mutex);
    // Before any new slot: an object recorded now may live where a destroyed one did.
    ReapDestroyed();
    auto entry = std::make_unique<CKvUndoEntry>();
    entry->slots.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        entry->slots.push_back({objects[i], std::move(states[i]), nullptr});
    if (m_cursor >= 0) DropRedoTail();
    entry->description = m_pendingDescription;
    entry->reference = m_reference;
    entry->time = CKvDateTime::Now();
    if (m_entries.empty() || entry->Differs(*m_entries.back())) {
        CountHeldSlots(LiveSlots(*entry));
        m_entries.push_back(std::move(entry));
    }
    m_reference = false;
    m_pendingDescription = description;
    ++m_stamp;
    TrimToLimit();
}

void CKvUndoManager::TrimToLimit() {
    if (!m_enabled) return;
    CKvMutexLock lock(&m_mutex);
    ReapDestroyed();
    std::uint64_t sum = 0;
    auto entryMemory = [](const CKvUndoEntry& entry) {
        std::uint64_t bytes = 0;
        for (const auto& slot : entry.slots)
            if (slot.state) bytes += slot.state->GetMemoryUse();
        return bytes;
    };
    for (const auto& entry : m_entries) sum += entryMemory(*entry);
    while (sum > m_memoryLimit && m_entries.size() > 1 && m_cursor != 0) {
        std::unique_ptr<CKvUndoEntry> oldest = std::move(m_entries.front());
        m_entries.erase(m_entries.begin());
        if (m_cursor > 0) --m_cursor;
        sum -= std::min(sum, entryMemory(*oldest));
        CountHeldSlots(-LiveSlots(*oldest));
    }
    PostViewUpdate();
}

void CKvUndoManager::SetMemoryLimit(std::uint32_t kilobytes) {
    m_memoryLimit = std::clamp<std::uint32_t>(kilobytes, 16, 16384) * 1024u;
    TrimToLimit();
}

bool CKvUndoManager::CanUndoLocked() const {
    return m_enabled && !m_entries.empty() && m_cursor != 0;
}
bool CKvUndoManager::CanRedoLocked() const {
    return m_enabled && m_cursor >= 0;
}

bool CKvUndoManager::CanUndo() {
    CKvMutexLock lock(&m_mutex);
    return CanUndoLocked();
}

bool CKvUndoManager::CanRedo() {
    CKvMutexLock lock(&m_mutex);
    return CanRedoLocked();
}

bool CKvUndoManager::HasReferenceBehind() {
    CKvMutexLock lock(&m_mutex);
    if (!m_enabled) return false;
    const std::int32_t end = m_cursor >= 0 ? m_cursor : static_cast<std::int32_t>(m_entries.size());
    for (std::int32_t i = 0; i < end; ++i)
        if (m_entries[static_cast<std::size_t>(i)]->reference) return true;
    return false;
}

bool CKvUndoManager::HasReferenceAhead() {
    CKvMutexLock lock(&m_mutex);
    if (!m_enabled || m_cursor < 0) return false;
    for (std::size_t i = static_cast<std::size_t>(m_cursor) + 1; i < m_entries.size(); ++i)
        if (m_entries[i]->reference) return true;
    return false;
}

void CKvUndoManager::PutBack(CKvUndoEntry::Slot& slot, const CKvRef<CKvSharedResource>& state) {
    if (!slot.object || !state) return;
    (void)slot.object->SetSharedData(state);
    // Putting a state back may destroy other objects of the history (the clips of a replaced composition).
    ReapDestroyed();
}

void CKvUndoManager::Notify(CKvUndoEntry::Slot& slot) {
    ReapDestroyed();
    if (slot.object) NotifyRestored(slot.object);
}

void CKvUndoManager::RestoreStates(CKvUndoEntry& entry) {
    // Last object first, as the states were taken; listeners hear them first object first.
    for (auto slot = entry.slots.rbegin(); slot != entry.slots.rend(); ++slot) PutBack(*slot, slot->state);
    for (auto& slot : entry.slots) Notify(slot);
}

void CKvUndoManager::SelectViewRow(std::int32_t step) {
    if (!m_view) return;
    m_positionIndex += step;
    m_view->SelectLine(static_cast<std::int32_t>(m_entries.size()) - m_positionIndex);
}

void CKvUndoManager::Undo(bool toReference) {
    if (!m_enabled) return;
    CKvMutexLock lock(&m_mutex);
    ReapDestroyed();
    if (!CanUndo()) return;
    ++m_stamp;
    std::int32_t cursor = m_cursor < 0 ? static_cast<std::int32_t>(m_entries.size()) - 1 : m_cursor - 1;
    for (;;) {
        const std::int32_t current = cursor;
        CKvUndoEntry& entry = *m_entries[static_cast<std::size_t>(current)];
        cursor = current - 1;
        for (auto& slot : entry.slots) {
            if (!slot.object || IsSaved(slot.object)) continue;
            slot.laterState = slot.object->GetSharedData();
            m_savedObjects.insert(m_savedObjects.begin(), slot.object);
        }
        RestoreStates(entry);
        SelectViewRow(-1);
        if (cursor < 0) {
            m_cursor = 0;
            return;
        }
        if (toReference && !entry.reference) continue;
        m_cursor = current;
        return;
    }
}

void CKvUndoManager::Redo(bool toReference) {
    if (!m_enabled) return;
    CKvMutexLock lock(&m_mutex);
    ReapDestroyed();
    if (!CanRedo()) return;
    ++m_stamp;
    const auto newest = static_cast<std::int32_t>(m_entries.size()) - 1;
    std::int32_t current = m_cursor;
    std::int32_t cursor = current == newest ? -1 : current + 1;
    for (;;) {
        CKvUndoEntry& entry = *m_entries[static_cast<std::size_t>(current)];
        for (auto slot = entry.slots.rbegin(); slot != entry.slots.rend(); ++slot) {
            if (!slot->laterState) {
                RedoFromNewerEntry(current, cursor, slot->object);
                continue;
            }
            CKvRef<CKvSharedResource> later = std::move(slot->laterState);
            if (!slot->object) continue;
            Unsave(slot->object);
            PutBack(*slot, later);
            Notify(*slot);
        }
        SelectViewRow(+1);
        if (cursor < 0) {
            m_cursor = -1;
            return;
        }
        current = cursor;
        cursor = current == newest ? -1 : current + 1;
        RestoreStates(*m_entries[static_cast<std::size_t>(current)]);
        if (cursor < 0) {
            m_cursor = newest;
            return;
        }
        if (toReference && !m_entries[static_cast<std::size_t>(current)]->reference) continue;
        m_cursor = current;
        return;
    }
}

void CKvUndoManager::RedoFromNewerEntry(std::int32_t current, std::int32_t next, IKvSharedDataHolder* object) {
    // The object's state after the step at `current` is its state before the next step that names it. When
    // that is the entry at `next`, the caller puts it back with the rest of that entry.
    if (!object || next < 0) return;
    for (auto index = static_cast<std::size_t>(current) + 1; index < m_entries.size(); ++index) {
        for (const auto& slot : m_entries[index]->slots) {
            if (slot.object != object) continue;
            if (static_cast<std::int32_t>(index) != next && slot.state) {
                (void)object->SetSharedData(slot.state);
                ReapDestroyed();
                if (slot.object) NotifyRestored(object);
            }
            return;
        }
    }
}

void CKvUndoManager::AddRestoreListener(CKvUndoRestoreListener* listener) {
    if (listener &&
        std::find(m_restoreListeners.begin(), m_restoreListeners.end(), listener) == m_restoreListeners.end())
        m_restoreListeners.push_back(listener);
}

void CKvUndoManager::RemoveRestoreListener(CKvUndoRestoreListener* listener) {
    auto found = std::find(m_restoreListeners.begin(), m_restoreListeners.end(), listener);
    if (found != m_restoreListeners.end()) m_restoreListeners.erase(found);
}

void CKvUndoManager::NotifyRestored(IKvSharedDataHolder* object) {
    // A copy: a listener may remove itself while it is told.
    const std::vector<CKvUndoRestoreListener*> listeners = m_restoreListeners;
    for (CKvUndoRestoreListener* listener : listeners) listener->OnStateRestored(object);
}

void CKvUndoManager::SetHistoryView(CKvUndoHistoryView* view) {
    m_view = view;
    if (!view) {
        m_historyListener.reset();
        return;
    }
    if (!m_historyListener) m_historyListener = std::make_unique<HistoryListener>(*this, view->GetEventQueue());
    PostViewUpdate();
}

void CKvUndoManager::PostViewUpdate() {
    if (m_historyListener) m_historyListener->Post();
}

void CKvUndoManager::RefreshHistoryView() {
    if (!m_view) return;
    // Only tries: the refresh comes from the event loop, which also runs inside an open edit of the player, and
    // the player's lock comes after this one everywhere else. When busy, the refresh comes again.
    CKvMutexLock lock(&m_mutex, kKvDeferLock);
    if (!lock.Lock(0)) {
        PostViewUpdate();
        return;
    }
    m_view->Clear();
    if (!m_enabled) {
        m_view->AddLine(CKvString("Undo is disabled"));
        return;
    }
    m_view->AddLine(m_pendingDescription);
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) m_view->AddLine((*entry)->description);
    const auto count = static_cast<std::int32_t>(m_entries.size());
    const std::int32_t row = m_cursor >= 0 ? count - m_cursor : 0;
    m_positionIndex = count - row;
    m_view->SelectLine(row);
}

void CKvUndoManager::ReapDestroyed() {
    for (;;) {
        std::vector<const IKvSharedDataHolder*> destroyed;
        {
            std::lock_guard lock(Registry().mutex);
            destroyed.swap(m_destroyed);
        }
        if (destroyed.empty()) return;
        // A copy of a composition dies with thousands of holders: looked up by hash, not by walking the list.
        const std::unordered_set<const IKvSharedDataHolder*> dead(destroyed.begin(), destroyed.end());
        std::vector<CKvRef<CKvSharedResource>> released;
        for (auto& entry : m_entries) {
            for (auto& slot : entry->slots) {
                if (!slot.object || !dead.contains(slot.object)) continue;
                slot.object = nullptr;
                released.push_back(std::move(slot.state));
                released.push_back(std::move(slot.laterState));
                CountHeldSlots(-1);
            }
        }
        std::erase_if(m_savedObjects, [&](const IKvSharedDataHolder* object) { return dead.contains(object); });
        // Released after the walk; they may destroy further holders, which the next round takes.
        released.clear();
    }
}

void CKvUndoManager::ForgetObjectEverywhere(const IKvSharedDataHolder* object) {
    ManagerRegistry& registry = Registry();
    if (registry.heldSlots.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(registry.mutex);
    for (CKvUndoManager* manager : registry.managers)
        if (manager->m_heldSlots != 0) manager->m_destroyed.push_back(object);
}

std::int32_t CKvUndoManager::GetEntryCount() {
    CKvMutexLock lock(&m_mutex);
    return static_cast<std::int32_t>(m_entries.size());
}

std::int32_t CKvUndoManager::GetCursor() {
    CKvMutexLock lock(&m_mutex);
    return m_cursor;
}

CKvString CKvUndoManager::GetDescription(std::int32_t index) {
    CKvMutexLock lock(&m_mutex);
    if (index < 0 || index >= static_cast<std::int32_t>(m_entries.size())) return {};
    return m_entries[static_cast<std::size_t>(index)]->description;
}

CKvString CKvUndoManager::GetUndoDescription() {
    // The cursor's entry holds the state after the change it names: undo goes back past that change.
    CKvMutexLock lock(&m_mutex);
    if (!CanUndoLocked()) return {};
    return m_cursor < 0 ? m_pendingDescription : m_entries[static_cast<std::size_t>(m_cursor)]->description;
}

CKvString CKvUndoManager::GetRedoDescription() {
    CKvMutexLock lock(&m_mutex);
    if (!CanRedoLocked()) return {};
    const auto next = static_cast<std::size_t>(m_cursor) + 1;
    return next < m_entries.size() ? m_entries[next]->description : m_pendingDescription;
}
