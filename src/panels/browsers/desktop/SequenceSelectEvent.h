#pragma once

#include "core/String.h"
#include "ui/core/Event.h"

/// What a thumbnail list tells its event target about an item.
enum class ESequenceSelect : std::int32_t {
    Selected = 0,   // chosen with the left button
    Activated = 1,  // double-clicked, or its plus button pressed
    Scrubbed = 2,   // its current frame changed by scrubbing
};

/// Event type of `CKvSequenceSelectEvent`.
inline constexpr std::uint32_t kSequenceSelectEventType = 0x4000;

/// Posted by the thumbnail list to its event target: which item's current frame file, and what happened to it.
class CKvSequenceSelectEvent : public CKvEvent {
public:
    CKvSequenceSelectEvent(CKvEventTarget* target, CKvEventTarget* sender, const CKvString& path, ESequenceSelect value)
        : CKvEvent(target), sender(sender), path(path), value(value) {
        AddTypeId<CKvSequenceSelectEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return kSequenceSelectEventType; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override { return object == sender; }

    CKvEventTarget* sender;  // not owned
    CKvString path;          // the item's current frame file
    ESequenceSelect value;
};
