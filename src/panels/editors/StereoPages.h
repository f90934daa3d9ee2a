#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/SharedObject.h"
#include "core/String.h"
#include "core/undo/GestureStep.h"
#include "ui/core/Window.h"
#include "ui/widgets/Slider.h"

class CKvButton;
class CKvGrading;
class CKvPanScan;
class CKvDropDown;
class CKvEditBox;
class CKvLabel;
class CKvProgressDialog;
class CKvShotClip;
class CKvStereoMatchWorker;
class CKvStereoPanel;

/// The background of the stereo panel and its pages.
inline constexpr std::uint32_t kStereoPanelColour = 0xFF1C1C1Cu;

/// The slider of the stereo pages: beside its value it shows the pixels that the percentage makes of the viewer's
/// picture width or height ("(24px)"), once the viewer has told the size.
class CKvStereoSlider final : public CKvSlider {
public:
    /// `pixelSize` (the panel's, -1 while unknown) is read at every paint.
    CKvStereoSlider(CKvWindowContainer* parent, const CKvRect& rect, const CKvSliderOptions& options,
                    const std::int32_t* pixelSize);
    bool GetExtraText(CKvString& text) override;

private:
    const std::int32_t* m_pixelSize;  // the panel's
};

/// The relative-scale slider's value for a scale, and back: -1 is half the size, 0 the same, 1 twice.
[[nodiscard]] double StereoScaleToSlider(double scale);
[[nodiscard]] double StereoSliderToScale(double value);

/// The Geometry page: the shot's correction (pan, rotation and scale acting on the eyes in opposite directions)
/// on four sliders, and the automatic alignment and colour match of the eyes at the current frame, run on the
/// kept "AutoStereo" thread while a modal progress window holds the panel and the player. Main thread only.
class CKvStereoGeometryPage final : public CKvWindow {
public:
    enum EToggle : std::uint32_t {
        MatchParallax,
        MatchRotation,
        MatchVerticalOffset,
        MatchScale,
        MinimalColour,
        NonLinearColour,
        AdvancedColour,
        kToggleCount
    };
    enum ESlider : std::uint32_t {
        ZeroParallaxSlider,
        RotationSlider,
        VerticalOffsetSlider,
        ScaleSlider,
        kSliderCount
    };
    /// The worker's message that its result waits.
    static constexpr const char* kFinishedMessage = "StereoMatchFinished";
    /// The worker's message that matched point pairs wait for the viewer.
    static constexpr const char* kPairsMessage = "StereoMatchPairs";

    CKvStereoGeometryPage(CKvWindowContainer* parent, CKvStereoPanel& panel);
    ~CKvStereoGeometryPage() override;
    CKvStereoGeometryPage(const CKvStereoGeometryPage&) = delete;
    CKvStereoGeometryPage& operator=(const CKvStereoGeometryPage&) = delete;

    /// Shows the correction at its current time; the sliders are usable only at a key.
    void UpdateFromShot(const CKvShotClip* shot, bool animate);
    /// Starts the automatic processing with the toggles as they are; nothing while one runs.
    void Match();
    [[nodiscard]] bool IsMatching() const { return m_matching; }
    /// The control-panel entries of the Geometry page (kinds as `CKvStereoPanel::AdjustReelFromControlPanel`).
    void AdjustFromControlPanel(std::int32_t kind, double delta);
    void ResetFromControlPanel(std::int32_t kind);

    [[nodiscard]] CKvButton& GetToggle(EToggle toggle) const { return *m_toggles[toggle]; }
    [[nodiscard]] CKvButton& GetMatchButton() const { return *m_match; }
    [[nodiscard]] CKvButton& GetEnhanceButton() const { return *m_enhance; }
    [[nodiscard]] CKvButton& GetResetColourButton() const { return *m_resetColour; }
    [[nodiscard]] CKvSlider& GetSlider(ESlider slider) const { return *m_sliders[slider]; }
    [[nodiscard]] CKvProgressDialog* GetProgress() const { return m_progress.get(); }

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;

private:
    void CreateControls();
    void UpdateMatchButton();
    void OnSlider(const CKvSliderEvent& slider);
    void ResetColour();
    void FinishMatch();
    void ShowPairs();
    void SaveSettings() const;

    /// The shot's objects that a running match was measured for.
    struct Target {
        CKvRef<CKvPanScan> correction;
        CKvRef<CKvGrading> leftGrading;
        CKvRef<CKvGrading> rightGrading;
    };

