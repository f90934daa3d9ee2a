#include "raster/UIPreferences.h"

#include <algorithm>
#include <cmath>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"

namespace {

CKvFont& BundleFont(const char* name) {
    CKvFont* font = g_UIResources != nullptr ? g_UIResources->GetFont(name) : nullptr;
    return font != nullptr ? *font : CKvFont::GetDefaultFont();
}

constexpr const char* kChannelNames[3] = {"Red", "Green", "Blue"};

}  // namespace

CKvUIPreferences& CKvUIPreferences::Instance() {
    static CKvUIPreferences preferences;
    return preferences;
}

CKvUIPreferences::CKvUIPreferences()
    : m_themeColours{0xFF2D2D2Du, 0xFF2D2D2Du, 0xFFFFFFFFu, 0xFF646464u, 0xFF646464u,
                     0xFFFFFFFFu, 0xFF808080u, 0xFFC8C8C8u, 0xFF1E1E1Eu, 0xFF323232u,
                     0xFFFFFFFFu, 0xFF000000u, 0xFF808080u, 0xDCE1FFFFu, 0xFF000000u},
      m_regularFont(&BundleFont("DejaVuSans")),
      m_boldFont(&BundleFont("DejaVuSans-Bold")),
      m_obliqueFont(&BundleFont("DejaVuSans-Oblique")) {
    const IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    m_colorWheelRedPointsUp = settings.GetBool("Application.ColorWheel.RedPointsUp", true);
    m_trackballSpeedRatio = settings.GetDouble("UserInteraction.VTrackball.SpeedRatio", 0.01);
    m_trackballSpeedRatioShift = settings.GetDouble("UserInteraction.VTrackball.SpeedRatioShift", 0.1);
    m_maxCodeValue = settings.GetDouble("ColorTransforms.PrinterLights.MaxCodeValue", 1023);
    for (int c = 0; c < 3; ++c) {
        const CKvString channel(kChannelNames[c]);
        m_pointsPerFStop[c] =
            settings.GetDouble(CKvString("ColorTransforms.PrinterLights.PointsPerFStop.") + channel, 8);
        m_pointsNeutral[c] =
            settings.GetDouble(CKvString("ColorTransforms.PrinterLights.PointsNeutral.") + channel, 25);
        m_codeValuesPerFStop[c] =
            settings.GetDouble(CKvString("ColorTransforms.PrinterLights.CodeValuesPerFStop.") + channel, 90);
    }
}

CKvUIPreferences::~CKvUIPreferences() = default;

void CKvUIPreferences::AddListener(IKvUIPreferencesListener* listener) {
    m_listeners.push_front(listener);
}

void CKvUIPreferences::RemoveListener(IKvUIPreferencesListener* listener) {
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end()) m_listeners.erase(found);
}

void CKvUIPreferences::Notify(EUIPreferenceChange change) {
    // A copy: a listener may remove itself while it is told.
    const std::list<IKvUIPreferencesListener*> listeners = m_listeners;
    for (IKvUIPreferencesListener* listener : listeners) listener->Notify(change);
}

void CKvUIPreferences::SetWindowLayoutLocked(bool locked) {
    if (locked == m_windowLayoutLocked) return;
    m_windowLayoutLocked = locked;
    Notify(EUIPreferenceChange::WindowLayoutLock);
}

std::uint32_t CKvUIPreferences::GetThemeColour(int number) const {
    return number >= 1 && number <= kThemeColourCount ? m_themeColours[number - 1] : 0;
}

void CKvUIPreferences::SetThemeColour(int number, std::uint32_t colour) {
    if (number < 1 || number > kThemeColourCount || m_themeColours[number - 1] == colour) return;
    m_themeColours[number - 1] = colour;
    Notify(EUIPreferenceChange::ThemeColours);
}

std::uint32_t CKvUIPreferences::GetNumericPreference(int number) const {
    return number == 1 || number == 2 ? m_numericPreferences[number - 1] : 0;
}

void CKvUIPreferences::SetNumericPreference(int number, std::uint32_t value) {
    if ((number != 1 && number != 2) || m_numericPreferences[number - 1] == value) return;
    m_numericPreferences[number - 1] = value;
    Notify(EUIPreferenceChange::NumericPreferences);
}

void CKvUIPreferences::SetColorSelectorMode(std::uint32_t mode) {
    if (mode == m_colorSelectorMode) return;
    m_colorSelectorMode = mode;
    Notify(EUIPreferenceChange::ColourSelectorMode);
}

void CKvUIPreferences::SetColorWheelRedPointsUp(bool up) {
    if (up == m_colorWheelRedPointsUp) return;
    m_colorWheelRedPointsUp = up;
    ClearWheelCache();
    Notify(EUIPreferenceChange::ColourWheelOrientation);
}

void CKvUIPreferences::SetPrinterValue(double& stored, double value) {
    if (std::fabs(stored - value) <= 1e-9) return;
    stored = value;
    Notify(EUIPreferenceChange::PrinterLights);
}

void CKvUIPreferences::SetPointsPerFStop(int channel, double value) {
    if (channel >= 0 && channel <= 2) SetPrinterValue(m_pointsPerFStop[channel], value);
}

void CKvUIPreferences::SetPointsNeutral(int channel, double value) {
    if (channel >= 0 && channel <= 2) SetPrinterValue(m_pointsNeutral[channel], value);
}

void CKvUIPreferences::SetCodeValuesPerFStop(int channel, double value) {
    if (channel >= 0 && channel <= 2) SetPrinterValue(m_codeValuesPerFStop[channel], value);
}

void CKvUIPreferences::SetMaxCodeValue(double value) {
    SetPrinterValue(m_maxCodeValue, value);
}

double CKvUIPreferences::GetPrinterLightStep(int channel, bool scaled) const {
    const int c = Channel(channel);
    if (!scaled) return m_pointsPerFStop[c];
    return m_pointsPerFStop[c] * m_maxCodeValue / m_codeValuesPerFStop[c];
}

void CKvUIPreferences::RefreshLuts() {
    CKvEnvironment::Instance().ClearLutCache();
    Notify(EUIPreferenceChange::Luts);
}

std::optional<CKvWheelImages> CKvUIPreferences::GetWheelImages(const CKvRect& rect, std::uint8_t key) {
    for (WheelEntry& entry : m_wheelCache)
        if (entry.key == key && entry.rect == rect) return CKvWheelImages{entry.first.get(), entry.second.get(), false};
    if (rect.IsEmpty()) return std::nullopt;
    WheelEntry entry;
    entry.rect = rect;
    entry.key = key;
    const auto width = static_cast<std::uint32_t>(rect.Width()), height = static_cast<std::uint32_t>(rect.Height());
    entry.first = CKvRasterImage::Create(width, height, 4, false);
    entry.second = CKvRasterImage::Create(width, height, 4, false);
    if (entry.first == nullptr || entry.second == nullptr) return std::nullopt;
    m_wheelCache.push_front(std::move(entry));
    return CKvWheelImages{m_wheelCache.front().first.get(), m_wheelCache.front().second.get(), true};
}

void CKvUIPreferences::ClearWheelCache() {
    m_wheelCache.clear();
}
