#include "raster/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "raster/RasterImage.h"
#include "raster/SpanKernels.h"

namespace {

/// The process-wide FreeType library, opened on first use. Every face holds a reference, so that the library
/// outlives the fonts that static objects (the resource bundle, the default font) release at exit.
class FreeTypeLibrary {
public:
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    }
    ~FreeTypeLibrary() {
        if (m_library != nullptr) FT_Done_FreeType(m_library);
    }
    [[nodiscard]] FT_Library Get() const { return m_library; }
    /// Held around FT_New_Memory_Face and FT_Done_Face, which use the library and must not run concurrently.
    CKvMutex mutex;

private:
    FT_Library m_library = nullptr;
};

std::shared_ptr<FreeTypeLibrary> SharedLibrary() {
    static const std::shared_ptr<FreeTypeLibrary> library = std::make_shared<FreeTypeLibrary>();
    return library;
}

std::uint32_t Size26(float size) {
    return static_cast<std::uint32_t>(std::floor(size * 64.0f + 0.5f));
}

/// One character's code as a single UTF-16 unit; 32 for characters above U+FFFF and invalid sequences.
std::uint32_t CharacterCode(const unsigned char* b, std::int32_t length) {
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    switch (length) {
        case 1:
            return b[0] < 0x80 ? b[0] : 32;
        case 2:
            code = b[0] & 0x1Fu, minimum = 0x80;
            break;
        case 3:
            code = b[0] & 0x0Fu, minimum = 0x800;
            break;
        default:
            return 32;  // four bytes lie above U+FFFF
    }
    for (std::int32_t i = 1; i < length; ++i) {
        if ((b[i] & 0xC0) != 0x80) return 32;
        code = (code << 6) | (b[i] & 0x3Fu);
    }
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF)) return 32;
    return code;
}

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

/// The position after one line break at `p` (a CR LF or LF CR pair counts once).
const char* SkipBreak(const char* p) {
    if (!IsBreak(*p)) return p;
    const char first = *p++;
    if (IsBreak(*p) && *p != first) ++p;
    return p;
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// The bytes that a lead byte announces (1 for ASCII, 0 for a continuation byte).
std::size_t SequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte < 0x80) return 1;
    if (byte < 0xC0) return 0;
    return static_cast<std::size_t>(std::countl_one(byte));
}

}  // namespace

struct CKvFont::Face {
    std::shared_ptr<FreeTypeLibrary> library = SharedLibrary();
    FT_Face face = nullptr;
    ~Face() {
        if (face != nullptr) {
            CKvMutexLock lock(&library->mutex);
            FT_Done_Face(face);
        }
    }
};

struct CKvFont::LineResult {
    std::int32_t width = -1;  // -1: no text
    std::int32_t firstBearing = 0;
    std::int32_t lastBearing = 0;
    std::int32_t previous = 0;
    const char* next = nullptr;
};

CKvFont::CKvFont() = default;
CKvFont::~CKvFont() = default;

std::unique_ptr<CKvFont> CKvFont::CreateFromMemory(std::vector<std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return nullptr;
    std::unique_ptr<CKvFont> font(new CKvFont());
    font->m_bytes = std::move(bytes);
    auto face = std::make_unique<Face>();
    {
        CKvMutexLock lock(&face->library->mutex);
        FT_Library library = face->library->Get();
        if (library == nullptr) return nullptr;
        if (FT_New_Memory_Face(library, font->m_bytes.data(), static_cast<FT_Long>(font->m_bytes.size()), 0,
                               &face->face) != 0) {
            face->face = nullptr;
            return nullptr;
        }
    }
    const FT_Face f = face->face;
    font->m_metrics.height = f->height;
    font->m_metrics.ascender = f->ascender;
    font->m_metrics.descent = -f->descender;
    font->m_metrics.maxAdvance = f->max_advance_width;
    font->m_metrics.unitsPerEm = f->units_per_EM != 0 ? f->units_per_EM : 1;
    font->m_hasKerning = FT_HAS_KERNING(f);
    font->m_face = std::move(face);
    return font;
}

CKvFont& CKvFont::GetDefaultFont() {
    static CKvFont font;
    return font;
}

std::int32_t CKvFont::Ascent(float size) const {
    return static_cast<std::int32_t>(std::ceil(float(m_metrics.ascender) * size / float(m_metrics.unitsPerEm)));
}

