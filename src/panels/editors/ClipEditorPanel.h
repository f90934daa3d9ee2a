#pragma once

#include "core/undo/UndoManager.h"
#include "panels/editors/ClipEditor.h"
#include "ui/core/Window.h"

/// The window of a clip editor that the grading panel frame shows on one of its tabs: a child of the frame, which
/// it borrows as its host, and a listener of undo restores for its lifetime, since a restore may replace what it
/// edits or free the clip altogether (see ClipGoneWithRestore). Main thread only.
class CKvClipEditorPanel : public CKvWindow, public IKvClipEditor, private CKvUndoRestoreListener {
public:
    CKvClipEditorPanel(const CKvClipEditorPanel&) = delete;
    CKvClipEditorPanel& operator=(const CKvClipEditorPanel&) = delete;

    [[nodiscard]] CKvWindow& GetEditorWindow() final { return *this; }

protected:
    CKvClipEditorPanel(CKvWindowContainer* parent, IKvClipEditorHost& host, const CKvRect& rect, CKvWindowFlags flags,
                       const CKvString& name)
        : CKvWindow(parent, rect, flags, name), m_host(host) {}
    ~CKvClipEditorPanel() override = default;

    IKvClipEditorHost& m_host;
};
