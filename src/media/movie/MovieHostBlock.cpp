#include "media/movie/MovieHostBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/SharedPages.h"

bool CKvMovieHostBlock::Map(const std::string& name, std::size_t bytes, std::size_t populated) {
    Unmap();
    const bool wellFormed =
        name.size() > 7 && name.size() <= 10 && name.rfind("Tintara", 0) == 0 &&
        std::all_of(name.begin() + 7, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!wellFormed || bytes == 0) return false;
    const std::string shmName = "/" + name;
    const int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat status {};
    void* view = nullptr;
    if (fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) >= bytes)
        // The pages that the first picture uses are mapped at once, not one fault at a time.
        view = platform::MapSharedPages(fd, bytes, populated);
    close(fd);
    shm_unlink(shmName.c_str());
    if (view == nullptr) return false;
    m_data = static_cast<std::uint8_t*>(view);
    m_size = bytes;
    return true;
}

void CKvMovieHostBlock::Unmap() {
    if (m_data != nullptr) munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}
