#pragma once

#include <cstdint>
#include <functional>

#include "app/actions/CompositionSave.h"
#include "core/String.h"
#include "ui/core/EventTarget.h"

class CKvEventQueue;
class CKvWindowContainer;

/// Asks for a session file in the file dialog and hands the chosen path to the application: Load Session, and
/// the save of one timeline or of the whole session. It listens on the event queue for the dialog's answers to
/// itself. Main thread only.
class CKvSessionFileChooser final : public CKvEventTarget {
public:
    /// The settings sections of the two dialogs, where each keeps its folder and its recently used folders.
    static constexpr const char* kOpenSection = "Application.OpenDialog";
    static constexpr const char* kSaveSection = "Application.SaveSessionDialog";

    struct SHooks {
        /// Writes timeline `index` (-1: the whole composition) to the file; the reason in `error` unless saved.
        std::function<ESaveResult(std::int32_t index, const CKvString& path, CKvString& error)> save;
        /// Opens the session file.
        std::function<void(const CKvString& path)> open;
        std::function<void(const CKvString& message)> report;
    };

    CKvSessionFileChooser(CKvEventQueue& queue, CKvWindowContainer& root, SHooks hooks);
    ~CKvSessionFileChooser() override;

    /// Opens the save dialog with the offer's title and name, in `startFolder`; its answer saves `offer.index`.
    void ChooseToSave(const SKvSaveOffer& offer, const CKvString& startFolder);
    void ChooseToOpen();
    /// The dialogs' answers to this chooser.
    bool OnEvent(CKvEvent& event) override;

private:
    CKvWindowContainer& m_root;
    SHooks m_hooks;
    /// The timeline that the open save dialog saves; -1 the session.
    std::int32_t m_savingIndex = -1;
};
