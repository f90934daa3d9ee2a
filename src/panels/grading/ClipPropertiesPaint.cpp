#include "panels/grading/ClipPropertiesPaint.h"

#include <cstring>

#include "core/Dictionary.h"
#include "core/String.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace ClipPageDrawing {

void PaintBackground(CKvPaintScope& scope, std::int32_t width, std::int32_t height, std::uint32_t background) {
    (void)height;
    scope.Clear(background);
    scope.DrawLine({0, 0}, {width, 0}, 0xFF191919u);
    scope.DrawLine({0, 1}, {width, 1}, 0xFF373737u);
}

void PaintLabel(CKvPaintScope& scope, const char* text, const CKvPoint& point, EAnchor anchor) {
    const CKvString shown =
        std::strncmp(text, "$$$/", 4) == 0 ? CKvDictionary::Instance().Translate(CKvString(text)) : CKvString(text);
    const std::int32_t horizontal = anchor == EAnchor::TopLeft ? 0 : 1;
    const std::int32_t vertical = anchor == EAnchor::MiddleRight ? 2 : 3;
    const CKvRect clip{-100000, -100000, 100000, 100000};
    scope.DrawTextClipped(shown.GetText(), point, clip, WidgetText::Font(), WidgetText::kSize, WidgetText::kColour,
                          horizontal, vertical, nullptr);
}

}  // namespace ClipPageDrawing
