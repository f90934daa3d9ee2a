// render_driver PRESET.kepf OUTPUT_TEMPLATE ARGUMENTS…
//
// Renders the whole timeline that the main program's composition ARGUMENTS describe through the output preset,
// with one renderer thread to a processor core. Exits 0 only when every frame was written; otherwise 1, with the
// reason on standard error. The staged installation is the folder above this program's; its bin/MovieHost
// decodes the movies.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/PathOps.h"
#include "media/movie/MovieHostConnection.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "output/OutputEngine.h"
#include "platform/Machine.h"
#include "sound/SoundFiles.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/commandline/CommandLineComposition.h"

namespace {

class CDriverEngine final : public CKvOutputEngine {
protected:
    void OnError(int code, const CKvString& text) override {
        std::fprintf(stderr, "render_driver: %s%s", text.GetText(), text.EndsWith(CKvString("\n")) ? "" : "\n");
    }
};

int Fail(const std::string& text) {
    std::fprintf(stderr, "render_driver: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 4) return Fail("usage: render_driver PRESET.kepf OUTPUT_TEMPLATE ARGUMENTS...");
    const CKvString install = GetParentFolder(GetProgramFolder());
    CKvMovieHostConnection::SetProgramPath(std::string((install + "bin/MovieHost").GetText()));
    RegisterMovieFrameLoaders();  // the frame cache reaches the movie readers and the child through these
    // Sound clips and the sound of movie shots open as they do in the main program, so that movies carry them.
    KvSetShotSoundOpener(&KvSoundFileOpener());
    KvSetSoundFileOpener(&KvSoundFileOpener());

    CKvString presetText;
    if (!LoadFromFile(presetText, CKvString(argv[1]), false)) return Fail(std::string("cannot read ") + argv[1]);
    CKvString error;
    CKvOutputJob job;
    job.profile = CKvEncodingProfile::Parse(presetText, error);
    if (!job.profile) return Fail(std::string(argv[1]) + ": " + error.GetText());
    job.pathTemplate = MakeAbsolutePath(CKvString(argv[2]), GetCurrentFolder());

    std::vector<CKvString> arguments{CKvString(argv[0])};
    for (int i = 3; i < argc; ++i) arguments.emplace_back(argv[i]);
    CKvCommandLineComposition builder;
    std::unique_ptr<CKvError> report;
    if (!builder.BuildComposition(arguments, job.compositionText, report, false))
        return Fail(report ? std::string(report->ToText().GetText()) : "the arguments describe no composition");
    job.framing = builder.DetachFraming();
    job.lutPath = builder.GetCalibrationLut();
    job.rendererThreads = std::max(1u, platform::ProcessorCount());
    job.timeCodeSource = CKvString("source");  // a frame keeps the time code of the picture it shows

    CDriverEngine engine;
    if (!engine.Start(std::move(job))) return 1;
    const EKvJobResult result = engine.Wait();
    if (result != EKvJobResult::Done) return 1;
    std::fprintf(stderr, "render_driver: %d frames written\n", engine.GetWrittenCount());
    return 0;
}
