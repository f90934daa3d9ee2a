#pragma once

#include <cstdint>

#include "core/SharedObject.h"

class CKvFrameBuffer;

/// A pixel-buffer object that streams frame uploads (unpack) or receives read-backs (pack). Without the
/// extension or its entry points it has no buffer, `Map` gives null and callers take the memory path. Shared by
/// the display blitter and the compositing engine; used on the GL thread.
class CKvPixelBufferObject : public CKvSharedObject {
public:
    explicit CKvPixelBufferObject(bool unpack);

    [[nodiscard]] bool HasBuffer() const { return m_buffer != 0; }
    void Bind();
    void Unbind();
    [[nodiscard]] void* Map();
    void Unmap();
    /// Gives the buffer at least `bytes`; false when the driver refuses.
    [[nodiscard]] bool Reserve(std::uint64_t bytes);
    /// Replaces the buffer with a new empty one (after a failed map).
    void Recreate();
    /// Copies the frame's rows into the buffer, each padded to 4 bytes, and leaves it unbound.
    [[nodiscard]] bool Upload(const CKvFrameBuffer& frame);

protected:
    ~CKvPixelBufferObject() override;

private:
    std::uint32_t m_buffer = 0;
    std::uint64_t m_capacity = 0;
    bool m_bound = false;
    bool m_mapped = false;
    const bool m_unpack;
};
