#include "app/SessionFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Logger.h"
#include "platform/FileIo.h"
#include "platform/FileOps.h"
#include "platform/Listing.h"

namespace {

// The whole file and whether it could be read.
bool ReadText(const CKvString& path, CKvString& text) {
    std::string bytes;
    if (!platform::ReadWholeFile(path.Str(), bytes)) return false;
    text = CKvString(bytes.c_str(), int(bytes.size()));
    return true;
}

CKvString StampedName(const CKvString& path, const char* stamp) {
    const int dot = path.ReverseFindChar('.');
    return dot < 0 ? path + "-" + stamp : path.Left(dot) + "-" + stamp + path.Mid(dot);
}

}  // namespace

bool CKvSessionFiles::ReadRestorableAutosave(CKvString& text, CKvString& path) const {
    for (const CKvString& candidate : {AutoSaveAttempt(), AutoSave()}) {
        CKvString read;
        if (!ReadText(candidate, read)) continue;
        const int end = read.ReverseFind(kCompositionEndTag, -1, true);
        if (end < 0) continue;
        read.Truncate(end + int(std::strlen(kCompositionEndTag)));
        text = read;
        path = candidate;
        return true;
    }
    return false;
}

bool CKvSessionFiles::HasAutosave() const {
    return FileExists(AutoSave(), true) || FileExists(AutoSaveAttempt(), true);
}

void CKvSessionFiles::MoveAsideAutosaves(CKvLogger& log) const {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (const CKvString& path : {AutoSave(), AutoSaveAttempt()}) {
        if (!FileExists(path, true)) continue;
        const CKvString kept = StampedName(path, stamp);
        if (std::rename(path.GetText(), kept.GetText()) == 0) {
            log.Log("AutoSave", "The autosave %s of an earlier run was not restored; it is kept as %s", path.GetText(),
                    kept.GetText());
        } else {
            log.Log("AutoSave", "Cannot keep the autosave %s of an earlier run as %s: %s", path.GetText(),
                    kept.GetText(), platform::ErrorText(errno).c_str());
        }
    }
}

bool CKvSessionFiles::SaveLastSession(const CKvString& text, CKvString& error) const {
    const CKvString path = LastSession();
    if (FileExists(path, true) && !CopyFile(path, LastSessionBackup(), false)) {
        error = "Cannot keep " + path + " as " + LastSessionBackup();
        return false;
    }
    if (const platform::Status written = platform::ReplaceFile(path.Str(), text.View()); !written) {
        error = CKvString(written.message.c_str());
        return false;
    }
    return true;
}

void CKvSessionFiles::RemoveAutosaves() const {
    for (const CKvString& path : {AutoSave(), AutoSaveAttempt()}) {
        if (FileExists(path, true)) (void)DeleteFile(path);
    }
}

void CKvSessionFiles::RemoveStrayTemporaries(CKvLogger& log) const {
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(m_folder.Str(), entries)) return;
    const std::string folder = m_folder.Str();
    // The temporary of a replaced file is its name with '.' and six characters of mkostemp's alphabet.
    const auto isTemporary = [&](const std::string& name) {
        for (const CKvString& path : {LastSession(), LastSessionBackup(), AutoSave(), AutoSaveAttempt()}) {
            const std::string base = path.Str().substr(folder.size()) + ".";
            if (name.size() != base.size() + 6 || name.compare(0, base.size(), base) != 0) continue;
            if (std::all_of(name.begin() + std::ptrdiff_t(base.size()), name.end(),
                            [](unsigned char c) { return std::isalnum(c) != 0; }))
                return true;
        }
        return false;
    };
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::EEntryKind::File || entry.symbolicLink || !isTemporary(entry.name)) continue;
        const std::string path = folder + entry.name;
        if (std::remove(path.c_str()) == 0) {
            log.Log("Session", "Removed %s, left by a save that an earlier run did not finish", path.c_str());
        } else {
            log.Log("Session", "Cannot remove %s, left by a save that an earlier run did not finish: %s", path.c_str(),
                    platform::ErrorText(errno).c_str());
        }
    }
}

bool CKvSessionFiles::WriteAutosave(const CKvString& text, CKvString& error) const {
    if (const platform::Status attempt = platform::ReplaceFile(AutoSaveAttempt().Str(), text.View()); !attempt) {
        error = CKvString(attempt.message.c_str());
        return false;
    }
    if (const platform::Status kept = platform::ReplaceFile(AutoSave().Str(), text.View()); !kept) {
        error = CKvString(kept.message.c_str());
        return false;  // the complete attempt file stays: the next start prefers it
    }
    (void)DeleteFile(AutoSaveAttempt());
    return true;
}
