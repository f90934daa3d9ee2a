#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

/// Forwards notifications to listeners of the interface `TListener`, which the list borrows. Listeners are
/// called in the order they were added. A listener may add or remove listeners (itself included) while it is
/// being notified: a removed one is not called again, an added one is called in the same round. Owners (the
/// progress reporting of long operations, the global notifiers) derive from it or hold one. Not thread-safe.
///
///     m_listeners.NotifyAll(&IKvProgressListener::OnProgress, fraction);
template <class TListener>
class CKvListenerList {
public:
    CKvListenerList() = default;
    virtual ~CKvListenerList() = default;
    CKvListenerList(const CKvListenerList&) = delete;
    CKvListenerList& operator=(const CKvListenerList&) = delete;

    /// Adds `listener` at the end unless it is listed already; false when the memory cannot be had.
    bool Add(TListener* listener) noexcept {
        if (!listener || Contains(listener)) return listener != nullptr;
        try {
            m_listeners.push_back(listener);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    /// Removes `listener`; false when it was not listed.
    bool Remove(const TListener* listener) noexcept {
        const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
        if (found == m_listeners.end() || !listener) return false;
        if (m_notifying > 0) {
            *found = nullptr;  // the round under way skips it; the slot goes when the round ends
        } else {
            m_listeners.erase(found);
        }
        return true;
    }
    [[nodiscard]] bool Contains(const TListener* listener) const noexcept {
        return listener && std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
    }
    [[nodiscard]] std::uint32_t GetCount() const noexcept {
        return static_cast<std::uint32_t>(
            std::count_if(m_listeners.begin(), m_listeners.end(), [](const TListener* l) { return l != nullptr; }));
    }
    [[nodiscard]] bool IsEmpty() const noexcept { return GetCount() == 0; }

    /// Calls `operation` with `arguments` on every listener.
    template <class Operation, class... Arguments>
    void NotifyAll(Operation operation, const Arguments&... arguments) {
        NotifyOthers(operation, nullptr, arguments...);
    }
    /// Calls `operation` with `arguments` on every listener but `excluded` (the one that caused the change).
    template <class Operation, class... Arguments>
    void NotifyOthers(Operation operation, const TListener* excluded, const Arguments&... arguments) {
        Round round(*this);
        // By index, re-reading the size: listeners added during the round are called too.
        for (std::size_t i = 0; i < m_listeners.size(); ++i) {
            TListener* listener = m_listeners[i];
            if (listener && listener != excluded) (listener->*operation)(arguments...);
        }
    }

private:
    /// Marks a notification round; the outermost round drops the slots of listeners removed during it.
    class Round {
    public:
        explicit Round(CKvListenerList& list) noexcept : m_list(list) { ++m_list.m_notifying; }
        ~Round() {
            if (--m_list.m_notifying == 0) std::erase(m_list.m_listeners, nullptr);
        }
        Round(const Round&) = delete;
        Round& operator=(const Round&) = delete;

    private:
        CKvListenerList& m_list;
    };

    std::vector<TListener*> m_listeners;
    int m_notifying = 0;
};
