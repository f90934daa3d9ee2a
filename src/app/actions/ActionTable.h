#pragma once

#include <cstdint>
#include <span>

/// What an action needs that the program may lack. An action whose component is absent does nothing for it;
/// the component's package brings the handler.
enum class EKvActionNeed : std::uint8_t {
    None,            // works on the player, the composition and the settings
    Application,     // its handler belongs to the application object, which supplies it
    TimelineEditor,  // the timeline window and its editing controller
    GradingPanel,    // the grading panel frame and its pages
    StereoPanel,     // the stereo page of the grading panel frame
    MaskEditors,     // the mask, alpha, pan and scan and annotation editors
    Browsers,        // the preset, desktop and asset browsers
    Windows,         // the top-level windows, panels and full-screen placement
    Scopes,          // the histogram, vectorscope and waveform windows
    ScriptConsole,   // the script output window and toolbars
    UndoHistory,     // the undo history and its reference snapshots
    HelpViewer,      // the help viewer
    ControlPanels,   // the Tangent control panels
};

/// The user-visible name of a need, as the action list shows it.
[[nodiscard]] const char* ActionNeedName(EKvActionNeed need);

/// One action of the catalogue: its category and name (the qualified name is "Category.Name"), its title and
/// help literals (localised-text literals; empty for the two actions that the desktop browser posts) and what
/// it needs.
struct SKvActionEntry {
    const char* category;
    const char* name;
    const char* titleLiteral;
    const char* helpLiteral;
    EKvActionNeed need;
};

/// The 307 actions in catalogue order, the order in which the application constructs them.
[[nodiscard]] std::span<const SKvActionEntry> ActionTable();
