#pragma once

#include "core/String.h"
#include "core/TimeCode.h"

class IKvSettings;

/// The time code in the header of an ARRI raw frame (".ari"). Throws `CKvError` naming the file and the reason
/// when the file cannot be opened, is too short, cannot be read or is no ARI file.
[[nodiscard]] CKvTimeCode ReadAriTimeCode(const CKvString& path);

/// The settings store whose "Application.TimeCodeScanMode", "Application.CacheTimeCode" and "Desktop.WriteReels"
/// the reels read: the environment's user settings unless another store is given (not owned; null goes back).
void SetReelSettings(IKvSettings* settings);
[[nodiscard]] IKvSettings& GetReelSettings();
