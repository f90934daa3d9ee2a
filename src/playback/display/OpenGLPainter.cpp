#include "playback/display/OpenGLPainter.h"

#include <algorithm>
#include <cstring>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLContext.h"
#include "playback/display/OpenGLBlitter.h"
#include "raster/RasterImage.h"

namespace {

std::uint64_t s_uploads = 0;  // main thread only, as the painters are
/// Uploads a painter remembers: enough for the presents a drag makes between two compositions.
constexpr std::size_t kKeptUploads = 16;

/// The first and last column of `row` (pixels `from` to `to`) where `differs` holds; false when none does.
template <typename Differs>
bool FindSpan(const std::uint32_t* row, std::int32_t from, std::int32_t to, Differs differs, std::int32_t& first,
              std::int32_t& last) {
    first = from;
    while (first < to && !differs(row[first])) ++first;
    if (first == to) return false;
    last = to - 1;
    while (!differs(row[last])) --last;
    return true;
}

}  // namespace

CKvOpenGLPainter::CKvOpenGLPainter(CKvOpenGLBlitter& blitter, const CKvRect& rect, bool visible)
    : CKvSoftwarePainter(rect, visible), m_blitter(blitter) {
    if (!m_blitter.GetGLContext()) return;
    m_blitter.EnsureContext();
    GLuint name = 0;
    glGenTextures(1, &name);
    m_texture = name;
}

CKvOpenGLPainter::~CKvOpenGLPainter() {
    if (!m_texture) return;
    m_blitter.EnsureContext();
    const GLuint name = m_texture;
    glDeleteTextures(1, &name);
}

void CKvOpenGLPainter::Flush() {
    if (!m_texture || GetDirtyRect().IsEmpty()) return;
    BeginPaint(true);
    EndPaint();
}

std::uint32_t CKvOpenGLPainter::GetSurfaceMemory() const {
    return m_texture ? std::uint32_t(m_textureWidth) * std::uint32_t(m_textureHeight) * 4 : 0;
}

void CKvOpenGLPainter::EndPaint() {
    const CKvRasterImage* pixels = GetPixels();
    if (!m_texture || !pixels) {
        CKvSoftwarePainter::EndPaint();
        return;
    }
    m_blitter.EnsureContext();
    // Bound render targets keep their own unpack state out of this: the upload only touches the texture.
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_texture);
    const auto width = std::int32_t(pixels->GetWidth()), height = std::int32_t(pixels->GetHeight());
    const auto rowLength = GLint(pixels->GetLineStride() / 4);
    // Rows are stored bottom first, which is GL's own order: buffer row y is texture row height - 1 - y.
    const std::uint8_t* data = pixels->GetData();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    m_lastUpload = 0;
    CKvRect uploaded = CKvRect::Empty();
    if (m_textureWidth < width || m_textureHeight < height) {
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        m_textureWidth = width;
        m_textureHeight = height;
        m_lastUpload = std::uint64_t(width) * std::uint64_t(height);
        uploaded = {0, 0, width, height};
    } else {
        CKvRect dirty = GetDirtyRect();
        if (!m_blitter.IsPartialWindowUpdates() && !dirty.IsEmpty()) dirty = {0, 0, width, height};
        if (dirty.Intersect({0, 0, width, height})) {
            const std::int32_t rowBelow = height - dirty.bottom;  // texture row of the dirty part's lowest row
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, dirty.left);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, rowBelow);
            glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, dirty.left, rowBelow, dirty.Width(), dirty.Height(), GL_RGBA,
                            GL_UNSIGNED_BYTE, data);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
            m_lastUpload = std::uint64_t(dirty.Width()) * std::uint64_t(dirty.Height());
            uploaded = dirty;
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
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
    std::vector<std::uint32_t>& row = m_measuredRow;
    row.resize(std::size_t(uploaded.Width()));
    for (std::int32_t y = uploaded.top; y < uploaded.bottom; ++y) {
        // Rows are stored bottom first.
        std::memcpy(
            row.data(),
            pixels.GetData() + std::size_t(height - 1 - y) * pixels.GetLineStride() + 4 * std::size_t(uploaded.left),
            4 * row.size());
        // Most rows are wholly opaque or wholly clear: a plain reduction over the row tells, and only a row that
        // holds both is searched.
        std::uint32_t all = 0xFFFFFFFFu, any = 0;
        for (const std::uint32_t value : row) {
            all &= value;
            any |= value;
        }
        std::int32_t first = 0, last = 0;
        const std::int32_t end = std::int32_t(row.size());
        if (all < 0xFF000000u && FindSpan(row.data(), 0, end, translucent, first, last))
            m_translucentBox.Unite({uploaded.left + first, y, uploaded.left + last + 1, y + 1});
        if (any != 0 && FindSpan(row.data(), 0, end, ink, first, last))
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
