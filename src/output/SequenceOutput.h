#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/MetadataTemplate.h"
#include "output/AsyncWriter.h"
#include "output/Output.h"

class CKvImageFileFormat;

/// A frame file encoded into memory, waiting to be written.
struct CKvEncodedFrame {
    CKvString path;
    std::int32_t frameIndex = 0;
    /// The name holds the frame's number (index + offset), so no other frame of its take has it.
    bool numbered = true;
    std::unique_ptr<CKvMemorySink> bytes;
    /// A warning of the frame ("Negative frame number in file name."); empty for none.
    CKvString warning;
};

/// The output that writes every frame of a job as one still-image file of the profile's ConverterName. The job's
/// output path is a template: its tokens are expanded per frame against the frame's metadata, and the frame
/// number goes where the template asks for it ('#' run or a single printf-style directive such as %05d) or is
/// appended to the file name with FramePadding digits. Formats are encoded into memory and written by the
/// asynchronous writer while the next frame renders; a failed disk write fails the next `Write` or `Close`,
/// naming the file.
class CKvSequenceOutput final : public CKvOutput, private IKvTemplateValueFilter {
public:
    CKvSequenceOutput(const CKvString& pathTemplate, const CKvString& profileText);
    /// Waits for every write still running.
    ~CKvSequenceOutput() override;

    [[nodiscard]] bool SkipsCalibration() const override { return true; }
    [[nodiscard]] bool AcceptsAnyFormat() const override { return true; }
    [[nodiscard]] bool TakesGrey() const override { return true; }

    /// The number in a file name is frame index + offset (absolute timeline numbering, StartFrame).
    void SetFrameNumberOffset(std::int32_t offset) { m_offset = offset; }
    [[nodiscard]] std::int32_t GetFrameNumberOffset() const { return m_offset; }

    /// The file that frame `frameIndex` with this metadata goes to. `negative` tells whether its number (or a
    /// per-frame token's value) was below 0; `numbered`, whether the name holds the frame's number.
    [[nodiscard]] CKvString MakeFileName(const CKvMetadata& metadata, std::int32_t frameIndex, bool* negative,
                                         bool* numbered = nullptr);

    /// Names the frame's file and encodes its first image into memory. Safe to call from several threads at once
    /// after `OpenCalibrated`, so that the renderers encode their frames while the writer writes.
    [[nodiscard]] bool EncodeFrame(const CKvImageBuffer& image, std::int32_t frameIndex, CKvEncodedFrame& encoded,
                                   CKvString& error);
    /// Hands an encoded frame to the disk writer (the writer thread, in frame order). False, with the reason,
    /// when the folder cannot be made or an earlier disk write failed.
    [[nodiscard]] bool WriteEncoded(CKvEncodedFrame& encoded, CKvString& error);
    /// Whether frames go through `EncodeFrame`: the format writes into memory.
    [[nodiscard]] bool EncodesInMemory() const { return m_writer != nullptr; }
    /// The index of the frame whose disk write failed, after a `WriteEncoded` or `Close` that reported it: the
    /// write ran while later frames were handed on. None when the last failure was no disk write's.
    [[nodiscard]] std::optional<std::int32_t> GetFailedFrameIndex() const { return m_failedIndex; }

    /// Makes a token's value one name's worth of text: no folder steps, no separators, no pattern or directive
    /// characters, so that it neither leaves the chosen folder nor becomes the frame number.
    static void CleanTokenValue(CKvString& value);

    /// Bytes the writer may hold in flight beyond the frame being encoded (tests shrink it).
    [[nodiscard]] CKvAsyncWriter* GetAsyncWriter() { return m_writer.get(); }

protected:
    [[nodiscard]] bool Open(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                            double startSeconds, CKvString& error) override;
    [[nodiscard]] bool Write(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                             CKvString* writtenFile) override;
    /// Waits for the queued writes; false with the first failed file's reason.
    [[nodiscard]] bool Close(CKvString& error) override;

private:
    // Sees each expanded token: a per-frame token takes the number's place; every value is cleaned so that
    // it can neither leave the chosen folder nor become a number directive.
    void FilterValue(const CKvString& name, CKvString& value) override;
    [[nodiscard]] static bool MakeFolderFor(const CKvString& path, CKvString& error);
    // False, with the reason, for a file outside the template's folder or onto the frame's source.
    [[nodiscard]] bool CheckFrameFile(const CKvString& path, const CKvImageBuffer& image, CKvString& error) const;
    // The oldest failed disk write as the job's error.
    [[nodiscard]] bool TakeWriteError(CKvString& error);

    const CKvString m_template;
    const CKvImageFileFormat* m_converter = nullptr;  // the registry's; null when the name is unknown
    std::unique_ptr<CKvAsyncWriter> m_writer;         // null when the format has no writer
    std::int32_t m_offset = 0;
    // The files whose disk writes may still report, with their frame indices; by the thread that writes.
    std::deque<std::pair<CKvString, std::int32_t>> m_queued;
    std::optional<std::int32_t> m_failedIndex;

    std::mutex m_nameMutex;  // over the two flags while a name is built
    bool m_appendNumber = true;
    bool m_negative = false;
};
