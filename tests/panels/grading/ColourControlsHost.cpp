#include "ColourControlsHost.h"

#include "panels/grading/ColourSelector.h"
#include "panels/grading/ColourWheel.h"
#include "panels/grading/HlsRangeControl.h"
#include "panels/grading/PrinterLightsControl.h"
#include "panels/grading/RangeWheel.h"
#include "ui/widgets/Button.h"

bool ControlPanel::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse || event.GetType() == EEventType::Key) return false;
    if (const auto* wheel = dynamic_cast<const CKvColourWheelEvent*>(&event)) {
        events.push_back("wheel:" + std::to_string(int(wheel->kind)));
    } else if (const auto* colour = dynamic_cast<const CKvColourEvent*>(&event)) {
        events.push_back("colour:" + std::to_string(int(colour->kind)));
    } else if (const auto* range = dynamic_cast<const CKvHlsRangeEvent*>(&event)) {
        events.push_back(std::to_string(event.GetType()) + ":" + std::to_string(int(range->kind)));
    } else if (const auto* wheelRange = dynamic_cast<const CKvRangeWheelEvent*>(&event)) {
        events.push_back(std::to_string(event.GetType()) + ":" + std::to_string(int(wheelRange->kind)));
    } else if (const auto* lights = dynamic_cast<const CKvPrinterLightsEvent*>(&event)) {
        events.push_back(std::to_string(event.GetType()) + ":" + std::to_string(int(lights->kind)));
    } else {
        events.push_back(std::to_string(event.GetType()));
    }
    return true;
}
