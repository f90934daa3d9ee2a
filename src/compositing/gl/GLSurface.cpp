#include "compositing/gl/GLSurface.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/PixelBufferObject.h"
#include "imaging/ImageBuffer.h"

namespace {

/// How a frame's pixels go to and from OpenGL as they lie in memory. `exact` is false where OpenGL cannot take
/// them so (10-bit words and streams, big-endian samples, bytes of another count than 3 or 4): such pixels go
/// through floats.
struct PixelTransfer {
    std::uint32_t internalFormat = GL_RGBA8;
    std::uint32_t format = GL_RGBA;
    std::uint32_t type = GL_UNSIGNED_BYTE;
    bool exact = true;
};

PixelTransfer TransferOf(const CKvFrameBuffer& frame) {
    PixelTransfer transfer;
    if (frame.IsKindOf<CKvImageBuffer>()) {
        const auto& image = static_cast<const CKvImageBuffer&>(frame);
        transfer.exact = image.GetGLTextureFormat(transfer.internalFormat, transfer.format, transfer.type);
        if (transfer.exact) return transfer;
    }
    const bool rgb = frame.GetChannelOrder() == EChannelOrder::Rgb;
    const bool three = frame.GetBytesPerPixel() == 3;
    transfer.internalFormat = three ? GL_RGB8 : GL_RGBA8;
    transfer.format = three ? (rgb ? GL_RGB : GL_BGR) : (rgb ? GL_RGBA : GL_BGRA);
    transfer.type = GL_UNSIGNED_BYTE;
    transfer.exact = transfer.exact && !frame.IsKindOf<CKvImageBuffer>() &&
                     (frame.GetBytesPerPixel() == 3 || frame.GetBytesPerPixel() == 4);
    return transfer;
}

/// A one-channel picture is grey and opaque, as the software engine reads it: a luminance texture, whose alpha
/// is 1, where an intensity one would carry the grey into alpha too.
std::uint32_t OpaqueFormatOf(std::uint32_t internalFormat) {
    switch (internalFormat) {
        case GL_INTENSITY:
        case GL_INTENSITY8:
            return GL_LUMINANCE8;
        case GL_INTENSITY16:
            return GL_LUMINANCE16;
        case GL_INTENSITY16F_ARB:
            return GL_LUMINANCE16F_ARB;
        case GL_INTENSITY32F_ARB:
            return GL_LUMINANCE32F_ARB;
        default:
            return internalFormat;
    }
}

/// The frame in floats of its own layout and row order, for pixels OpenGL cannot take as they lie; null when no
/// converter can make it.
std::unique_ptr<CKvImageBuffer> FloatCopyOf(CKvFrameBuffer& frame) {
    std::unique_ptr<CKvImageBuffer> wrapped;
    CKvImageBuffer* image = frame.IsKindOf<CKvImageBuffer>() ? static_cast<CKvImageBuffer*>(&frame) : nullptr;
    if (!image) {
        wrapped = std::make_unique<CKvImageBuffer>(frame);
        image = wrapped.get();
    }
    const EPixelLayout layout = image->GetFormat().GetLayout();
    return image->ConvertCopy(CKvPixelFormat(layout == EPixelLayout::Intensity ? layout : EPixelLayout::Rgba,
                                             EPixelPrecision::Float, EChannelOrder::Rgb, false,
                                             image->IsTopToBottom()));
}

// 16-bit integer samples go into a texture of 16-bit integers: into a half-float one they were converted on
// every upload, on the thread that draws, and rounded to 11 bits.
std::uint32_t ExactFormatOf(const PixelTransfer& transfer) {
    if (transfer.type != GL_UNSIGNED_SHORT) return transfer.internalFormat;
    switch (transfer.internalFormat) {
        case GL_RGBA16F_ARB:
        case GL_RGB16F_ARB:
            return GL_RGBA16;
        case GL_INTENSITY16F_ARB:
            return GL_INTENSITY16;
        default:
            return transfer.internalFormat;
    }
}

}  // namespace

