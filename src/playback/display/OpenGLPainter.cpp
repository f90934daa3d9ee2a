#include "playback/display/OpenGLPainter.h"

#include <algorithm>
#include <cstring>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLContext.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLDrawing.h"
#include "raster/RasterImage.h"

namespace {

std::uint64_t s_uploads = 0;  // main thread only, as the painters are
/// Uploads a painter remembers: enough for the presents a drag makes between two compositions.
constexpr std::size_t kKeptUploads = 16;

/// The first and last column of a row (pixels `from` to `to`, read by `at`) where `differs` holds; false when none
/// does. From both ends: a row whose ends hold it is read no further.
template <typename At, typename Differs>
bool FindSpan(At at, std::int32_t from, std::int32_t to, Differs differs, std::int32_t& first, std::int32_t& last) {
    first = from;
    while (first < to && !differs(at(first))) ++first;
    if (first == to) return false;
    last = to - 1;
    while (!differs(at(last))) --last;
    return true;
}

}  // namespace

CKvOpenGLPainter::CKvOpenGLPainter(CKvOpenGLBlitter& blitter, const CKvRect& rect, bool visible)
    : CKvSoftwarePainter(rect, visible), m_blitter(blitter), m_usable(blitter.GetGLContext() != nullptr) {}

CKvOpenGLPainter::~CKvOpenGLPainter() {
    if (!m_texture && m_slot.IsEmpty()) return;
    m_blitter.EnsureContext();
    m_blitter.GetSurfaceAtlas().Free(m_slot);
    if (m_texture) {
        const GLuint name = m_texture;
        glDeleteTextures(1, &name);
    }
}

bool CKvOpenGLPainter::Place(std::int32_t width, std::int32_t height) {
    CKvSurfaceAtlas& atlas = m_blitter.GetSurfaceAtlas();
    atlas.Free(m_slot);
    m_slot = atlas.Allocate(width, height);
    if (!m_slot.IsEmpty()) {
        if (m_texture) {
            const GLuint name = m_texture;
            glDeleteTextures(1, &name);
            m_texture = 0;
        }
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_slot.texture);
        return true;
    }
    if (!m_texture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        m_texture = name;
        if (!m_texture) return false;
    }
    (void)kvdisplay::DefineRectangleTexture(m_texture, width, height);
    return true;
}

void CKvOpenGLPainter::Flush() {
    if (!m_usable || GetDirtyRect().IsEmpty()) return;
    BeginPaint(true);
    EndPaint();
}

std::uint32_t CKvOpenGLPainter::GetSurfaceMemory() const {
    return GetTexture() ? std::uint32_t(m_textureWidth) * std::uint32_t(m_textureHeight) * 4 : 0;
}

void CKvOpenGLPainter::EndPaint() {
    const CKvRasterImage* pixels = GetPixels();
    if (!m_usable || !pixels) {
        CKvSoftwarePainter::EndPaint();
        return;
    }
    m_blitter.EnsureContext();
    // The quads gathered so far sample the texels as they are, and the upload changes the bound texture.
    m_blitter.FlushQuads();
    // Bound render targets keep their own unpack state out of this: the upload only touches the texture.
    const auto width = std::int32_t(pixels->GetWidth()), height = std::int32_t(pixels->GetHeight());
    const auto rowLength = GLint(pixels->GetLineStride() / 4);
    m_lastUpload = 0;
    CKvRect uploaded = CKvRect::Empty();
    if (m_textureWidth < width || m_textureHeight < height || !GetTexture()) {
        m_textureWidth = m_textureHeight = 0;
        if (!Place(width, height)) {
            CKvSoftwarePainter::EndPaint();
            return;
        }
        m_textureWidth = width;
        m_textureHeight = height;
        uploaded = {0, 0, width, height};
    } else {
        CKvRect dirty = GetDirtyRect();
        if (!m_blitter.IsPartialWindowUpdates() && !dirty.IsEmpty()) dirty = {0, 0, width, height};
        if (dirty.Intersect({0, 0, width, height})) uploaded = dirty;
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, GetTexture());
    }
    if (!uploaded.IsEmpty()) {
        // Rows are stored bottom first, which is GL's own order: buffer row y is texture row height - 1 - y, counted
        // from the texels' origin.
        const std::int32_t rowBelow = height - uploaded.bottom;  // texture row of the part's lowest row
        const CKvPoint origin = GetTextureOrigin();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, uploaded.left);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, rowBelow);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, origin.x + uploaded.left, origin.y + rowBelow, uploaded.Width(),
                        uploaded.Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels->GetData());
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        m_lastUpload = std::uint64_t(uploaded.Width()) * std::uint64_t(uploaded.Height());
    }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    if (m_lastUpload != 0) {
        MeasureUpload(*pixels, uploaded);
        m_uploadSerial = ++s_uploads;
        if (m_uploads.size() == kKeptUploads) m_uploads.erase(m_uploads.begin());
        m_uploads.push_back({m_uploadSerial, uploaded});
    }
    CKvSoftwarePainter::EndPaint();
}

void CKvOpenGLPainter::MeasureUpload(const CKvRasterImage& pixels, const CKvRect& uploaded) {
    const auto width = std::int32_t(pixels.GetWidth()), height = std::int32_t(pixels.GetHeight());
    if (uploaded == CKvRect{0, 0, width, height}) m_translucentBox = m_inkBox = CKvRect::Empty();
    // Bytes in memory are red, green, blue, alpha: alpha is the top byte of the little-endian word.
    const auto translucent = [](std::uint32_t value) { return value < 0xFF000000u; };
    const auto ink = [](std::uint32_t value) { return value != 0; };
    for (std::int32_t y = uploaded.top; y < uploaded.bottom; ++y) {
        // Rows are stored bottom first. Read in place: a copy of each row cost as much as the measure.
        const std::uint8_t* row =
            pixels.GetData() + std::size_t(height - 1 - y) * pixels.GetLineStride() + 4 * std::size_t(uploaded.left);
        const auto at = [row](std::int32_t x) {
            std::uint32_t value;
            std::memcpy(&value, row + 4 * std::size_t(x), sizeof value);
            return value;
        };
        // Most rows are wholly opaque: a plain reduction over the row tells, and only a row that is not is searched.
        std::uint32_t all = 0xFFFFFFFFu;
        const std::int32_t end = uploaded.Width();
        for (std::int32_t x = 0; x < end; ++x) all &= at(x);
        std::int32_t first = 0, last = 0;
        if (all < 0xFF000000u && FindSpan(at, 0, end, translucent, first, last))
            m_translucentBox.Unite({uploaded.left + first, y, uploaded.left + last + 1, y + 1});
        if (FindSpan(at, 0, end, ink, first, last))
            m_inkBox.Unite({uploaded.left + first, y, uploaded.left + last + 1, y + 1});
    }
}

CKvRect CKvOpenGLPainter::GetUploadedSince(std::uint64_t serial) const {
    CKvRect changed = CKvRect::Empty();
    if (serial == m_uploadSerial) return changed;
    const CKvRect all{0, 0, m_textureWidth, m_textureHeight};
    // The upload that took `serial` must still be known, else an older one may be missing from the union.
    const bool known = serial != 0 && std::any_of(m_uploads.begin(), m_uploads.end(),
                                                  [serial](const Upload& upload) { return upload.serial == serial; });
    if (!known || serial > m_uploadSerial) return all;
    for (const Upload& upload : m_uploads)
        if (upload.serial > serial) changed.Unite(upload.rect);
    return changed;
}
