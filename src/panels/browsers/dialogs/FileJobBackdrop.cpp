#include "panels/browsers/dialogs/FileJobBackdrop.h"

#include "ui/paint/PaintScope.h"

void PaintFileJobBackdrop(CKvPaintScope& scope, std::int32_t width, std::int32_t height) {
    scope.Clear(kFileJobBackground);
    scope.FillRect({0, 0, 60, 60}, 0xffacacacu, true);
    scope.FillRect({60, 0, width, 60}, 0xff454545u, true);
    scope.FillRect({0, 60, 60, height}, 0xffe0e0e0u, true);
}
