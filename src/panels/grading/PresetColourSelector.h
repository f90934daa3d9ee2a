#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvColourSelector;
class CKvSlider;

/// The colour and alpha of an annotation: a 4 × 5 grid of preset swatches filled from a preset text, four alpha
/// swatches (opaque, 25, 50 and 75 % transparent), a fully transparent swatch, and a "Custom" toggle that shows a
/// full colour selector with a vertical alpha slider instead. Every change goes to the listener as a
/// `CKvColourEvent` with the alpha filled in, whose source is the embedded selector. Main thread only.
class CKvPresetColourSelector final : public CKvWindow {
public:
    /// `presets`: one swatch a line, an optional tooltip and a tab before a colour ("0.5" grey, "r,g,b" or
    /// "r,g,b,a", 0 to 1); swatches the text does not cover take the default palette. 150 wide with `wide`,
    /// else 125; 160 high.
    CKvPresetColourSelector(CKvWindowContainer* parent, const CKvPoint& origin, const CKvString& presets, bool wide,
                            double red, double green, double blue, double alpha, CKvEventTarget* listener);
    ~CKvPresetColourSelector() override;

    bool OnEvent(CKvEvent& event) override;

    void OnEditBegin();
    void OnValuesChanged();
    void OnEditEnd();

    /// Shows the colour: on the swatches when a swatch and an alpha swatch hold it, else on the custom face.
    void SetColour(double red, double green, double blue, double alpha, bool notify);
    void GetValues(double& red, double& green, double& blue, double& alpha) const;

    [[nodiscard]] bool IsCustom() const;
    [[nodiscard]] CKvButton& GetSwatch(std::int32_t i) const { return *m_swatches[std::size_t(i)]; }
    [[nodiscard]] CKvButton& GetAlphaSwatch(std::int32_t j) const { return *m_alphaSwatches[std::size_t(j)]; }
    [[nodiscard]] CKvButton& GetTransparentSwatch() const { return *m_transparent; }
    [[nodiscard]] CKvButton& GetCustomButton() const { return *m_custom; }
    [[nodiscard]] CKvColourSelector& GetSelector() const { return *m_selector; }
    [[nodiscard]] CKvSlider& GetAlphaSlider() const { return *m_alphaSlider; }

private:
    void ReadPresets(const CKvString& presets);
    void Post(std::int32_t kind);
    void ShowCustomFace(bool custom);
    void RecolourAlphaSwatches(std::uint32_t packed);
    void EnableColours(bool enabled);
    [[nodiscard]] CKvButton* CheckedSwatch() const;

    CKvEventTarget* m_listener;  // not owned
    // In the control's own child container.
    CKvColourSelector* m_selector;
    CKvSlider* m_alphaSlider;
    std::array<CKvButton*, 20> m_swatches{};
    std::array<CKvButton*, 4> m_alphaSwatches{};
    CKvButton* m_custom;
    CKvButton* m_transparent;
};
