#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/String.h"

class CKvActionSet;
class CKvCommandMessage;
class CKvDesktopPage;
class CKvDisplayBlitter;
class CKvFrameCache;
class CKvHistogramWindow;
class CKvOptionsDialog;
class CKvPlaybackEngine;
class CKvVectorscopeWindow;
class CKvWaveformWindow;
class CKvWindow;
class CKvWindowContainer;
struct SKvActionContext;
class IKvPlaceholderExpander;
class IKvSettings;

/// The desktop in the main window: the page in the root container (its tab row over the picture on the Monitor,
/// the whole window above the toolbar for a desktop), and the actions that reach it: D shows and hides it, and
/// what a desktop hands over ("Desktop.SelectedFile", "Desktop.AddAllToTimeline") goes on the composition's
/// timelines. Its Settings tab holds the options dialog, which S shows and hides. Main thread only.
class CKvDesktopWiring {
public:
    /// `expander` (the settings controller) fills the options pages' placeholders.
    CKvDesktopWiring(CKvWindowContainer& root, IKvSettings& settings, CKvWindow* toolbar,
                     IKvPlaceholderExpander* expander);
    ~CKvDesktopWiring();
    CKvDesktopWiring(const CKvDesktopWiring&) = delete;
    CKvDesktopWiring& operator=(const CKvDesktopWiring&) = delete;

    /// Makes the three scopes over the picture and links the image analyses to the display; H, V and W show and
    /// hide them. Without a display there are none.
    void CreateScopes(CKvDisplayBlitter* display, CKvPlaybackEngine* engine);
    /// The scopes go, and the analyses let go of the display.
    void DestroyScopes();
    void RegisterActions(CKvActionSet& actions);
    [[nodiscard]] CKvDesktopPage& GetPage() const { return *m_page; }
    [[nodiscard]] CKvOptionsDialog& GetOptionsDialog() const { return *m_options; }
    /// The Settings tab with the options dialog, or back to where the page was before it.
    void ToggleSettings();
    /// With `show`, right-hand tab `tab` (1 Output, 2 Settings), remembering whether the Monitor showed;
    /// without, back to the Monitor when it did, else to the desktop view shown last.
    void ShowDesktopTab(bool show, std::int32_t tab);
    /// With `show`, playback stops and the desktop view shown last comes up; without, the Monitor, the timeline
    /// window following the playhead when the desktop handed it something.
    void ShowDesktopAtStart(bool show);

private:
    void OnShown(bool monitorShown);
    void CreateOptionsDialog(IKvSettings& settings, IKvPlaceholderExpander* expander);
    /// The desktop's files onto the timelines: with the timeline window, pictures after its selected clip in one
    /// step and compositions and edit lists as timelines of their own; without it, a timeline for each.
    void AddToTimeline(CKvActionSet& actions, const std::vector<CKvString>& paths);

    CKvWindowContainer& m_root;
    CKvWindow* m_toolbar;
    std::unique_ptr<CKvFrameCache> m_thumbnailCache;  // outlives the page's lists
    CKvDesktopPage* m_page = nullptr;                 // in the root container
    IKvSettings& m_settings;
    CKvOptionsDialog* m_options = nullptr;  // the page's
    SKvActionContext* m_context = nullptr;  // the action set's, which outlives this
    bool m_addedToTimeline = false;         // the desktop handed the timeline window something since it showed
    bool m_tabFromDesktop = false;          // the Monitor did not show when a right-hand tab was asked for
    // In the root container, docked beside the picture by the page; made by CreateScopes.
    CKvHistogramWindow* m_histogram = nullptr;
    CKvVectorscopeWindow* m_vectorscope = nullptr;
    CKvWaveformWindow* m_waveform = nullptr;
};
