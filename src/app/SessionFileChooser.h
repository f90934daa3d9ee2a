#pragma once

#include <functional>

#include "core/String.h"
#include "ui/core/EventTarget.h"

class CKvEventQueue;
class CKvWindowContainer;

/// Asks for a session file in the file dialog and hands the chosen path to the application: Load Session and
/// Save. It listens on the event queue for the dialog's answers to itself. Main thread only.
class CKvSessionFileChooser final : public CKvEventTarget {
public:
    struct SHooks {
        /// Writes the composition to the file; false with the reason, which the chooser reports.
        std::function<bool(const CKvString& path, CKvString& error)> save;
        /// Opens the session file.
        std::function<void(const CKvString& path)> open;
        std::function<void(const CKvString& message)> report;
    };

    CKvSessionFileChooser(CKvEventQueue& queue, CKvWindowContainer& root, SHooks hooks);
    ~CKvSessionFileChooser() override;

    void ChooseToSave();
    void ChooseToOpen();
    /// The dialogs' answers to this chooser.
    bool OnEvent(CKvEvent& event) override;

private:
    CKvWindowContainer& m_root;
    SHooks m_hooks;
};
