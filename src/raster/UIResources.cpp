#include "raster/UIResources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/File.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"

CKvUIResources* g_UIResources = nullptr;

namespace {

std::atomic<IKvMissingImageListener*> g_missingImageListener{nullptr};

std::unique_ptr<CKvUIResources>& CurrentBundle() {
    static std::unique_ptr<CKvUIResources> bundle;
    return bundle;
}

std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

constexpr std::uint32_t Tag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

std::string Folded(const char* name) {
    std::string key(name == nullptr ? "" : name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

bool ReadAt(CKvFile& file, std::uint64_t offset, void* buffer, std::uint64_t length) {
    if (file.Seek(static_cast<std::int64_t>(offset), ESeekOrigin::Start) != offset) return false;
    return file.Read(buffer, length) == length;
}

/// An image never needs more pixels than this: 16384 × 16384.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

}  // namespace

CKvUIResources::CKvUIResources(const CKvString& path) : m_path(path) {
    ReadIndex();
}

CKvUIResources::~CKvUIResources() = default;

void CKvUIResources::ReadIndex() {
    CKvFile file;
    if (!file.Open(m_path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return;
    m_fileSize = file.Size();
    std::uint8_t header[kHeaderBytes];
    if (file.Read(header, kHeaderBytes) != kHeaderBytes || std::memcmp(header, "KVRF", 4) != 0 ||
        U32(header + 4) != kVersion)
        return;
    const std::uint32_t count = U32(header + 8);
    Entry* previous = nullptr;  // the entry kept last, whose size the next stored offset fixes
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t raw[kIndexEntryBytes];
        if (file.Read(raw, kIndexEntryBytes) != kIndexEntryBytes) return;  // the last kept entry keeps size 0
        Entry entry;
        entry.type = U32(raw);
        entry.name.assign(reinterpret_cast<const char*>(raw + 4), strnlen(reinterpret_cast<const char*>(raw + 4), 31));
        entry.offset = U32(raw + 36);
        const std::uint32_t stored = entry.offset;
        if (previous != nullptr) previous->size = stored > previous->offset ? stored - previous->offset : 0;
        previous = nullptr;
        Index& index = (entry.type == Tag("JPEG") || entry.type == Tag("SBMP")) ? m_images
                       : entry.type == Tag("FONT")                              ? m_fonts
                                                                                : m_data;
        const std::string key = Folded(entry.name.c_str());
        if (index.count(key) != 0) continue;  // the first entry of a name wins
        if (&index == &m_data) entry.offset = stored > 0xFFFFFFFBu ? 0xFFFFFFFFu : stored + 4;
        previous = &index.emplace(key, std::move(entry)).first->second;
    }
    if (previous != nullptr && m_fileSize > previous->offset)
        previous->size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(m_fileSize - previous->offset, 0xFFFFFFFFu));
}

const CKvUIResources::Entry* CKvUIResources::Find(const Index& index, const char* name) {
    const auto found = index.find(Folded(name));
    return found == index.end() ? nullptr : &found->second;
}

std::unique_ptr<CKvRasterImage> CKvUIResources::DecodeImage(const Entry& entry) const {
    CKvFile file;
    if (!file.Open(m_path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return nullptr;
    std::uint8_t header[12];
    if (!ReadAt(file, entry.offset, header, sizeof header)) return nullptr;
    const std::uint32_t width = U32(header), height = U32(header + 4), channels = header[8];
    if (channels != 3 && channels != 4) return nullptr;  // no meaningful picture
    // The pixel block must lie in the file before anything is allocated for it.
    const std::uint64_t fileRow = channels == 4 ? std::uint64_t{width} * 4 : (std::uint64_t{width} * 3 + 3) & ~3ull;
    const std::uint64_t blockBytes = fileRow * height;
    if (std::uint64_t{width} * height > kMaxImagePixels || entry.offset + 12ull + blockBytes > file.Size())
        return nullptr;
    auto image = CKvRasterImage::Create(width, height, 4, false);
    if (image == nullptr) return nullptr;
    std::uint8_t* data = image->GetWritableData();
    if (blockBytes > 0 && (data == nullptr || file.Read(data, blockBytes) != blockBytes)) return nullptr;
    if (channels == 3) {
        // Stored row i of the image comes from file row i; both start at the buffer, the file rows packed tighter.
        // From the last row and the last pixel backwards, no byte is overwritten before it is read.
        const std::uint64_t stride = image->GetLineStride();
        for (std::uint64_t row = height; row-- > 0;) {
            const std::uint8_t* from = data + row * fileRow;
            std::uint8_t* to = data + row * stride;
            for (std::uint64_t x = width; x-- > 0;) {
                const std::uint8_t b = from[3 * x], g = from[3 * x + 1], r = from[3 * x + 2];
                to[4 * x] = b, to[4 * x + 1] = g, to[4 * x + 2] = r, to[4 * x + 3] = 255;
            }
        }
    }
    image->SetChannelOrder(EChannelOrder::Bgr);
    image->ConvertToRgbOrder();
    image->GetMetadata().Add("Internal.FromResources", "1");
    return image;
}

std::unique_ptr<CKvFont> CKvUIResources::CreateFont(const Entry& entry) const {
    if (entry.size == 0) return nullptr;
    CKvFile file;
    if (!file.Open(m_path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return nullptr;
    if (std::uint64_t{entry.offset} + entry.size > file.Size()) return nullptr;
    std::vector<std::uint8_t> bytes(entry.size);
    if (!ReadAt(file, entry.offset, bytes.data(), bytes.size())) return nullptr;
    return CKvFont::CreateFromMemory(std::move(bytes));
}

void SetMissingImageListener(IKvMissingImageListener* listener) {
    g_missingImageListener.store(listener);
}

void CKvUIResources::ReportMissingImage(const char* name) {
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        first = m_guarded.missingImages.insert(Folded(name)).second;
    }
    if (IKvMissingImageListener* listener = g_missingImageListener.load())
        listener->OnImageMissing(name == nullptr ? "" : name, first);
}

CKvRasterImage* CKvUIResources::GetImage(const char* name) {
    const Entry* entry = Find(m_images, name);
    if (entry == nullptr) {
        ReportMissingImage(name);
        entry = Find(m_images, "_notfound");
    }
    if (entry == nullptr) return nullptr;
    const std::string key = Folded(entry->name.c_str());
    const std::lock_guard lock(m_mutex);
    auto& slot = m_guarded.images[key];
    if (slot == nullptr) slot = DecodeImage(*entry);  // a failed decode is tried again on the next request
    return slot.get();
}

CKvFont* CKvUIResources::GetFont(const char* name) {
    const Entry* entry = Find(m_fonts, name);
    if (entry == nullptr) entry = Find(m_fonts, "DejaVuSans");
    if (entry == nullptr) return nullptr;
    const std::string key = Folded(entry->name.c_str());
    const std::lock_guard lock(m_mutex);
    auto& slot = m_guarded.fonts[key];
    if (slot == nullptr) slot = CreateFont(*entry);
    return slot.get();
}

std::uint32_t CKvUIResources::GetEntrySize(const char* name) const {
    const Entry* entry = Find(m_data, name);
    return entry == nullptr ? 0 : entry->size;
}

bool CKvUIResources::ReadEntry(void* buffer, std::uint32_t length, const char* name) const {
    const Entry* entry = Find(m_data, name);
    if (entry == nullptr || entry->size < length) return false;
    CKvFile file;
    if (!file.Open(m_path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    return ReadAt(file, entry->offset, buffer, length);
}

bool CKvUIResources::HasEntries() const {
    return !m_fonts.empty() || !m_images.empty() || !m_data.empty();
}

bool LoadUIResources(const CKvString& path) {
    std::unique_ptr<CKvUIResources>& current = CurrentBundle();
    if (current != nullptr && current->GetPath().Compare(path, EStringCompare::Path) == 0) return true;
    g_UIResources = nullptr;
    current.reset();
    current = std::make_unique<CKvUIResources>(path);
    g_UIResources = current.get();
    return current->HasEntries();
}

void UnloadUIResources() {
    g_UIResources = nullptr;
    CurrentBundle().reset();
}
