#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/DateTime.h"
#include "core/Mutex.h"
#include "core/SharedDataHolder.h"
#include "core/String.h"
#include "core/undo/UndoHistoryView.h"

class CKvUndoManager;

/// Told about every object whose state undo or redo put back. Joins the process-wide manager when made and
/// leaves every manager when destroyed.
class CKvUndoRestoreListener {
public:
    CKvUndoRestoreListener();
    CKvUndoRestoreListener(const CKvUndoRestoreListener&) = delete;
    CKvUndoRestoreListener& operator=(const CKvUndoRestoreListener&) = delete;
    virtual ~CKvUndoRestoreListener();
    virtual void OnStateRestored(IKvSharedDataHolder* object) = 0;
};

/// One step of the history: the states of its objects when it was recorded, and the present states that the
/// first undo passing over an object saved for redo.
struct CKvUndoEntry {
    struct Slot {
        IKvSharedDataHolder* object = nullptr;  // borrowed; null once the object was destroyed
        CKvRef<CKvSharedResource> state;
        CKvRef<CKvSharedResource> laterState;
    };
    std::vector<Slot> slots;
    CKvString description;
    bool reference = false;  // the first step after `Enable`
    CKvDateTime time;

    /// Whether this entry would add anything after `other`: another label, other objects or other states.
    [[nodiscard]] bool Differs(const CKvUndoEntry& other) const;
};

/// The undo history of the program. Editors hand it the objects they are about to change and a description;
/// it keeps a reference to each object's current payload, which copy on write makes a cheap snapshot. Undo puts
/// the saved states back, redo the states that undo displaced. The history is bounded by the memory its states
/// hold, each counted as its bytes divided by its reference count.
///
/// Recording and moving run under a re-entrant mutex; the history view is refreshed on its own event queue,
/// never from `RecordStep`. An object that is destroyed while the history names it is forgotten: its slots
/// become empty and undo passes over them (`IKvSharedDataHolder`'s destructor sees to it).
class CKvUndoManager {
public:
    static constexpr std::uint32_t kDefaultMemoryLimit = 50u * 1024u * 1024u;  // bytes

    /// The process-wide manager, made on first use.
    [[nodiscard]] static CKvUndoManager& Instance();

    CKvUndoManager();
    virtual ~CKvUndoManager();
    CKvUndoManager(const CKvUndoManager&) = delete;
    CKvUndoManager& operator=(const CKvUndoManager&) = delete;

    /// Starts recording; the next step is a reference step labelled `description`. Keeps the history.
    void Enable(const CKvString& description);
    /// Stops recording and forgets the history.
    void Disable();
    [[nodiscard]] bool IsEnabled() const { return m_enabled; }
    /// While paused nothing is recorded and the history stays as it is: for a change that either starts the
    /// history afresh once it has succeeded or, failing, changes nothing.
    void SetPaused(bool paused) { m_paused = paused; }
    /// The next step recorded becomes a reference step.
    void MarkNextAsReference() { m_reference = true; }

    /// Records the states of `objects` before a change named `description`. The entry made now carries the
    /// description of the call before: each entry holds the state after the change its label names.
    void RecordStep(std::span<IKvSharedDataHolder* const> objects, const CKvString& description);
    /// One step back, or with `toReference` back to the previous reference step.
    void Undo(bool toReference);
    void Redo(bool toReference);
    [[nodiscard]] bool CanUndo();
    [[nodiscard]] bool CanRedo();
    [[nodiscard]] bool HasReferenceBehind();
    [[nodiscard]] bool HasReferenceAhead();

    /// Drops the oldest steps while the states hold more than the limit, keeping the last step and the cursor.
    void TrimToLimit();
    /// `kilobytes` clamped to 16..16384.
    void SetMemoryLimit(std::uint32_t kilobytes);
    [[nodiscard]] std::uint32_t GetMemoryLimit() const { return m_memoryLimit; }

