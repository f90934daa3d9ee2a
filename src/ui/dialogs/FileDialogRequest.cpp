#include "ui/dialogs/FileDialogRequest.h"

#include <memory>

#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"

namespace {

KvFileDialogFactory g_factory = nullptr;  // main thread

}  // namespace

void SetFileDialogFactory(KvFileDialogFactory factory) {
    g_factory = factory;
}

bool HasFileDialogFactory() {
    return g_factory != nullptr;
}

void CKvWindowContainer::ShowFileDialog(const SKvFileDialogRequest& request) {
    if (g_factory) {
        g_factory(GetRoot(), request);
        return;
    }
    // No dialog in this program: the caller hears a cancel, as if the user had closed one.
    if (request.owner && GetQueue())
        GetQueue()->PostEvent(
            std::make_unique<CKvDialogResultEvent>(request.owner, EDialogResult::Cancel, CKvString(), request.title));
}
