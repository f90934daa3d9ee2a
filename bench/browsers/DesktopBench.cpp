// The desktop's three figures, each beside its peer from the same run:
// - the folder scan of 100,000 files over that of 10,000 (at most 12; 10 would be linear);
// - a thumbnail of a 2K 10-bit DPX frame, from the file to the picture, over oiiotool's resize of the same frame
//   (at most 0.5);
// - the first screen of thumbnails of a folder of 500 2K DPX sequences, from entering the folder to the last
//   visible picture, over the second it may take (at most 1).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "BenchRatio.h"
#include "media/cache/FrameCache.h"
#include "media/reels/Reel.h"
#include "media/reels/SequenceScanner.h"
#include "media/thumbnails/Thumbnail.h"
#include "panels/browsers/desktop/DirectoryScanJob.h"
#include "panels/browsers/desktop/ThumbnailCache.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One screen of tiles of the default size at 1920 x 1080: 11 columns of 128 pixels, 14 rows of 64.
constexpr std::size_t kFirstScreen = 11 * 14;
constexpr std::int32_t kTileWidth = 120, kTileHeight = 40;  // the picture area of a tile
constexpr int kThumbnailRuns = 24, kPeerRuns = 6;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void MakeFiles(const fs::path& folder, int count) {
    fs::create_directories(folder);
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "A%04d_C%03d.%07d.dpx", i / 240, (i / 240) % 7, 86400 + i % 240);
        std::FILE* file = std::fopen((folder / name).c_str(), "w");
        if (file) std::fclose(file);
    }
}

double ScanSeconds(const fs::path& folder) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        CKvDirectoryScanJob job;
        const auto start = Clock::now();
        job.Start(CKvString(folder.string() + "/"), 0, "*.*", "*.*");
        job.Wait();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

std::unique_ptr<CKvReel> StillReel(const std::string& path) {
    auto reel = std::make_unique<CKvReel>(CKvString(path), EMediaKind::Still);
    reel->AddSequence(std::make_unique<CKvReelSequence>(CKvString(path)));
    return reel;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/tintara-desktop-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern;

    // The folder scan.
    MakeFiles(root / "10k", 10'000);
    MakeFiles(root / "100k", 100'000);
    const double small = ScanSeconds(root / "10k"), large = ScanSeconds(root / "100k");
    KvPrintTableRow("Folder scan", KvFigureText("100,000 files", large * 1e3, "ms"),
                    KvFigureText("10,000 files", small * 1e3, "ms"), large / small, "at most 12");

    // One 2K frame, and names of their own for it, so that every thumbnail is decoded afresh.
    const std::string frame = (root / "frame.dpx").string();
    if (std::system(("oiiotool --pattern fill:topleft=1,0,0:topright=0,1,0:bottomleft=0,0,1:bottomright=1,1,1 "
                     "2048x1080 3 -d uint10 -o '" +
                     frame + "' >/dev/null 2>&1")
                        .c_str()) != 0) {
        std::fprintf(stderr, "oiiotool cannot make the 2K frame: no thumbnail figures\n");
        fs::remove_all(root);
        return 0;
    }
    fs::create_directories(root / "thumbs");
    for (int i = 0; i < kThumbnailRuns; ++i)
        fs::create_hard_link(frame, root / "thumbs" / ("t" + std::to_string(i) + ".dpx"));
    {
        CKvFrameCache cache(false, 0, 0);
        const auto start = Clock::now();
        int made = 0;
        for (int i = 0; i < kThumbnailRuns; ++i) {
            auto reel = StillReel((root / "thumbs" / ("t" + std::to_string(i) + ".dpx")).string());
            CKvThumbnail thumbnail(reel.get(), false, nullptr, 0);
            made += thumbnail.Update(false, cache, 256, 135, std::chrono::seconds(10), nullptr) ==
                    CKvThumbnail::EUpdate::Updated;
        }
        const double ours = Seconds(Clock::now() - start) / kThumbnailRuns;
        double peer = 0;
        for (int i = 0; i < kPeerRuns; ++i)
            peer += KvRunTimed({"oiiotool", frame, "--resize", "256x135", "-o", (root / "peer.tif").string()}).seconds;
        peer /= kPeerRuns;
        if (made != kThumbnailRuns) std::fprintf(stderr, "only %d of %d thumbnails were made\n", made, kThumbnailRuns);
        KvPrintTableRow("2K DPX thumbnail", KvFigureText("thumbnail", ours * 1e3, "ms"),
                        KvFigureText("oiiotool --resize", peer * 1e3, "ms"), ours / peer, "at most 0.5");
    }

    // A folder of 500 sequences of two frames each; the first screen shows 154 of them.
    const fs::path sequences = root / "sequences";
    fs::create_directories(sequences);
    for (int s = 0; s < 500; ++s) {
        for (int f = 1; f <= 2; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "shot%03d.%04d.dpx", s, 1000 + f);
            fs::create_hard_link(frame, sequences / name);
        }
    }
    {
        const std::unique_ptr<CKvFrameCache> thumbnails = MakeThumbnailCache();
        CKvFrameCache& cache = *thumbnails;
        const auto start = Clock::now();
        CKvDirectoryScanJob job;
        job.Start(CKvString(sequences.string() + "/"), 0, "*.*", "*.*");
        job.Wait();
        const std::vector<const CKvReelSequence*> entries = job.GetEntryPointers();
        const auto scanned = Clock::now();
        CKvFrameSequencer sequencer(entries, {});
        sequencer.Wait();
        const auto grouped = Clock::now();
        std::vector<std::unique_ptr<CKvThumbnail>> screen;
        for (const CKvString& name : sequencer.GetReelNamesSorted()) {
            if (screen.size() == kFirstScreen) break;
            auto thumbnail = std::make_unique<CKvThumbnail>(sequencer.FindReel(name), false, nullptr, 0);
            thumbnail->SetWantedSize(kTileWidth, kTileHeight);
            (void)cache.Request(thumbnail->GetWantedFrameKey(), static_cast<std::int32_t>(screen.size()),
                                kNoCachePosition, nullptr);
            screen.push_back(std::move(thumbnail));
        }
        std::size_t shown = 0;
        for (auto& thumbnail : screen)
            shown += thumbnail->Update(true, cache, 0, 0, std::chrono::seconds(10), nullptr) ==
                     CKvThumbnail::EUpdate::Updated;
        const double ours = Seconds(Clock::now() - start);
        std::printf("first screen: scan %.1f ms, grouping %.1f ms, pictures %.1f ms\n", Seconds(scanned - start) * 1e3,
                    Seconds(grouped - scanned) * 1e3, Seconds(Clock::now() - grouped) * 1e3);
        if (shown != kFirstScreen) std::fprintf(stderr, "only %zu of %zu pictures came\n", shown, kFirstScreen);
        KvPrintTableRow("First screen of 500 2K DPX sequences", KvFigureText("154 thumbnails", ours * 1e3, "ms"),
                        KvFigureText("budget", 1000.0, "ms"), ours, "at most 1");
    }
    fs::remove_all(root);
    return 0;
}
