#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "composition/Composition.h"
#include "core/Error.h"
#include "core/SharedObject.h"
#include "core/String.h"

class CKvPlaybackEngine;

/// The work that the session files keep: the open composition, with the name of the file it was read from. The
/// player holds it once there is one (`SetEngine`); until then it lives here. Either way it is read from the
/// command line, the last session or an autosave, and written back in the composition file format.
///
/// Edits are bracketed (`BeginEdit`, `EndEdit`, nestable); a copy for saving waits until every open edit has
/// closed, so that no file ever holds half an edit. Safe from any thread.
class CKvSessionDocument {
public:
    CKvSessionDocument();
    ~CKvSessionDocument();

    /// The composition as it stands between edits, for saving: a copy that shares nothing the panels change in
    /// place, with the player's rate, drop-frame flag, position and screen layouts; null while the composition has
    /// no timeline.
    struct SCopy {
        CKvRef<CKvComposition> composition;
        std::optional<SKvPlayerRates> rates;
        std::optional<SKvPlayerLayouts> layouts;  // the player's, as they stood: the main thread changes them
    };
    [[nodiscard]] SCopy Copy();
    /// The composition file text of a copy; empty for a null one. Any thread.
    [[nodiscard]] static CKvString TextOf(const SCopy& copy);
    /// The composition file text as it stands between edits; empty while the composition has no timeline.
    [[nodiscard]] CKvString CopyText() { return TextOf(Copy()); }
    /// Whether an edit is open now, here or in the player (a drag in the timeline holds one), which `CopyText`
    /// waits for.
    [[nodiscard]] bool IsEditOpen() const;
    /// Replaces the composition with the one of a composition file text; `name` is the file it came from. On
    /// failure the composition stays as it was. `report` receives the problems, or null when there were none.
    [[nodiscard]] bool Load(const CKvString& text, const CKvString& name, std::unique_ptr<CKvError>& report);
    /// Whether the composition has no timeline.
    [[nodiscard]] bool IsEmpty();
    [[nodiscard]] CKvString GetName();
    [[nodiscard]] std::int32_t GetTimelineCount();

    void BeginEdit();
    void EndEdit();

    /// From now on the composition is the player's (borrowed; it outlives every later call). Main thread.
    void SetEngine(CKvPlaybackEngine* engine);

private:
    std::mutex m_mutex;
    std::condition_variable m_editsClosed;
    CKvRef<CKvComposition> m_composition;       // by m_mutex; the player's own once there is one
    CKvPlaybackEngine* m_engine = nullptr;      // set once, before the autosave thread runs
    std::mutex m_nameMutex;                     // taken last, with nothing else after it
    CKvString m_name;                           // by m_nameMutex
    std::atomic<std::uint32_t> m_openEdits{0};  // changed under m_mutex, for the wait on it
};
