#pragma once

#include <memory>

#include "core/Error.h"

/// Keeps a reader's report in its slot only when it has something to say: made over the slot once the report is
/// stored there, it drops a report without child errors when it goes out of scope. So a reader that met no
/// problem returns with the slot empty, and one that met problems hands its report back even with its object.
class CKvErrorGuard {
public:
    explicit CKvErrorGuard(std::unique_ptr<CKvError>& slot) : m_slot(slot), m_report(slot.get()) {}
    ~CKvErrorGuard() {
        if (m_slot && m_slot.get() == m_report && m_slot->GetChildCount() == 0) m_slot.reset();
    }
    CKvErrorGuard(const CKvErrorGuard&) = delete;
    CKvErrorGuard& operator=(const CKvErrorGuard&) = delete;

private:
    std::unique_ptr<CKvError>& m_slot;
    const CKvError* m_report;  // the report stored when the guard was made
};
