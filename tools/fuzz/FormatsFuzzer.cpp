// Feeds arbitrary bytes to every still-image reader, the DPX header and the atom and chunk walkers. A reader may
// refuse the bytes with a CKvError; anything else (a crash, a hang, a sanitizer report, another exception) is a
// finding. Findings are kept as small cases in tests/formats/.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Error.h"
#include "formats/AtomReader.h"
#include "formats/DpxHeader.h"
#include "formats/IffChunkReader.h"
#include "formats/ImageFileIO.h"
#include "formats/TargaFormat.h"

namespace {

void WalkAtoms(std::span<const std::uint8_t> bytes) {
    CKvMemorySource source(bytes);
    CKvAtomReader reader(source);
    // Depth first, with a bound on the steps: every step either enters or leaves an atom.
    for (int step = 0; step < 4096; ++step) {
        if (reader.EnterAtom() == 0 && !reader.LeaveAtom()) break;
    }
}

void WalkChunks(std::span<const std::uint8_t> bytes) {
    CKvIffChunkReader reader(bytes.data(), bytes.size());
    CKvIffChunkHeader header;
    for (int step = 0; step < 4096; ++step) {
        if (!reader.ReadChunkHeader(header) && !reader.LeaveChunk()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const CKvString path("fuzz.yuv");
    const CKvImageFileIO& io = CKvImageFileIO::Instance();
    for (std::uint32_t i = 0; i < io.GetCount(); ++i) {
        const CKvImageFileFormat* format = io.GetFormat(i);
        if (!format->Probe(bytes, path.View())) continue;
        try {
            (void)format->Read(bytes, path);
        } catch (const CKvError&) {
        }
    }
    // Targa has no signature: its reader also sees what its probe turns away.
    try {
        (void)CKvTargaFormat().Read(bytes, path);
    } catch (const CKvError&) {
    }
    try {
        (void)io.Read(bytes, path);
    } catch (const CKvError&) {
    }
    try {
        const CKvDpxHeader header = CKvDpxHeader::Parse(bytes, path);
        (void)header.GetTimeCodeText();
        (void)header.Serialize();
    } catch (const CKvError&) {
    }
    WalkAtoms(bytes);
    WalkChunks(bytes);
    return 0;
}
