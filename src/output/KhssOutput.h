#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/File.h"
#include "output/Output.h"
#include "timeline/mix/AudioBuffer.h"
#include "timeline/mix/SpeakerLayout.h"

/// Writes a job as one KHSS movie (docs/formats.md): 8-bit RGBA images of one size, rows top first, one or two
/// images a frame, each image followed by its share of the job's sound, every section on a multiple of the
/// disk's block size so that players read images unbuffered by their index entries. An image smaller than the
/// movie's size is written in its top-left corner over black; a larger one fails the frame, since it would shift
/// every image after it.
class CKvKhssOutput final : public CKvOutput {
public:
    /// ".khss" is appended to a path without extension.
    CKvKhssOutput(const CKvString& path, const CKvString& profileText);
    ~CKvKhssOutput() override;

    [[nodiscard]] EChannelOrder PreferredChannelOrder() const override { return EChannelOrder::Rgb; }
    [[nodiscard]] int PreferredRowOrder() const override { return 2; }
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

    /// Bytes of the header block and of an image block: sections start on multiples of it.
    [[nodiscard]] std::uint32_t GetBlockSize() const { return m_block; }

protected:
    [[nodiscard]] bool Open(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                            double startSeconds, CKvString& error) override;
    [[nodiscard]] bool Write(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                             CKvString* writtenFile) override;
    [[nodiscard]] bool Close(CKvString& error) override;

private:
    struct Sound {
        IKvAudioSource* source = nullptr;  // borrowed until Close
        CKvSpeakerLayout layout;
        CKvAudioBuffer buffer;
        std::vector<std::uint8_t> samples;  // the buffer's block: one frame's worth, at the mix's sample width
        std::uint32_t bitsPerSample = 16;
        std::uint32_t sampleRate = 44100;
        std::uint32_t chunkBytes = 0;
        std::uint32_t prerollChunks = 3;
        double time = 0;             // seconds of the next chunk's first sample
        double samplesPerFrame = 0;  // exact
        double due = 0;              // samples owed, fractions carried over
        std::uint32_t position = 0;  // samples written so far
    };

    [[nodiscard]] bool WriteImage(const CKvImageBuffer& image, CKvString& error);
    [[nodiscard]] bool WriteSoundChunk(CKvString& error);
    [[nodiscard]] bool WriteAll(const void* data, std::uint64_t bytes, CKvString& error);
    [[nodiscard]] bool PadTo(std::uint64_t end, CKvString& error);
    // Closes and removes a file that cannot be finished, so that no half movie is left to look like one.
    void Abandon();

    CKvString m_path;
    CKvString m_writingPath;  // the hidden file beside m_path until the movie is finished
    CKvFile m_file;
    std::uint32_t m_block = 4096;
    std::uint32_t m_width = 0, m_height = 0;
    std::uint32_t m_imageCount = 0;  // announced in the header
    std::uint32_t m_imagesPerFrame = 1;
    std::uint32_t m_written = 0;
    std::vector<std::uint8_t> m_filler;   // the magic bytes repeated, one block
    std::vector<std::uint8_t> m_staging;  // one image block
    std::unique_ptr<Sound> m_sound;       // null when the movie holds no sound
};
