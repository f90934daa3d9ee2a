#include "formats/JpegFormat.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/DecodeLimits.h"
#include "formats/ExifProperties.h"
#include "formats/FormatOptions.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"

// libjpeg reports errors through `error_exit`, which must not return: ours jumps back to the setjmp of the
// call that failed. Those functions hold no object with a destructor; the guards of their callers destroy the
// library's objects, so an error neither leaks nor ends the process.
namespace {

struct JpegError {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = "";
    int damage = 0;  // the first warning that means lost or corrupt pixels, 0 when none
};

[[noreturn]] void OnError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (level >= 0 || error->damage != 0) return;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC || code == JWRN_HUFF_BAD_CODE ||
        code == JWRN_BOGUS_PROGRESSION) {
        error->damage = code;
        info->err->format_message(info, error->message);
    }
}

// A progressive file may hold any number of scans, each a pass over the whole picture; beyond this many the
// file is refused rather than decoded for minutes.
constexpr int kMaxScans = 1000;

void OnProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > kMaxScans) ERREXIT(common, JERR_NOTIMPL);
}

struct Decoder {
    jpeg_decompress_struct info{};
    JpegError error;
    jpeg_progress_mgr progress{};
    bool created = false;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

bool StartDecoding(Decoder& d, std::span<const std::uint8_t> bytes) {
    d.info.err = jpeg_std_error(&d.error.manager);
    d.error.manager.error_exit = OnError;
    d.error.manager.emit_message = OnMessage;
    if (setjmp(d.error.jump)) return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.info.mem->max_memory_to_use = std::size_t{1} << 30;
    d.progress.progress_monitor = OnProgress;
    d.info.progress = &d.progress;
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&d.info, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_read_header(&d.info, TRUE);
    const J_COLOR_SPACE space = d.info.jpeg_color_space;
    d.info.out_color_space = space == JCS_GRAYSCALE                   ? JCS_GRAYSCALE
                             : space == JCS_CMYK || space == JCS_YCCK ? JCS_CMYK
                                                                      : JCS_RGB;
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

bool DecodeLines(Decoder& d, std::uint8_t* pixels, std::size_t rowBytes) {
    if (setjmp(d.error.jump)) return false;
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = pixels + d.info.output_scanline * rowBytes;
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

struct Encoder {
    jpeg_compress_struct info{};
    JpegError error;
    unsigned char* buffer = nullptr;  // the library's, freed with malloc's free
    unsigned long size = 0;
    bool created = false;
    ~Encoder() {
        if (created) jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

bool EncodeLines(Encoder& e, std::uint32_t width, std::uint32_t height, int components, int quality, double aspect,
                 std::uint8_t* pixels) {
    e.info.err = jpeg_std_error(&e.error.manager);
    e.error.manager.error_exit = OnError;
    if (setjmp(e.error.jump)) return false;
    jpeg_create_compress(&e.info);
    e.created = true;
    jpeg_mem_dest(&e.info, &e.buffer, &e.size);
    e.info.image_width = width;
    e.info.image_height = height;
    e.info.input_components = components;
    e.info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    if (aspect != 1.0 && aspect > 0) {
        // The pixel aspect as the density: across over down (72 dots per inch across).
        e.info.density_unit = 1;
        e.info.X_density = 72;
        e.info.Y_density = static_cast<UINT16>(std::clamp(72.0 * aspect + 0.5, 1.0, 65535.0));
    }
    jpeg_start_compress(&e.info, TRUE);
    const std::size_t rowBytes = std::size_t{width} * static_cast<std::size_t>(components);
    while (e.info.next_scanline < e.info.image_height) {
        JSAMPROW row = pixels + e.info.next_scanline * rowBytes;
        jpeg_write_scanlines(&e.info, &row, 1);
    }
    jpeg_finish_compress(&e.info);
    return true;
}

}  // namespace

bool CKvJpegFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::unique_ptr<CKvStillImage> CKvJpegFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    if (!Probe(bytes, path.View())) Fail(path, "it is not a JPEG file");
    Decoder d;
    if (!StartDecoding(d, bytes)) Fail(path, d.error.message);
    // The saved markers live in the decoder's picture memory, which finishing the decoding frees: copied now.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> markers;
    for (jpeg_saved_marker_ptr marker = d.info.marker_list; marker; marker = marker->next)
        markers.emplace_back(marker->marker,
                             std::vector<std::uint8_t>(marker->data, marker->data + marker->data_length));
    const std::uint32_t width = d.info.output_width, height = d.info.output_height;
    const int components = d.info.out_color_components;
    const bool grey = components == 1;
    // Every 8 x 8 block of every component takes at least a bit.
    if (kvlimits::ClaimsMoreThanItHolds(std::uint64_t{width} * height * static_cast<std::uint64_t>(components),
                                        bytes.size(), 4096)) {
        Fail(path,
             "the file is too small for its " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    auto image = NewImage(path, width, height, grey ? 1 : 3, 8);
    const std::size_t rowBytes = std::size_t{width} * static_cast<std::size_t>(components);
    std::vector<std::uint8_t> pixels(rowBytes * height);
    if (!DecodeLines(d, pixels.data(), rowBytes)) Fail(path, d.error.message);
    if (d.error.damage != 0) Fail(path, d.error.message);

    const bool cmyk = d.info.out_color_space == JCS_CMYK;
    // Adobe's CMYK files store the inks inverted.
    const bool inverted = cmyk && d.info.saw_Adobe_marker;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = pixels.data() + y * rowBytes;
        std::uint16_t* out = image->Row(y);
        if (!cmyk) {
            std::copy_n(in, rowBytes, out);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = in + 4 * std::size_t{x};
            const unsigned k = inverted ? p[3] : 255u - p[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned ink = inverted ? p[c] : 255u - p[c];
                out[3 * std::size_t{x} + c] = static_cast<std::uint16_t>((ink * k + 127) / 255);
            }
        }
    }
    if (d.info.saw_JFIF_marker && d.info.X_density > 0 && d.info.Y_density > 0 && d.info.density_unit <= 2) {
        image->SetPixelAspect(static_cast<double>(d.info.Y_density) / d.info.X_density);
    }
    kvproperty::SetPictureProperties(*image);
    kvproperty::SetText(*image, "Src.Codec", d.info.progressive_mode ? "Progressive JPEG" : "JPEG");
    for (const auto& [kind, data] : markers) {
        if (kind == JPEG_COM && !data.empty()) {
            std::string text(data.begin(), data.end());
            while (!text.empty() && text.back() == '\0') text.pop_back();
            kvproperty::SetText(*image, "Src.Notes", text);
        }
        constexpr char kExif[] = "Exif\0";  // and a second NUL
        if (kind == JPEG_APP0 + 1 && data.size() > 6 && std::memcmp(data.data(), kExif, 6) == 0)
            KvReadExifProperties(std::span(data).subspan(6), *image);
    }
    return image;
}

bool CKvJpegFormat::CanWriteFrame(const CKvStillImage& image) const {
    const std::uint32_t c = image.Channels();
    return (c == 1 || c == 3 || c == 4) && image.BitDepth() >= 1 && image.BitDepth() <= 16 && image.Width() > 0 &&
           image.Height() > 0 && image.Width() <= JPEG_MAX_DIMENSION && image.Height() <= JPEG_MAX_DIMENSION;
}

CKvString CKvJpegFormat::GetOptionsMarkup() const {
    return CKvString(
        "Quality<tab><SLIDER name=\"IntegerQuality\" min=\"1\" max=\"100\" step=\"1\" default=\"90\" "
        "size=\"200\"><br>");
}

bool CKvJpegFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                           CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("JPEG takes grey, RGB or RGBA pictures of integer samples up to 65500 pixels a side");
        return false;
    }
    const int quality = std::clamp(kvoptions::GetInt(options, "IntegerQuality", 90), 1, 100);
    const int components = image.Channels() == 1 ? 1 : 3;
    const std::uint32_t channels = image.Channels();
    const std::size_t rowBytes = std::size_t{image.Width()} * static_cast<std::size_t>(components);
    std::vector<std::uint8_t> pixels(rowBytes * image.Height());
    std::vector<std::uint16_t> scratch(image.RowSamples());
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        std::copy_n(image.Row(y), scratch.size(), scratch.data());
        kvpacking::Rescale(scratch.data(), scratch.size(), image.BitDepth(), 8);
        std::uint8_t* row = pixels.data() + y * rowBytes;
        for (std::uint32_t x = 0; x < image.Width(); ++x) {
            for (int c = 0; c < components; ++c) {
                row[std::size_t{x} * components + c] =
                    static_cast<std::uint8_t>(scratch[std::size_t{x} * channels + c]);
            }
        }
    }
    Encoder e;
    if (!EncodeLines(e, image.Width(), image.Height(), components, quality, image.PixelAspect(), pixels.data())) {
        error = CKvString(std::string("libjpeg could not write the picture: ") + e.error.message);
        return false;
    }
    out.insert(out.end(), e.buffer, e.buffer + e.size);
    return true;
}