    /// A listener already added stays once.
    void AddRestoreListener(CKvUndoRestoreListener* listener);
    void RemoveRestoreListener(CKvUndoRestoreListener* listener);
    void NotifyRestored(IKvSharedDataHolder* object);

    /// With a view, refreshes are posted to its event queue; null detaches the view.
    void SetHistoryView(CKvUndoHistoryView* view);
    void PostViewUpdate();
    /// Fills the view; runs where the view's queue dispatches.
    void RefreshHistoryView();

    /// Notes in every live manager that `object` is being destroyed; each empties the slots that name it before
    /// it next touches an object. Called by every holder's destructor, on any thread and with any lock held: it
    /// takes only a lock under which nothing else is taken.
    static void ForgetObjectEverywhere(const IKvSharedDataHolder* object);

    // Read access for the history browser and tests.
    [[nodiscard]] std::int32_t GetEntryCount();
    /// -1 while the present state is shown, else the index (0 the oldest) of the entry put back last.
    [[nodiscard]] std::int32_t GetCursor();
    [[nodiscard]] CKvString GetDescription(std::int32_t index);
    [[nodiscard]] const CKvString& GetPendingDescription() const { return m_pendingDescription; }
    /// The name of the change that the next single undo takes back, or the next single redo makes again; empty
    /// when there is none.
    [[nodiscard]] CKvString GetUndoDescription();
    [[nodiscard]] CKvString GetRedoDescription();
    /// Where the history stands: it changes with every step recorded, undone or redone and whenever recording is
    /// switched on or off. A gesture whose later changes join the step its first one recorded compares the stamp
    /// it took then (`CKvGestureStep`): once it differs, that step may be undone or gone with its history.
    [[nodiscard]] std::uint64_t GetStamp() const { return m_stamp.load(); }
    [[nodiscard]] std::int32_t GetPositionIndex() const { return m_positionIndex; }

private:
    class HistoryListener;

    [[nodiscard]] bool CanUndoLocked() const;
    [[nodiscard]] bool CanRedoLocked() const;
    void DropRedoTail();
    void RestoreStates(CKvUndoEntry& entry);
    /// Puts a state back and forgets whatever died of it.
    void PutBack(CKvUndoEntry::Slot& slot, const CKvRef<CKvSharedResource>& state);
    void Notify(CKvUndoEntry::Slot& slot);
    /// Empties the slots of the objects destroyed since the last call; the caller holds m_mutex.
    void ReapDestroyed();
    void RedoFromNewerEntry(std::int32_t current, std::int32_t next, IKvSharedDataHolder* object);
    void SelectViewRow(std::int32_t step);
    [[nodiscard]] bool IsSaved(const IKvSharedDataHolder* object) const;
    void Unsave(const IKvSharedDataHolder* object);
    void CountHeldSlots(std::int64_t delta);

    std::vector<CKvUndoRestoreListener*> m_restoreListeners;  // borrowed
    CKvMutex m_mutex;
    bool m_enabled = false;
    std::atomic<bool> m_paused = false;  // set on the main thread, read by whoever records
    std::atomic<std::uint64_t> m_stamp = 0;
    // The history, oldest first, guarded by m_mutex; m_cursor is an index into it, -1 for the present state.
    std::vector<std::unique_ptr<CKvUndoEntry>> m_entries;
    std::int32_t m_cursor = -1;
    std::int32_t m_positionIndex = 0;  // entries minus the view's selected row
    // Objects whose present state some entry holds as a later state; newest first, borrowed.
    std::vector<const IKvSharedDataHolder*> m_savedObjects;
    std::uint32_t m_memoryLimit = kDefaultMemoryLimit;
    CKvString m_pendingDescription;
    bool m_reference = false;
    CKvUndoHistoryView* m_view = nullptr;
    std::unique_ptr<HistoryListener> m_historyListener;
    std::int64_t m_heldSlots = 0;  // slots naming a live object, for the fast path of ForgetObjectEverywhere
    // Objects destroyed while slots may name them; guarded by the registry's lock, not by m_mutex.
    std::vector<const IKvSharedDataHolder*> m_destroyed;
};
