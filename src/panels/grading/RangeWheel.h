#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "panels/grading/ColourWheel.h"
#include "panels/grading/PictureSampler.h"
#include "panels/grading/RangePresetPopup.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvRangeWheel;
class CKvRasterImage;

/// A range wheel's report; the listener reads the centre, range and tolerance from the wheel.
using CKvRangeWheelEvent = CKvColourEditEvent<CKvRangeWheel, 0x200>;

/// The range wheel's popup of named colour ranges.
class CKvRangePresetBrowser final : public CKvRangePresetPopup {
public:
    CKvRangePresetBrowser(CKvRangeWheel* wheel, CKvWindowContainer* parent, const CKvRect& rect);
    ~CKvRangePresetBrowser() override;

protected:
    void BeginApply() override;
    void ResetRange() override;
    void Include(double hue, double lightness, double saturation) override;
    void EndApply() override;

private:
    CKvRangeWheel* m_wheel;  // deletes the popup
};

/// The colour range of a secondary correction on one square control: a disc of every hue (the angle) and
/// saturation (the distance) at lightness 0.5 inside a ring of lightness from white to black over 270°, with
/// everything outside the selected range faded towards mid-grey. Per channel (hue in degrees, lightness,
/// saturation) a centre, a range (half-width) and a tolerance (the soft margin beyond). The ring's three buttons
/// reset the range and arm an eyedropper that adds the colours under the pointer to the range or removes them;
/// the small button in the corner opens the named ranges. The listener records an undo step on a begin and reads
/// the values on the end. Main thread only.
class CKvRangeWheel final : public CKvWindow {
public:
    /// The window's name is the centre's parameter.
    CKvRangeWheel(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                  const CKvString& rangeName, const CKvString& toleranceName, void* ownerData,
                  CKvEventTarget* listener);
    ~CKvRangeWheel() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Keeps the wheel square: a changed width wins, else the height.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    void OnNotify(std::int32_t code) override;
    /// Hidden (with the panel): an armed eyedropper lets go, and a sampling under way ends with its edit.
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    /// The same when a window turns modal and takes the input, so that the pointer comes back for it.
    void CancelDrag() override;

    void OnEditBegin();
    void OnValuesChanged();
    void OnEditEnd();

    /// Nothing when all three equal the stored ones; with `notify` a begin, change and end follow.
    void SetCentre(double hue, double lightness, double saturation, bool notify);
    void SetRange(double hue, double lightness, double saturation, bool notify);
    void SetTolerance(double hue, double lightness, double saturation, bool notify);
    /// Centre and range 0, tolerance (15, 1, 1), not initialised.
    void Reset();
    /// Grows the range just enough to hold the colour; the first colour starts the smallest range about itself.
    void ExtendToHls(double hue, double lightness, double saturation);
    void ExtendToRgb(float red, float green, float blue);
    /// Shrinks the one channel that gives up least, so that the colour lies on its outer edge.
    void ExcludeRgb(float red, float green, float blue);

    /// The weight of a value in a channel: 1 inside the range, falling to 0 over the tolerance.
    [[nodiscard]] double Weight(std::int32_t channel, double value) const;
    [[nodiscard]] const std::array<double, 3>& GetCentre() const { return m_centre; }
    [[nodiscard]] const std::array<double, 3>& GetRange() const { return m_range; }
    [[nodiscard]] const std::array<double, 3>& GetTolerance() const { return m_tolerance; }
    [[nodiscard]] bool IsInitialised() const { return m_initialised; }
    [[nodiscard]] bool IsAddArmed() const { return m_addMode; }
    [[nodiscard]] bool IsSubtractArmed() const { return m_subtractMode; }
    [[nodiscard]] bool IsSampling() const { return m_sampler.IsSampling(); }
    [[nodiscard]] double GetDiscRadius() const { return m_discRadius; }
    [[nodiscard]] double GetRingWidth() const { return m_ringWidth; }
    [[nodiscard]] double GetOuterRadius() const { return m_outerRadius; }
    [[nodiscard]] const CKvString& GetRangeName() const { return m_rangeName; }
    [[nodiscard]] const CKvString& GetToleranceName() const { return m_toleranceName; }
    [[nodiscard]] void* GetOwnerData() const { return m_ownerData; }
    [[nodiscard]] CKvButton& GetPresetsButton() const { return *m_presetsButton; }
    [[nodiscard]] CKvRangePresetBrowser* GetPresetsPopup() const { return m_popup; }
    [[nodiscard]] CKvPictureSampler& GetSampler() { return m_sampler; }
    void ForgetPopup(const CKvRangePresetBrowser* popup) {
        if (m_popup == popup) m_popup = nullptr;
    }

private:
    void Post(EColourEditKind kind);
    void SetTriple(std::array<double, 3>& stored, double hue, double lightness, double saturation, bool notify,
                   bool initialises);
    void UpdateRadii(std::int32_t width);
    void OpenPresets();
    /// Lets go of the capture, the eyedropper modes and the sampling pointer.
    void Disarm();
    void CutGlyphs(CKvRasterImage& image, std::int32_t w, std::int32_t h) const;

    CKvEventTarget* m_listener;  // not owned
    CKvString m_rangeName;
    CKvString m_toleranceName;
    std::array<double, 3> m_centre{};
    std::array<double, 3> m_range{};
    std::array<double, 3> m_tolerance{};
    bool m_initialised = false;
    double m_ringWidth = 0;
    double m_discRadius = 0;
    double m_outerRadius = 0;
    bool m_addMode = false;
    bool m_subtractMode = false;
    void* m_ownerData;  // the creating panel's; not used here
    bool m_relativePointer = false;
    CKvRangePresetBrowser* m_popup = nullptr;  // in the parent's container; deleted by the wheel
    CKvButton* m_presetsButton = nullptr;
    std::unique_ptr<CKvRasterImage> m_picture;
    CKvPictureSampler m_sampler;
    std::unique_ptr<CKvSamplerDisplayHook> m_displayHook;
};
