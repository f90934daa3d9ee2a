#include "compositing/gl/PixelBufferObject.h"

#include <algorithm>
#include <cstring>

#include "compositing/gl/GLApi.h"
#include "imaging/FrameBuffer.h"

CKvPixelBufferObject::CKvPixelBufferObject(bool unpack) : m_unpack(unpack) {
    const CKvGlEntryPoints& e = GlEntryPoints();
    const bool extension =
        IsGlExtensionSupported("GL_EXT_pixel_buffer_object") || IsGlExtensionSupported("GL_ARB_pixel_buffer_object");
    if (extension && e.glGenBuffersARB && e.glBindBufferARB && e.glMapBuffer && e.glUnmapBuffer && e.glBufferDataARB &&
        e.glDeleteBuffersARB)
        kvgl::GenBuffers(1, &m_buffer);
}

CKvPixelBufferObject::~CKvPixelBufferObject() {
    if (m_buffer) kvgl::DeleteBuffers(1, &m_buffer);
}

void CKvPixelBufferObject::Bind() {
    m_bound = true;
    if (m_buffer) kvgl::BindBuffer(m_unpack ? GL_PIXEL_UNPACK_BUFFER_ARB : GL_PIXEL_PACK_BUFFER_ARB, m_buffer);
}

void CKvPixelBufferObject::Unbind() {
    m_bound = false;
    kvgl::BindBuffer(m_unpack ? GL_PIXEL_UNPACK_BUFFER_ARB : GL_PIXEL_PACK_BUFFER_ARB, 0);
}

void* CKvPixelBufferObject::Map() {
    m_mapped = true;
    if (!m_buffer) return nullptr;
    return kvgl::MapBuffer(m_unpack ? GL_PIXEL_UNPACK_BUFFER_ARB : GL_PIXEL_PACK_BUFFER_ARB,
                           m_unpack ? GL_WRITE_ONLY_ARB : GL_READ_ONLY_ARB);
}

void CKvPixelBufferObject::Unmap() {
    m_mapped = false;
    if (m_buffer) kvgl::UnmapBuffer(m_unpack ? GL_PIXEL_UNPACK_BUFFER_ARB : GL_PIXEL_PACK_BUFFER_ARB);
}

bool CKvPixelBufferObject::Reserve(std::uint64_t bytes) {
    if (m_capacity >= bytes) return true;
    if (!m_buffer) return false;
    ClearGlErrors();
    kvgl::BufferData(m_unpack ? GL_PIXEL_UNPACK_BUFFER_ARB : GL_PIXEL_PACK_BUFFER_ARB, GLsizeiptr(bytes), nullptr,
                     m_unpack ? GL_STREAM_DRAW_ARB : GL_STREAM_READ_ARB);
    if (glGetError() != GL_NO_ERROR) return false;
    m_capacity = bytes;
    return true;
}

void CKvPixelBufferObject::Recreate() {
    if (!m_buffer) return;
    kvgl::DeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    kvgl::GenBuffers(1, &m_buffer);
    m_capacity = 0;
}

bool CKvPixelBufferObject::Upload(const CKvFrameBuffer& frame) {
    if (!m_buffer) return false;
    Bind();
    const std::uint64_t rowBytes = (std::uint64_t(frame.GetWidth()) * frame.GetBytesPerPixel() + 3) / 4 * 4;
    const std::uint64_t total = rowBytes * frame.GetHeight();
    if (!Reserve(total)) {
        Unbind();
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(Map());
    if (!out) {
        Unbind();
        Recreate();
        return false;
    }
    const std::uint8_t* in = frame.GetData();
    const std::uint64_t stride = frame.GetLineStride();
    if (stride == rowBytes) {
        std::memcpy(out, in, total);
    } else {
        const std::uint64_t copy = std::min(stride, rowBytes);
        for (std::uint32_t y = 0; y < frame.GetHeight(); ++y) std::memcpy(out + y * rowBytes, in + y * stride, copy);
    }
    Unmap();
    Unbind();
    return true;
}
