#include <algorithm>
#include <cstddef>
#include <utility>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/PixelBufferObject.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLDrawing.h"
#include "raster/ChannelView.h"

// Views without a composition: their frame uploaded into the display texture, through the pixel buffer when there
// is one, and drawn as a textured quad; the channel view converted on the processor when no fragment program can.

using kvdisplay::TexturedQuad;

namespace {

/// How a frame's pixels go to OpenGL as they lie in memory.
struct PixelTransfer {
    GLint internalFormat = GL_RGBA8;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
};

PixelTransfer TransferOf(const CKvFrameBuffer& frame) {
    PixelTransfer transfer;
    if (frame.IsKindOf<CKvImageBuffer>()) {
        std::uint32_t internal = 0, format = 0, type = 0;
        if (static_cast<const CKvImageBuffer&>(frame).GetGLTextureFormat(internal, format, type))
            return {GLint(internal), format, type};
    }
    const bool rgb = frame.GetChannelOrder() == EChannelOrder::Rgb;
    switch (frame.GetBytesPerPixel()) {
        case 4:
            return {GL_RGBA8, GLenum(rgb ? GL_RGBA : GL_BGRA), GL_UNSIGNED_BYTE};
        case 3:
            return {GL_RGB8, GLenum(rgb ? GL_RGB : GL_BGR), GL_UNSIGNED_BYTE};
        default:
            return {GL_INTENSITY8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    }
}

}  // namespace

CKvFrameBuffer* CKvOpenGLBlitter::ChannelViewOf(CKvFrameBuffer* frame, bool secondEye) {
    const std::int32_t mode = GetChannelView();
    if (m_fragmentPrograms || mode == 0) return frame;
    const std::uint32_t bytes = frame->GetBytesPerPixel();
    const bool eightBit =
        !frame->IsKindOf<CKvImageBuffer>() ||
        static_cast<const CKvImageBuffer&>(*frame).GetFormat().GetPrecision() == EPixelPrecision::Bits8;
    if ((bytes != 3 && bytes != 4) || !eightBit) return frame;
    ChannelViewImages& images = m_channelViews[secondEye ? 1 : 0];
    CKvFrameBuffer* source = frame;
    if (frame->GetChannelOrder() != EChannelOrder::Rgb) {
        // The conversion reads bytes 0, 1 and 2 as red, green and blue.
        images.rgb = frame->Clone();
        if (!images.rgb) return frame;
        std::uint8_t* const* rows = images.rgb->GetWritableRows();
        for (std::uint32_t y = 0; rows && y < images.rgb->GetHeight(); ++y)
            for (std::uint32_t x = 0; x < images.rgb->GetWidth(); ++x)
                std::swap(rows[y][bytes * x], rows[y][bytes * x + 2]);
        images.rgb->SetChannelOrder(EChannelOrder::Rgb);
        source = images.rgb.get();
    }
    return &ConvertChannelView(mode, *source, images.view);
}

void CKvOpenGLBlitter::DrawFrame(std::uint32_t index, bool secondEye, const CKvRect& rect) {
    const View& view = GetView(index);
    CKvFrameBuffer* original = secondEye && view.secondEye ? view.secondEye : view.image;
    if (!original || IsPlaceholder(original) || rect.IsEmpty()) return;
    CKvFrameBuffer* frame = ChannelViewOf(original, secondEye);
    if (!m_displayTexture) glGenTextures(1, &m_displayTexture);
    if (!m_displayTexture) return;
    const PixelTransfer transfer = TransferOf(*frame);
    const auto w = std::int32_t(frame->GetWidth()), h = std::int32_t(frame->GetHeight());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_displayTexture);
    const bool wholeMultiple =
        rect.Width() >= w && rect.Height() >= h && rect.Width() % w == 0 && rect.Height() % h == 0;
    const GLint filter = (m_filteringAlways || (m_filteringOn && !wholeMultiple)) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::uint32_t bytes = std::max(1u, frame->GetBytesPerPixel());
    const std::size_t stride = frame->GetLineStride();
    const std::uint8_t* first = frame->GetRows()[0];
    const std::uint8_t* last = frame->GetRows()[h - 1];
    const std::uint8_t* lowest = std::min(first, last);  // rows in memory order, whichever way they run
    if (m_displayWidth < w || m_displayHeight < h || m_displayFormat != std::uint32_t(transfer.internalFormat)) {
        m_displayWidth = std::max(m_displayWidth, w);
        m_displayHeight = std::max(m_displayHeight, h);
        m_displayFormat = std::uint32_t(transfer.internalFormat);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, transfer.internalFormat, m_displayWidth, m_displayHeight, 0,
                     transfer.format, transfer.type, nullptr);
    }
    if (m_pixelBuffer && m_pixelBuffer->Upload(*frame)) {
        // The buffer holds the rows in memory order, each padded to 4 bytes.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_pixelBuffer->Bind();
        glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, w, h, transfer.format, transfer.type, nullptr);
        m_pixelBuffer->Unbind();
    } else if (kvgl::SetUnpackRows(stride, std::uint32_t(w), bytes)) {
        glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, w, h, transfer.format, transfer.type, lowest);
    } else {
        // Rows padded to no whole pixel nor alignment (six-byte pixels of an odd width padded to 4 bytes).
        for (std::int32_t y = 0; y < h; ++y)
            glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, y, w, 1, transfer.format, transfer.type,
                            lowest + stride * std::size_t(y));
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Texture row 0 is the row lowest in memory: the top of the picture when rows run top to bottom.
    const bool topFirst = first <= last;
    double s0 = 0, s1 = w, t0 = topFirst ? 0 : h, t1 = topFirst ? h : 0;
    if (IsMirrorX()) std::swap(s0, s1);
    if (IsMirrorY()) std::swap(t0, t1);
    const bool blend = original->GetMetadata().Contains("Internal.FromResources");
    if (!blend) glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glColor4f(1, 1, 1, 1);
    TexturedQuad(rect, s0, t0, s1, t1);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glEnable(GL_BLEND);
}
