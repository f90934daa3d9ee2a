#include "formats/PngFormat.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "formats/DecodeLimits.h"
#include "formats/FormatOptions.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"

// libpng reports errors by a long jump back to the setjmp of the call that failed. The functions that set the
// jump hold no object with a destructor, so nothing is skipped; the library's structures are freed by the
// guards of their callers, and no error ends the process.
namespace {

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const std::uint8_t> input;
    std::size_t at = 0;
    std::vector<std::uint8_t>* output = nullptr;
    char error[256] = "";
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep target, png_size_t count) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > state->input.size() - state->at) png_error(png, "the file is truncated");
    std::memcpy(target, state->input.data() + state->at, count);
    state->at += count;
}

void WriteBytes(png_structp png, png_bytep source, png_size_t count) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    state->output->insert(state->output->end(), source, source + count);
}
void FlushBytes(png_structp) {}

class ReadGuard {
public:
    explicit ReadGuard(PngState& state) : m_state(state) {
        state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
        if (state.png) state.info = png_create_info_struct(state.png);
    }
    ~ReadGuard() { png_destroy_read_struct(&m_state.png, m_state.info ? &m_state.info : nullptr, nullptr); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    PngState& m_state;
};

class WriteGuard {
public:
    explicit WriteGuard(PngState& state) : m_state(state) {
        state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
        if (state.png) state.info = png_create_info_struct(state.png);
    }
    ~WriteGuard() { png_destroy_write_struct(&m_state.png, m_state.info ? &m_state.info : nullptr); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    PngState& m_state;
};

struct Layout {
    png_uint_32 width = 0, height = 0;
    int channels = 0, bits = 0;
    png_size_t rowBytes = 0;
};

// Reads the header and sets the transformations: palettes, low-depth grey and transparency chunks widen to
// 8 bits, grey with alpha to RGBA. 16-bit samples stay as the file holds them, big-endian.
bool ReadHeader(PngState& state, Layout& layout) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_set_read_fn(state.png, &state, ReadBytes);
    png_set_user_limits(state.png, 1u << 20, 1u << 20);
    png_set_chunk_malloc_max(state.png, png_alloc_size_t{64} << 20);
    png_read_info(state.png, state.info);
    const int type = png_get_color_type(state.png, state.info);
    const int depth = png_get_bit_depth(state.png, state.info);
    const bool transparency = png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(state.png);
    if (transparency) png_set_tRNS_to_alpha(state.png);
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && alpha) png_set_gray_to_rgb(state.png);
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    layout.width = png_get_image_width(state.png, state.info);
    layout.height = png_get_image_height(state.png, state.info);
    layout.channels = png_get_channels(state.png, state.info);
    layout.bits = png_get_bit_depth(state.png, state.info);
    layout.rowBytes = png_get_rowbytes(state.png, state.info);
    return true;
}

bool ReadRows(PngState& state, png_bytepp rows) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_read_image(state.png, rows);
    png_read_end(state.png, state.info);  // the text chunks after the pixels
    return true;
}

bool WriteAll(PngState& state, const Layout& layout, int level, double aspect, png_bytepp rows) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_set_write_fn(state.png, &state, WriteBytes, FlushBytes);
    png_set_compression_level(state.png, level);
    const int type = layout.channels == 1   ? PNG_COLOR_TYPE_GRAY
                     : layout.channels == 3 ? PNG_COLOR_TYPE_RGB
                                            : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(state.png, state.info, layout.width, layout.height, layout.bits, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (aspect != 1.0 && aspect > 0) {
        // Pixels per metre: 72 dots per inch across, the height's density scaled by the aspect.
        png_set_pHYs(state.png, state.info, 2835, static_cast<png_uint_32>(2835 * aspect + 0.5), PNG_RESOLUTION_METER);
    }
    png_write_info(state.png, state.info);
    png_write_image(state.png, rows);
    png_write_end(state.png, nullptr);
    return true;
}

}  // namespace

bool CKvPngFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

