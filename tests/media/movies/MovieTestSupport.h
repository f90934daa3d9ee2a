#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameLoader.h"
#include "media/cache/LoadTicket.h"

namespace movietest {

/// Builds a file's bytes field by field, little-endian unless a field says otherwise.
class Bytes {
public:
    Bytes& U8(std::uint32_t v) { return Raw(&v, 1); }
    Bytes& U16(std::uint32_t v) { return Le(v, 2); }
    Bytes& U32(std::uint32_t v) { return Le(v, 4); }
    Bytes& U64(std::uint64_t v) { return Le(v, 8); }
    Bytes& BeU16(std::uint32_t v) { return Be(v, 2); }
    Bytes& BeU32(std::uint32_t v) { return Be(v, 4); }
    Bytes& BeU64(std::uint64_t v) { return Be(v, 8); }
    Bytes& F32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    Bytes& F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return U64(bits);
    }
    Bytes& Text(const std::string& text) {
        m_data += text;
        return *this;
    }
    /// Zeros up to `size` bytes in all.
    Bytes& PadTo(std::size_t size) {
        if (m_data.size() < size) m_data.resize(size, '\0');
        return *this;
    }
    Bytes& Append(const std::string& bytes) { return Text(bytes); }
    /// Overwrites a little-endian field at an offset, growing the data when needed.
    Bytes& PutU32(std::size_t at, std::uint32_t v) { return Put(at, v, 4, false); }
    Bytes& PutU16(std::size_t at, std::uint32_t v) { return Put(at, v, 2, false); }
    Bytes& PutU64(std::size_t at, std::uint64_t v) { return Put(at, v, 8, false); }
    Bytes& PutBeU32(std::size_t at, std::uint32_t v) { return Put(at, v, 4, true); }
    Bytes& PutText(std::size_t at, const std::string& text) {
        PadTo(at + text.size());
        m_data.replace(at, text.size(), text);
        return *this;
    }

    [[nodiscard]] std::size_t Size() const { return m_data.size(); }
    [[nodiscard]] const std::string& Str() const { return m_data; }

private:
    Bytes& Raw(const void* p, std::size_t n) {
        m_data.append(static_cast<const char*>(p), n);
        return *this;
    }
    Bytes& Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) m_data += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& Be(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) m_data += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& Put(std::size_t at, std::uint64_t v, int n, bool big) {
        PadTo(at + n);
        for (int i = 0; i < n; ++i) m_data[at + i] = static_cast<char>(v >> (8 * (big ? n - 1 - i : i)));
        return *this;
    }
    std::string m_data;
};

/// Loads one key synchronously: entry, ticket, `Load`, `InsertInto` without a cache.
struct SyncLoad {
    SyncLoad(CKvFrameLoader& loader, const CKvString& key, EDepthKind depth = EDepthKind::Bits8,
             const CKvString& size = CKvString(), bool draft = false, std::uint32_t level = 0)
        : entry(key, 0, 0, nullptr) {
        auto ticket = loader.CreateTicket(entry, std::make_unique<CKvRenderQuality>(level, depth, size, draft));
        made = ticket != nullptr;
        if (!made) return;
        read = ticket->Load();
        CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
    }
    [[nodiscard]] CKvString Property(const char* name) const {
        return entry.GetFrame() ? entry.GetFrame()->GetMetadata().GetString(name) : CKvString();
    }
    [[nodiscard]] const CKvImageBuffer* Image() const {
        const CKvFrameBuffer* frame = entry.GetFrame();
        return frame != nullptr && !frame->Attributes().isErrorFrame ? dynamic_cast<const CKvImageBuffer*>(frame)
                                                                     : nullptr;
    }
    /// Pixel (x, line from the top) as 0..255 red, green, blue, alpha.
    [[nodiscard]] std::array<int, 4> Pixel(std::uint32_t x, std::uint32_t line) const {
        float rgba[4] = {};
        Image()->ReadPixelRgbaF(x, line, rgba);
        return {int(rgba[0] * 255 + 0.5f), int(rgba[1] * 255 + 0.5f), int(rgba[2] * 255 + 0.5f),
                int(rgba[3] * 255 + 0.5f)};
    }

    CKvFrameCacheEntry entry;
    bool made = false;
    bool read = false;
};

/// Writes bytes to a file; aborts the test when that fails.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace movietest
