#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "imaging/ImageBuffer.h"

/// What the error and simulated frames need from the UI's raster layer: its "LoadingError" image and text in the
/// UI's regular font. The raster layer installs one at start-up; until then error frames are a plain generated
/// picture without text.
class IKvFramePainter {
public:
    virtual ~IKvFramePainter() = default;
    /// The UI resource image "LoadingError" as an 8-bit picture; null when the bundle has none.
    [[nodiscard]] virtual std::unique_ptr<CKvImageBuffer> GetLoadingErrorImage() = 0;
    /// Draws `text` with its top left at (x, y) in the UI's regular font at `size` points; `colour` is 0xAARRGGBB.
    virtual void DrawText(CKvImageBuffer& picture, const CKvString& text, std::int32_t x, std::int32_t y, double size,
                          std::uint32_t colour) = 0;
};

/// Installs the painter (not owned; it must outlive every frame load). Null removes it.
void SetFramePainter(IKvFramePainter* painter);
[[nodiscard]] IKvFramePainter* GetFramePainter();

/// The smallest template that "ErrorFrame.tga" may give; a smaller one is not used.
inline constexpr std::uint32_t kErrorFrameMinWidth = 240;
inline constexpr std::uint32_t kErrorFrameMinHeight = 80;

/// The picture that stands in for a frame that could not be loaded: a copy of the template ("ErrorFrame.tga" in
/// the folder of the user settings, else the UI's "LoadingError" image, else a generated one) with the key's
/// caption at (20, 20) and the message at (20, 50) unless "System.Loader.ErrorFrameText" is false. 8-bit RGBA,
/// flagged as an error frame. Null only when memory runs out.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> CreateErrorFrame(const CKvString& key, const CKvString& message);

/// Forgets the loaded template, so that the next error frame loads it again (tests, a changed user folder).
void ResetErrorFrameTemplate();