std::unique_ptr<CKvStillImage> CKvPngFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    if (!Probe(bytes, path.View())) Fail(path, "it is not a PNG file");
    PngState state;
    state.input = bytes;
    const ReadGuard guard(state);
    if (!state.png || !state.info) Fail(path, "libpng could not start");
    Layout layout;
    if (!ReadHeader(state, layout)) Fail(path, state.error);
    if (layout.channels != 1 && layout.channels != 3 && layout.channels != 4) Fail(path, "its channels are not read");
    // Deflate stops near 1032 bytes a byte; one-bit grey and palettes widen that to at most 16 times.
    if (kvlimits::ClaimsMoreThanItHolds(std::uint64_t{layout.width} * layout.height * layout.channels, bytes.size(),
                                        16384)) {
        Fail(path, "the file is too small for its " + std::to_string(layout.width) + " x " +
                       std::to_string(layout.height) + " pixels");
    }
    auto image = NewImage(path, layout.width, layout.height, static_cast<std::uint32_t>(layout.channels),
                          static_cast<std::uint32_t>(layout.bits));
    std::vector<std::uint8_t> pixels(layout.rowBytes * layout.height);
    std::vector<png_bytep> rows(layout.height);
    for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = pixels.data() + y * layout.rowBytes;
    if (!ReadRows(state, rows.data())) Fail(path, state.error);

    for (png_uint_32 y = 0; y < layout.height; ++y) {
        const std::uint8_t* in = rows[y];
        std::uint16_t* out = image->Row(y);
        const std::size_t count = image->RowSamples();
        if (layout.bits == 16) {
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(in[2 * i] << 8 | in[2 * i + 1]);
        } else {
            std::copy_n(in, count, out);
        }
    }
    png_uint_32 xDensity = 0, yDensity = 0;
    int unit = 0;
    if (png_get_pHYs(state.png, state.info, &xDensity, &yDensity, &unit) && xDensity > 0 && yDensity > 0) {
        image->SetPixelAspect(static_cast<double>(yDensity) / xDensity);
    }
    kvproperty::SetPictureProperties(*image);
    kvproperty::SetText(*image, "Src.Codec", "Deflate");
    png_textp texts = nullptr;
    const int textCount = png_get_text(state.png, state.info, &texts, nullptr);
    const struct {
        const char* key;
        const char* property;
    } keys[] = {{"Author", "Src.Creator"}, {"Copyright", "Src.Copyright"},       {"Description", "Src.Notes"},
                {"Comment", "Src.Notes"},  {"Creation Time", "Src.FileCreated"}, {"Source", "Src.CameraModel"}};
    for (int i = 0; i < textCount; ++i) {
        for (const auto& [key, property] : keys) {
            if (texts[i].key && texts[i].text && std::strcmp(texts[i].key, key) == 0) {
                kvproperty::SetText(*image, property, texts[i].text);
            }
        }
    }
    return image;
}

bool CKvPngFormat::CanWriteFrame(const CKvStillImage& image) const {
    const std::uint32_t c = image.Channels();
    return (c == 1 || c == 3 || c == 4) && image.BitDepth() >= 1 && image.BitDepth() <= 16 && image.Width() > 0 &&
           image.Height() > 0 && image.Width() <= 0x7FFFFFFF && image.Height() <= 0x7FFFFFFF;
}

CKvString CKvPngFormat::GetOptionsMarkup() const {
    return kvoptions::BitDepthMarkup(false) + CKvString(
                                                  "Compression level<tab><DROPDOWN name=\"CompressionLevel\" items=\"0 "
                                                  "(none),1,2,3,4,5,6,7,8,9 (smallest)\" "
                                                  "values=\"0,1,2,3,4,5,6,7,8,9\" default=\"6\" size=\"120\"><br>");
}

bool CKvPngFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                          CKvString& error) const {
    if (!CanWriteFrame(image)) {
        error = CKvString("PNG takes grey, RGB or RGBA pictures of integer samples");
        return false;
    }
    const int bits = kvoptions::WrittenBitDepth(options, image.BitDepth(), false, 16);
    const int level = kvoptions::GetInt(options, "CompressionLevel", 6);
    if ((bits != 8 && bits != 16) || level < 0 || level > 9) {
        error = CKvString("the PNG options ask for " + std::to_string(bits) + " bits and compression level " +
                          std::to_string(level) + "; 8 or 16 bits and levels 0 to 9 are written");
        return false;
    }
    Layout layout;
    layout.width = image.Width();
    layout.height = image.Height();
    layout.channels = static_cast<int>(image.Channels());
    layout.bits = bits;
    layout.rowBytes = image.RowSamples() * static_cast<std::size_t>(bits / 8);
    std::vector<std::uint8_t> pixels(layout.rowBytes * layout.height);
    std::vector<png_bytep> rows(layout.height);
    std::vector<std::uint16_t> scratch(image.RowSamples());
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        rows[y] = pixels.data() + y * layout.rowBytes;
        std::copy_n(image.Row(y), scratch.size(), scratch.data());
        kvpacking::Rescale(scratch.data(), scratch.size(), image.BitDepth(), static_cast<std::uint32_t>(bits));
        for (std::size_t i = 0; i < scratch.size(); ++i) {
            if (bits == 8) {
                rows[y][i] = static_cast<std::uint8_t>(scratch[i]);
            } else {
                rows[y][2 * i] = static_cast<std::uint8_t>(scratch[i] >> 8);
                rows[y][2 * i + 1] = static_cast<std::uint8_t>(scratch[i]);
            }
        }
    }
    const std::size_t start = out.size();
    PngState state;
    state.output = &out;
    const WriteGuard guard(state);
    if (!state.png || !state.info || !WriteAll(state, layout, level, image.PixelAspect(), rows.data())) {
        out.resize(start);
        error = CKvString(std::string("libpng could not write the picture: ") + state.error);
        return false;
    }
    return true;
}
