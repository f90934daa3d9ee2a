#include "platform/MappedFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The views that a bus error may fall in. A slot is taken, then its bounds are published, begin last; a view
// going away clears begin first, before the pages are unmapped. Only atomics, so that the handler may read
// them at any moment.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};  // a whole number of pages past begin
    std::atomic<bool> cut{false};
};

// More than the frame loaders ever hold at once; past it a file is read instead of mapped.
constexpr std::size_t kSlots = 256;
std::array<Slot, kSlots> g_slots;
std::uintptr_t g_pageBytes = 4096;
struct sigaction g_previousAction {};

// What the signal would have done without us: the handler that was there before, else the default (which,
// for a fault, the failing instruction meets again as it reruns).
void PassOn(int signal, siginfo_t* info, void* context) {
    if ((g_previousAction.sa_flags & SA_SIGINFO) != 0 && g_previousAction.sa_sigaction != nullptr) {
        g_previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousAction.sa_handler != SIG_DFL && g_previousAction.sa_handler != SIG_IGN) {
        g_previousAction.sa_handler(signal);
        return;
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGBUS, &standard, nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(SIGBUS);  // sent, not a fault that will come again
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    if (info != nullptr && info->si_code == BUS_ADRERR) {
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (Slot& slot : g_slots) {
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            if (begin == 0) continue;
            // Another thread may give the slot back and take it for another view meanwhile: bounds read across
            // that would span both views, and what lies between. An unchanged begin means one view's bounds.
            const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
            if (slot.begin.load(std::memory_order_acquire) != begin || address < begin || address >= end) continue;
            // Zeros from the missing page to the end of the view: the reader runs on and learns of it later.
            const std::uintptr_t page = address - address % g_pageBytes;
            const int saved = errno;
            void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            errno = saved;
            if (zeros == MAP_FAILED) break;
            slot.cut.store(true, std::memory_order_release);
            return;
        }
    }
    PassOn(signal, info, context);
}

// Installs the handler once, keeping the one it replaces; false when it cannot.
bool InstallBusErrorHandler() {
    static const bool installed = [] {
        g_pageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = &OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &g_previousAction) == 0;
    }();
    return installed;
}

int TakeSlot() {
    for (std::size_t i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
            return static_cast<int>(i);
    }
    return -1;
}

// Brings the pages of a fresh view into memory where the file cache lacks any of them. Pages the cache holds
// are left to be mapped by the reader's first touch, which maps them a run at a time: populating them up front
// walks them one by one and cost the render twice the system time of its input's mappings.
void ReadInUnlessCached(void* view, std::size_t bytes) {
    thread_local std::vector<unsigned char> resident;
    resident.resize((bytes + g_pageBytes - 1) / g_pageBytes);
    const bool cached = ::mincore(view, bytes, resident.data()) == 0 &&
                        std::all_of(resident.begin(), resident.end(), [](unsigned char page) { return page & 1; });
    // A file cut short meanwhile stops the read-in at the cut; the reader then meets the cut as it would anyway.
    if (!cached && ::madvise(view, bytes, MADV_POPULATE_READ) != 0 && errno == EINVAL) {
        // A kernel without it: a read of each page does the same.
        const auto* pages = static_cast<const volatile std::uint8_t*>(view);
        for (std::size_t at = 0; at < bytes; at += g_pageBytes) (void)pages[at];
    }
}

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_view(std::exchange(other.m_view, nullptr)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_slot(std::exchange(other.m_slot, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Reset();
        m_view = std::exchange(other.m_view, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_slot = std::exchange(other.m_slot, -1);
    }
    return *this;
}

Status MappedFile::Map(int fd, std::size_t bytes, const std::string& path) {
    Reset();
    if (bytes == 0) return Status::Success();
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) return Status::Failure(errno, "read", path);
    if (!S_ISREG(facts.st_mode)) return Status::Failure(ENODEV, "map", path);
    if (!InstallBusErrorHandler()) return Status::Failure(ENOTSUP, "map", path);
    const int slot = TakeSlot();
    if (slot < 0) return Status::Failure(ENFILE, "map", path);
    void* view = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        const int error = errno;
        g_slots[slot].taken.store(false, std::memory_order_release);
        return Status::Failure(error, "map", path);
    }
    Slot& entry = g_slots[slot];
    const auto begin = reinterpret_cast<std::uintptr_t>(view);
    entry.cut.store(false, std::memory_order_relaxed);
    entry.end.store(begin + (bytes + g_pageBytes - 1) / g_pageBytes * g_pageBytes, std::memory_order_release);
    entry.begin.store(begin, std::memory_order_release);
    // After the bounds are published: a page past a cut that the read-in meets reads as zeros.
    ReadInUnlessCached(view, bytes);
    m_view = static_cast<const std::uint8_t*>(view);
    m_bytes = bytes;
    m_slot = slot;
    return Status::Success();
}

bool MappedFile::WasCut() const {
    return m_slot >= 0 && g_slots[m_slot].cut.load(std::memory_order_acquire);
}

void MappedFile::Reset() {
    if (m_slot < 0) return;
    Slot& entry = g_slots[m_slot];
    entry.begin.store(0, std::memory_order_release);
    ::munmap(const_cast<std::uint8_t*>(m_view), m_bytes);
    entry.end.store(0, std::memory_order_relaxed);
    entry.taken.store(false, std::memory_order_release);
    m_view = nullptr;
    m_bytes = 0;
    m_slot = -1;
}

}  // namespace platform
