#pragma once

#include <cstdint>

#include "core/undo/UndoManager.h"

/// The one undo step of a gesture that changes its objects over many events: a slider or a wheel dragged, a
/// point dragged in an editor. The gesture's first change records the step and its later changes join it, but
/// only while nothing has moved the history since: once an undo took the step back, an opened file started the
/// history afresh or another edit recorded a step, a later change records one of its own. Joined to a step that is
/// undone or gone, it could not be undone at all. A step holds the objects it was recorded on: a gesture that goes
/// on over another object (the look of the next clip, while a slider is held during playback) names it, and its
/// first change there records a step of its own. Main thread only.
class CKvGestureStep {
public:
    explicit CKvGestureStep(const CKvUndoManager& undo = CKvUndoManager::Instance()) : m_undo(undo) {}

    /// Whether a change of the gesture (on `subject`, the object its step records) joins the step noted last.
    [[nodiscard]] bool Joins(const void* subject = nullptr) const {
        return m_noted && m_undo.GetStamp() == m_stamp && subject == m_subject;
    }
    /// Notes the step just recorded (on `subject`) as the one that the gesture's later changes join.
    void Note(const void* subject = nullptr) {
        m_stamp = m_undo.GetStamp();
        m_subject = subject;
        m_noted = true;
    }

private:
    const CKvUndoManager& m_undo;
    std::uint64_t m_stamp = 0;
    const void* m_subject = nullptr;  // compared only, never followed
    bool m_noted = false;
};
