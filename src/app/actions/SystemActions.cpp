// The undo actions, the debug output window and launching a program.

#include <vector>

#include "app/actions/ActionRows.h"
#include "app/actions/ActionSet.h"
#include "app/actions/HandlerShapes.h"
#include "core/CommandMessage.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Metadata.h"
#include "core/MetadataTemplate.h"
#include "core/Path.h"
#include "core/settings/SettingsInterface.h"
#include "core/undo/UndoManager.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/UIPreferences.h"
#include "ui/widgets/DebugOutputWindow.h"

namespace {

using N = EKvActionNeed;

constexpr SKvActionEntry kRows[] = {
    KV_ACTION("Undo", "Undo", "Undo", "Undo", "Undoes the last change.", N::None),
    KV_ACTION("Undo", "Redo", "Redo", "Redo", "Redoes the last undone change.", N::None),
    KV_ACTION("Undo", "SaveReference", "SaveSnapshot", "Save Reference",
              "Saves snapshot of current timeline setup to undo buffer for reference.", N::None),
    KV_ACTION("Undo", "PrevReference", "PreviousReference", "Previous Reference",
              "Goes back to a previous reference snapshot in the undo buffer.", N::None),
    KV_ACTION("Undo", "NextReference", "NextReference", "Next Reference",
              "Advances to the next reference snapshot in the undo buffer.", N::None),
    KV_ACTION("Undo", "ToggleHistory", "ToggleHistory", "Toggle History", "Shows or hides the history window.",
              N::Application),
    KV_ACTION("Python", "ShowOutputWindow", "ShowPythonOutput", "Show Output Window",
              "Shows the Python debug output window.", N::None),
    KV_ACTION("Python", "HideOutputWindow", "HidePythonOutput", "Hide Output Window",
              "Hides the Python debug output window.", N::None),
    KV_ACTION("Python", "ToggleOutputWindow", "TogglePythonOutput", "Toggle Output Window",
              "Toggles the Python debug output window's visibility.", N::None),
    KV_ACTION("Python", "OutputText", "OutputText", "Output Text", "Shows a string at the Python debug output window.",
              N::None),
    KV_ACTION("Python", "ClearOutputWindow", "ClearOutput", "Clear Output Window",
              "Deletes all the lines in the Python debug output window.", N::None),
    KV_ACTION("Python", "LoadToolbar", "LoadAToolbar", "Load a Toolbar",
              "Loads a Toolbar from the specified kvui file at the UI folder.", N::None),
    KV_ACTION("Tools", "HistogramToggleVisible", "ToggleHistogram", "Toggle Histogram",
              "Shows or hides the histogram window.", N::Scopes),
    KV_ACTION("Tools", "VectorscopeToggleVisible", "ToggleVectorscope", "Toggle Vectorscope",
              "Shows or hides the vectorscope window.", N::Scopes),
    KV_ACTION("Tools", "WaveformToggleVisible", "ToggleWaveform", "Toggle Waveform",
              "Shows or hides the waveform window.", N::Scopes),
    KV_ACTION_KEYS("User_Interface", "HidePanels", "HidePanels", "Hide Panels", "HidePaneles",
                   "Hides all panels in the user interface.", N::GradingPanel),
    KV_ACTION("User_Interface", "ShowPanels", "ShowPanels", "Show Panels", "Shows all panels in the user interface.",
              N::GradingPanel),
    KV_ACTION("User_Interface", "TogglePanels", "TogglePanels", "Toggle Panels",
              "Shows or hides all panels in the user interface.", N::None),
    KV_ACTION("User_Interface", "ChangeColorSelectorMode", "ChangeColorSelectorMode", "Change Color Selector Mode",
              "Changes the current display mode of the color selectors.", N::None),
    KV_ACTION("User_Interface", "FullscreenToggle", "ToggleFullsreen", "Toggle Fullscreen",
              "Toggles fullscreen mode on or off.", N::None),
    KV_ACTION_KEYS("User_Interface", "FullscreenMode", "EnableDisableFullscreen", "Enable or Disable Fullscreen",
                   "EnableDisableFullsreen", "Switches fullscreen mode on or off based on the parameter.", N::None),
    KV_ACTION("User_Interface", "PresentationMode", "EnableDisablePresentation", "Enable or Disable Presentation Mode",
              "Enters a presentation mode with all GUI elements and all input disabled, or returns to normal mode.",
              N::None),
    KV_ACTION("User_Interface", "ImageOnlyMode", "EnableDisableImageOnly", "Enable or Disable Image-Only Mode",
              "Enters an image-only mode, with 100% zoom and all GUI elements hidden, or returns to normal mode.",
              N::None),
    KV_ACTION("User_Interface", "ToggleWindowsLocked", "ToggleLockWindow", "Toggle Lock Windows",
              "Locks or unlocks the all windows in the application.", N::None),
    KV_ACTION("User_Interface", "SequenceBrowserToggleVisible", "ToggleSequenceBrowser", "Toggle Sequence Browser",
              "Shows or hides the sequence browser window.", N::Windows),
    KV_ACTION("User_Interface", "RenderNodeToggleVisible", "ToggleRenderNode", "Toggle Render Node",
              "Shows or hides the render node window.", N::Application),
    KV_ACTION("User_Interface", "SetRenderResult", "SetRenderResult", "Set Render Result",
              "Set path in the render result window.", N::Windows),
    KV_ACTION("User_Interface", "SettingsToggleVisible", "ToggleSettings", "Toggle Settings",
              "Shows or hides the settings window.", N::Windows),
    KV_ACTION("User_Interface", "SDIMouseToggle", "ToggleSDIMouseFocus", "Toggle SDI Mouse Focus",
              "Toggles the mouse focus between the main display and the SDI display.", N::None),
    KV_ACTION("User_Interface", "ToggleDualDVI", "ToggleDualDVI", "Toggle Dual DVI Mode",
              "Toggles the dual DVI mode on/off.", N::None),
    KV_ACTION("User_Interface", "DesktopToggleVisible", "ToggleDesktop", "Toggle Desktop",
              "Toggles the desktop on/off.", N::Application),
    KV_ACTION("User_Interface", "ActivatePresetBrowser", "ActivatePresetBrowser", "Activate Preset Browser",
              "Activates the appropriate preset browser based upon selected clip type and active GUI page.",
              N::Windows),
    KV_ACTION("User_Interface", "DeactivatePresetBrowser", "DeactivatePresetBrowser", "Deactivate Preset Browser",
              "Deactivates the appropriate preset browser.", N::Windows),
    KV_ACTION("User_Interface", "NextPreset", "NextPreset", "Activate Preset Browser and Select Next Preset",
              "Activates the appropriate preset browser based upon selected clip type and active GUI page and selects "
              "next preset.",
              N::Windows),
    KV_ACTION("User_Interface", "PreviousPreset", "PreviousPreset",
              "Activate Preset Browser and Select Previous Preset",
              "Activates the appropriate preset browser based upon selected clip type and active GUI page and selects "
              "previous preset.",
              N::Windows),
    KV_ACTION("User_Interface", "AssetBrowserToggleVisible", "ToggleReelBrowser", "Toggles Reel Browser",
              "Toggles reel browser on/off.", N::Windows),
    KV_ACTION("User_Interface", "MemoryStatusToggleVisible", "ToggleMemoryStatus", "Toggles the Memory Status Display",
              "Toggles the memory status display interface on/off.", N::Application),
    KV_ACTION("User_Interface", "MetaDataDisplayToggleVisible", "ToggleMetadataDisplay", "Toggles the Metadata Display",
              "Toggles the Metadata Display window on/off.", N::Application),
    KV_ACTION("User_Interface", "LTCStatusToggleVisible", "ToggleLTCStatus", "Toggles the LTC Status Display",
              "Toggles the LTC status display interface on/off.", N::None),
    KV_ACTION("Preset_Browser", "PreviousTab", "PreviousPresetBrowserTab", "Previous Preset Browser Tab",
              "Switches to previous preset browser tab.", N::Browsers),
    KV_ACTION("Preset_Browser", "NextTab", "NextPresetBrowserTab", "Next Preset Browser Tab",
              "Switches to next preset browser tab.", N::Browsers),
    KV_ACTION("Preset_Browser", "PreviousItem", "PreviousPresetBrowserItem", "Previous Preset Browser Item",
              "Switches to previous preset browser item.", N::Browsers),
    KV_ACTION("Preset_Browser", "NextItem", "NextPresetBrowserItem", "Next Preset Browser Item",
              "Switches to next preset browser item.", N::Browsers),
    {"Desktop", "SelectedFile", "", "", N::Application},
    {"Desktop", "AddAllToTimeline", "", "", N::Application},
    KV_ACTION("Help", "Contents", "Help", "Help", "Displays the contents of the help pages.", N::None),
    KV_ACTION("Property_Window", "ToggleVisible", "TogglePropertyWindow", "Toggle Property Window",
              "Shows or hides the property window.", N::Windows),
    KV_ACTION("Property_Window", "SetCurrentPage", "SetCurrentPropertyPage", "Set Current Property Window Page",
              "Sets the currently active page of the property window.", N::Windows),
    KV_ACTION("Property_Window", "NextPage", "NextPage", "Set Next Page", "Sets next available page in the order.",
              N::Windows),
    KV_ACTION("Property_Window", "PreviousPage", "PreviousPage", "Set Previous Page",
              "Sets previous available page in the order.", N::Windows),
    KV_ACTION("Remote", "CommandLine", "RemoteCommandLine", "Remote Command Line",
              "Processes the command's argument as a command line.", N::Application),
    KV_ACTION("System", "Launch", "LaunchAProgram", "Launch a Program",
              "Launches the program specified in the command's parameter; supports arguments, environment variables "
              "and metadata.",
              N::None),
    KV_ACTION("TangentDevices", "ReconnectPanels", "ReconnectTangentPanels", "Reconnect Tangent Devices Panels",
              "Reconnects the Tangent Devices panels.", N::ControlPanels),
    KV_ACTION("TangentDevices", "ResetStates", "ResetTangentStates", "Reset Tangent Devices Panel States",
              "Resets the Tangent Devices panels to their default states.", N::ControlPanels),
};

using Context = SKvActionContext;
using Message = CKvCommandMessage;

}  // namespace

