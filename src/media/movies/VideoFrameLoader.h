#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/SharedObject.h"
#include "core/String.h"
#include "media/cache/FrameLoader.h"
#include "media/cache/LoadTicket.h"

class CKvFile;
class CKvFrameBuffer;
class CKvRenderQuality;
class CKvSoundSource;

/// What a movie frame key names once its decorations are gone: the frame number and the eye.
struct CKvMovieFrameRequest {
    std::uint32_t frame = 0;
    bool rightEye = false;
    /// The request accepts the file's own pixel representation (blue-green-red order, an undeveloped mosaic).
    bool nonRgbAllowed = true;
    /// False when the text after the movie path is no decimal frame number.
    bool frameValid = true;
};

/// Reads "[Video::][Ctplt::]path::n[::L|::R]" and its decorations. False (no ticket) when the key holds no "::"
/// after a non-empty path. Only an upper-case "R" names the right eye.
[[nodiscard]] bool ParseMovieFrameKey(const CKvString& key, const CKvRenderQuality* quality,
                                      CKvMovieFrameRequest& request);

/// Adds what every movie frame carries, in this order: "Src.FilePath", "Src.FileName", "Src.FrameNumber",
/// "Src.SequencePath", "Src.SequenceName", "Src.FrameRate", the file's times where its loader knows them
/// ("Src.FileCreated", "Src.FileModified", "Internal.FileModified") and the path's elements. The frame is the
/// frame number of the movie, not the image index of a stereo file.
void AddMovieFrameProperties(CKvFrameLoaderTicket& ticket, const CKvString& path, std::uint32_t frame,
                             double frameRate);

/// The base of the loaders of movie files: one object per opened file, shared by every key of the file. `Open`
/// opens the file's sound first, then the file itself; `CreateTicket` turns a key into a frame number and eye,
/// reads the frame at once where the loader can (`ReadFrameDirect`), else hands the read to a ticket thread
/// (`CreateFrameTicket`). The fields set by `Open` are read-only afterwards, so tickets of one loader run
/// concurrently.
class CKvVideoFrameLoader : public CKvFrameLoader {
public:
    static constexpr std::uint32_t kUnknownFrameCount = 0xFFFFFFFF;
    static constexpr std::uint64_t kKeepAliveNs = 500'000'000;
    /// No single frame read is larger than this.
    static constexpr std::uint64_t kMaxFrameBytes = 0xC800000;

    CKvVideoFrameLoader();

    /// Opens the file once; false at once for a second call. A sound that cannot be opened leaves the movie
    /// silent, which is no failure. Callers drop the loader when this fails.
    [[nodiscard]] bool Open(const CKvString& path, const CKvRenderQuality* quality);
    /// Replaces the stored path only.
    void SetPath(const CKvString& path) { m_path = path; }

    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(
        CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality) override;
    [[nodiscard]] int GetCompression() const override { return 0; }
    [[nodiscard]] CKvString GetSourcePath() const override { return m_path; }
    /// Idle for half a second after the last ticket and not in use by a clip view (`CKvFileUsage`).
    [[nodiscard]] bool IsExpired(std::uint64_t nowNs) override;

    [[nodiscard]] bool IsOpened() const { return m_opened; }
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    /// Frames (pairs of images in a stereo file).
    [[nodiscard]] std::uint32_t GetFrameCount() const { return m_frameCount; }
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    [[nodiscard]] bool HasAudio() const { return m_hasAudio; }
    /// The sound of the same file; null when it has none that can be read.
    [[nodiscard]] CKvSoundSource* GetSoundSource() const { return m_soundSource.Get(); }

    /// `AddMovieFrameProperties` for this file.
    void AddTicketProperties(CKvFrameLoaderTicket& ticket, std::uint32_t frame) const {
        AddMovieFrameProperties(ticket, m_path, frame, m_frameRate);
    }

protected:
    ~CKvVideoFrameLoader() override;

    /// Opens the file and reads its header: sets the frame count, rate, audio flag and file times.
    [[nodiscard]] virtual bool OpenFile(const CKvString& path, const CKvRenderQuality* quality) = 0;
    /// A ticket that reads the frame on a ticket thread; null when the loader reads directly or cannot.
    [[nodiscard]] virtual std::unique_ptr<CKvFrameLoaderTicket> CreateFrameTicket(
        CKvFrameCacheEntry& /*entry*/, std::unique_ptr<CKvRenderQuality>& /*quality*/,
        const CKvMovieFrameRequest& /*request*/, CKvString& /*error*/) {
        return nullptr;
    }
    /// The frame read at once, on the calling thread; null when it is read through a ticket or fails.
    [[nodiscard]] virtual std::unique_ptr<CKvFrameBuffer> ReadFrameDirect(CKvFrameCacheEntry& /*entry*/,
                                                                          const CKvRenderQuality& /*quality*/,
                                                                          const CKvMovieFrameRequest& /*request*/,
                                                                          CKvString& /*error*/) {
        return nullptr;
    }

    void SetFrameInfo(std::uint32_t frameCount, double frameRate) {
        m_frameCount = frameCount;
        m_frameRate = frameRate;
    }
    void SetHasAudio(bool hasAudio) { m_hasAudio = hasAudio; }
    /// Opens the movie for buffered reading and takes its times as the loader's file times (-1 when unknown).
    [[nodiscard]] bool OpenSourceFile(CKvFile& file, const CKvString& path);
    /// The answer of the loaders that read uncompressed images: fewer tickets in their read stage than the
    /// "Uncompressed" thread limit.
    [[nodiscard]] bool BelowUncompressedLimit() const;

private:
    bool m_opened = false;
    CKvString m_path;
    std::uint32_t m_frameCount = kUnknownFrameCount;
    double m_frameRate = 24.0;
    bool m_hasAudio = false;
    CKvRef<CKvSoundSource> m_soundSource;
    /// Half a second after the last ticket, on the process clock; only the cache thread writes it.
    std::atomic<std::uint64_t> m_keepAliveDeadline;
};

/// A ticket around a frame that is already in memory, or around the reason why there is none.
class CKvReadyFrameTicket : public CKvFrameLoaderTicket {
public:
    CKvReadyFrameTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                        std::unique_ptr<CKvFrameBuffer> frame, const CKvString& error);

protected:
    /// Succeeds exactly when it holds a frame; otherwise the entry shows the error frame with the text.
    [[nodiscard]] bool ReadStage(CKvString& error) override;

private:
    std::unique_ptr<CKvFrameBuffer> m_frame;
    CKvString m_error;
};
