#pragma once

#include <array>
#include <cstdint>

#include "panels/grading/ColourWheel.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvColourSelector;
class CKvEditBox;
class CKvLabel;
class CKvPrinterLightsControl;

/// A printer-lights control's report, with the three offsets.
class CKvPrinterLightsEvent : public CKvEvent {
public:
    static constexpr std::uint32_t kType = 0x20000;

    CKvPrinterLightsEvent(CKvEventTarget* target, CKvPrinterLightsControl* source, EColourEditKind kind,
                          const std::array<double, 3>& offsets)
        : CKvEvent(target), source(source), kind(kind), offsets(offsets) {
        AddTypeId<CKvPrinterLightsEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return kType; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvPrinterLightsControl* source;  // not owned
    EColourEditKind kind;
    std::array<double, 3> offsets;
};

/// A three-channel offset shown the way a film-lab timer reads it: per channel the printer points around a
/// neutral point, in quarter-point steps, with plus and minus buttons, a field and a reset. The offsets are the
/// values of record (in stops, or in log mode as fractions of the maximum code value); points are only shown:
/// points = neutral − step × offset, with the step and the neutral point of the UI preferences. It can show a
/// colour selector instead of the fields. Every change goes to the listener as begin, change and end. Main thread
/// only.
class CKvPrinterLightsControl final : public CKvWindow {
public:
    CKvPrinterLightsControl(CKvWindowContainer* parent, const CKvPoint& origin, const CKvString& name,
                            const CKvString& logParameterName, CKvEventTarget* listener);
    ~CKvPrinterLightsControl() override;

    bool OnEvent(CKvEvent& event) override;
    /// 259 (the printer-light constants changed) shows the points again without a report.
    void OnNotify(std::int32_t code) override;

    /// Stores the offsets and shows them; `kind` 1 also posts the begin, change and end.
    void SetValues(double red, double green, double blue, std::int32_t kind);
    void GetValues(double& red, double& green, double& blue) const;
    /// The user changed the unit: the offsets are converted to it (the picture stays as it was) and reported.
    /// Nothing when the mode is the current one.
    void SetLogMode(bool log);
    /// Takes the unit of offsets that are already stored in it (a layer shown or put back by undo): the mode
    /// changes, the offsets stay and nothing is reported. Showing stored values never rewrites them.
    void AdoptLogMode(bool log);
    [[nodiscard]] bool IsLogMode() const { return m_logMode; }
    void SetSelectorMode(bool on);
    void SetLabel(const CKvString& text);

    /// Channel i's point value, snapped to a quarter point when within 0.001 of one.
    [[nodiscard]] double GetShownPoints(std::int32_t channel) const;
    [[nodiscard]] const CKvString& GetLogParameterName() const { return m_logParameterName; }
    [[nodiscard]] CKvEditBox& GetField(std::int32_t i) const { return *m_fields[std::size_t(i)]; }
    [[nodiscard]] CKvButton& GetPlus(std::int32_t i) const { return *m_plus[std::size_t(i)]; }
    [[nodiscard]] CKvButton& GetMinus(std::int32_t i) const { return *m_minus[std::size_t(i)]; }
    [[nodiscard]] CKvButton& GetReset(std::int32_t i) const { return *m_resets[std::size_t(i)]; }
    /// The printer light's name over channel i's plus button, and the channel's under its minus button.
    [[nodiscard]] CKvLabel& GetPrinterLabel(std::int32_t i) const { return *m_printerLabels[std::size_t(i)]; }
    [[nodiscard]] CKvLabel& GetChannelLabel(std::int32_t i) const { return *m_channelLabels[std::size_t(i)]; }
    [[nodiscard]] CKvColourSelector* GetSelector() const { return m_selector; }
    [[nodiscard]] CKvButton* GetFaceToggle() const { return m_faceToggle; }

    /// Quarter snapping of a point value.
    [[nodiscard]] static double SnapToQuarter(double points);

private:
    [[nodiscard]] double Step(std::int32_t channel) const;
    void Refresh(bool report);
    void PostSequence();
    void Post(EColourEditKind kind);
    void ShowChannel(std::int32_t channel);
    void CommonEnding();
    void Layout();

    CKvString m_logParameterName;
    bool m_logMode = true;
    std::array<double, 3> m_offsets{0, 0, 0};
    // In the control's own child container.
    std::array<CKvEditBox*, 3> m_fields{};
    std::array<CKvButton*, 3> m_plus{};
    std::array<CKvButton*, 3> m_minus{};
    std::array<CKvButton*, 3> m_resets{};
    std::array<CKvLabel*, 3> m_printerLabels{};
    std::array<CKvLabel*, 3> m_channelLabels{};
    CKvButton* m_faceToggle = nullptr;
    CKvColourSelector* m_selector = nullptr;
    CKvEventTarget* m_listener;  // not owned
};