std::int32_t CKvFont::Descent(float size) const {
    return static_cast<std::int32_t>(std::ceil(float(m_metrics.descent) * size / float(m_metrics.unitsPerEm)));
}

std::int32_t CKvFont::LinePitch(float size) const {
    return static_cast<std::int32_t>(std::ceil(float(m_metrics.height) * size / float(m_metrics.unitsPerEm))) + 1;
}

std::size_t CKvFont::CachedGlyphCount() {
    CKvMutexLock lock(&m_mutex);
    return m_guarded.glyphs.size();
}

void CKvFont::SetSize(std::uint32_t size26) {
    if (size26 == m_guarded.currentSize || m_face == nullptr) return;
    FT_Set_Char_Size(m_face->face, size26, size26, 72, 72);
    m_guarded.currentSize = size26;
}

std::shared_ptr<const CKvGlyph> CKvFont::GetGlyph(const char* bytes, std::int32_t length, float size) {
    if (m_face == nullptr || length < 1 || length > 4) return nullptr;
    CKvMutexLock lock(&m_mutex);
    const std::uint32_t size26 = Size26(size);
    std::uint32_t characterBytes = 0;
    for (std::int32_t i = 0; i < length; ++i)
        characterBytes |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    const std::uint64_t key = std::uint64_t{characterBytes} << 32 | size26;
    if (auto found = m_guarded.glyphs.find(key); found != m_guarded.glyphs.end()) return found->second;

    const std::uint32_t code = CharacterCode(reinterpret_cast<const unsigned char*>(bytes), length);
    SetSize(size26);
    const FT_Face face = m_face->face;
    std::shared_ptr<CKvGlyph> glyph;
    try {
        glyph = std::make_shared<CKvGlyph>();
        glyph->key = key;
        glyph->index = static_cast<std::int32_t>(FT_Get_Char_Index(face, code));
        // Rendered 8-bit coverage with light hinting. A glyph that fails to load keeps what the slot holds.
        FT_Load_Glyph(face, static_cast<FT_UInt>(glyph->index), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph->left = slot->bitmap_left;
        glyph->topOffset = -slot->bitmap_top;
        glyph->advanceX = static_cast<std::int32_t>(slot->advance.x >> 6);
        glyph->advanceY = static_cast<std::int32_t>(slot->advance.y >> 6);
        const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer != nullptr;
        glyph->width = gray ? static_cast<std::int32_t>(bitmap.width) : 0;
        glyph->rows = gray ? static_cast<std::int32_t>(bitmap.rows) : 0;
        glyph->coverage.resize(std::size_t(glyph->width) * std::size_t(glyph->rows));
        for (std::int32_t row = 0; row < glyph->rows; ++row) {
            const unsigned char* from = bitmap.pitch >= 0
                                            ? bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch
                                            : bitmap.buffer + std::ptrdiff_t(glyph->rows - 1 - row) * -bitmap.pitch;
            std::memcpy(glyph->coverage.data() + std::size_t(row) * glyph->width, from, std::size_t(glyph->width));
        }
        while (m_guarded.glyphs.size() >= kMaxCachedGlyphs && !m_guarded.insertionOrder.empty()) {
            m_guarded.glyphs.erase(m_guarded.insertionOrder.front());
            m_guarded.insertionOrder.pop_front();
        }
        m_guarded.glyphs.emplace(key, glyph);
        m_guarded.insertionOrder.push_back(key);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return glyph;
}

std::int32_t CKvFont::GetKerning(std::int32_t left, std::int32_t right, float size) {
    if (!m_hasKerning || m_face == nullptr) return 0;
    CKvMutexLock lock(&m_mutex);
    SetSize(Size26(size));
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(m_face->face, static_cast<FT_UInt>(left), static_cast<FT_UInt>(right), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0;
    return static_cast<std::int32_t>(delta.x >> 6);
}

CKvFont::LineResult CKvFont::MeasureLine(const char* text, float size, std::int32_t previous) {
    LineResult result;
    if (text == nullptr || *text == '\0') return result;
    std::int32_t sum = 0, rightBearing = 0;
    bool first = true;
    const char* p = text;
    while (*p != '\0' && !IsBreak(*p)) {
        const int length = CKvString::Utf8CharLength(p);
        if (length == 0) {
            ++p;
            continue;
        }
        if (length <= 4) {
            if (auto glyph = GetGlyph(p, length, size)) {
                std::int32_t d = glyph->left;
                if (previous != 0) d += GetKerning(previous, glyph->index, size);
                if (first)
                    result.firstBearing = d;
                else
                    sum += rightBearing + d;
                rightBearing = glyph->advanceX - glyph->left - glyph->width;
                previous = glyph->index;
                sum += glyph->width;
                first = false;
            }
        }
        p += length;
    }
    result.width = sum;
    result.lastBearing = rightBearing;
    result.previous = previous;
    result.next = SkipBreak(p);
    return result;
}

CKvTextSize CKvFont::MeasureText(const char* text, float size, std::int32_t* firstBearing, std::int32_t* lastBearing,
                                 std::int32_t* previousGlyph) {
    CKvMutexLock lock(&m_mutex);
    std::int32_t width = 0, lines = 0, first = 0, last = 0;
    std::int32_t previous = previousGlyph != nullptr ? *previousGlyph : 0;
    const char* p = text;
    while (p != nullptr && *p != '\0') {
        if (lines > 0) previous = 0;
        const LineResult line = MeasureLine(p, size, previous);
        previous = line.previous;
        if (line.width >= 0) {
            if (line.width > width) {
                width = line.width;
                first = line.firstBearing;
                last = line.lastBearing;
            } else if (line.width == width) {
                first = std::max(first, line.firstBearing);
                last = std::max(last, line.lastBearing);
            }
            ++lines;
        }
        p = line.next;
    }
    if (previousGlyph != nullptr) *previousGlyph = previous;
    CKvTextSize result;
    if (lines > 0) {
        result.width = width;
        result.height = Ascent(size) + (lines - 1) * LinePitch(size) + Descent(size) + 1;
    } else {
        first = last = 0;
    }
    if (firstBearing != nullptr) *firstBearing = first;
    if (lastBearing != nullptr) *lastBearing = last;
    return result;
}

CKvString CKvFont::ElideText(const char* text, float size, std::int32_t maximumWidth, bool atStart, bool withEllipsis) {
    CKvMutexLock lock(&m_mutex);
    if (text == nullptr) return CKvString();
    const std::int32_t w = MeasureText(text, size).width;
    if (w <= maximumWidth) return CKvString(text);
    std::int32_t e = 0, er = 0;
    if (withEllipsis) e = MeasureText("...", size, nullptr, &er).width;
    if (e >= maximumWidth) return CKvString();
    const std::int32_t m = std::max<std::int32_t>(
        1, static_cast<std::int32_t>(std::ceil(float(m_metrics.maxAdvance) * size / float(m_metrics.unitsPerEm))));
    const std::string whole(text);
    const std::size_t t = static_cast<std::size_t>((e + w - maximumWidth) / m);
    const CKvString ellipsis = withEllipsis ? CKvString("...") : CKvString();
    if (t >= whole.size()) return ellipsis;

    std::string rest = atStart ? whole.substr(t) : whole.substr(0, whole.size() - t);
    // Keep whole characters: a cut inside a UTF-8 sequence drops its broken part too.
    const auto mendCut = [&] {
        if (atStart) {
            std::size_t skip = 0;
            while (skip < rest.size() && IsContinuation(rest[skip])) ++skip;
            rest.erase(0, skip);
        } else {
            const std::size_t end = rest.size();
            std::size_t lead = end;
            while (lead > 0 && IsContinuation(rest[lead - 1])) --lead;
            if (lead == 0)
                rest.clear();
            else if (lead - 1 + SequenceLength(rest[lead - 1]) > end)
                rest.erase(lead - 1);
        }
    };
    mendCut();
    const auto fits = [&] {
        std::int32_t firstBearing = 0;
        const std::int32_t restWidth = MeasureText(rest.c_str(), size, &firstBearing).width;
        return maximumWidth >= e + er + restWidth + (withEllipsis ? firstBearing : 0);
    };
    while (!rest.empty() && !fits()) {
        std::size_t blanks = 0;
        if (atStart) {
            while (blanks < rest.size() && rest[blanks] == ' ') ++blanks;
            rest.erase(0, std::min(rest.size(), blanks + 1));
        } else {
            while (blanks < rest.size() && rest[rest.size() - 1 - blanks] == ' ') ++blanks;
            rest.erase(rest.size() - std::min(rest.size(), blanks + 1));
        }
        mendCut();
    }
    if (!withEllipsis) return CKvString(rest.c_str());
    return atStart ? ellipsis + CKvString(rest.c_str()) : CKvString(rest.c_str()) + ellipsis;
}

void CKvFont::DrawText(CKvRasterImage& target, const char* text, CKvPoint point, const CKvRect& clip, float size,
                       std::uint32_t colour, std::int32_t horizontal, std::int32_t vertical, CKvRect* dirty,
                       std::int32_t* previousGlyph) {
    CKvMutexLock lock(&m_mutex);
    if (text == nullptr || *text == '\0') return;
    const std::uint32_t bpp = target.GetBytesPerPixel();
    if ((bpp != 3 && bpp != 4) || target.GetData() == nullptr) return;
    // The clip never reaches outside the target.
    CKvRect box = clip;
    if (!box.Intersect(target.Bounds())) return;
    const std::uint32_t premultiplied = PremultiplyColour(colour);

    std::int32_t lines = 0;
    for (const char* p = text; *p != '\0';) {
        ++lines;
        while (*p != '\0' && !IsBreak(*p)) ++p;
        p = SkipBreak(p);
    }
    const std::int32_t asc = Ascent(size), pitch = LinePitch(size);
    std::int32_t baseline = 0;
    switch (vertical) {
        case 2:
            baseline = point.y + asc - (pitch * lines) / 2;
            break;
        case 3:
            baseline = point.y + asc;
            break;
        case 4:
            baseline = point.y;
            break;
        case 5:
            baseline = point.y + asc - pitch * lines;
            break;
        default:
            return;
    }
    std::uint8_t* const* rows = target.GetWritableRows();
    const std::ptrdiff_t rowStep = target.RowStep();
    bool firstLine = true;
    for (const char* p = text; *p != '\0'; baseline += pitch) {
        const LineResult line = MeasureLine(p, size, 0);
        const std::int32_t extent = line.width + line.firstBearing + line.lastBearing;
        std::int32_t pen = 0;
        switch (horizontal) {
            case 0:
                pen = point.x;
                break;
            case 1:
                pen = point.x - extent;
                break;
            case 2:
                pen = point.x - (extent >> 1);
                break;
            default:
                return;
        }
        std::int32_t previous = firstLine && previousGlyph != nullptr ? *previousGlyph : 0;
        firstLine = false;
        bool firstGlyph = true;
        while (*p != '\0' && !IsBreak(*p)) {
            const int length = CKvString::Utf8CharLength(p);
            if (length == 0) break;
            if (length <= 4) {
                if (auto glyph = GetGlyph(p, length, size)) {
                    if (previous != 0) pen += GetKerning(previous, glyph->index, size);
                    if (firstGlyph) pen -= glyph->left;
                    firstGlyph = false;
                    const CKvRect glyphBox{pen + glyph->left, baseline + glyph->topOffset,
                                           pen + glyph->left + glyph->width, baseline + glyph->topOffset + glyph->rows};
                    previous = glyph->index;
                    if (previousGlyph != nullptr) *previousGlyph = previous;
                    CKvRect visible = glyphBox;
                    if (visible.Intersect(box)) {
                        if (dirty != nullptr) dirty->Unite(visible);
                        CKvGlyphBlock block;
                        block.rows = visible.Height();
                        block.colour = premultiplied;
                        block.destinationStep = rowStep;
                        block.coverageStep = glyph->width;
                        const std::uint8_t* coverage = glyph->coverage.data() +
                                                       std::size_t(visible.top - glyphBox.top) * glyph->width +
                                                       std::size_t(visible.left - glyphBox.left);
                        std::uint8_t* destination = rows[visible.top] + std::size_t(visible.left) * bpp;
                        if (bpp == 4)
                            BlendGlyphRows(destination, coverage, visible.Width(), block);
                        else
                            BlendGlyphRows3(destination, coverage, visible.Width(), block);
                    }
                    pen += glyph->advanceX;
                }
            }
            p += length;
        }
        // Measurement skips a stray byte where drawing stops the line; both go on at the next line.
        p = line.next;
    }
}
