#pragma once

#include <cstdint>
#include <functional>

#include "core/Rect.h"
#include "core/String.h"

class CKvCommandMessage;

class CKvDebugOutputWindow;
class CKvDisplayBlitter;
class CKvFramingPanel;
class CKvMetadata;
class CKvPlaybackEngine;
class CKvUndoManager;
class CKvScrubJogController;
class CKvTimelineEditor;
class CKvGradingPanelFrame;
class IKvSettings;

/// What the actions work on. Every pointer is borrowed and may be null until its owner exists: an action whose
/// component is absent does nothing for it.
struct SKvActionContext {
    CKvPlaybackEngine* engine = nullptr;
    IKvSettings* settings = nullptr;
    /// The display whose channel view the Channels actions set.
    CKvDisplayBlitter* display = nullptr;
    /// The framing panel of the timeline Setup page, whose drop-down shows the channel view; null until the windows
    /// exist.
    CKvFramingPanel* framing = nullptr;
    /// Posts the named action, without parameter, to run on a later tick (delay 0). Null: nothing is posted.
    std::function<void(const CKvString& qualifiedName)> post;
    /// The rate offset of the J, K and L shuttle keys, added to the base rate; 0 when they are idle. The
    /// keys' handler and Playback.PlayPause share it.
    double shuttleKeyRateOffset = 0;
    /// Where the undo actions step; null: they do nothing.
    CKvUndoManager* undo = nullptr;
    /// The metadata of the source that the master playhead's cell shows; null (or a null result) when none.
    std::function<const CKvMetadata*()> masterMetadata;
    /// Tells the user of a failure (the error dialog); null: nobody is told.
    std::function<void(const CKvString& message)> report;
    /// Runs another action at once with the same message (not through the queue).
    std::function<void(const char* qualifiedName, const CKvCommandMessage& message)> execute;
    /// Image-only mode, and the viewer's zoom and pan from before it.
    bool imageOnly = false;
    double savedZoom = 1.0;
    std::int64_t savedPan = 0;
    /// The union of the picture rectangles of the display's cells as last drawn; null or empty while nothing is.
    std::function<CKvRect()> pictureBounds;
    /// Where the copy-grade actions copy from: the following edits (true) or the preceding ones.
    bool copyGradeAfter = false;
    /// The debug output window that scripts write to; null until the windows exist.
    CKvDebugOutputWindow* outputWindow = nullptr;
    /// Switches the main window between full screen and the state before it; null without a window.
    std::function<void()> toggleFullScreen;
    std::function<bool()> isFullScreen;
    /// Takes keys and mouse events, or swallows them all (presentation mode); null without a window.
    std::function<void(bool accept)> acceptInput;
    /// Shows the page of every action with its hotkeys; null without a window.
    std::function<void()> showHelp;
    /// Asks for a session file in the file dialog and saves the composition there (opens it); null without a
    /// window.
    std::function<void()> saveSessionAs;
    std::function<void()> openSession;
    /// Shows or hides the undo history window and the memory status window; null without a window.
    std::function<void()> toggleUndoHistory;
    std::function<void()> toggleMemoryStatus;
    /// Shows or hides the frame metadata window; null without a window.
    std::function<void()> toggleMetadataDisplay;
    /// Shows or hides the reel browser's window; null until the windows exist.
    std::function<void()> toggleReelBrowser;
    /// Shows or hides the render dialog; null without a window.
    std::function<void()> toggleRenderDialog;
    /// Whether the render dialog shows (on the desktop's Output tab); null without a window.
    std::function<bool()> isRenderDialogShown;
    /// The desktop's Monitor: the viewer with its panels; null without a desktop.
    std::function<void()> showTimelineView;
    /// Switches relative mouse mode for the SDI output over (the window may refuse); null without a window.
    std::function<void()> toggleSdiMouse;
    /// Shows or hides the LTC status display; null without a window.
    std::function<void()> toggleLtcStatus;
    /// Moves the keyboard focus to the next control when one holds it; false (nothing moved) when none does.
    std::function<bool()> focusNext;
    /// Hears of every forward and backward play command; null without a player.
    CKvScrubJogController* scrub = nullptr;
    /// The timeline window; null until the windows exist (the in/out and set-up actions then work on the
    /// composition directly).
    CKvTimelineEditor* timelineEditor = nullptr;
    /// The grading panel under the viewer; null until the windows exist.
    CKvGradingPanelFrame* gradingPanel = nullptr;
    /// Runs an action of the looks and masks browsers by its qualified name; null until the windows exist.
    std::function<bool(const CKvString& qualifiedName)> presetBrowserAction;
    /// Saves the selected clip's grading as a look; null until the windows exist.
    std::function<void()> savePreset;

    /// The player's base rate in frames per second; 24 without a player.
    [[nodiscard]] double BaseFrameRate() const;

    void Post(const char* qualifiedName) const {
        if (post) post(CKvString(qualifiedName));
    }
};

/// The body of a catalogue action.
using KvActionHandler = void (*)(SKvActionContext& context, const CKvCommandMessage& message);

/// A handler for one qualified name.
struct SKvActionHandlerEntry {
    const char* qualifiedName;
    KvActionHandler handler;
};
