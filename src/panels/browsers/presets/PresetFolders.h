#pragma once

#include "core/String.h"

/// The looks that ship beside the program, in the installation's "Look Examples" folder.
[[nodiscard]] CKvString ShippedLooksFolder();
/// Whether the browsers may write presets and order files into `folder`: it is writable and none of the shipped
/// looks' folders, which belong to the installation even where the colourist could write there (a build's staged
/// installation, an installation in the home folder): a look kept there would go with the next installation.
[[nodiscard]] bool IsPresetFolderWritable(const CKvString& folder);
