#pragma once

#include "core/HeapBuffer.h"
#include "core/SharedObject.h"

/// A reference-counted heap buffer: whole files in memory, decoded planes, frames, and the data block of image
/// buffers. The last `Release` gives an owned block back to the pool. Hold it through `CKvRef`.
class CKvSharedBuffer : public CKvHeapBuffer, public CKvSharedObject {
public:
    /// An owned buffer with a pooled block of `capacity` bytes.
    explicit CKvSharedBuffer(std::uint64_t capacity = 0) : CKvHeapBuffer(capacity) { AddTypeId<CKvSharedBuffer>(); }
    /// A buffer over memory that someone else keeps alive (frames in a child process's shared block).
    CKvSharedBuffer(void* data, std::uint64_t capacity, std::uint64_t size) : CKvHeapBuffer(data, capacity, size) {
        AddTypeId<CKvSharedBuffer>();
    }

protected:
    ~CKvSharedBuffer() override = default;
};