CKvGLSurface::CKvGLSurface(CKvGLCompositingEngine& engine, CKvFrameBuffer& frame) : m_engine(engine), m_frame(&frame) {}

CKvGLSurface::CKvGLSurface(CKvGLCompositingEngine& engine, CKvGLRenderTarget& target)
    : m_engine(engine), m_target(&target) {}

CKvGLSurface::CKvGLSurface(CKvGLCompositingEngine& engine, std::unique_ptr<CKvGLTexture> texture)
    : m_engine(engine), m_texture(std::move(texture)) {}

CKvGLSurface::~CKvGLSurface() {
    Unbind();
    if (m_target) m_target->valid = CKvRect::Empty();  // back to the pool
}

CKvWalkSurface::EKind CKvGLSurface::GetKind() const {
    if (m_frame) return EKind::InputFrame;
    if (m_target) return EKind::Target;
    return EKind::Lut;
}

bool CKvGLSurface::GetPictureSize(std::int32_t& width, std::int32_t& height) const {
    if (m_frame) {
        width = std::int32_t(m_frame->GetWidth());
        height = std::int32_t(m_frame->GetHeight());
        return true;
    }
    if (m_target) {
        width = std::abs(m_target->valid.Width());
        height = std::abs(m_target->valid.Height());
        return true;
    }
    return false;
}

EWalkLutKind CKvGLSurface::GetLutKind() const {
    if (!m_texture) return EWalkLutKind::None;
    const CKvGLLutTexture* texture = m_texture->Get();
    if (!texture->IsCube()) return EWalkLutKind::Table1D;
    return texture->GetChained() ? EWalkLutKind::CubeWithShaper : EWalkLutKind::Cube;
}

bool CKvGLSurface::Bind(std::int32_t width, std::int32_t height, std::uint32_t unit, bool toDestination) {
    if (m_bound) return false;
    // A picture scaled or turned on its way to the screen lands between the screen's pixels whatever the zoom: it
    // is sampled as a render samples it, so that the viewer shows what the render writes.
    const bool reshaped = std::fabs(transform.GetScaleX() - 1.0) > 1e-9 ||
                          std::fabs(transform.GetScaleY() - 1.0) > 1e-9 || std::fabs(transform.GetAngle()) > 1e-9;
    const bool linear = mayBeFiltered && m_engine.UseLinearFiltering(toDestination && !reshaped);
    if (m_target) {
        const CKvRect& held = m_target->valid;
        m_valid.left = (held.right - width - held.left) / 2;
        m_valid.top = (held.bottom - held.top - height) / 2;
        m_valid.right = m_valid.left + width;
        m_valid.bottom = m_valid.top + height;
        m_target->BindTexture(unit, linear);
    } else if (m_texture) {
        m_valid = CKvRect{0, 0, 0, 0};
        m_texture->Bind(unit);
    } else if (m_frame) {
        const std::int32_t frameWidth = std::int32_t(m_frame->GetWidth());
        const std::int32_t frameHeight = std::int32_t(m_frame->GetHeight());
        m_valid.left = (frameWidth - width) / 2;
        m_valid.top = (frameHeight - height) / 2;
        m_valid.right = m_valid.left + width;
        m_valid.bottom = m_valid.top + height;
        // A bottom-up frame's first stored row is the picture's last: drawn with top and bottom exchanged, it is
        // upright.
        if (!m_frame->IsTopToBottom()) {
            m_valid.top = frameHeight - m_valid.top;
            m_valid.bottom = frameHeight - m_valid.bottom;
        }
        if (!Upload(*m_frame, unit, linear)) return false;
    } else {
        return false;
    }
    if (flipHorizontal) std::swap(m_valid.left, m_valid.right);
    if (flipVertical) std::swap(m_valid.top, m_valid.bottom);
    m_bound = true;
    m_unit = unit;
    return true;
}

