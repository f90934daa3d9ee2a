#include "output/looks/LookPackage.h"

#include <algorithm>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "compositing/CompositingEngine.h"
#include "composition/CompositionSnapshot.h"
#include "core/Dictionary.h"
#include "core/Path.h"
#include "core/TextLayout.h"
#include "core/settings/Settings.h"
#include "formats/ImageFileIO.h"
#include "grading/Grading.h"
#include "output/AsyncWriter.h"
#include "output/looks/LookLutTables.h"
#include "output/looks/VerifiedZip.h"

namespace {

/// The steps of one export, each reporting as it starts. A step that fails reports and returns false; the
/// archive, held by value, is deleted on every way out that does not verify it.
class CLookPackageWriter {
public:
    CLookPackageWriter(IKvCompositingEngine& engine, CKvGrading& look, const CKvLookPackageContents& contents,
                       const LookExportStatusSink& status, std::stop_token stop)
        : m_engine(engine), m_look(look), m_contents(contents), m_status(status), m_stop(std::move(stop)) {}

    [[nodiscard]] bool Run(CKvFrameBuffer* frame, const CKvString& path) {
        if (!m_zip.Open(path))
            return Fail("$$$/LookBrowser/ExportDialog/Labels/ErrorCreatingZip=Error creating ZIP file.");
        CKvString name;
        SplitPath(path, nullptr, nullptr, &name, nullptr);
        m_base = name.GetText();
        if (!AddLook() || (frame && !AddPicture(*frame)) || !AddCubes() || !AddMeshes()) return false;
        if (Stopped()) return false;
        Report(CKvString("Verifying archive contents."), false, false);
        if (!m_zip.CloseAndVerify())
            return Fail(
                "$$$/LookBrowser/ExportDialog/Labels/CRCErrorCreatingZIP=Error creating ZIP archive: CRC error.");
        Report(Tr("$$$/LookBrowser/ExportDialog/Labels/Ready=Ready."), false, true);
        return true;
    }

    /// After an exception: the archive goes, and the window hears that the export ended.
    bool FailOnException(bool outOfMemory) {
        m_zip.Abandon();
        try {
            Report(Tr(outOfMemory ? "$$$/LookBrowser/ExportDialog/Labels/OutOfMemory=Error: out of memory."
                                  : "$$$/LookBrowser/ExportDialog/Labels/ErrorDuringExport=Error during look "
                                    "export."),
                   true, true);
        } catch (...) {
            // The sink itself failed: the export has ended all the same, with its archive gone.
        }
        return false;
    }

private:
    [[nodiscard]] bool AddLook() {
        Step("$$$/LookBrowser/ExportDialog/Labels/AddingLook=Adding .look file.");
        CKvString text;
        if (!m_look.WriteLookFile(text, nullptr, m_contents.lookLutSize, MakeLookLutBaker(m_engine)))
            return Fail("$$$/LookBrowser/ExportDialog/Labels/ErrorRenderingLook=Error while rendering .look LUT.");
        ConvertLineEnds(text, ELineEnds::CarriageReturn);
        return Add(".look", std::string(text.GetText()));
    }

    [[nodiscard]] bool AddPicture(CKvFrameBuffer& frame) {
        Step("$$$/LookBrowser/ExportDialog/Labels/RenderingFullRes=Rendering full-res image.");
        const CKvString composition = CKvString("buffer|") + m_look.GetOpName();
        CKvCompositionSnapshot snapshot;
        (void)snapshot.AddInputImage(CKvString("buffer"), &frame, nullptr);
        (void)snapshot.SetGrading(m_look.GetOpName(), &m_look);
        snapshot.SetCompositionString(composition, CKvString(), 0);
        const std::unique_ptr<CKvImageBuffer> picture =
            RenderComposition(m_engine, composition, snapshot, CKvRenderCompositionOptions{});
        if (!picture) return Fail("$$$/LookBrowser/ExportDialog/Labels/ErrorDuringExport=Error during look export.");

        CKvString profileText;
        CKvSettings options(&profileText, CKvString("EncodingProfile"), true);
        options.Set(CKvString("StripAlpha"), true);
        Step("$$$/LookBrowser/ExportDialog/Labels/AddingJPEG=Adding JPEG image.");
        if (!AddImage(".look.jpg", "JPEG", options, *picture)) return false;
        if (!m_contents.dpx) return true;
        Step("$$$/LookBrowser/ExportDialog/Labels/AddingDPX=Adding DPX image.");
        return AddImage(".look.dpx", "SMPTE DPX", options, *picture);
    }

    [[nodiscard]] bool AddImage(const char* suffix, const char* formatName, const CKvSettings& options,
                                const CKvImageBuffer& picture) {
        const CKvImageFileFormat* format = CKvImageFileIO::Instance().FindByName(formatName);
        CKvMemorySink sink;
        CKvString error;
        if (!format || !CKvImageFileIO::WriteFrame(*format, CKvString(), &options, picture, error, &sink))
            return Fail("$$$/LookBrowser/ExportDialog/Labels/ErrorDuringExport=Error during look export.");
        return Add(suffix, sink.Bytes());
    }