    CKvStereoPanel& m_panel;
    std::array<CKvButton*, kToggleCount> m_toggles{};
    CKvButton* m_match = nullptr;
    CKvButton* m_enhance = nullptr;
    CKvButton* m_resetColour = nullptr;
    std::array<CKvSlider*, kSliderCount> m_sliders{};
    std::unique_ptr<CKvProgressDialog> m_progress;
    std::unique_ptr<CKvStereoMatchWorker> m_worker;  // made at the first match; joined before the page goes
    Target m_target;                                 // while a match runs
    bool m_matching = false;
    CKvGestureStep m_sliderStep;  // the step of the slider dragged last
};

/// The Adjust page: the parallax of the shot's adjustment, on top of the correction. Main thread only.
class CKvStereoAdjustPage final : public CKvWindow {
public:
    CKvStereoAdjustPage(CKvWindowContainer* parent, CKvStereoPanel& panel);

    void UpdateFromShot(const CKvShotClip* shot, bool animate);
    [[nodiscard]] CKvSlider& GetParallaxSlider() const { return *m_parallax; }

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;

private:
    CKvStereoPanel& m_panel;
    CKvStereoSlider* m_parallax = nullptr;
    CKvGestureStep m_sliderStep;  // the step of the slider's drag
};

/// The Floating Window page: for each eye's left and right border a common inset and the extra inset of the top
/// and the bottom corner, twelve sliders over the floating window's eight corners. Main thread only.
class CKvStereoFloatingWindowPage final : public CKvWindow {
public:
    static constexpr std::uint32_t kSliderCount = 12;

    CKvStereoFloatingWindowPage(CKvWindowContainer* parent, CKvStereoPanel& panel);

    void UpdateFromShot(const CKvShotClip* shot, bool animate);
    [[nodiscard]] CKvSlider& GetSlider(std::uint32_t index) const { return *m_sliders.at(index); }

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;

private:
    CKvStereoPanel& m_panel;
    std::array<CKvStereoSlider*, kSliderCount> m_sliders{};
    CKvLabel* m_leftLabel = nullptr;
    CKvLabel* m_rightLabel = nullptr;
    CKvGestureStep m_sliderStep;  // the step of the slider dragged last
};

/// The Reel Setup page: the eyes' mirrors, their exchange and time offsets, and how one frame carries both eyes
/// (the single-frame mode and its split point), all settings of the shot's main asset. Main thread only.
class CKvStereoReelSetupPage final : public CKvWindow {
public:
    enum EMirror : std::uint32_t { LeftHorizontal, LeftVertical, RightHorizontal, RightVertical, kMirrorCount };

    CKvStereoReelSetupPage(CKvWindowContainer* parent, CKvStereoPanel& panel);

    void UpdateFromShot(const CKvShotClip* shot);
    // The control panels' changes, made through the controls so that they are the controls' own edits.
    void ToggleMirror(bool rightEye, bool vertical);
    void ToggleExchange();
    void StepOffset(bool rightEye, std::int32_t frames);
    void ResetOffset(bool rightEye);
    void CycleSingleFrameMode();
    /// Closes a split-point drag's edit: its release, or the page or the shot going away.
    void EndSplitDrag();

    [[nodiscard]] CKvButton& GetMirror(EMirror mirror) const { return *m_mirrors[mirror]; }
    [[nodiscard]] CKvButton& GetExchange() const { return *m_exchange; }
    [[nodiscard]] CKvEditBox& GetOffsetBox(bool rightEye) const { return *m_offsets[rightEye ? 1 : 0]; }
    [[nodiscard]] CKvButton& GetOffsetArrow(bool rightEye, bool up) const {
        return *m_arrows[(rightEye ? 2 : 0) + (up ? 1 : 0)];
    }
    [[nodiscard]] CKvDropDown& GetSingleFrameMode() const { return *m_singleFrame; }
    [[nodiscard]] CKvSlider& GetSplitSlider() const { return *m_split; }

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;

private:
    void OnMirror(EMirror mirror);
    void OnOffset(bool rightEye, std::int32_t value);

    CKvStereoPanel& m_panel;
    std::array<CKvButton*, kMirrorCount> m_mirrors{};
    CKvButton* m_exchange = nullptr;
    std::array<CKvLabel*, 4> m_labels{};
    std::array<CKvEditBox*, 2> m_offsets{};
    std::array<CKvButton*, 4> m_arrows{};  // left down, left up, right down, right up
    CKvDropDown* m_singleFrame = nullptr;
    CKvSlider* m_split = nullptr;
    bool m_splitDragging = false;
    CKvGestureStep m_splitStep;  // the step of the split point's drag
};