bool CKvGLSurface::Upload(CKvFrameBuffer& frame, std::uint32_t unit, bool linear) {
    auto& uploads = m_engine.GetUploadTextures();
    const std::uint64_t stamp = frame.GetSerialNumber();
    const std::uint32_t version = frame.GetStamp();
    const auto holds = [&](const CKvGLCompositingEngine::UploadTexture& texture) {
        return !texture.inUse && stamp != 0 && texture.stamp == stamp && texture.version == version;
    };
    // The texture that holds the frame already; else a free one, an empty one first, so that two frames drawn in
    // turn keep a texture each.
    std::int32_t slot = holds(uploads[0]) ? 0 : holds(uploads[1]) ? 1 : -1;
    if (slot < 0) {
        for (const std::int32_t i : {0, 1})
            if (!uploads[std::size_t(i)].inUse && (slot < 0 || uploads[std::size_t(i)].stamp == 0)) slot = i;
    }
    if (slot < 0) return false;  // two frames are bound already
    CKvGLCompositingEngine::UploadTexture& texture = uploads[std::size_t(slot)];
    kvgl::ActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture.name);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    // Taps beyond the picture repeat its edge, as the processor's machine does.
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (texture.stamp != stamp || texture.version != version || stamp == 0) {
        PixelTransfer transfer = TransferOf(frame);
        std::unique_ptr<CKvImageBuffer> converted;
        if (!transfer.exact) {
            converted = FloatCopyOf(frame);
            if (!converted) return false;
            transfer = TransferOf(*converted);
        }
        CKvFrameBuffer& pixels = converted ? *converted : frame;
        transfer.internalFormat = OpaqueFormatOf(GlFormatWithAlpha(ExactFormatOf(transfer)));
        const std::uint32_t width = frame.GetWidth(), height = frame.GetHeight();
        if (width != texture.width || height != texture.height || transfer.internalFormat != texture.internalFormat) {
            glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GLint(transfer.internalFormat), GLsizei(width), GLsizei(height),
                         0, transfer.format, transfer.type, nullptr);
            texture.width = width;
            texture.height = height;
            texture.internalFormat = transfer.internalFormat;
        }
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        CKvPixelBufferObject* buffer = m_engine.GetPixelBuffer();
        const std::uint32_t bytesPerPixel = std::max<std::uint32_t>(pixels.GetBytesPerPixel(), 1);
        if (buffer && buffer->Upload(pixels)) {
            // The buffer holds the rows padded to 4 bytes.
            buffer->Bind();
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, GLsizei(width), GLsizei(height), transfer.format,
                            transfer.type, nullptr);
            buffer->Unbind();
        } else {
            // Rows as they lie: a row length of whole pixels, a padding alignment, else one row at a time (3-byte
            // pixels of an odd width padded to 4 bytes are neither whole pixels apart nor a row length).
            const std::size_t stride = pixels.GetLineStride();
            const std::uint8_t* data = pixels.GetData();
            if (kvgl::SetUnpackRows(stride, width, bytesPerPixel)) {
                glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, GLsizei(width), GLsizei(height), transfer.format,
                                transfer.type, data);
            } else {
                for (std::uint32_t y = 0; y < height; ++y)
                    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, GLint(y), GLsizei(width), 1, transfer.format,
                                    transfer.type, data + stride * y);
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
        texture.stamp = stamp;
        texture.version = version;
        m_engine.CountUpload();
        texture.keep = frame.IsKindOf<CKvImageBuffer>();
    }
    kvgl::ActiveTexture(GL_TEXTURE0);
    texture.inUse = true;
    m_uploadSlot = slot;
    return true;
}

void CKvGLSurface::Unbind() {
    if (!m_bound) return;
    if (m_target) {
        m_target->UnbindTexture();
    } else if (m_frame && m_uploadSlot >= 0) {
        m_engine.GetUploadTextures()[std::size_t(m_uploadSlot)].inUse = false;
        m_uploadSlot = -1;
    }
    m_bound = false;
}

