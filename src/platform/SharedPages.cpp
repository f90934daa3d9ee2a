#include "platform/SharedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void* MapSharedPages(int fd, std::size_t bytes, std::size_t populated) {
    const bool whole = populated >= bytes;
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | (whole ? MAP_POPULATE : 0), fd, 0);
    if (view == MAP_FAILED) return nullptr;
    if (!whole) PopulateSharedPages(view, populated);
    return view;
}

void PopulateSharedPages(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    if (bytes > 0) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace platform
