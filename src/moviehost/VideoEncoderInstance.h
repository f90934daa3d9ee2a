#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BandWorkers.h"
#include "EncoderTable.h"
#include "SharedBlock.h"
#include "VideoDecoderInstance.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwrContext;
struct SwsContext;

/// The parameters of "OPEN VIDEO ENCODER".
struct SKvEncoderRequest {
    std::uint32_t id = 0;
    std::string path;
    std::uint32_t width = 0, height = 0;
    bool alpha = false;
    std::uint32_t frames = 0;
    bool sound = false;
    std::string profile;  ///< the output profile's text
};

/// Writes one movie file (QuickTime, or AVI when the profile's encoder is one) with FFmpeg's encoders, fed
/// through shared blocks. The main program puts each frame's picture, in the pixel format that the video block's
/// header names, and the frame's share of the sound into the blocks, then the frame's index into the request word;
/// the worker takes both and answers with the index. Each side wakes the other after writing its word (see
/// platform/SharedWord.h), so that neither polls. A request of -1 ends the pass: a first pass of two (the stats
/// of H.264's two-pass encoding) begins the second, the last one finishes the movie and states in the header
/// whether that worked, with the reason after it. Encoders are independent of each other. An instance that is
/// closed before its movie was finished removes the file: it never leaves a movie that looks whole.
class CKvVideoEncoderOoPInstance : public CKvOoPInstance {
public:
    static constexpr std::size_t kHeaderBytes = 96;
    static constexpr std::size_t kSoundHeaderBytes = 32;

    ~CKvVideoEncoderOoPInstance() override;

    /// Null with a message (a localised-text literal, or a plain text that names what failed) in `error`.
    [[nodiscard]] static std::unique_ptr<CKvVideoEncoderOoPInstance> Create(const SKvEncoderRequest& request,
                                                                            std::string& error);

private:
    CKvVideoEncoderOoPInstance() = default;
    [[nodiscard]] bool Setup(const SKvEncoderRequest& request, std::string& error);
    [[nodiscard]] bool OpenVideoCodec(std::string& error);
    [[nodiscard]] bool OpenSound(std::string& error);
    // The container is written from the first frame of the pass that muxes: its time code is known only then.
    [[nodiscard]] bool StartMuxing(std::uint32_t timeCodeFrame, std::string& error);

    void Run(const std::stop_token& stop);
    // Takes frame `index` out of the blocks: its sound copied, its picture converted into one for the encoder;
    // false (with the reason) for a frame that cannot be taken.
    [[nodiscard]] bool Stage(std::int32_t index, std::string& error);
    // The main program's picture (rows of `stride` bytes, in the block's format) into `picture`, band by band.
    void Convert(const std::uint8_t* pixels, std::uint32_t stride, AVFrame& picture);
    // Tells the main program that `served` was taken, and wakes it.
    void Answer(std::int32_t served);
    // The staged frame into the encoders; false (with the reason) when the movie cannot go on.
    [[nodiscard]] bool TakeFrame(std::string& error);
    [[nodiscard]] bool EncodeVideo(AVFrame* frame, std::string& error);
    // A picture of the encoder's format that the encoder no longer holds; null when out of memory.
    [[nodiscard]] AVFrame* FreePicture();
    void FreePictures();
    [[nodiscard]] bool EncodeSound(bool flush, std::string& error);
    [[nodiscard]] bool EndPass(std::string& error);
    [[nodiscard]] bool Finish(std::string& error);
    void Abandon();
    void ReleaseCodecs();

    const SKvVideoCodecRow* m_codec = nullptr;
    std::string m_path;
    std::string m_container;  // "mov" or "avi"
    std::uint32_t m_width = 0, m_height = 0, m_frames = 0;
    bool m_alpha = false;
    double m_fps = 24.0;
    std::uint32_t m_timeScale = 24000;
    std::uint32_t m_keyFrameRate = 15;
    std::int32_t m_quality = 2;
    std::int64_t m_bitRate = 0;
    bool m_timeCode = true;
    std::uint32_t m_passes = 0;                  // 0 for one pass, else the passes still to run, this one included
    bool m_firstOfTwo = false;                   // this pass only writes the stats
    std::string m_statsPath;                     // the stats file of a two-pass encode, and the files beside it
    std::int32_t m_lowest = -1, m_highest = -1;  // frame indices of the first pass

    // Sound.
    bool m_sound = false;
    std::int32_t m_soundCode = 0;
    std::uint32_t m_sampleRate = 48000, m_channels = 2, m_bitsPerSample = 16;
    std::uint32_t m_soundCapacity = 0;  // sample frames a frame's chunk may hold
    std::int64_t m_samplesWritten = 0;

    CKvHostSharedBlock m_block;
    CKvHostSharedBlock m_soundBlock;

    AVFormatContext* m_format = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_soundStream = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    SwrContext* m_resampler = nullptr;
    std::vector<SwsContext*> m_scalers;  // one to a band
    // Without alpha the scalers read planes (green, blue, red): FFmpeg converts planar RGB by its fast road, and
    // interleaved 16-bit RGB sample by sample.
    std::vector<std::uint16_t> m_planes;
    std::vector<std::uint32_t> m_bandStarts;  // the first row of each band, then the height
    std::unique_ptr<CKvBandWorkers> m_workers;
    // The encoder keeps a reference to each picture it was given until it has encoded it (a frame-threaded one
    // holds several): a new frame goes into a picture that nobody else holds, and more are made as needed.
    std::vector<AVFrame*> m_pictures;
    int m_pixelFormat = -1;  // the encoder's AVPixelFormat
    std::int64_t m_nextPts = 0;
    // The frame taken out of the blocks, which the worker encodes after answering; no picture for a frame that
    // this pass skips.
    AVFrame* m_staged = nullptr;  // one of m_pictures
    std::vector<std::uint8_t> m_stagedSound;
    std::uint32_t m_stagedSamples = 0;
    std::int32_t m_stagedTimeCode = 0;
    std::string m_pendingError;  // of an encoding after its frame was answered

    bool m_muxing = false;
    bool m_created = false;  // the file is ours to remove
    bool m_finished = false;

    std::jthread m_worker;  // last: stops and joins before the rest goes
};
