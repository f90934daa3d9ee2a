#include "app/actions/CompositionSave.h"

#include <optional>

#include "app/actions/CompositionVersions.h"
#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"

SKvSaveOffer OfferSave(const CKvComposition& composition, std::int32_t index, std::size_t viewCount) {
    SKvSaveOffer offer;
    offer.index = index == -1 && viewCount == 1 ? 0 : index;
    const CKvTimeline* timeline = offer.index >= 0 ? composition.GetTimeline(offer.index) : nullptr;
    if (timeline == nullptr) {
        offer.index = -1;
        offer.fileName = Tr("$$$/Timeline/SaveDialog/Text/Session=Session");
        offer.title = Tr("$$$/Timeline/SaveDialog/Title/Session=Save Session As");
    } else {
        offer.fileName = timeline->GetTitle();
        offer.title = Tr("$$$/Timeline/SaveDialog/Title/Timeline=Save Timeline As");
    }
    return offer;
}

CKvString ChooseSaveFolder(const CKvString& timelinePath, const SKvSaveFolderFallbacks& fallbacks) {
    const CKvString own = timelinePath.IsEmpty() ? CKvString() : GetFolder(timelinePath);
    const bool inSettings = !fallbacks.settingsFolder.IsEmpty() && own.StartsWith(fallbacks.settingsFolder, false);
    if (!own.IsEmpty() && !inSettings && FolderExists(own)) return own;
    for (const CKvString* folder : {&fallbacks.desktopPane, &fallbacks.recentFolder, &fallbacks.browserFolder})
        if (!folder->IsEmpty()) return *folder;
    return fallbacks.desktopFolder;
}

ESaveResult SaveCompositionAs(CKvComposition& composition, std::int32_t index, const CKvString& path, CKvString& error,
                              CKvPlaybackEngine* engine) {
    // A remote peer can ask for a save: it may write composition files only, never any other file of the user.
    CKvString drive, folder, name, extension;
    SplitPath(path, &drive, &folder, &name, &extension);
    if (name.IsEmpty() || extension.Compare(CKvString(".kvcp"), EStringCompare::NoCase) != 0) {
        error = CKvString("Cannot save the composition as ") + path + ": only \".kvcp\" files are written";
        return ESaveResult::Refused;
    }
    // The name is kept as typed, its extension's case too: on this system "cut.KVCP" is another file.
    const CKvString file = MakePath(drive, folder, name, extension);
    // The file about to be overwritten is kept as its next numbered version; without that copy nothing is written.
    if (!KeepCompositionVersion(file, error)) return ESaveResult::Refused;

    CKvString text;
    {
        std::optional<CKvPlaybackEditLock> edit;
        if (engine != nullptr) edit.emplace(*engine);
        CKvTimeline* saved = index >= 0 ? composition.GetTimeline(index) : nullptr;
        if (saved != nullptr) {
            saved->SetTitle(name);
            saved->SetFilePath(file);
        } else {
            for (std::int32_t i = 0; i < composition.GetTimelineCount(); ++i)
                composition.GetTimeline(i)->SetFilePath(file);
        }
        composition.Save(text, saved != nullptr ? index : -1);
    }
    const platform::Status status =
        platform::ReplaceFile(file.GetText(), std::string_view(text.GetText(), text.GetLength()));
    if (!status) {
        error = CKvString("The file ") + file + " could not be written: " + status.message.c_str();
        return ESaveResult::WriteFailed;
    }
    return ESaveResult::Saved;
}
