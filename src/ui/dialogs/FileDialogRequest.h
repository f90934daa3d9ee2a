#pragma once

#include <cstdint>

#include "core/String.h"

class CKvEventTarget;
class CKvWindowContainer;

/// What a caller asks of the open and save dialog. The dialog answers `owner` with a `CKvDialogResultEvent`:
/// the button's code (the confirm button's, or Cancel), the full path as text and the title as second text.
struct SKvFileDialogRequest {
    CKvEventTarget* owner = nullptr;
    CKvString title;
    /// The name offered; empty in save mode: the one last used under the section.
    CKvString fileName;
    /// Filters separated by "|", each a label, ";" and patterns separated by ";" ("Sessions;*.kvcp").
    CKvString filters;
    /// The `EDialogButton` bit of the confirm button: Open, Save or Export.
    std::int32_t confirmButton = 0;
    /// Open mode: only an existing file can be chosen.
    bool fileMustExist = false;
    /// Save mode: ask before replacing a file, and prove that the file can be written.
    bool confirmReplace = false;
    bool testWrite = false;
    /// The settings section under which the dialog keeps its folder and file name.
    CKvString section;
    /// Empty: the folder the dialog showed last.
    CKvString startFolder;
};

/// Makes the dialog in the root container. The file dialog lives with the browsers, above the toolkit: the
/// program installs its maker once at start. Main thread only.
using KvFileDialogFactory = void (*)(CKvWindowContainer& root, const SKvFileDialogRequest& request);
void SetFileDialogFactory(KvFileDialogFactory factory);
[[nodiscard]] bool HasFileDialogFactory();
