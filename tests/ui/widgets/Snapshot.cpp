#include "Snapshot.h"

#include <algorithm>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PainterSurface.h"

bool SaveSnapshot(const std::string& name, const CKvRect& area, const std::vector<const CKvWindow*>& windows) {
    const char* folder = std::getenv("TINTARA_UI_SHOTS");
    if (!folder || !*folder) return true;
    const int width = area.Width();
    const int height = area.Height();
    std::vector<png_byte> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0x60);
    for (const CKvWindow* window : windows) {
        // A window with a blit target is already in that target's pixels.
        if (!window || !window->IsVisible() || window->GetBlitTarget()) continue;
        if (!window->GetSurface()) {
            // The display fills a window without a surface with its background.
            const std::uint32_t background = window->GetBackground();
            const std::uint32_t alpha = background >> 24;
            const CKvPoint at = window->GetAbsolutePosition();
            for (int y = std::max(0, at.y - area.top); y < std::min(height, at.y + window->Height() - area.top); ++y) {
                for (int x = std::max(0, at.x - area.left); x < std::min(width, at.x + window->Width() - area.left);
                     ++x) {
                    png_byte* out = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
                    for (int c = 0; c < 3; ++c) {
                        const std::uint32_t source = (background >> (8 * c)) & 0xFF;
                        out[c] = static_cast<png_byte>((source * alpha + out[c] * (255 - alpha)) / 255);
                    }
                }
            }
            continue;
        }
        const CKvPoint at = window->GetAbsolutePosition();
        for (int y = 0; y < window->Height(); ++y) {
            for (int x = 0; x < window->Width(); ++x) {
                const int dx = at.x + x - area.left;
                const int dy = at.y + y - area.top;
                std::uint32_t pixel = 0;
                if (dx < 0 || dy < 0 || dx >= width || dy >= height) continue;
                if (!window->GetSurface()->GetPixel({x, y}, pixel)) continue;
                // Premultiplied 0xAABBGGRR over what lies below.
                const std::uint32_t alpha = pixel >> 24;
                png_byte* out = &rgb[(static_cast<std::size_t>(dy) * static_cast<std::size_t>(width) + dx) * 3];
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t source = (pixel >> (8 * c)) & 0xFF;
                    out[c] = static_cast<png_byte>(std::min<std::uint32_t>(255, source + out[c] * (255 - alpha) / 255));
                }
            }
        }
    }
    const std::string path = std::string(folder) + "/" + name + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &rgb[static_cast<std::size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void CollectShownWindows(const CKvWindow& window, std::vector<const CKvWindow*>& windows) {
    if (!window.IsVisible()) return;
    windows.push_back(&window);
    for (const CKvWindow* child : window.GetChildren().GetChildren()) CollectShownWindows(*child, windows);
}
