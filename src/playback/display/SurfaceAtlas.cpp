#include "playback/display/SurfaceAtlas.h"

#include <algorithm>

#include "compositing/gl/GLApi.h"
#include "playback/display/OpenGLDrawing.h"

namespace {

constexpr std::int32_t kShelfStep = 8;

std::int32_t ShelfHeight(std::int32_t height) {
    return (height + kShelfStep - 1) / kShelfStep * kShelfStep;
}

}  // namespace

CKvSurfaceAtlas::~CKvSurfaceAtlas() {
    for (const auto& page : m_pages) {
        const GLuint name = page->texture;
        glDeleteTextures(1, &name);
    }
}

bool CKvSurfaceAtlas::AddPage() {
    // A page may be made while the display's batch has its texture bound and quads gathered for it: the binding is
    // left as it was found.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    const bool defined = kvdisplay::DefineRectangleTexture(name, kPageSize, kPageSize);
    const std::vector<std::uint32_t> white(std::size_t(kWhiteSize) * kWhiteSize, 0xFFFFFFFFu);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, kWhiteSize, kWhiteSize, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, GLuint(bound));
    if (!defined || glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return false;
    }
    auto page = std::make_unique<Page>();
    page->texture = name;
    // The white block stands at the start of the first shelf, which stays taken.
    page->shelves.push_back({0, kWhiteSize, {{kWhiteSize, kPageSize}}});
    page->used = kWhiteSize;
    m_pages.push_back(std::move(page));
    return true;
}

bool CKvSurfaceAtlas::Take(Shelf& shelf, std::int32_t width, std::int32_t& left) {
    for (auto span = shelf.free.begin(); span != shelf.free.end(); ++span) {
        if (span->right - span->left < width) continue;
        left = span->left;
        span->left += width;
        if (span->left == span->right) shelf.free.erase(span);
        return true;
    }
    return false;
}

CKvSurfaceAtlas::Slot CKvSurfaceAtlas::Allocate(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > kPageSize || height > kTallest) return {};
    const std::int32_t shelfHeight = ShelfHeight(height);
    for (int round = 0; round < 2; ++round) {
        for (const auto& page : m_pages) {
            // A shelf of the height's own step first, so that low surfaces do not use up tall shelves.
            for (Shelf& shelf : page->shelves) {
                std::int32_t left = 0;
                if (shelf.height == shelfHeight && Take(shelf, width, left))
                    return {page->texture, {left, shelf.bottom, left + width, shelf.bottom + height}};
            }
            if (page->used + shelfHeight <= kPageSize) {
                Shelf& shelf = page->shelves.emplace_back(Shelf{page->used, shelfHeight, {{0, kPageSize}}});
                page->used += shelfHeight;
                std::int32_t left = 0;
                (void)Take(shelf, width, left);
                return {page->texture, {left, shelf.bottom, left + width, shelf.bottom + height}};
            }
            // A page whose rows are all taken lends a taller shelf.
            for (Shelf& shelf : page->shelves) {
                std::int32_t left = 0;
                if (shelf.height > shelfHeight && Take(shelf, width, left))
                    return {page->texture, {left, shelf.bottom, left + width, shelf.bottom + height}};
            }
        }
        if (round == 0 && !AddPage()) return {};
    }
    return {};
}

void CKvSurfaceAtlas::Free(const Slot& slot) {
    if (slot.IsEmpty()) return;
    for (const auto& page : m_pages) {
        if (page->texture != slot.texture) continue;
        for (Shelf& shelf : page->shelves) {
            if (shelf.bottom != slot.rect.top) continue;
            // Back into the ordered list, joined with the room on either side.
            auto& free = shelf.free;
            auto at = std::lower_bound(free.begin(), free.end(), slot.rect.left,
                                       [](const Span& span, std::int32_t left) { return span.left < left; });
            at = free.insert(at, {slot.rect.left, slot.rect.right});
            if (at + 1 != free.end() && at->right == (at + 1)->left) {
                at->right = (at + 1)->right;
                free.erase(at + 1);
            }
            if (at != free.begin() && (at - 1)->right == at->left) {
                (at - 1)->right = at->right;
                free.erase(at);
            }
            return;
        }
    }
}
