#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "core/settings/Settings.h"
#include "imaging/ImageBuffer.h"

/// The images of one output frame, one per eye; stereo jobs hand both eyes in one list. The list and its images
/// are the caller's; an output may convert them in place.
using CKvOutputFrame = std::vector<std::unique_ptr<CKvImageBuffer>>;

class CKvLut;
class IKvAudioSource;

/// Receives calibration progress texts ("Output calibration 40%").
class IKvOutputProgress {
public:
    virtual ~IKvOutputProgress() = default;
    virtual void OnProgress(const CKvString& text) = 0;
};

/// The base of every render output: the object that receives the frames of one render job, in frame order, and
/// stores them in one container. Made by `CKvEncodingProfile::CreateOutput`, driven by the render engine from one
/// thread at a time: `OpenCalibrated` with the first frame, `WriteFrame` for every frame, `BeginNextPass` after
/// each pass, `CloseIfOpen` at the end. Failures are a false result with the reason in the caller's error text; a
/// true result with a non-empty error text is a warning.
class CKvOutput {
public:
    explicit CKvOutput(const CKvString& profileText);
    virtual ~CKvOutput();
    CKvOutput(const CKvOutput&) = delete;
    CKvOutput& operator=(const CKvOutput&) = delete;

    /// True: `OpenCalibrated` never calibrates this output.
    [[nodiscard]] virtual bool SkipsCalibration() const { return false; }
    /// Converts the frame to what `Write` wants, then writes it. `writtenFile`, when given, receives the path.
    [[nodiscard]] virtual bool WriteFrame(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                                          CKvString* writtenFile);
    /// Asked after every complete pass: true when the output has begun another pass and needs all frames again.
    [[nodiscard]] virtual bool BeginNextPass() { return false; }
    [[nodiscard]] virtual bool IsFinalPass() const { return true; }
    /// True: frames reach `Write` in their rendered format.
    [[nodiscard]] virtual bool AcceptsAnyFormat() const { return false; }
    /// True: grey pictures (a one-channel DPX) reach `Write` as they are; otherwise as colour, every pixel's red,
    /// green and blue its grey, at the grey's precision. Movies hold colour pictures only.
    [[nodiscard]] virtual bool TakesGrey() const { return false; }
    /// The channel order `Write` wants; `None` for any.
    [[nodiscard]] virtual EChannelOrder PreferredChannelOrder() const { return EChannelOrder::None; }
    /// The row order `Write` wants: 0 any, 1 bottom to top, 2 top to bottom.
    [[nodiscard]] virtual int PreferredRowOrder() const { return 0; }

    /// The only way to open an output. With `calibrate`, unless the output skips it, 32 test frames are first
    /// written through the output where its first file goes, read back and measured; when the output distorts
    /// colour by more than 1% RMS, the LUT that inverts it (when it does better) passes every later frame before
    /// it is written. Then the frame is converted as `Write` wants and `Open` runs.
    /// `audio` is the job's sound (the rendered timeline), from `startSeconds` on; null for none. It is borrowed
    /// until the output closes. Calibration never writes sound.
    [[nodiscard]] bool OpenCalibrated(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                                      double startSeconds, bool calibrate, CKvString& error,
                                      IKvOutputProgress* progress);
    /// Closes the container when it is open, and forgets the calibration LUT. False, with the reason, when
    /// finishing it failed.
    [[nodiscard]] bool CloseIfOpen(CKvString& error);
    /// The LUT that the last calibration kept; null for none.
    [[nodiscard]] const CKvLut* GetCalibrationLut() const { return m_calibration.get(); }
    [[nodiscard]] bool IsOpen() const { return m_open; }

    /// Brings a buffer to the preferred channel and row order.
    void AdaptFrameBuffer(CKvImageBuffer& buffer) const;

    [[nodiscard]] const IKvSettings& GetSettings() const { return m_settings; }

protected:
    [[nodiscard]] virtual bool Open(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                                    double startSeconds, CKvString& error) = 0;
    [[nodiscard]] virtual bool Write(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                                     CKvString* writtenFile) = 0;
    /// Finishes the container: every file complete on disk when it returns true.
    [[nodiscard]] virtual bool Close(CKvString& error) = 0;
    /// Reads the `frames` frames of the calibration file back as the movie loaders decode it; false with the
    /// reason when it cannot be read or holds another number of frames.
    [[nodiscard]] virtual bool ReadBackCalibration(const CKvString& file, std::uint32_t frames,
                                                   std::vector<std::unique_ptr<CKvImageBuffer>>& pictures,
                                                   CKvString& error);

    [[nodiscard]] const CKvString& GetProfileText() const { return m_profileText; }

private:
    [[nodiscard]] bool ConvertForWrite(CKvOutputFrame& frame, CKvString& error) const;
    [[nodiscard]] bool Calibrate(const CKvOutputFrame& firstFrame, CKvString& error, IKvOutputProgress* progress);

    CKvString m_profileText;
    CKvSettings m_settings;  // over m_profileText, root "EncodingProfile"
    bool m_open = false;
    std::unique_ptr<CKvLut> m_calibration;  // from the last calibration; null for none
};
