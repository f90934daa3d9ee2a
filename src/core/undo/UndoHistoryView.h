#pragma once

#include <cstdint>

#include "core/String.h"

/// A target of named messages on an event queue; the queue calls it where it dispatches (the main thread).
class IKvMessageListener {
public:
    virtual ~IKvMessageListener() = default;
    /// True when the message was handled.
    virtual bool OnMessage(const CKvString& name) = 0;
};

/// What the undo history needs of an event queue: listeners registered by pointer, and messages posted to one
/// of them for later dispatch. The UI toolkit's event queue implements it.
class IKvMessageQueue {
public:
    virtual ~IKvMessageQueue() = default;
    virtual void AddMessageListener(IKvMessageListener* listener) = 0;
    virtual void RemoveMessageListener(IKvMessageListener* listener) = 0;
    /// Queues `name` for `listener`; may be called from any thread.
    virtual void PostMessage(IKvMessageListener* listener, const CKvString& name) = 0;
};

/// The list that shows the undo history: row 0 is the present state, then the steps from the newest.
class CKvUndoHistoryView {
public:
    virtual ~CKvUndoHistoryView() = default;
    virtual void Clear() = 0;
    virtual void AddLine(const CKvString& text) = 0;
    virtual void SelectLine(std::int32_t row) = 0;
    /// The queue on which the view is refreshed; borrowed, lives as long as the view.
    [[nodiscard]] virtual IKvMessageQueue* GetEventQueue() = 0;
};
