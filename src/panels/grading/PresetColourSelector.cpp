#include "panels/grading/PresetColourSelector.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "panels/grading/ColourSelector.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"

namespace {

constexpr std::uint32_t kPalette[20] = {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu,
                                        0xFF000080u, 0xFF800080u, 0xFF0000FFu, 0xFFFF00FFu, 0xFF8080FFu,
                                        0xFF008000u, 0xFF008080u, 0xFF00FF00u, 0xFF00FFFFu, 0xFF80FF80u,
                                        0xFF800000u, 0xFF808000u, 0xFFFF0000u, 0xFFFFFF00u, 0xFFFF8080u};

const char* const kAlphaTips[4] = {"$$$/PresetColorSelector/AlphaButtons/TooltipOpaque=Opaque",
                                   "$$$/PresetColorSelector/AlphaButtons/Tooltip25=25% transparent",
                                   "$$$/PresetColorSelector/AlphaButtons/Tooltip50=50% transparent",
                                   "$$$/PresetColorSelector/AlphaButtons/Tooltip75=75% transparent"};

std::uint32_t AlphaByte(std::int32_t j) {
    return std::uint32_t(255 - 64 * j);
}

double Channel(std::uint32_t packed, int shift) {
    return ((packed >> shift) & 0xFFu) / 255.0;
}

}  // namespace

CKvPresetColourSelector::CKvPresetColourSelector(CKvWindowContainer* parent, const CKvPoint& origin,
                                                 const CKvString& presets, bool wide, double red, double green,
                                                 double blue, double alpha, CKvEventTarget* listener)
    : CKvWindow(parent, {origin.x, origin.y, origin.x + (wide ? 150 : 125), origin.y + 160},
                {.visible = true, .noSurface = false}, CKvString()),
      m_listener(listener ? listener : GetParentWindow()) {
    AddTypeId<CKvPresetColourSelector>();
    SetBackground(0);
    // No border margins: the alpha column reaches the window's right edge and would be cut by one.
    CKvWindowContainer* children = &GetChildren();
    const double zero[3] = {0, 0, 0};
    m_selector = new CKvColourSelector(children, {0, 25}, false, zero, zero, CKvString(), this);
    m_alphaSlider = new CKvSlider(children, {126, 45, 147, 125},
                                  {.visible = false,
                                   .vertical = true,
                                   .value = 1.0,
                                   .defaultValue = 1.0,
                                   .rangeStart = 0.0,
                                   .rangeEnd = 1.0,
                                   .keyStep = 0.1,
                                   .commandTarget = this});
    for (std::int32_t i = 0; i < 20; ++i) {
        const std::int32_t c = i % 5, r = i / 5;
        const CKvRect rect{13 + 20 * c, 23 + 20 * r, 33 + 20 * c + (c == 4 ? 1 : 0), 44 + 20 * r};
        auto* swatch = new CKvButton(
            children, rect,
            {.toggle = true, .name = CKvString("color"), .style = EButtonStyle::ColourSwatch, .commandTarget = this});
        swatch->SetJoinEnabled(false);
        swatch->SetBorder({c == 0 ? 1 : 0, r == 0 ? 1 : 0, c == 4 ? 1 : 0, r == 3 ? 1 : 0});
        m_swatches[std::size_t(i)] = swatch;
    }
    for (std::int32_t j = 0; j < 4; ++j) {
        auto* swatch = new CKvButton(
            children, {129, 23 + 20 * j, 150, 44 + 20 * j},
            {.toggle = true, .name = CKvString("alpha"), .style = EButtonStyle::ColourSwatch, .commandTarget = this});
        swatch->SetJoinEnabled(false);
        swatch->SetBorder({1, j == 0 ? 1 : 0, 1, j == 3 ? 1 : 0});
        swatch->SetPatterned(true);
        swatch->SetToolTip(Tr(kAlphaTips[j]));
        m_alphaSwatches[std::size_t(j)] = swatch;
    }
    m_custom = new CKvButton(
        children, {13, 0, 115, 21},
        {.text = Tr("$$$/PresetColorSelector/Button/Custom=Custom"), .toggle = true, .commandTarget = this});
    m_transparent = new CKvButton(
        children, {129, 0, 150, 21},
        {.toggle = true, .name = CKvString("alpha"), .style = EButtonStyle::ColourSwatch, .commandTarget = this});
    m_transparent->SetColour(0);
    m_transparent->SetPatterned(true);
    m_transparent->SetToolTip(Tr("$$$/PresetColorSelector/AlphaButtons/TooltipTransparent=Fully transparent"));
    ReadPresets(presets);
    SetColour(red, green, blue, alpha, false);
}

