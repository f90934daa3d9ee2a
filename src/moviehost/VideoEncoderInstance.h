#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EncoderTable.h"
#include "SharedBlock.h"
#include "VideoDecoderInstance.h"
#include "core/BandWorkers.h"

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
/// through shared blocks. The video block holds `kSlots` frames at once: the main program puts frame n (counted
/// from 0 over every pass) into slot n mod `kSlots`, its picture in the pixel format that the header names after
/// the slot's own header (the frame's index in its pass, time code and sample count), and its share of the sound
/// into chunk n mod `kSlots` of the sound block; then n into the request word. The worker takes the frames up to
/// the one requested in their order and answers each with its n, after which the slot is free again; an encoding
/// thread puts the frames it took into the encoders while the worker takes the next ones, and the main program
/// fills the next slots meanwhile. Each side wakes the other after writing its word (see platform/SharedWord.h),
/// so that neither polls. A frame that cannot be taken sets the header's error flag, with the reason after the
/// header, and fails the movie. A request of -1, once every frame was answered, ends the pass: a first pass of
/// two (the stats of H.264's two-pass encoding) begins the second, the last one finishes the movie and states in
/// the header whether that worked, with the reason after it. Encoders are independent of each other. An instance
/// that is closed before its movie was finished removes the file: it never leaves a movie that looks whole.
class CKvVideoEncoderOoPInstance : public CKvOoPInstance {
public:
    static constexpr std::size_t kHeaderBytes = 96;
    static constexpr std::size_t kSoundHeaderBytes = 32;
    /// Frames that the main program may hand over before the first of them was taken.
    static constexpr std::uint32_t kSlots = 3;

    ~CKvVideoEncoderOoPInstance() override;

    /// Null with a message (a localised-text literal, or a plain text that names what failed) in `error`.
    [[nodiscard]] static std::unique_ptr<CKvVideoEncoderOoPInstance> Create(const SKvEncoderRequest& request,
                                                                            std::string& error);

private:
    CKvVideoEncoderOoPInstance() = default;
    [[nodiscard]] bool Setup(const SKvEncoderRequest& request, std::string& error);
    [[nodiscard]] bool OpenVideoCodec(std::string& error);
    // What the scalers convert the main program's pictures into.
    struct SScalerForm {
        int pixels = -1;  // the encoder's AVPixelFormat
        bool rec709 = true;
        bool fullRange = false;
        bool ycbcr = false;
    };
    // The band workers and the scalers for pictures of `form`; false (with the reason) when they cannot be made.
    [[nodiscard]] bool MakeScalers(const SScalerForm& form, std::string& error);
    [[nodiscard]] bool OpenSound(std::string& error);
    // The container is written from the first frame of the pass that muxes: its time code is known only then.
    [[nodiscard]] bool StartMuxing(std::uint32_t timeCodeFrame, bool dropFrame, std::string& error);

    // A frame taken out of the blocks, which the encoding thread puts into the encoders; no picture for a frame
    // that this pass skips.
    struct SStaged {
        AVFrame* picture = nullptr;  // one of m_pictures, held until it was given to the encoder
        std::vector<std::uint8_t> sound;
        std::uint32_t samples = 0;
        std::int32_t timeCode = 0;  // frames since midnight, counted drop frame when `dropFrame`
        bool dropFrame = false;
    };

