// Our DPX reader against libavcodec's DPX decoder on the same 2048 x 1080 10-bit frame, both from memory and on
// one thread. The figure that matters is printed last: our time over ffmpeg's (at most 0.5 is the aim).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "BenchRatio.h"
#include "formats/DpxFormat.h"

namespace {

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1080;

const std::vector<std::uint8_t>& Frame() {
    static const std::vector<std::uint8_t> bytes = [] {
        CKvStillImage image;
        if (!image.Allocate(kWidth, kHeight, 3, 10)) std::abort();
        std::uint32_t state = 1;
        for (std::uint16_t& sample : image.Samples()) {
            state = state * 1664525u + 1013904223u;
            sample = static_cast<std::uint16_t>(state >> 22);
        }
        std::vector<std::uint8_t> out;
        CKvString error;
        if (!CKvDpxFormat().Encode(out, image, nullptr, error)) std::abort();  // 10 bits, big endian, method A
        return out;
    }();
    return bytes;
}

void OursReadDpx10(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = Frame();
    const CKvDpxFormat format;
    const CKvString path("bench.dpx");
    for (auto _ : state) {
        std::unique_ptr<CKvStillImage> image = format.Read(bytes, path);
        benchmark::DoNotOptimize(image->Samples().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void FfmpegDecodeDpx10(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = Frame();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DPX);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec has no DPX decoder");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::uint8_t> padded(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    for (auto _ : state) {
        packet->data = padded.data();
        packet->size = static_cast<int>(bytes.size());
        if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) {
            state.SkipWithError("libavcodec did not decode the frame");
            break;
        }
        benchmark::DoNotOptimize(frame->data[0]);
        av_frame_unref(frame);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

BENCHMARK(OursReadDpx10)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(FfmpegDecodeDpx10)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("DPX 2048x1080 10-bit read", "ours", "OursReadDpx10/min_time:1.000", "ffmpeg",
                        "FfmpegDecodeDpx10/min_time:1.000", "at most 0.50");
    benchmark::Shutdown();
    return 0;
}
