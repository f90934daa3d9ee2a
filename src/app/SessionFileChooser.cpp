#include "app/SessionFileChooser.h"

#include "core/Dictionary.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FileDialogRequest.h"

namespace {

/// The settings section of the session dialogs: one folder and one last name for both.
constexpr const char* kSection = "SessionFileDialog";

SKvFileDialogRequest Request(CKvEventTarget* owner, bool save) {
    SKvFileDialogRequest request;
    request.owner = owner;
    request.title = save ? Tr("$$$/OpenSaveDialog/Titles/SaveSession=Save Session")
                         : Tr("$$$/OpenSaveDialog/Titles/LoadSession=Load Session");
    // Load Session opens edit lists too: they become a timeline of their own.
    request.filters = save ? Tr("$$$/Timeline/SaveDialog/FileTypes=Composition files;*.kvcp")
                           : Tr("$$$/Timeline/OpenDialog/FileTypes=Composition files;*.kvcp|EDL Conform files;*.edl");
    request.confirmButton = save ? EDialogButton::Save : EDialogButton::Open;
    request.fileMustExist = !save;
    request.confirmReplace = save;
    request.testWrite = save;
    request.section = kSection;
    return request;
}

}  // namespace

CKvSessionFileChooser::CKvSessionFileChooser(CKvEventQueue& queue, CKvWindowContainer& root, SHooks hooks)
    : CKvEventTarget(&queue, false), m_root(root), m_hooks(std::move(hooks)) {
    queue.AddListener(this);
}

CKvSessionFileChooser::~CKvSessionFileChooser() {
    GetQueue()->RemoveListener(this);
}

void CKvSessionFileChooser::ChooseToSave() {
    m_root.ShowFileDialog(Request(this, true));
}

void CKvSessionFileChooser::ChooseToOpen() {
    m_root.ShowFileDialog(Request(this, false));
}

bool CKvSessionFileChooser::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::DialogResult || event.target != this) return false;
    const auto& result = static_cast<const CKvDialogResultEvent&>(event);
    if (result.code == EDialogResult::Save && m_hooks.save) {
        CKvString error;
        if (!m_hooks.save(result.text, error) && m_hooks.report) m_hooks.report(error);
    } else if (result.code == EDialogResult::Open && m_hooks.open) {
        m_hooks.open(result.text);
    }
    return true;
}
