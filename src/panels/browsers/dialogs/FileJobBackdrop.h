#pragma once

#include <cstdint>

class CKvPaintScope;

/// The light grey of the browsers' file job boxes (folder and sequence operations, reel consolidation).
inline constexpr std::uint32_t kFileJobBackground = 0xffc0c0c0u;

/// Paints a file job box of that size: its light grey, a dark band 60 pixels high along the top for the title, a
/// pale strip 60 pixels wide down the left, and a mid grey square where they meet.
void PaintFileJobBackdrop(CKvPaintScope& scope, std::int32_t width, std::int32_t height);
