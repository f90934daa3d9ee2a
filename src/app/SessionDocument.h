#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/String.h"

/// The work that the session files keep: the open composition as composition file text, with the name it was
/// read under. Until the player holds the composition document, the program keeps the text that it was given
/// (a composition file on the command line, the last session, an autosave) and writes it back unchanged.
///
/// Edits are bracketed (`BeginEdit`, `EndEdit`, nestable); a copy for saving waits until every open edit has
/// closed, so that no file ever holds half an edit. Safe from any thread.
class CKvSessionDocument {
public:
    /// The composition text as it stands between edits.
    [[nodiscard]] CKvString CopyText();
    /// Replaces the composition; `name` is the file it came from.
    void Load(const CKvString& text, const CKvString& name);
    [[nodiscard]] bool IsEmpty();
    [[nodiscard]] CKvString GetName();

    void BeginEdit();
    void EndEdit();

private:
    std::mutex m_mutex;
    std::condition_variable m_editsClosed;
    CKvString m_text;               // by m_mutex
    CKvString m_name;               // by m_mutex
    std::uint32_t m_openEdits = 0;  // by m_mutex
};
