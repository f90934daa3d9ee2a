#pragma once

#include <cstdint>

class CKvFont;
class CKvRasterImage;

/// The text look the widgets share: the UI font at its usual size and the UI's two text colours (0xAABBGGRR).
namespace WidgetText {
inline constexpr float kSize = 10.0f;
inline constexpr std::uint32_t kColour = 0xFFFFFFFFu;
inline constexpr std::uint32_t kDisabledColour = 0xFF808080u;

/// The UI preferences' regular font.
[[nodiscard]] CKvFont& Font();
}  // namespace WidgetText

/// The picture of that name in the UI resources (their not-found picture for an unknown name); null without a
/// bundle. Borrowed: the bundle keeps it.
[[nodiscard]] CKvRasterImage* WidgetImage(const char* name);
