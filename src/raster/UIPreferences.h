#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>

#include "core/Rect.h"

class CKvFont;
class CKvRasterImage;

/// What a listener of the UI preferences hears: the code says what changed.
enum class EUIPreferenceChange : std::int32_t {
    ThemeColours = 1,
    WindowLayoutLock = 3,
    NumericPreferences = 4,
    ColourSelectorMode = 257,
    ColourWheelOrientation = 258,
    PrinterLights = 259,
    Luts = 260,
    LutAdded = 261,
};

class IKvUIPreferencesListener {
public:
    virtual ~IKvUIPreferencesListener() = default;
    virtual void Notify(EUIPreferenceChange change) = 0;
};

/// The two images of one cached colour wheel, drawn once by the caller when `created` is true.
struct CKvWheelImages {
    CKvRasterImage* first = nullptr;
    CKvRasterImage* second = nullptr;
    bool created = false;
};

/// The appearance of the UI: theme colours, the three fonts of every panel, the colour selector mode and wheel
/// orientation, the printer-light constants, the trackball ratios and a cache of colour-wheel images. Colours are
/// 0xAABBGGRR like every colour of the painters. Setters notify the listeners (the newest first) only when a value
/// changes. Main thread only.
class CKvUIPreferences {
public:
    static constexpr int kThemeColourCount = 15;

    /// Created on first use: takes the fonts from the current UI resource bundle (the faceless default font when
    /// there is none) and reads the settings.
    [[nodiscard]] static CKvUIPreferences& Instance();
    CKvUIPreferences();
    ~CKvUIPreferences();
    CKvUIPreferences(const CKvUIPreferences&) = delete;
    CKvUIPreferences& operator=(const CKvUIPreferences&) = delete;

    void AddListener(IKvUIPreferencesListener* listener);
    void RemoveListener(IKvUIPreferencesListener* listener);
    void Notify(EUIPreferenceChange change);

    [[nodiscard]] bool IsWindowLayoutLocked() const { return m_windowLayoutLocked; }
    void SetWindowLayoutLocked(bool locked);
    /// Theme colour 1 … 15; 0 for another number.
    [[nodiscard]] std::uint32_t GetThemeColour(int number) const;
    void SetThemeColour(int number, std::uint32_t colour);
    /// Numeric preference 1 or 2.
    [[nodiscard]] std::uint32_t GetNumericPreference(int number) const;
    void SetNumericPreference(int number, std::uint32_t value);
    /// The colour of highlighted items: amber.
    [[nodiscard]] std::uint32_t GetAccentColour() const { return m_accentColour; }

    [[nodiscard]] CKvFont& GetRegularFont() const { return *m_regularFont; }
    [[nodiscard]] CKvFont& GetBoldFont() const { return *m_boldFont; }
    [[nodiscard]] CKvFont& GetObliqueFont() const { return *m_obliqueFont; }

    [[nodiscard]] std::uint32_t GetColorSelectorMode() const { return m_colorSelectorMode; }
    void SetColorSelectorMode(std::uint32_t mode);
    [[nodiscard]] bool GetColorWheelRedPointsUp() const { return m_colorWheelRedPointsUp; }
    /// Empties the wheel cache too; the setting is not written.
    void SetColorWheelRedPointsUp(bool up);

    /// Channel 0 red, 1 green, 2 blue; higher channels are ignored by the setters.
    [[nodiscard]] double GetPointsPerFStop(int channel) const { return m_pointsPerFStop[Channel(channel)]; }
    [[nodiscard]] double GetPointsNeutral(int channel) const { return m_pointsNeutral[Channel(channel)]; }
    [[nodiscard]] double GetCodeValuesPerFStop(int channel) const { return m_codeValuesPerFStop[Channel(channel)]; }
    [[nodiscard]] double GetMaxCodeValue() const { return m_maxCodeValue; }
    void SetPointsPerFStop(int channel, double value);
    void SetPointsNeutral(int channel, double value);
    void SetCodeValuesPerFStop(int channel, double value);
    void SetMaxCodeValue(double value);
    /// Points per f-stop of the channel (above 2: blue); scaled, times the maximum code value over the code values
    /// per f-stop.
    [[nodiscard]] double GetPrinterLightStep(int channel, bool scaled) const;

    [[nodiscard]] double GetTrackballSpeedRatio() const { return m_trackballSpeedRatio; }
    [[nodiscard]] double GetTrackballSpeedRatioShift() const { return m_trackballSpeedRatioShift; }
    void SetTrackballSpeedRatio(double ratio) { m_trackballSpeedRatio = ratio; }
    void SetTrackballSpeedRatioShift(double ratio) { m_trackballSpeedRatioShift = ratio; }

    /// Empties the environment's LUT names, so that they are listed anew, and notifies.
    void RefreshLuts();

    /// The cached images of a wheel with this rectangle and key; new 4-byte images of the rectangle's size
    /// (created true) when there are none yet. Empty when the images cannot be allocated.
    [[nodiscard]] std::optional<CKvWheelImages> GetWheelImages(const CKvRect& rect, std::uint8_t key);
    void ClearWheelCache();

private:
    static int Channel(int channel) { return channel < 0 ? 0 : channel > 2 ? 2 : channel; }
    void SetPrinterValue(double& stored, double value);

    struct WheelEntry {
        CKvRect rect;
        std::uint8_t key = 0;
        std::unique_ptr<CKvRasterImage> first;
        std::unique_ptr<CKvRasterImage> second;
    };

    std::list<IKvUIPreferencesListener*> m_listeners;  // newest first; not owned
    bool m_windowLayoutLocked = false;
    std::array<std::uint32_t, kThemeColourCount> m_themeColours;
    std::array<std::uint32_t, 2> m_numericPreferences{2000, 5000};
    std::uint32_t m_accentColour = 0xFF00BBFFu;
    CKvFont* m_regularFont;  // owned by the resource bundle (or the default font)
    CKvFont* m_boldFont;
    CKvFont* m_obliqueFont;
    std::list<WheelEntry> m_wheelCache;  // newest first
    std::uint32_t m_colorSelectorMode = 0;
    bool m_colorWheelRedPointsUp = true;
    std::array<double, 3> m_pointsPerFStop{};
    std::array<double, 3> m_pointsNeutral{};
    std::array<double, 3> m_codeValuesPerFStop{};
    double m_maxCodeValue = 1023;
    double m_trackballSpeedRatio = 0.01;
    double m_trackballSpeedRatioShift = 0.1;
};
