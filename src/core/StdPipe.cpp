#include "core/StdPipe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Process.h"

CKvPipe::CKvPipe(int input, int output, bool start)
    : CKvThread("Pipe"), m_input(input), m_output(output), m_wake(::eventfd(0, EFD_CLOEXEC)) {
    // A peer that goes away must fail the write, not end this process.
    platform::IgnoreBrokenPipeSignal();
    if (m_input.IsOpen() && start) (void)Start();
}

CKvPipe::~CKvPipe() {
    // The reader waits in poll on the input and the wake-up descriptor, so it ends even when the input is our own
    // standard input, which stays open.
    RequestStop();
    if (m_wake.IsOpen()) {
        const std::uint64_t one = 1;
        (void)!::write(m_wake.Get(), &one, sizeof one);
    }
    Wait();
    if (m_input.Get() == STDIN_FILENO) (void)m_input.Release();
    if (m_output.Get() == STDOUT_FILENO) (void)m_output.Release();
}

std::unique_ptr<CKvPipe> CKvPipe::CreateForStdHandles(bool start) {
    return std::make_unique<CKvPipe>(STDIN_FILENO, STDOUT_FILENO, start);
}

std::unique_ptr<CKvPipe> CKvPipe::CreateForHandles(int output, int input) {
    return std::make_unique<CKvPipe>(input, output, true);
}

bool CKvPipe::Write(const void* bytes, std::int32_t count) {
    if (!m_output.IsOpen() || !IsAlive()) return false;
    if (count <= 0) return count == 0;
    const auto length = static_cast<std::size_t>(count);
    if (platform::WriteFully(m_output.Get(), bytes, length) != length) {
        m_alive.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

CKvByteFifo* CKvPipe::ReceivedData() {
    if (!m_input.IsOpen()) return nullptr;
    if (!IsRunning() && IsAlive()) (void)Start();
    return &m_received;
}

void CKvPipe::Run() {
    char buffer[256];
    pollfd waits[2] = {{m_input.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
    while (!IsStopRequested() && IsAlive()) {
        const int ready = ::poll(waits, m_wake.IsOpen() ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[1].revents != 0) break;
        const ssize_t got = ::read(m_input.Get(), buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            // A failed read, or the end of the input: the other side has gone. Reading again would only spin.
            m_alive.store(false, std::memory_order_release);
            break;
        }
        CKvByteFifo::Lock lock(m_received);
        if (!m_received.Append(buffer, static_cast<std::uint32_t>(got))) {
            m_alive.store(false, std::memory_order_release);  // out of memory: the bytes cannot be kept
        }
    }
}
