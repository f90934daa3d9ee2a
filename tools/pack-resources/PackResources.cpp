// Writes a UI resource bundle: magic "KVRF", version 100, the entry count, an index of 40-byte entries (type,
// name of at most 31 bytes padded with NULs, offset of the data) and the entries' data in index order.
//
//   pack_resources OUT.kvf FONT:Name=font.ttf ... NOTFOUND:Name
//
// NOTFOUND makes the picture served for missing names: a 16 x 16 magenta and black checker board.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string type;
    std::string name;
    std::string data;
};

void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

// 4 channels, blue green red alpha, bottom row first.
std::string CheckerPicture() {
    constexpr std::uint32_t size = 16;
    std::string data;
    PutU32(data, size);
    PutU32(data, size);
    PutU32(data, 4);
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            const bool magenta = ((x / 4) + (y / 4)) % 2 == 0;
            data += magenta ? std::string("\xff\x00\xff\xff", 4) : std::string("\x00\x00\x00\xff", 4);
        }
    }
    return data;
}

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return bool(file) || file.eof();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pack_resources OUT.kvf FONT:Name=file.ttf ... NOTFOUND:Name\n");
        return 2;
    }
    std::vector<Entry> entries;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("FONT:", 0) == 0) {
            const std::size_t equals = argument.find('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "pack_resources: %s names no font file\n", argument.c_str());
                return 2;
            }
            Entry entry{"FONT", argument.substr(5, equals - 5), {}};
            const std::string path = argument.substr(equals + 1);
            if (!ReadFile(path, entry.data) || entry.data.empty()) {
                std::fprintf(stderr, "pack_resources: cannot read the font %s\n", path.c_str());
                return 1;
            }
            entries.push_back(std::move(entry));
        } else if (argument.rfind("NOTFOUND:", 0) == 0) {
            entries.push_back({"SBMP", argument.substr(9), CheckerPicture()});
        } else {
            std::fprintf(stderr, "pack_resources: unknown entry %s\n", argument.c_str());
            return 2;
        }
        if (entries.back().name.empty() || entries.back().name.size() > 31) {
            std::fprintf(stderr, "pack_resources: the name in %s must have 1 to 31 bytes\n", argument.c_str());
            return 2;
        }
    }

    std::string out = "KVRF";
    PutU32(out, 100);
    PutU32(out, std::uint32_t(entries.size()));
    std::uint64_t offset = 12 + 40 * std::uint64_t(entries.size());
    for (const Entry& entry : entries) {
        out += entry.type;
        std::string name = entry.name;
        name.resize(32, '\0');
        out += name;
        if (offset >= (std::uint64_t(1) << 31)) {
            std::fprintf(stderr, "pack_resources: the bundle would pass 2 GiB\n");
            return 1;
        }
        PutU32(out, std::uint32_t(offset));
        offset += entry.data.size();
    }
    for (const Entry& entry : entries) out += entry.data;

    const std::string path = argv[1];
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "pack_resources: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "pack_resources: cannot rename %s to %s\n", temporary.c_str(), path.c_str());
        return 1;
    }
    return 0;
}
