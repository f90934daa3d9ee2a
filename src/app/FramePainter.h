#pragma once

#include "media/cache/ErrorFrame.h"

/// Lets the frame loaders draw their error frames with the UI's "LoadingError" picture and its regular font.
/// Installed while the resource bundle is loaded; safe from the loader threads.
class CKvUIFramePainter final : public IKvFramePainter {
public:
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> GetLoadingErrorImage() override;
    void DrawText(CKvImageBuffer& picture, const CKvString& text, std::int32_t x, std::int32_t y, double size,
                  std::uint32_t colour) override;
};
