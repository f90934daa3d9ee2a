#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/ByteFifo.h"
#include "core/Thread.h"
#include "platform/Descriptor.h"

/// A byte link over two descriptors: a reader thread named "Pipe" moves what arrives on the input into a FIFO,
/// and writes go straight to the output. It carries the text protocol between the main program and the movie
/// host: over the pipes of the child's standard input and output on one side, over its own on the other.
/// The pipe is alive until a read or a write fails or the input ends; a broken pipe stays broken.
class CKvPipe : public CKvThread {
public:
    /// Takes the descriptors (-1: none); the process's own standard input and output are used but never closed.
    /// With start and an input, the reader starts at once.
    CKvPipe(int input, int output, bool start);
    ~CKvPipe() override;

    /// Over this process's standard input and output.
    [[nodiscard]] static std::unique_ptr<CKvPipe> CreateForStdHandles(bool start);
    /// Over the given descriptors, which it takes, with the reader started.
    [[nodiscard]] static std::unique_ptr<CKvPipe> CreateForHandles(int output, int input);

    /// Writes all count bytes; false when there is no output or the write fails, which breaks the pipe.
    [[nodiscard]] bool Write(const void* bytes, std::int32_t count);
    /// The bytes read and not yet consumed; starts the reader when it is not running. Null without an input.
    [[nodiscard]] CKvByteFifo* ReceivedData();
    [[nodiscard]] bool IsAlive() const { return m_alive.load(std::memory_order_acquire); }

protected:
    void Run() override;

private:
    platform::UniqueFd m_input;
    platform::UniqueFd m_output;
    platform::UniqueFd m_wake;  // an eventfd that ends the reader's wait
    std::atomic<bool> m_alive{true};
    CKvByteFifo m_received;
};
