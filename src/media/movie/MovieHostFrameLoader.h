#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/cache/FrameLoader.h"
#include "media/cache/LoadTicket.h"
#include "media/movie/MovieHostVideoDecoder.h"

class CKvImageBuffer;

/// The frame source of one compressed movie file, decoded by the movie host child. The cache opens it outside
/// its lock; it stays open while its frames are asked for and for half a second after the last one.
class CKvMovieHostFrameLoader : public CKvFrameLoader {
public:
    /// Tickets of one movie that may read at once; the child decodes one frame of a movie at a time.
    static constexpr std::int32_t kReadingTickets = 1;
    static constexpr std::uint64_t kKeepAliveNs = 500'000'000;

    CKvMovieHostFrameLoader() { AddTypeId<CKvMovieHostFrameLoader>(); }

    /// Whether the path's extension is one of the movies the child decodes.
    [[nodiscard]] static bool IsMoviePath(const CKvString& path);
    /// Installs the frame cache's opener of movie files, which reaches these loaders for the files that our own
    /// readers do not read (`RegisterMovieFrameLoaders`).
    static void Register();

    /// Opens the movie in the child; false with a reason in `error`.
    [[nodiscard]] bool Open(const CKvString& path, CKvString& error);

    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(
        CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality) override;
    [[nodiscard]] int GetCompression() const override { return 0; }
    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;
    [[nodiscard]] CKvString GetSourcePath() const override { return m_decoder.GetPath(); }
    [[nodiscard]] bool IsExpired(std::uint64_t nowNs) override;

    [[nodiscard]] std::uint32_t GetFrameCount() const { return m_decoder.GetFrameCount(); }
    [[nodiscard]] double GetFrameRate() const { return m_decoder.GetFrameRate(); }
    [[nodiscard]] bool HasAudio() const { return m_decoder.HasSound(); }
    [[nodiscard]] CKvMovieHostVideoDecoder& GetDecoder() { return m_decoder; }

protected:
    ~CKvMovieHostFrameLoader() override = default;

private:
    CKvMovieHostVideoDecoder m_decoder;
    std::atomic<std::uint64_t> m_keepAliveDeadline{0};
};

/// One frame of a movie decoded by the child.
class CKvMovieHostFrameTicket : public CKvFrameLoaderTicket {
public:
    CKvMovieHostFrameTicket(CKvMovieHostFrameLoader& loader, CKvFrameCacheEntry& entry,
                            std::unique_ptr<CKvRenderQuality> quality);

protected:
    [[nodiscard]] bool ReadStage(CKvString& error) override;
    void DecodeStage(CKvString& error) override;

private:
    CKvMovieHostFrameLoader& m_movieLoader;  // the base holds the reference
    std::uint32_t m_frame = 0;
    std::unique_ptr<CKvImageBuffer> m_image;
};
