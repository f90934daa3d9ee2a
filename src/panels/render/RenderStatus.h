#pragma once

#include "core/String.h"

/// The rows of the render dialog's status list. A progress line ("Rendering: 40% (96 frames total, …)") replaces
/// the row of the progress line before it: the two share their text before "(" once the digits are taken out.
/// Every other message (an error, "Interrupted", "Done") gets a row of its own, so that nothing that follows a
/// failure hides it.
class CKvRenderStatusRows {
public:
    /// What a message does to the list.
    enum class EAction { Ignore, Append, ReplaceLast };

    /// Takes the message: trims it, removes its line feeds and cuts the timings after its first "|" into
    /// `timings` (empty without one), leaving the row's text in `row`.
    EAction Take(const CKvString& message, bool listEmpty, CKvString& row, CKvString& timings);
    /// A new job starts its list anew.
    void Clear() { m_lastKey = CKvString(); }

private:
    CKvString m_lastKey;
};
