#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/String.h"

class CKvFont;
class CKvRasterImage;

/// Told of every image request that falls back to "_notfound": a window asked for a picture that the bundle
/// lacks. The program logs the first request for each name; the window tests fail on any.
class IKvMissingImageListener {
public:
    virtual ~IKvMissingImageListener() = default;
    /// Called on the requesting thread, outside the bundle's lock; `first` for the name's first request in
    /// this bundle.
    virtual void OnImageMissing(const char* name, bool first) = 0;
};

/// The process's one listener; null removes it. Safe from any thread, but a listener must outlive the calls
/// that may be under way when it is removed.
void SetMissingImageListener(IKvMissingImageListener* listener);

/// The UI resource bundle "Resources.kvf": every icon, arrow, button face and cursor picture of the widget set,
/// and the UI's fonts, by name (names ignore case). Only the index is read at construction; an entry is decoded on
/// its first request and kept until the bundle is destroyed. The layout is in docs/formats.md.
///
/// Safe from any thread: loader threads take the "LoadingError" picture and the fonts while the UI draws. The
/// returned pointers are borrowed; they stay valid, and are the same object for one name, for the bundle's life.
class CKvUIResources {
public:
    /// Reads the index; a file that cannot be read, or is not a bundle, gives a bundle without entries.
    explicit CKvUIResources(const CKvString& path);
    ~CKvUIResources();
    CKvUIResources(const CKvUIResources&) = delete;
    CKvUIResources& operator=(const CKvUIResources&) = delete;

    /// The image of that name, else the "_notfound" image (and the missing-image listener is told); null when
    /// that is missing too or cannot be decoded.
    [[nodiscard]] CKvRasterImage* GetImage(const char* name);
    /// Whether the bundle holds an image of that name (no stand-in counts, and no listener is told).
    [[nodiscard]] bool HasImage(const char* name) const { return Find(m_images, name) != nullptr; }
    /// The font of that name, else "DejaVuSans"; null when that is missing too or FreeType refuses it.
    [[nodiscard]] CKvFont* GetFont(const char* name);
    /// Bytes of the data entry of that name; 0 when there is none.
    [[nodiscard]] std::uint32_t GetEntrySize(const char* name) const;
    /// Copies the first `length` bytes of the named data entry; false when there is no such entry, it is shorter,
    /// or the file cannot be read.
    [[nodiscard]] bool ReadEntry(void* buffer, std::uint32_t length, const char* name) const;
    [[nodiscard]] bool HasEntries() const;
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

    static constexpr std::uint32_t kVersion = 100;
    static constexpr std::uint32_t kHeaderBytes = 12;
    static constexpr std::uint32_t kIndexEntryBytes = 40;

private:
    struct Entry {
        std::uint32_t type = 0;
        std::string name;          // as stored
        std::uint32_t offset = 0;  // of the data (+ 4 for data entries)
        std::uint32_t size = 0;    // 0 until the next entry or the end of the file fixes it
    };
    using Index = std::map<std::string, Entry>;  // by lower-case name

    void ReadIndex();
    [[nodiscard]] static const Entry* Find(const Index& index, const char* name);
    [[nodiscard]] std::unique_ptr<CKvRasterImage> DecodeImage(const Entry& entry) const;
    [[nodiscard]] std::unique_ptr<CKvFont> CreateFont(const Entry& entry) const;
    void ReportMissingImage(const char* name);

    const CKvString m_path;
    // Written only by the constructor.
    Index m_fonts;
    Index m_images;
    Index m_data;
    std::uint64_t m_fileSize = 0;

    std::mutex m_mutex;
    struct Guarded {  // by m_mutex; by lower-case entry name
        std::map<std::string, std::unique_ptr<CKvRasterImage>> images;
        std::map<std::string, std::unique_ptr<CKvFont>> fonts;
        std::set<std::string> missingImages;  // names that fell back to "_notfound"
    } m_guarded;
};

/// The current bundle; null until the first `LoadUIResources`. Windows read it when they fetch their pictures.
extern CKvUIResources* g_UIResources;

/// Makes the bundle at `path` the current one (keeping the current one when its path is the same path) and
/// answers whether it holds any entry. A new bundle stays current even when it is empty.
[[nodiscard]] bool LoadUIResources(const CKvString& path);
/// Deletes the current bundle (at the end of the run, after the windows).
void UnloadUIResources();