bool LaunchCommand(const CKvString& command, const CKvMetadata* metadata, double frameRate) {
    // The words are split before the metadata is expanded, so a value from the media (a reel name with blanks or
    // quotes in it) stays inside its one argument and cannot add arguments of its own. The program itself is what
    // the user wrote: media never chooses it.
    std::vector<CKvString> words = SplitCommandLine(command);
    for (CKvString& word : words) word.Trim(CKvString("\n\t \r"));
    if (words.empty() || words.front().IsEmpty()) return false;
    const CKvString program = words.front();
    std::vector<CKvString> arguments(words.begin() + 1, words.end());
    if (metadata != nullptr) {
        for (CKvString& argument : arguments) ExpandMetadataTemplate(nullptr, argument, *metadata, frameRate);
    }
    return LaunchProcess(program, arguments, GetFolder(program), false, nullptr, false);
}

namespace {

void Launch(Context& context, const Message& message) {
    const CKvString command = message.GetParameter();
    if (command.IsEmpty()) return;
    const CKvMetadata* metadata = context.masterMetadata ? context.masterMetadata() : nullptr;
    const double rate = context.engine != nullptr ? context.BaseFrameRate() : 24.0;
    (void)LaunchCommand(command, metadata, rate);  // a program that does not start leaves no trace
}

/// The history moves only between edits: an edit held open (a drag in the timeline) closes first.
template <auto Body>
void OnUndo(Context& context, const Message& message) {
    if (context.engine != nullptr && context.engine->GetEditNesting() > 0) {
        // Said in the log: an edit that never closes would otherwise leave the history stuck without a word.
        const CKvString open = context.engine->GetOpenEditName();
        CKvEnvironment::Instance().GetLogger().Log("Undo", "Not moved: an edit is open (%s)",
                                                   open.IsEmpty() ? "without a step" : open.GetText());
        return;
    }
    KvOn<&SKvActionContext::undo, Body>(context, message);
}
/// One step back or forward, or to the reference step there, logged with the change it starts from.
template <bool Back, bool ToReference>
void MoveHistory(Context& context, const Message& message) {
    OnUndo<[](CKvUndoManager& undo, auto&, auto&) {
        if (Back ? !undo.CanUndo() : !undo.CanRedo()) return;
        const CKvString name = Back ? undo.GetUndoDescription() : undo.GetRedoDescription();
        if (Back)
            undo.Undo(ToReference);
        else
            undo.Redo(ToReference);
        CKvEnvironment::Instance().GetLogger().Log("Undo", "%s%s: %s", Back ? "Undone" : "Redone",
                                                   ToReference ? " to the reference" : "", name.GetText());
    }>(context, message);
}

template <auto Body>
constexpr KvActionHandler OnOutputWindow = KvOn<&SKvActionContext::outputWindow, Body>;

/// An action of the looks and masks browsers, handed to them by its name.
template <SKvSettingKey Name>
void KvPresetBrowserAction(SKvActionContext& context, const CKvCommandMessage&) {
    if (context.presetBrowserAction) (void)context.presetBrowserAction(CKvString(Name.text));
}

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Undo.Undo", MoveHistory<true, false>},
    {"Undo.Redo", MoveHistory<false, false>},
    {"Undo.PrevReference", MoveHistory<true, true>},
    {"Undo.NextReference", MoveHistory<false, true>},
    {"Undo.SaveReference", OnUndo<[](auto& u, auto&, auto&) { u.MarkNextAsReference(); }>},
    {"System.Launch", Launch},
    {"Python.ShowOutputWindow", OnOutputWindow<[](auto& w, auto&, auto&) { w.SetVisible(true); }>},
    {"Python.HideOutputWindow", OnOutputWindow<[](auto& w, auto&, auto&) { w.SetVisible(false); }>},
    {"Python.ToggleOutputWindow", OnOutputWindow<[](auto& w, auto&, auto&) { w.SetVisible(!w.IsVisible()); }>},
    {"Python.OutputText", OnOutputWindow<[](auto& w, auto&, auto& m) {
         if (const CKvString text = m.GetParameter(); !text.IsEmpty()) w.AddLine(text);
     }>},
    {"Python.ClearOutputWindow", OnOutputWindow<[](auto& w, auto&, auto&) { w.Clear(); }>},
    // No toolbars are loaded from files here: the hook reports failure, so nothing follows.
    {"Python.LoadToolbar", [](Context&, const Message&) {}},
    {"User_Interface.PresentationMode",
     [](Context& c, const Message& m) {
         // All input is swallowed and the picture takes the whole window; a remote command ends it.
         const bool normal = m.GetParameterInt() == 0;
         if (c.acceptInput) c.acceptInput(normal);
         if (c.display != nullptr) c.display->SetGuiShown(normal);
     }},
    // The settings controller opens or closes the second window as the setting changes.
    {"User_Interface.ToggleDualDVI", KvToggleSetting<"Application.SecondaryWindow.Enable">},
    {"Help.Contents", KvCallHook<&SKvActionContext::showHelp>},
    {"User_Interface.ToggleWindowsLocked",
     [](Context&, const Message&) {
         // The windows hear of it and show or hide their lock and close buttons; locked, none moves or resizes.
         CKvUIPreferences& preferences = CKvUIPreferences::Instance();
         preferences.SetWindowLayoutLocked(!preferences.IsWindowLayoutLocked());
     }},
    {"User_Interface.SDIMouseToggle", KvCallHook<&SKvActionContext::toggleSdiMouse>},
    {"User_Interface.ChangeColorSelectorMode",
     [](Context&, const Message&) {
         // Wheels, sliders, edit fields and round again; the colour panels hear of it.
         CKvUIPreferences& preferences = CKvUIPreferences::Instance();
         const std::uint32_t mode = preferences.GetColorSelectorMode();
         if (mode <= 2) preferences.SetColorSelectorMode(mode == 2 ? 0 : mode + 1);
     }},
    {"User_Interface.LTCStatusToggleVisible", KvCallHook<&SKvActionContext::toggleLtcStatus>},
    {"User_Interface.ActivatePresetBrowser", KvPresetBrowserAction<"User_Interface.ActivatePresetBrowser">},
    {"User_Interface.DeactivatePresetBrowser", KvPresetBrowserAction<"User_Interface.DeactivatePresetBrowser">},
    {"User_Interface.NextPreset", KvPresetBrowserAction<"User_Interface.NextPreset">},
    {"User_Interface.PreviousPreset", KvPresetBrowserAction<"User_Interface.PreviousPreset">},
    {"Preset_Browser.NextItem", KvPresetBrowserAction<"Preset_Browser.NextItem">},
    {"Preset_Browser.PreviousItem", KvPresetBrowserAction<"Preset_Browser.PreviousItem">},
    {"Preset_Browser.NextTab", KvPresetBrowserAction<"Preset_Browser.NextTab">},
    {"Preset_Browser.PreviousTab", KvPresetBrowserAction<"Preset_Browser.PreviousTab">},
    {"User_Interface.MemoryStatusToggleVisible", KvCallHook<&SKvActionContext::toggleMemoryStatus>},
    {"User_Interface.MetaDataDisplayToggleVisible", KvCallHook<&SKvActionContext::toggleMetadataDisplay>},
    {"User_Interface.AssetBrowserToggleVisible", KvCallHook<&SKvActionContext::toggleReelBrowser>},
    {"User_Interface.RenderNodeToggleVisible",
     [](Context& c, const Message&) {
         if (!c.imageOnly && c.toggleRenderDialog) c.toggleRenderDialog();
     }},
    {"Undo.ToggleHistory", KvCallHook<&SKvActionContext::toggleUndoHistory>},
    {"User_Interface.FullscreenToggle", KvCallHook<&SKvActionContext::toggleFullScreen>},
    {"User_Interface.FullscreenMode",
     [](Context& c, const Message& m) {
         const bool wanted = m.GetParameterInt() != 0;
         if (c.toggleFullScreen && c.isFullScreen && c.isFullScreen() != wanted) c.toggleFullScreen();
     }},
};

}  // namespace

std::span<const SKvActionHandlerEntry> SystemActionHandlers() {
    return kHandlers;
}

std::span<const SKvActionEntry> SystemActionRows() {
    return kRows;
}
