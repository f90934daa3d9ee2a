#include "media/movies/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace movietest {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

}  // namespace movietest
