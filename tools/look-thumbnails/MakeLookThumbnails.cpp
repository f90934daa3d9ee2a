// make_look_thumbnails LOOK…
//
// Writes LOOK.jpg beside every LOOK: a frame of the sample scene rendered through the look on the CPU engine and
// scaled to 160 x 90. Exits 1 when a look cannot be read, rendered or written; the others are written all the same.

#include <cstdio>
#include <memory>

#include "SampleScene.h"
#include "compositing/CompositingEngine.h"
#include "compositing/SoftwareCompositingEngine.h"
#include "composition/CompositionSnapshot.h"
#include "core/PathOps.h"
#include "core/settings/Settings.h"
#include "formats/ImageFileIO.h"
#include "grading/Grading.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ImageResampler.h"
#include "imaging/PixelFormat.h"

namespace {

// The scene is drawn at its own size, where its frame number stays small, and the render scaled down.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

/// The scene as 32-bit float RGBA, rows top to bottom.
std::unique_ptr<CKvImageBuffer> ScenePicture() {
    SSampleScene scene;
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> picture = CKvImageBuffer::Create(kWidth, kHeight, format);
    if (!picture) return nullptr;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<float*>(picture->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            scene.Shade(12, 1013, x, y, row + x * 4);
            row[x * 4 + 3] = 1.0f;
        }
    }
    return picture;
}

bool WriteThumbnail(IKvCompositingEngine& engine, CKvImageBuffer& scene, const CKvString& lookPath) {
    CKvString text;
    CKvRef<CKvGrading> look = MakeRef<CKvGrading>();
    CKvString error;
    if (!LoadFromFile(text, lookPath, false) || !look->ReadLookFile(text, nullptr, nullptr, true, &error)) {
        std::fprintf(stderr, "make_look_thumbnails: %s: %s\n", lookPath.GetText(), error.GetText());
        return false;
    }
    const CKvString composition = CKvString("buffer|") + look->GetOpName();
    CKvCompositionSnapshot snapshot;
    (void)snapshot.AddInputImage(CKvString("buffer"), &scene, nullptr);
    (void)snapshot.SetGrading(look->GetOpName(), look.Get());
    snapshot.SetCompositionString(composition, CKvString(), 0);
    const std::unique_ptr<CKvImageBuffer> rendered =
        RenderComposition(engine, composition, snapshot, CKvRenderCompositionOptions{});
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> picture = CKvImageBuffer::Create(160, 90, format);
    if (picture && (!rendered || !CKvImageResampler::Resample(nullptr, *rendered, *picture))) picture.reset();
    const CKvImageFileFormat* jpeg = CKvImageFileIO::Instance().FindByName("JPEG");
    CKvString profileText;
    CKvSettings options(&profileText, CKvString("EncodingProfile"), true);
    options.Set(CKvString("StripAlpha"), true);
    if (!picture || !jpeg ||
        !CKvImageFileIO::WriteFrame(*jpeg, lookPath + ".jpg", &options, *picture, error, nullptr)) {
        std::fprintf(stderr, "make_look_thumbnails: %s: no picture %s\n", lookPath.GetText(), error.GetText());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<CKvImageBuffer> scene = ScenePicture();
    if (!scene) return 1;
    CKvSoftwareCompositingEngine engine;
    int result = 0;
    for (int i = 1; i < argc; ++i)
        if (!WriteThumbnail(engine, *scene, CKvString(argv[i]))) result = 1;
    return result;
}
