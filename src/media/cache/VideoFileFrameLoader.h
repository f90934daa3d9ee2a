#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "core/SharedBuffer.h"
#include "media/cache/FrameLoader.h"
#include "media/cache/LoadTicket.h"

class CKvImageBuffer;

/// Decodes frame `index` of a whole movie file held in memory; null when it cannot. Throws nothing.
using WholeFileFrameDecoder = std::function<std::unique_ptr<CKvImageBuffer>(
    const CKvSharedBuffer& file, std::uint32_t index, const CKvRenderQuality& quality, bool nonRgbAllowed)>;

/// Serves "Video::" keys of movie files that are read whole (the ".fhgWR", ".fhgWD", ".fhgWB", ".fhgWE", ".fhgWG"
/// and ".fhgMP" kinds): keeps the three most recently used files in memory, and a ticket decodes one frame of a
/// file through the installed frame decoder.
class CKvVideoFileFrameLoader : public CKvFrameLoader {
public:
    static constexpr std::uint64_t kMaxFileBytes = 209'715'200;
    static constexpr std::size_t kKeptFiles = 3;

    CKvVideoFileFrameLoader() { AddTypeId<CKvVideoFileFrameLoader>(); }

    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(
        CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality) override;
    [[nodiscard]] int GetCompression() const override { return 0; }
    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;

    /// The whole file, from memory when it is among the kept files (it becomes the most recent), else read now
    /// (without the lock; two tickets may both read it). Null when it cannot be opened or read.
    [[nodiscard]] CKvRef<CKvSharedBuffer> GetFile(const CKvString& path);
    /// The paths of the kept files, most recent first.
    [[nodiscard]] std::vector<CKvString> GetKeptPaths();

    /// Installs the frame decoder of these files; without one every frame fails to decode.
    static void SetFrameDecoder(WholeFileFrameDecoder decoder);
    [[nodiscard]] static WholeFileFrameDecoder GetFrameDecoder();

protected:
    ~CKvVideoFileFrameLoader() override = default;

private:
    struct KeptFile {
        CKvString path;
        CKvRef<CKvSharedBuffer> bytes;
    };
    std::mutex m_mutex;
    std::list<KeptFile> m_files;  // by m_mutex; most recent first
};

/// One frame of a whole-file movie.
class CKvVideoFileFrameTicket : public CKvFrameLoaderTicket {
public:
    CKvVideoFileFrameTicket(CKvVideoFileFrameLoader& loader, CKvFrameCacheEntry& entry,
                            std::unique_ptr<CKvRenderQuality> quality);

    [[nodiscard]] const CKvString& GetMoviePath() const { return m_moviePath; }
    [[nodiscard]] std::uint32_t GetFrameIndex() const { return m_frameIndex; }

protected:
    [[nodiscard]] bool ReadStage(CKvString& error) override;
    void DecodeStage(CKvString& error) override;

private:
    CKvVideoFileFrameLoader& m_fileLoader;  // the base holds the reference
    CKvRef<CKvSharedBuffer> m_fileBuffer;
    CKvString m_moviePath;
    std::uint32_t m_frameIndex = 0;
    bool m_nonRgbAllowed = true;
};
