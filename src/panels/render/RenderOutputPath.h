#pragma once

#include "core/String.h"

/// The output path of a render: the file-name template below the folder, with the profile's extension added when
/// the template ends in another. Empty, with the reason in `error`, for an empty name or a template whose folder
/// steps ("..", an absolute folder) lead out of `folder`, or that holds what no media path may (`CheckMediaPath`).
[[nodiscard]] CKvString MakeRenderOutputPath(const CKvString& folder, const CKvString& nameTemplate,
                                             const CKvString& extension, CKvString& error);
