#include "app/SessionFileChooser.h"

#include "core/Dictionary.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FileDialogRequest.h"

CKvSessionFileChooser::CKvSessionFileChooser(CKvEventQueue& queue, CKvWindowContainer& root, SHooks hooks)
    : CKvEventTarget(&queue, false), m_root(root), m_hooks(std::move(hooks)) {
    queue.AddListener(this);
}

CKvSessionFileChooser::~CKvSessionFileChooser() {
    GetQueue()->RemoveListener(this);
}

void CKvSessionFileChooser::ChooseToSave(const SKvSaveOffer& offer, const CKvString& startFolder) {
    SKvFileDialogRequest request;
    request.owner = this;
    request.title = offer.title;
    request.fileName = offer.fileName;
    request.filters = Tr("$$$/Timeline/SaveDialog/FileTypes=Composition files;*.kvcp");
    request.confirmButton = EDialogButton::Save;
    request.confirmReplace = true;
    request.testWrite = true;
    request.section = kSaveSection;
    request.startFolder = startFolder;
    m_root.ShowFileDialog(request);
    m_savingIndex = offer.index;
}

void CKvSessionFileChooser::ChooseToOpen() {
    SKvFileDialogRequest request;
    request.owner = this;
    request.title = Tr("$$$/Timeline/OpenDialog/Title/LoadSession=Load Session");
    // Load Session opens edit lists too: they become a timeline of their own.
    request.filters = Tr("$$$/Timeline/OpenDialog/FileTypes=Composition files;*.kvcp|EDL Conform files;*.edl");
    request.confirmButton = EDialogButton::Open;
    request.fileMustExist = true;
    request.section = kOpenSection;
    m_root.ShowFileDialog(request);
}

bool CKvSessionFileChooser::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::DialogResult || event.target != this) return false;
    const auto& result = static_cast<const CKvDialogResultEvent&>(event);
    if (result.code == EDialogResult::Save && m_hooks.save) {
        CKvString error;
        switch (m_hooks.save(m_savingIndex, result.text, error)) {
            case ESaveResult::Saved:
                break;
            case ESaveResult::Refused:
                if (m_hooks.report) m_hooks.report(error);
                break;
            case ESaveResult::WriteFailed: {
                CKvString text =
                    Tr("$$$/Timeline/ErrorDialog/Text/CouldNotWrite=The file \"%s\" could not be written.");
                text.Replace(CKvString("%s"), result.text);
                m_root.ShowMessageDialog(this, Tr("$$$/Timeline/ErrorDialog/Title/ErrorWriteFile=Error writing file"),
                                         text, EDialogButton::OK, 300);
                break;
            }
        }
    } else if (result.code == EDialogResult::Open && m_hooks.open) {
        m_hooks.open(result.text);
    }
    return true;
}
