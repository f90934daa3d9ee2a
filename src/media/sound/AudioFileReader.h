#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "core/String.h"

/// One kind of sound file: recognised from the first 512 bytes, opened once, its format read once, then any
/// range of sample frames delivered as one float row per channel, nominally in [-1, 1]. Only the audio cache
/// calls readers, and only its worker reads samples, so a reader is never used by two threads at once.
class CKvAudioFileReader {
public:
    /// The bytes of a file's head that `Probe` looks at.
    static constexpr std::size_t kProbeBytes = 512;

    CKvAudioFileReader() = default;
    CKvAudioFileReader(const CKvAudioFileReader&) = delete;
    CKvAudioFileReader& operator=(const CKvAudioFileReader&) = delete;
    virtual ~CKvAudioFileReader() = default;

    /// Whether the reader holds a decoder (a child process or a codec) rather than a plain file; the cache keeps
    /// fewer of those open.
    [[nodiscard]] virtual bool HoldsDecoder() const { return false; }
    /// Whether the file's first bytes (up to kProbeBytes) are of this kind.
    [[nodiscard]] virtual bool Probe(std::span<const std::uint8_t> head) const = 0;
    /// Opens the file; a file opened before is closed first.
    [[nodiscard]] virtual bool Open(const CKvString& path);
    /// Reads the format; false with the reason in `error`.
    [[nodiscard]] virtual bool ReadHeader(CKvString& error) = 0;
    /// Sample frames per cache block.
    [[nodiscard]] virtual std::uint32_t GetBlockSize() const { return 65536; }
    /// Writes up to `frameCount` frames from `startFrame` into each of `channels` (GetChannelCount() rows that the
    /// caller has zeroed). Frames past the end of the file keep their zeros; that is still a success.
    [[nodiscard]] virtual bool Read(std::uint32_t startFrame, std::uint32_t frameCount, float* const* channels,
                                    CKvString& error) = 0;
    /// Closes the file; harmless on a closed reader.
    virtual void Close();

    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_sampleRate; }
    [[nodiscard]] std::uint32_t GetBitsPerSample() const { return m_bitsPerSample; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_channels; }
    /// Length in sample frames.
    [[nodiscard]] std::uint32_t GetLength() const { return m_length; }

protected:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    /// Reads exactly `size` bytes at the current position.
    [[nodiscard]] bool ReadBytes(void* into, std::size_t size);
    [[nodiscard]] bool Seek(std::uint64_t position);
    [[nodiscard]] std::uint64_t Tell() const;
    [[nodiscard]] std::uint64_t FileSize() const;
    /// Reads the raw bytes of `frameCount` frames from `dataOffset + startFrame` frames on into the read buffer;
    /// the number of whole frames that the file held, or -1 when the buffer cannot be had.
    [[nodiscard]] std::int64_t ReadFrames(std::uint64_t dataOffset, std::uint32_t startFrame, std::uint32_t frameCount);

    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::uint32_t m_sampleRate = 0;     // Hz
    std::uint32_t m_bitsPerSample = 0;  // as the file states
    std::uint32_t m_channels = 0;
    std::uint32_t m_length = 0;              // sample frames
    std::uint32_t m_frameBytes = 0;          // bytes of one sample frame in the file, all channels
    bool m_floatSamples = false;             // 32-bit IEEE floats
    std::vector<std::uint8_t> m_readBuffer;  // raw bytes of the last read, kept for the next
};

/// RIFF WAVE: integer PCM of 8 to 32 bits, 32-bit float, and extensible PCM.
class CKvWavReader final : public CKvAudioFileReader {
public:
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> head) const override;
    [[nodiscard]] bool ReadHeader(CKvString& error) override;
    [[nodiscard]] bool Read(std::uint32_t startFrame, std::uint32_t frameCount, float* const* channels,
                            CKvString& error) override;

private:
    std::uint32_t m_dataOffset = 0;  // file position of the first sample frame
};

/// AIFF, and AIFF-C with the compressions "NONE" (big-endian integers) and "fl32" (big-endian floats).
class CKvAiffReader : public CKvAudioFileReader {
public:
    /// `compressed` reads AIFF-C ("AIFC" groups) rather than AIFF.
    explicit CKvAiffReader(bool compressed = false) : m_compressed(compressed) {}

    [[nodiscard]] bool Probe(std::span<const std::uint8_t> head) const override;
    [[nodiscard]] bool ReadHeader(CKvString& error) override;
    [[nodiscard]] bool Read(std::uint32_t startFrame, std::uint32_t frameCount, float* const* channels,
                            CKvString& error) override;

private:
    const bool m_compressed;
    std::uint32_t m_dataOffset = 0;
};

class CKvAifcReader final : public CKvAiffReader {
public:
    CKvAifcReader() : CKvAiffReader(true) {}
};

/// The sample rate that an AIFF "COMM" chunk stores as an 80-bit extended float (big-endian), rounded to whole Hz.
[[nodiscard]] std::uint32_t AiffSampleRate(std::span<const std::uint8_t, 10> extended);

class CKvMovieHostAudioDecoder;

/// The sound of a movie (QuickTime, MP4, AVI and whatever the movie host decodes), read through the movie host
/// child. Without the child, movies have no sound.
class CKvMovieAudioReader final : public CKvAudioFileReader {
public:
    CKvMovieAudioReader();
    ~CKvMovieAudioReader() override;

    [[nodiscard]] bool HoldsDecoder() const override { return true; }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> head) const override;
    [[nodiscard]] bool Open(const CKvString& path) override;
    [[nodiscard]] bool ReadHeader(CKvString& error) override;
    [[nodiscard]] std::uint32_t GetBlockSize() const override { return 8192; }
    [[nodiscard]] bool Read(std::uint32_t startFrame, std::uint32_t frameCount, float* const* channels,
                            CKvString& error) override;
    void Close() override;

private:
    std::unique_ptr<CKvMovieHostAudioDecoder> m_decoder;
    CKvString m_openError;
};

/// The readers in the order the cache probes them, freshly made.
[[nodiscard]] std::vector<std::unique_ptr<CKvAudioFileReader>> MakeAudioFileReaders();
