#include "WaveWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

bool WriteWaveFile(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t channels,
                   std::uint32_t sampleRate, std::string& error) {
    const std::uint64_t dataBytes = samples.size() * 2;
    if (dataBytes > 0xFFFFFFFFu - 36) {
        error = "too many samples for a WAVE file";
        return false;
    }
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutU32(out, static_cast<std::uint32_t>(36 + dataBytes));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(out, 16);
    PutU16(out, 1);  // integer PCM
    PutU16(out, static_cast<std::uint16_t>(channels));
    PutU32(out, sampleRate);
    PutU32(out, sampleRate * channels * 2);
    PutU16(out, static_cast<std::uint16_t>(channels * 2));
    PutU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutU32(out, static_cast<std::uint32_t>(dataBytes));
    for (const std::int16_t s : samples) PutU16(out, static_cast<std::uint16_t>(s));

    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size() || std::fflush(file.get()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