void CKvGLSurface::ReadBack(CKvFrameBuffer& frame, const CKvRect& rect) const {
    if (!m_target) return;
    // Only the part of the rectangle that lies on the target is read, each row into its own line of the frame,
    // so that neither row order nor a partial rectangle can write outside the frame.
    const std::int32_t x0 = std::max(rect.left, 0), y0 = std::max(rect.top, 0);
    const std::int32_t x1 =
        std::min({rect.right, std::int32_t(m_target->GetWidth()), rect.left + std::int32_t(frame.GetWidth())});
    const std::int32_t y1 =
        std::min({rect.bottom, std::int32_t(m_target->GetHeight()), rect.top + std::int32_t(frame.GetHeight())});
    if (x1 <= x0 || y1 <= y0) return;
    const PixelTransfer transfer = TransferOf(frame);
    m_target->Bind();
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Samples OpenGL cannot write as the frame holds them, one channel (which OpenGL would make the sum of red,
    // green and blue), and 32-bit integers (Mesa wraps a 1.0 to 0, so opaque read back as transparent) are read as
    // floats and stored as the software engine stores its picture.
    if (!transfer.exact || transfer.format == GL_LUMINANCE || transfer.type == GL_UNSIGNED_INT) {
        ReadBackThroughFloats(frame, rect, CKvRect{x0, y0, x1, y1});
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_target->Unbind();
        return;
    }
    std::uint8_t* const* rows = frame.GetWritableRows();
    if (!rows) {
        m_target->Unbind();
        return;
    }
    const std::uint32_t bytesPerPixel = frame.GetBytesPerPixel();
    // Row 0 of a target is the picture's top row. Lines one stride apart, as most frames hold them, take one
    // read: the driver flushes and maps the target for every call.
    const std::size_t stride = frame.GetLineStride();
    bool evenlySpaced = stride % bytesPerPixel == 0;
    for (std::int32_t y = y0 + 1; evenlySpaced && y < y1; ++y)
        evenlySpaced = rows[y - rect.top] == rows[y - 1 - rect.top] + stride;
    if (evenlySpaced) {
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(stride / bytesPerPixel));
        glReadPixels(x0, y0, x1 - x0, y1 - y0, transfer.format, transfer.type,
                     rows[y0 - rect.top] + std::size_t(x0 - rect.left) * bytesPerPixel);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        for (std::int32_t y = y0; y < y1; ++y) {
            std::uint8_t* line = rows[y - rect.top] + std::size_t(x0 - rect.left) * bytesPerPixel;
            glReadPixels(x0, y, x1 - x0, 1, transfer.format, transfer.type, line);
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_target->Unbind();
}

void CKvGLSurface::ReadBackThroughFloats(CKvFrameBuffer& frame, const CKvRect& rect, const CKvRect& part) const {
    std::unique_ptr<CKvImageBuffer> wrapped;
    CKvImageBuffer* image = frame.IsKindOf<CKvImageBuffer>() ? static_cast<CKvImageBuffer*>(&frame) : nullptr;
    if (!image) {
        wrapped = std::make_unique<CKvImageBuffer>(frame);
        image = wrapped.get();
    }
    if (!image->MakeUnique()) return;
    const std::int32_t width = part.Width();
    std::vector<float> row(std::size_t(width) * 4);
    for (std::int32_t y = part.top; y < part.bottom; ++y) {
        glReadPixels(part.left, y, width, 1, GL_RGBA, GL_FLOAT, row.data());
        (void)image->WriteRowRgbaF(std::uint32_t(y - rect.top), std::uint32_t(part.left - rect.left),
                                   std::uint32_t(width), row.data(), true);
    }
}

bool CKvGLSurface::ReadBackIntoPackBuffer(const CKvRect& rect, bool halves) const {
    if (!m_target || rect.left < 0 || rect.top < 0 || rect.right > std::int32_t(m_target->GetWidth()) ||
        rect.bottom > std::int32_t(m_target->GetHeight()) || rect.IsEmpty())
        return false;
    m_target->Bind();
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), GL_RGBA, halves ? GL_HALF_FLOAT_ARB : GL_FLOAT,
                 nullptr);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_target->Unbind();
    return true;
}
