#include "formats/GifFormat.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/DecodeLimits.h"
#include "formats/PropertyText.h"

namespace {

struct MemoryInput {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int ReadInput(GifFileType* gif, GifByteType* target, int count) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(count < 0 ? 0 : static_cast<std::size_t>(count), input->bytes.size() - input->at);
    std::memcpy(target, input->bytes.data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

/// An open giflib decoder; closed (and its memory freed) on every path.
class GifHandle {
public:
    explicit GifHandle(MemoryInput& input) { m_gif = DGifOpen(&input, ReadInput, &m_openError); }
    ~GifHandle() {
        if (m_gif) DGifCloseFile(m_gif, nullptr);
    }
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;
    [[nodiscard]] GifFileType* Get() const { return m_gif; }
    [[nodiscard]] std::string Error() const {
        const char* text = GifErrorString(m_gif ? m_gif->Error : m_openError);
        return text ? text : "the file is damaged";
    }

private:
    GifFileType* m_gif = nullptr;
    int m_openError = 0;
};

}  // namespace

bool CKvGifFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0 && (bytes[4] == '7' || bytes[4] == '9') &&
           bytes[5] == 'a';
}

std::unique_ptr<CKvStillImage> CKvGifFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    if (!Probe(bytes, path.View())) Fail(path, "it is not a GIF file");
    MemoryInput input;
    input.bytes = bytes;
    const GifHandle handle(input);
    GifFileType* gif = handle.Get();
    if (!gif) Fail(path, handle.Error());

    int transparent = NO_TRANSPARENT_COLOR;
    std::string comment;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) Fail(path, handle.Error());
        if (record == TERMINATE_RECORD_TYPE) Fail(path, "the file holds no picture");
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record != EXTENSION_RECORD_TYPE) Fail(path, "the file is damaged");
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) Fail(path, handle.Error());
        for (bool first = true; block; first = false) {
            if (code == GRAPHICS_EXT_FUNC_CODE && first) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                }
            } else if (code == COMMENT_EXT_FUNC_CODE) {
                comment.append(reinterpret_cast<const char*>(block + 1), block[0]);
            }
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) Fail(path, handle.Error());
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) Fail(path, handle.Error());
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0) Fail(path, "its picture has no pixels");
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) Fail(path, "it has no colour table");

    // The logical screen holds the picture; a screen too small for it (as some writers leave it) grows.
    const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t{desc.Left} + desc.Width);
    const std::int64_t height = std::max<std::int64_t>(gif->SHeight, std::int64_t{desc.Top} + desc.Height);
    const bool alpha = transparent != NO_TRANSPARENT_COLOR;
    const std::uint32_t channels = alpha ? 4 : 3;
    // A 12-bit code stands for at most 4096 pixels; a screen far beyond its picture is no real file either.
    if (kvlimits::ClaimsMoreThanItHolds(static_cast<std::uint64_t>(width * height) * channels, bytes.size(), 16384)) {
        Fail(path,
             "the file is too small for its " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    auto image = NewImage(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), channels, 8);
    auto colourOf = [&](int index, std::uint16_t* out) {
        if (index >= 0 && index < map->ColorCount) {
            out[0] = map->Colors[index].Red, out[1] = map->Colors[index].Green, out[2] = map->Colors[index].Blue;
        } else {
            out[0] = out[1] = out[2] = 0;
        }
        if (alpha) out[3] = index == transparent ? 0 : 255;
    };
    std::uint16_t background[4] = {0, 0, 0, 0};
    if (!alpha && gif->SColorMap) colourOf(gif->SBackGroundColor, background);
    for (std::uint32_t y = 0; y < image->Height(); ++y) {
        std::uint16_t* row = image->Row(y);
        for (std::uint32_t x = 0; x < image->Width(); ++x) std::copy_n(background, channels, row + x * channels);
    }

    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    auto putLine = [&](int y) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) Fail(path, handle.Error());
        std::uint16_t* row = image->Row(static_cast<std::uint32_t>(desc.Top + y));
        for (int x = 0; x < desc.Width; ++x) colourOf(line[x], row + std::size_t(desc.Left + x) * channels);
    };
    if (desc.Interlace) {
        // Four passes: every 8th line from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) putLine(y);
        }
    } else {
        for (int y = 0; y < desc.Height; ++y) putLine(y);
    }
    if (gif->AspectByte != 0) image->SetPixelAspect((gif->AspectByte + 15) / 64.0);
    kvproperty::SetPictureProperties(*image);
    kvproperty::SetText(*image, "Src.Codec", "LZW");
    kvproperty::SetText(*image, "Src.Notes", comment);
    return image;
}