    void Run(const std::stop_token& stop);
    // Takes the frame in `slot` out of the blocks: its sound copied from the sound block's `chunk`, its picture
    // converted into one for the encoder; false (with the reason) for a frame that cannot be taken.
    [[nodiscard]] bool Stage(const std::uint8_t* slot, std::size_t chunk, SStaged& frame, std::string& error);
    // Writes a failure's text where the main program reads it.
    void Report(const std::string& error);
    // The main program's picture (rows of `stride` bytes, in the block's format, or three planes of such rows)
    // into `picture`, band by band (whole where chroma is halved vertically); false when the scaler failed.
    [[nodiscard]] bool Convert(const std::uint8_t* pixels, std::uint32_t stride, AVFrame& picture);
    // The one scaler of a format that halves chroma vertically, over the whole picture.
    [[nodiscard]] bool ScaleWhole(const std::uint8_t* pixels, std::uint32_t stride, AVFrame& picture);
    // Tells the main program that `served` was taken, and wakes it.
    void Answer(std::int32_t served);
    // The encoding thread: staged frames in their order into the encoders, until the first that fails.
    void Encode(const std::stop_token& stop);
    // Hands a staged frame to the encoding thread, waiting while it has enough to do.
    void Enqueue(SStaged frame, const std::stop_token& stop);
    // Waits until the encoding thread has taken every staged frame; the first encoding failure, else empty.
    [[nodiscard]] std::string Drain(const std::stop_token& stop);
    [[nodiscard]] std::string PendingError();
    // A staged frame into the encoders; false (with the reason) when the movie cannot go on.
    [[nodiscard]] bool TakeFrame(SStaged& frame, std::string& error);
    [[nodiscard]] bool EncodeVideo(AVFrame* frame, std::string& error);
    // A picture of the encoder's format that neither the encoder nor a staged frame holds, now held by the
    // caller; null when out of memory.
    [[nodiscard]] AVFrame* FreePicture();
    // Lets go of a picture that FreePicture gave.
    void Release(AVFrame* picture);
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
    bool m_timeCodeVisible = false;              // players show the time-code track
    std::uint32_t m_passes = 0;                  // 0 for one pass, else the passes still to run, this one included
    bool m_firstOfTwo = false;                   // this pass only writes the stats
    std::string m_statsPath;                     // the stats file of a two-pass encode, and the files beside it
    std::int32_t m_lowest = -1, m_highest = -1;  // frame indices of the first pass

    // The source time codes of the frames written, in order; incomplete when a frame had none.
    std::vector<std::uint32_t> m_timeCodeFrames;
    bool m_timeCodesComplete = true;

    // Sound.
    bool m_sound = false;
    std::int32_t m_soundCode = 0;
    std::uint32_t m_sampleRate = 48000, m_channels = 2, m_bitsPerSample = 16;
    std::uint32_t m_soundCapacity = 0;  // sample frames a frame's chunk may hold
    std::size_t m_chunkBytes = 0;       // of a frame's chunk in the sound block
    std::int64_t m_samplesWritten = 0;

    CKvHostSharedBlock m_block;
    std::size_t m_slotBytes = 0;      // from one slot of the video block to the next
    std::int32_t m_nextSequence = 0;  // by the worker: the next frame to take, counted over every pass
    CKvHostSharedBlock m_soundBlock;

    AVFormatContext* m_format = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_soundStream = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    SwrContext* m_resampler = nullptr;
    std::vector<SwsContext*> m_scalers;       // one to a band, or one for the whole picture
    bool m_bandScalers = true;                // false for formats that halve chroma vertically: one scaler, whole
    bool m_planar = false;                    // the main program hands pictures over as planes (green, blue, red)
    std::vector<std::uint32_t> m_bandStarts;  // the first row of each band, then the height
    std::unique_ptr<CKvBandWorkers> m_workers;
    // The encoder keeps a reference to each picture it was given until it has encoded it (a frame-threaded one
    // holds several): a new frame goes into a picture that nobody else holds, and more are made as needed.
    std::vector<AVFrame*> m_pictures;
    int m_pixelFormat = -1;      // the encoder's AVPixelFormat
    std::int64_t m_nextPts = 0;  // by the encoding thread while it runs

    // Between the worker and the encoding thread. The worker touches the encoders only while the encoding
    // thread is idle with nothing staged (between passes, at the end).
    std::mutex m_encodeMutex;
    std::condition_variable_any m_encodeChanged;
    std::deque<SStaged> m_queue;   // by m_encodeMutex
    std::vector<AVFrame*> m_held;  // by m_encodeMutex: pictures staged and not yet given to the encoder
    bool m_encoding = false;       // by m_encodeMutex: the encoding thread works on a frame
    std::string m_pendingError;    // by m_encodeMutex: of an encoding after its frame was answered

    bool m_muxing = false;
    bool m_created = false;  // the file is ours to remove
    bool m_finished = false;

    std::jthread m_encoder;
    std::jthread m_worker;  // last: stops and joins before the rest goes
};
