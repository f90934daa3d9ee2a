#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "imaging/CropSpec.h"
#include "ui/core/Window.h"

class CKvBurnInTemplate;
class CKvButton;
class CKvDisplayBlitter;
class CKvDropDown;
class CKvFraming;
class CKvPlaybackEngine;
class IKvSettings;

/// Where the framing panel reads its presets: the crop, pixel-aspect and overlay lists (lines of a name, a tab
/// and a value) and the burn-in templates.
struct SKvFramingPresetFiles {
    CKvString crop;
    CKvString aspectRatio;
    CKvString overlays;
    std::vector<CKvString> burnIns;

    /// The files that the environment names (the user's copy before the installed one) and its burn-in folders.
    [[nodiscard]] static SKvFramingPresetFiles FromEnvironment();
};

/// The framing presets: four toggles (Crop, AspectRatio, Overlay, BurnIn), each beside a drop-down of its
/// presets, and a drop-down of the display's channel views. The toggles switch the player's display framing's
/// crop and pixel aspect, the display's safe-area overlay and its burn-in on and off; the drop-downs choose the
/// preset, usable only while their toggle is on. The choices outlive the run in the user settings. It paints
/// nothing of its own. The engine, the display and the settings outlive the panel; the panel owns the presets
/// that its drop-downs show, and the display's overlay and burn-in are cleared when it goes. Main thread only.
class CKvFramingPanel final : public CKvWindow {
public:
    /// The toggles, in their order.
    enum EToggle : std::size_t { Crop, AspectRatio, Overlay, BurnIn, kToggleCount };

    struct CropPreset {
        CKvString name;
        CKvCropSpec crop;
    };
    struct AspectPreset {
        CKvString name;
        double x = 1.0;
        double y = 1.0;
    };

    /// Builds the controls, restores the toggles and the chosen presets and applies those that are on.
    CKvFramingPanel(CKvWindowContainer* parent, CKvPlaybackEngine* engine, CKvDisplayBlitter* display,
                    IKvSettings& settings, const SKvFramingPresetFiles& files);
    /// Stores the toggles and the crop and aspect choices, and takes the overlay and burn-in off the display.
    ~CKvFramingPanel() override;

    /// The framing that the command line gave ("-c", "-aspect"): the crop and aspect lists choose their first
    /// entries, and for a crop that crops anything, or a pixel aspect other than 1:1, one more entry is listed
    /// ("-c " and the crop, "-aspect x:y") and chosen. A later command line's entries replace these. Then the
    /// framing is applied as the toggles say.
    void SetCommandLineFraming(const CKvFraming& framing);

    bool OnEvent(CKvEvent& event) override;
    /// Rows of a toggle beside its drop-down, 29 pixels apart, and the channel views below.
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;

    [[nodiscard]] CKvButton& GetToggle(EToggle which) const { return *m_toggles[which]; }
    [[nodiscard]] CKvDropDown& GetPresets(EToggle which) const { return *m_lists[which]; }
    [[nodiscard]] CKvDropDown& GetViewModes() const { return *m_viewModes; }
    [[nodiscard]] const std::vector<CropPreset>& GetCropPresets() const { return m_crops; }
    [[nodiscard]] const std::vector<AspectPreset>& GetAspectPresets() const { return m_aspects; }
    /// The height that shows every row.
    static constexpr std::int32_t kHeight = 4 * 29 + 21 + 8;
    static constexpr std::int32_t kWidth = 4 + 20 + 4 + 140 + 4;

private:
    void BuildCropList(const CKvString& path);
    void BuildAspectList(const CKvString& path);
    void BuildOverlayList(const CKvString& path);
    void BuildBurnInList(const std::vector<CKvString>& paths);
    void BuildViewModeList();
    /// Switches the display framing on and gives it the crop and the aspect whose toggles are on.
    void ApplyFraming();
    /// The toggle's preset, or its neutral value while the toggle is off.
    void ApplyCrop();
    void ApplyAspect();
    void ApplyOverlay();
    void ApplyBurnIn();
    void OnToggled(EToggle which);
    void OnChosen(EToggle which);

    CKvPlaybackEngine* m_engine;
    CKvDisplayBlitter* m_display;
    IKvSettings& m_settings;
    std::vector<CropPreset> m_crops;
    std::vector<AspectPreset> m_aspects;
    // The entries that the command line appended at the end of each list.
    bool m_commandLineCrop = false;
    bool m_commandLineAspect = false;
    // A drop-down item's data is the index + 1 of its overlay or template, 0 for an item without one.
    std::vector<std::vector<CKvCropSpec>> m_overlays;
    std::vector<std::unique_ptr<CKvBurnInTemplate>> m_burnIns;
    // In the panel's own child container, which deletes them with it.
    std::array<CKvDropDown*, kToggleCount> m_lists{};
    std::array<CKvButton*, kToggleCount> m_toggles{};
    CKvDropDown* m_viewModes = nullptr;
};
