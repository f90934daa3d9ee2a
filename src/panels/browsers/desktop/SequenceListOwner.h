#pragma once

#include "core/String.h"

class CKvEvent;
class CKvReel;

/// What the thumbnail list asks of the desktop view that holds it: its folder, a fresh listing after a file
/// operation, its keys, and the desktop's one-reel clipboard for sequences. The file dialog holds a list without
/// an owner, and the clipboard commands stay inert there.
class IKvSequenceListOwner {
public:
    virtual ~IKvSequenceListOwner() = default;

    /// The folder the view shows (its path bar's path), with a trailing '/'; empty when none.
    [[nodiscard]] virtual CKvString GetCurrentFolder() const = 0;
    /// Reads the folder tree again and rescans the folder.
    virtual void RefreshTreeAndRescan() = 0;
    /// The next showing of the view rescans.
    virtual void MarkRefreshWhenShown() = 0;
    /// A key that the list does not use; true when the view took it.
    virtual bool ForwardKey(CKvEvent& event) = 0;
    /// The desktop's clipboard reel, or null (also when the view belongs to no desktop page).
    [[nodiscard]] virtual CKvReel* GetClipboardReel() = 0;
    /// Keeps a full copy of the reel; false when there is no desktop page to keep it.
    virtual bool SetClipboardReel(CKvReel& reel) = 0;
    virtual void ClearClipboardReel() = 0;
};