CKvPresetColourSelector::~CKvPresetColourSelector() = default;

void CKvPresetColourSelector::ReadPresets(const CKvString& presets) {
    const std::string_view text = presets.View();
    std::size_t at = 0;
    for (std::size_t i = 0; i < 20; ++i) {
        // The next line that is not empty.
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
        if (at >= text.size()) {
            m_swatches[i]->SetColour(kPalette[i]);
            continue;
        }
        const std::size_t end = std::min(text.find_first_of("\n\r", at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end;
        CKvString tip;
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos && tab > 0) {
            tip = CKvString(std::string(line.substr(0, tab)).c_str());
            line.remove_prefix(tab + 1);
        }
        CKvString colourText(std::string(line).c_str());
        colourText.Trim(CKvString("\t \n\r"));
        float rgba[4] = {0, 0, 0, 1};
        if (colourText.ToColorF(rgba)) {
            m_swatches[i]->SetColourFloat(rgba[0], rgba[1], rgba[2], rgba[3]);
            if (!tip.IsEmpty()) m_swatches[i]->SetToolTip(tip);
        } else {
            CKvString invalid = Tr("$$$/PresetColorSelector/Button/Colors/Tooltip/InvalidPreset=Invalid preset");
            if (!tip.IsEmpty()) invalid += CKvString(" (") + tip + ")";
            m_swatches[i]->SetToolTip(invalid);
        }
    }
}

void CKvPresetColourSelector::Post(std::int32_t kind) {
    if (!m_listener) return;
    double v[4];
    GetValues(v[0], v[1], v[2], v[3]);
    GetQueue()->PostEvent(
        std::make_unique<CKvColourEvent>(m_listener, m_selector, EColourEditKind(kind), v[0], v[1], v[2], v[3]));
}

void CKvPresetColourSelector::OnEditBegin() {
    Post(0);
}
void CKvPresetColourSelector::OnValuesChanged() {
    Post(1);
}
void CKvPresetColourSelector::OnEditEnd() {
    Post(2);
}

void CKvPresetColourSelector::GetValues(double& red, double& green, double& blue, double& alpha) const {
    m_selector->GetValues(red, green, blue);
    alpha = m_alphaSlider->GetValue();
}

bool CKvPresetColourSelector::IsCustom() const {
    return m_custom->IsChecked();
}

void CKvPresetColourSelector::ShowCustomFace(bool custom) {
    m_selector->SetVisible(custom);
    m_alphaSlider->SetVisible(custom);
    for (CKvButton* swatch : m_swatches) swatch->SetVisible(!custom);
    for (CKvButton* swatch : m_alphaSwatches) swatch->SetVisible(!custom);
}

void CKvPresetColourSelector::RecolourAlphaSwatches(std::uint32_t packed) {
    for (std::int32_t j = 0; j < 4; ++j)
        m_alphaSwatches[std::size_t(j)]->SetColour((packed & 0x00FFFFFFu) | (AlphaByte(j) << 24));
}

void CKvPresetColourSelector::EnableColours(bool enabled) {
    for (CKvButton* swatch : m_swatches) swatch->SetEnabled(enabled);
    m_selector->SetEnabled(enabled);
}

CKvButton* CKvPresetColourSelector::CheckedSwatch() const {
    for (CKvButton* swatch : m_swatches)
        if (swatch->IsChecked()) return swatch;
    return nullptr;
}

void CKvPresetColourSelector::SetColour(double red, double green, double blue, double alpha, bool notify) {
    m_selector->SetValues(red, green, blue, false);
    m_alphaSlider->SetValue(alpha, false, false);
    if (!m_custom->IsChecked()) {
        const std::uint32_t packed = PackColour(float(red), float(green), float(blue), float(alpha));
        CKvButton* colourMatch = nullptr;
        for (CKvButton* swatch : m_swatches) {
            if ((swatch->GetColour() | 0xFF000000u) == (packed | 0xFF000000u)) {
                colourMatch = swatch;
                break;
            }
        }
        CKvButton* alphaMatch = nullptr;
        const std::uint32_t alphaByte = packed >> 24;
        for (std::int32_t j = 0; j < 4; ++j)
            if (AlphaByte(j) == alphaByte) alphaMatch = m_alphaSwatches[std::size_t(j)];
        if (alphaByte == 0) alphaMatch = m_transparent;
        if (colourMatch && alphaMatch) {
            for (CKvButton* swatch : m_swatches) {
                swatch->SetEnabled(alphaMatch != m_transparent);
                swatch->SetChecked(swatch == colourMatch, false);
            }
            RecolourAlphaSwatches(packed);
            for (CKvButton* swatch : m_alphaSwatches) swatch->SetChecked(swatch == alphaMatch, false);
            m_transparent->SetChecked(alphaMatch == m_transparent, false);
        } else {
            m_custom->SetChecked(true, false);
            ShowCustomFace(true);
            m_transparent->SetChecked(std::fabs(alpha) < 1e-9, false);
            m_selector->SetEnabled(!m_transparent->IsChecked());
        }
    }
    if (notify) OnValuesChanged();
}

bool CKvPresetColourSelector::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.kind != EButtonEventKind::Click) return true;
        if (button.source == m_custom) {
            const bool custom = m_custom->IsChecked();
            ShowCustomFace(custom);
            if (custom) return true;
            CKvButton* checked = CheckedSwatch();
            const std::uint32_t colour = checked ? checked->GetColour() : 0xFF000000u;
            m_selector->SetValues(Channel(colour, 0), Channel(colour, 8), Channel(colour, 16), false);
            RecolourAlphaSwatches(colour);
            double alpha = 1.0;
            CKvButton* checkedAlpha = nullptr;
            for (std::int32_t j = 0; j < 4; ++j)
                if (m_alphaSwatches[std::size_t(j)]->IsChecked()) checkedAlpha = m_alphaSwatches[std::size_t(j)];
            if (checkedAlpha) {
                m_transparent->SetChecked(false, false);
                alpha = (checkedAlpha->GetColour() >> 24) / 255.0;
            } else if (m_transparent->IsChecked()) {
                alpha = 0;
                EnableColours(false);
            } else {
                m_alphaSwatches[0]->SetChecked(true, false);
            }
            m_alphaSlider->SetValue(alpha, false, false);
            OnValuesChanged();
            return true;
        }
        if (button.source->GetName() == "color") {
            for (CKvButton* swatch : m_swatches) swatch->SetChecked(swatch == button.source, false);
            const std::uint32_t colour = button.source->GetColour();
            RecolourAlphaSwatches(colour);
            const double r = Channel(colour, 0), g = Channel(colour, 8), b = Channel(colour, 16);
            m_selector->SetValues(r, g, b, false);
            m_selector->SetDefaults(r, g, b);
            OnValuesChanged();
            return true;
        }
        if (button.source->GetName() == "alpha") {
            for (CKvButton* swatch : m_alphaSwatches) swatch->SetChecked(swatch == button.source, false);
            m_transparent->SetChecked(button.source == m_transparent, false);
            EnableColours(!m_transparent->IsChecked());
            m_alphaSlider->SetValue((button.source->GetColour() >> 24) / 255.0, false, false);
            OnValuesChanged();
            return true;
        }
        return true;
    }
    if (const auto* colour = dynamic_cast<const CKvColourEvent*>(&event); colour && colour->source == m_selector) {
        if (colour->kind == EColourEditKind::Begin) {
            OnEditBegin();
        } else if (colour->kind == EColourEditKind::End) {
            OnEditEnd();
        } else {
            OnValuesChanged();
        }
        return true;
    }
    if (const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event); slider && slider->source == m_alphaSlider) {
        if (slider->kind == ESliderEventKind::Begin) {
            OnEditBegin();
        } else if (slider->kind == ESliderEventKind::End) {
            m_transparent->SetChecked(std::fabs(m_alphaSlider->GetValue()) <= 1e-9, false);
            EnableColours(!m_transparent->IsChecked());
            OnEditEnd();
        } else {
            OnValuesChanged();
        }
        return true;
    }
    return false;
}
