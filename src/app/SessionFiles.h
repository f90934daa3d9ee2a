#pragma once

#include "core/String.h"

class CKvLogger;

/// The composition files that keep the user's work across runs, all in the folder of the user settings file:
/// "LastSession.kvcp" (written at a normal exit, with the previous one kept as "LastSession_backup.kvcp") and
/// "AutoSave.kvcp" with "AutoSaveAttempt.kvcp" (written while the program runs and removed at a normal exit, so
/// that finding them at start means the last run did not end normally).
class CKvSessionFiles {
public:
    /// `folder` ends with '/'.
    explicit CKvSessionFiles(const CKvString& folder) : m_folder(folder) {}

    [[nodiscard]] CKvString LastSession() const { return m_folder + "LastSession.kvcp"; }
    [[nodiscard]] CKvString LastSessionBackup() const { return m_folder + "LastSession_backup.kvcp"; }
    [[nodiscard]] CKvString AutoSave() const { return m_folder + "AutoSave.kvcp"; }
    [[nodiscard]] CKvString AutoSaveAttempt() const { return m_folder + "AutoSaveAttempt.kvcp"; }
    /// Locked by the program that keeps these files, for its whole run: a second program on the same user folder
    /// would write its own work over the first one's autosave, and delete it when it quits.
    [[nodiscard]] CKvString Lock() const { return m_folder + "Session.lock"; }
    [[nodiscard]] const CKvString& Folder() const { return m_folder; }

    /// The newest complete autosave: the attempt file when it holds the closing root tag, else the autosave
    /// file when it does. The text is cut after the last closing tag. False when neither is complete.
    [[nodiscard]] bool ReadRestorableAutosave(CKvString& text, CKvString& path) const;
    /// Whether an autosave file of an earlier run is there.
    [[nodiscard]] bool HasAutosave() const;
    /// Renames the autosave files of an earlier run that are not being restored to names with the time of now
    /// ("AutoSave-20261228-194500.kvcp"), so that this run's autosaves do not overwrite them. Each move is logged.
    void MoveAsideAutosaves(CKvLogger& log) const;
    /// Keeps the present last session as the backup and writes the text as the last session, replacing the file
    /// only once all of it is written. False with the reason when either step fails.
    [[nodiscard]] bool SaveLastSession(const CKvString& text, CKvString& error) const;
    /// Deletes both autosave files (a normal exit whose work is safe).
    void RemoveAutosaves() const;
    /// Deletes what a write of one of these files left when the program was killed before the write could
    /// finish or clean up: "LastSession.kvcp.Ab3xYz" and the like, a name of this folder's files followed by '.'
    /// and six letters or digits. Each removal is logged; nothing else in the folder is touched.
    void RemoveStrayTemporaries(CKvLogger& log) const;

    /// Writes the text as the attempt file and then as the autosave file, each replaced only once all of it is
    /// written; the attempt file goes when the autosave file is written. A failed attempt leaves the previous
    /// autosave as it was. False with the reason on failure.
    [[nodiscard]] bool WriteAutosave(const CKvString& text, CKvString& error) const;

private:
    const CKvString m_folder;
};

/// The closing tag of a composition file's root element: a file without it was cut short.
inline constexpr const char* kCompositionEndTag = "</KorvexComposition>";
