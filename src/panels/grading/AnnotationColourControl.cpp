#include "panels/grading/AnnotationColourControl.h"

#include "core/Environment.h"
#include "core/PathOps.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/PresetColourSelector.h"

namespace {

/// Borrows the selector: it is a window of the container it was made in, which deletes it.
class CKvPresetColourControl final : public IKvAnnotationColourControl {
public:
    explicit CKvPresetColourControl(CKvPresetColourSelector& selector) : m_selector(selector) {}

    CKvWindow& GetWindow() override { return m_selector; }
    void SetColour(const std::array<double, 4>& colour) override {
        m_selector.SetColour(colour[0], colour[1], colour[2], colour[3], false);
    }
    [[nodiscard]] std::array<double, 4> GetColour() const override {
        std::array<double, 4> colour{};
        m_selector.GetValues(colour[0], colour[1], colour[2], colour[3]);
        return colour;
    }
    [[nodiscard]] std::optional<std::int32_t> EditKindOf(const CKvEvent& event) const override {
        if (event.GetType() != CKvColourEvent::kType) return std::nullopt;
        const auto& colour = static_cast<const CKvColourEvent&>(event);
        if (colour.source != &m_selector.GetSelector() && colour.source != &m_selector) return std::nullopt;
        return static_cast<std::int32_t>(colour.kind);
    }

private:
    CKvPresetColourSelector& m_selector;
};

}  // namespace

std::unique_ptr<IKvAnnotationColourControl> MakeAnnotationColourControl(CKvWindowContainer* parent,
                                                                        const CKvPoint& origin,
                                                                        CKvEventTarget* listener) {
    CKvString presets;
    const CKvString& file = CKvEnvironment::Instance().GetPresetFile(CKvEnvironment::EPreset::NoteColors);
    if (!file.IsEmpty()) (void)LoadFromFile(presets, file, false);
    auto* selector = new CKvPresetColourSelector(parent, origin, presets, false, 1, 1, 1, 1, listener);
    return std::make_unique<CKvPresetColourControl>(*selector);
}
