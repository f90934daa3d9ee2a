// A track of 1,000 and of 10,000 operator clips read from its element, and one buffer of sound mixed at the end of
// a sound track as long. The figures that matter are printed last: the read time for 10,000 clips over that for
// 1,000 (at most 12 is the aim; 10 would be linear), and the ratio of the two mix times (about 1 is the aim: a
// buffer's set-up must not grow with the timeline).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "BenchRatio.h"
#include "core/XMLReader.h"
#include "timeline/mix/TimelineAudioMix.h"
#include "timeline/xml/TrackXml.h"

namespace {

std::string TrackText(int clips) {
    std::string text = "<track>\n";
    for (int i = 0; i < clips; ++i) {
        text +=
            "  <operator>\n    <operator>\"BuiltIn.Fade\"</operator>\n    <envelope>\"linear up\"</envelope>\n"
            "    <operatorafter>\"BuiltIn.BlendForeground\"</operatorafter>\n"
            "    <envelopeafter>\"constant down\"</envelopeafter>\n    <timelineposition>\"" +
            std::to_string(i * 10) + "\"</timelineposition>\n    <duration>\"10\"</duration>\n  </operator>\n";
    }
    return text + "</track>\n";
}

void ReadTrack(benchmark::State& state) {
    const CKvString text(TrackText(int(state.range(0))).c_str());
    std::size_t clips = 0;
    for (auto _ : state) {
        CKvXMLReader reader;
        CKvReelTable reels;
        SKvTrackReadContext context{reels, nullptr, {}};
        std::unique_ptr<CKvError> error;
        if (!reader.Open(text, false) || reader.NextElement()) state.SkipWithError("bad document");
        const auto track = KvReadTrackXml(reader, error, 25.0, context);
        clips += track ? std::size_t(track->GetClipCount()) : 0;
    }
    benchmark::DoNotOptimize(clips);
}

class CSilence : public IKvMixSource {
public:
    double GetSampleRate() const override { return 48000; }
    std::uint32_t GetChannelCount() const override { return 2; }
    std::int64_t GetLength() const override { return 48000; }
    std::uint32_t GetBlockSize() const override { return 4096; }
    bool IsPlaceholder() const override { return false; }
    const std::vector<std::vector<SKvPanEntry>>& GetPanTable(const std::string&) override { return m_pan; }
    std::shared_ptr<const SKvAudioBlock> RequestBlock(std::int64_t) override { return m_block; }

private:
    std::vector<std::vector<SKvPanEntry>> m_pan{{{0, 1.0f}}, {{1, 1.0f}}};
    std::shared_ptr<SKvAudioBlock> m_block =
        std::make_shared<SKvAudioBlock>(SKvAudioBlock{2, 4096, std::vector<float>(2 * 4096, 0.25f)});
};

void MixAtTheEnd(benchmark::State& state) {
    CSilence source;
    std::vector<SKvMixTrack> tracks(1);
    const int clips = int(state.range(0));
    for (int i = 0; i < clips; ++i) tracks[0].clips.push_back(SKvMixClip{i * 25, 25, 25, 25, 0, -i * 25, 0, &source});
    std::vector<std::int16_t> out(2 * 1920);
    CKvAudioBuffer buffer;
    buffer.sampleRate = 48000;
    buffer.frameCount = 1920;  // one frame at 25 fps
    buffer.channelData = {out.data()};
    CKvTimelineAudioMix mix;
    for (auto _ : state) mix.Render(tracks, buffer, double(clips) - 0.5, 1.0);
    benchmark::DoNotOptimize(out.data());
}

BENCHMARK(ReadTrack)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MixAtTheEnd)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Track read (ms)", "clips", "ReadTrack/1000/min_time:1.000", "ReadTrack/10000/min_time:1.000",
                        "at most 12");
    reporter.PrintRatio("Mix of one frame at the end (us)", "clips", "MixAtTheEnd/1000/min_time:0.500",
                        "MixAtTheEnd/10000/min_time:0.500", "about 1");
    benchmark::Shutdown();
    return 0;
}
