#include "panels/editors/ViewerPicture.h"

#include "composition/ScreenLayout.h"

bool FindViewerPicture(const CKvDisplayBlitter& display, SKvViewerPicture& picture) {
    const CKvScreenLayout* layout = display.GetScreenLayout();
    if (layout == nullptr) return false;
    const std::int32_t cell = layout->FindCell(layout->GetMasterPlayhead());
    if (cell < 0 || static_cast<std::uint32_t>(cell) >= display.GetViewCount()) return false;
    const CKvDisplayBlitter::View& view = display.GetView(static_cast<std::uint32_t>(cell));
    if (view.image == nullptr || display.IsPlaceholder(view.image)) return false;
    if (view.scaledRect.Width() <= 0 || view.scaledRect.Height() <= 0) return false;
    if (view.pictureSize.width <= 0 || view.pictureSize.height <= 0) return false;
    picture.view = static_cast<std::uint32_t>(cell);
    picture.rect = view.scaledRect;
    picture.displayWidth = view.pictureSize.width;
    picture.displayHeight = view.pictureSize.height;
    return true;
}

CKvDisplayBlitter* FindDisplay() {
    return HasDisplayBlitter() ? &GetDisplayBlitter() : nullptr;
}
