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

/// Keys the widgets handle besides those of the event layer (the host toolkit's numbers).
namespace EWidgetKey {
inline constexpr std::uint32_t Backspace = 0x01000003;
inline constexpr std::uint32_t Insert = 0x01000006;
inline constexpr std::uint32_t Delete = 0x01000007;
inline constexpr std::uint32_t Home = 0x01000010;
inline constexpr std::uint32_t End = 0x01000011;
inline constexpr std::uint32_t Left = 0x01000012;
inline constexpr std::uint32_t Up = 0x01000013;
inline constexpr std::uint32_t Right = 0x01000014;
inline constexpr std::uint32_t Down = 0x01000015;
inline constexpr std::uint32_t Space = 0x20;
}  // namespace EWidgetKey
