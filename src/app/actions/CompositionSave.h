#pragma once

#include <cstdint>

#include "core/String.h"

class CKvComposition;
class CKvPlaybackEngine;

/// What the save dialog offers for a save of timeline `index` (-1: the whole session).
struct SKvSaveOffer {
    /// -1 for the session; a session of one timeline is saved as that timeline.
    std::int32_t index = -1;
    CKvString title;
    CKvString fileName;
};

/// The index, title and name offered when the save dialog opens for timeline `index` (-1: the session) of a
/// composition whose editor shows `viewCount` timelines. A session shown as one view is that view's timeline.
[[nodiscard]] SKvSaveOffer OfferSave(const CKvComposition& composition, std::int32_t index, std::size_t viewCount);

/// Where the save dialog starts when the saved timeline's own folder is no use, in the order tried; an empty
/// entry is passed over.
struct SKvSaveFolderFallbacks {
    /// The folder that the user settings file lies in: a timeline saved there (an autosave, the last session) is
    /// not one the user chose.
    CKvString settingsFolder;
    CKvString desktopPane;    // the desktop page's current folder
    CKvString recentFolder;   // the save dialog's most recently used folder
    CKvString browserFolder;  // the desktop browser's most recent folder
    CKvString desktopFolder;  // the user's desktop
};

/// The folder of `timelinePath` when it exists and does not lie in the settings folder, else the first fallback
/// that is not empty.
[[nodiscard]] CKvString ChooseSaveFolder(const CKvString& timelinePath, const SKvSaveFolderFallbacks& fallbacks);

enum class ESaveResult {
    Saved,
    /// Nothing was written: the name is not a composition file's, or the file it replaces could not be kept.
    Refused,
    /// The earlier file is kept as its version and the timelines carry the new name, but the file is not written.
    WriteFailed,
};

/// The versioned save: the file at `path` (its extension made ".kvcp") is first copied to its next numbered
/// version; then timeline `index` takes the file's name as its title and the path as its file path (every
/// timeline takes the path for -1 or an index beyond them); then that timeline, or the whole composition, is
/// written. With an engine the composition is its own, changed inside an edit that records no undo step, so that
/// the timeline window shows the new title. `error` says why for anything but Saved.
[[nodiscard]] ESaveResult SaveCompositionAs(CKvComposition& composition, std::int32_t index, const CKvString& path,
                                            CKvString& error, CKvPlaybackEngine* engine = nullptr);
