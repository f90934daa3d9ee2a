#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Rect.h"

/// Places the small window surfaces of the OpenGL display side by side in a few large rectangle textures, so that
/// the drawings of a frame bind one texture and go to the driver as one batch: a software driver sets itself up
/// anew at every change of texture, which costs more than drawing a small surface. Rows of shelves, each as high as
/// the tallest surface it takes (heights rounded up to 8); a shelf takes surfaces left to right and reuses the room
/// that they give back. Each page also holds a white block, which fills sample so that they need no other state.
///
/// The context of the textures must be current at every call. Main thread only.
class CKvSurfaceAtlas {
public:
    static constexpr std::int32_t kPageSize = 2048;
    /// A surface taller than this keeps a texture of its own.
    static constexpr std::int32_t kTallest = 256;

    /// A place in a page: `texture` is the page's name, `rect` the texels, rows counted from the texture's bottom.
    struct Slot {
        std::uint32_t texture = 0;
        CKvRect rect = CKvRect::Empty();
        [[nodiscard]] bool IsEmpty() const { return texture == 0; }
    };

    CKvSurfaceAtlas() = default;
    ~CKvSurfaceAtlas();
    CKvSurfaceAtlas(const CKvSurfaceAtlas&) = delete;
    CKvSurfaceAtlas& operator=(const CKvSurfaceAtlas&) = delete;

    /// Room for `width` x `height` texels (their contents undefined), in a new page when the others are full; an
    /// empty slot for a surface that is too large or when no page can be made.
    [[nodiscard]] Slot Allocate(std::int32_t width, std::int32_t height);
    /// Gives `slot`'s room back; an empty slot is passed by.
    void Free(const Slot& slot);
    /// The first page, made when there is none; 0 when none can be made.
    [[nodiscard]] std::uint32_t GetWhitePage() { return m_pages.empty() && !AddPage() ? 0 : m_pages.front()->texture; }
    /// Where every page holds white texels: a texture coordinate (both axes) in the middle of its white block.
    [[nodiscard]] static double WhiteTexel() { return kWhiteSize / 2.0; }
    [[nodiscard]] std::size_t GetPageCount() const { return m_pages.size(); }

private:
    static constexpr std::int32_t kWhiteSize = 8;

    struct Span {
        std::int32_t left = 0, right = 0;
    };
    struct Shelf {
        std::int32_t bottom = 0, height = 0;
        std::vector<Span> free;  ///< room left, ordered by left, none touching
    };
    struct Page {
        std::uint32_t texture = 0;
        std::vector<Shelf> shelves;
        std::int32_t used = 0;  ///< rows taken by shelves, from the bottom
    };

    [[nodiscard]] bool AddPage();
    [[nodiscard]] static bool Take(Shelf& shelf, std::int32_t width, std::int32_t& left);

    std::vector<std::unique_ptr<Page>> m_pages;
};