    /// One LUT file of the package: whether it is asked for, its status, its suffix and its writer.
    struct LutFile {
        bool wanted;
        const char* status;
        const char* suffix;
        std::string (*format)(std::span<const float> rgb);
    };

    [[nodiscard]] bool AddCubes() {
        const LutFile files[] = {
            {m_contents.truelight, "$$$/LookBrowser/ExportDialog/Labels/AddingFilmlight=Adding Filmlight LUT (3D).",
             ".filmlight.lut", [](std::span<const float> rgb) { return kvlooklut::FormatTruelightCube(rgb); }},
            {m_contents.cube, "$$$/LookBrowser/ExportDialog/Labels/AddingKorvexCube=Adding Korvex .cube LUT (3D).",
             ".cube", [](std::span<const float> rgb) { return kvlooklut::FormatCube(rgb); }}};
        return AddLuts(kvlooklut::kCubePoints, ELutAxisOrder::FirstFastest, files);
    }

    [[nodiscard]] bool AddMeshes() {
        const LutFile files[] = {
            {m_contents.luther, "$$$/LookBrowser/ExportDialog/Labels/AddingLUTherLUT=Adding LUTher LUT (3D).",
             ".luther.lut",
             [](std::span<const float> rgb) {
                 const std::vector<std::uint8_t> bytes = kvlooklut::FormatLutherTable(rgb);
                 return std::string(bytes.begin(), bytes.end());
             }},
            {m_contents.threeDL, "$$$/LookBrowser/ExportDialog/Labels/Adding3DL=Adding 3DL (3D).", ".3dl",
             &kvlooklut::Format3dl}};
        return AddLuts(kvlooklut::kMeshPoints, ELutAxisOrder::ThirdFastest, files);
    }

    /// Bakes one table for the files that are asked for and adds them in order.
    [[nodiscard]] bool AddLuts(std::uint32_t n, ELutAxisOrder order, std::span<const LutFile> files) {
        if (std::none_of(files.begin(), files.end(), [](const LutFile& file) { return file.wanted; })) return true;
        std::vector<float> rgb;
        if (!Bake(n, order, rgb)) return false;
        for (const LutFile& file : files) {
            if (!file.wanted) continue;
            Step(file.status);
            if (!Add(file.suffix, file.format(rgb))) return false;
        }
        return true;
    }

    [[nodiscard]] bool Bake(std::uint32_t n, ELutAxisOrder order, std::vector<float>& rgb) {
        if (Stopped()) return false;
        if (BakeGradingToLut(m_engine, m_look, true, n, rgb, order)) return true;
        Report(Tr(m_engine.GetLastErrorDetail() == 1
                      ? "$$$/LookBrowser/ExportDialog/Labels/LUTMissing=LUT(s) used in the look are missing."
                      : "$$$/LookBrowser/ExportDialog/Labels/ErrorRenderingLUT=Error while rendering LUT."),
               true, false);
        return Fail("$$$/LookBrowser/ExportDialog/Labels/ErrorDuringExport=Error during look export.");
    }

    template <typename Bytes>
    [[nodiscard]] bool Add(const char* suffix, const Bytes& bytes) {
        if (Stopped()) return false;
        // An entry that cannot be stored fails the package rather than leaving it without that entry.
        if (m_zip.Add(m_base + suffix, bytes)) return true;
        return Fail("$$$/LookBrowser/ExportDialog/Labels/ErrorDuringExport=Error during look export.");
    }

    void Step(const char* literal) { Report(Tr(literal), false, false); }

    /// Reports the error as the export's end; the archive is closed and deleted.
    bool Fail(const char* literal) {
        m_zip.Abandon();
        Report(Tr(literal), true, true);
        return false;
    }

    /// A stop request ends the export quietly: whoever asked is going away.
    [[nodiscard]] bool Stopped() {
        if (!m_stop.stop_requested()) return false;
        m_zip.Abandon();
        return true;
    }

    void Report(const CKvString& message, bool error, bool finished) {
        if (m_status) m_status(message, error, finished);
    }

    IKvCompositingEngine& m_engine;
    CKvGrading& m_look;
    const CKvLookPackageContents& m_contents;
    const LookExportStatusSink& m_status;
    std::stop_token m_stop;
    CKvVerifiedZip m_zip;
    std::string m_base;
};

}  // namespace

bool ExportLookPackage(IKvCompositingEngine& engine, CKvGrading& look, CKvFrameBuffer* frame,
                       const CKvLookPackageContents& contents, const CKvString& path,
                       const LookExportStatusSink& status, std::stop_token stop) {
    CLookPackageWriter writer(engine, look, contents, status, std::move(stop));
    try {
        return writer.Run(frame, path);
    } catch (const std::bad_alloc&) {
        return writer.FailOnException(true);
    } catch (...) {
        return writer.FailOnException(false);
    }
}
