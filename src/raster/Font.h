#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "core/Mutex.h"
#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"

class CKvRasterImage;

/// One rendered character at one size. Shared: a caller keeps a glyph alive after the cache lets it go.
struct CKvGlyph {
    /// Low 32 bits the size in 26.6 fixed point; high 32 bits the character's UTF-8 bytes, first byte lowest.
    std::uint64_t key = 0;
    std::int32_t index = 0;
    /// Bitmap left bearing in pixels.
    std::int32_t left = 0;
    /// Minus the bitmap top: the bitmap's first row lies this many pixels below the baseline (negative above).
    std::int32_t topOffset = 0;
    /// Advance in whole pixels.
    std::int32_t advanceX = 0;
    std::int32_t advanceY = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;
    /// 8-bit coverage, width × rows, rows top to bottom.
    std::vector<std::uint8_t> coverage;
};

/// Measured extent of a text.
struct CKvTextSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const CKvTextSize&, const CKvTextSize&) = default;
};

/// A FreeType face opened from a font file in memory, with a cache of rendered glyphs (at most 1024, the oldest
/// inserted goes first). Sizes are pixels: size s sets the face to s points at 72 dots per inch. Texts are
/// NUL-terminated UTF-8; lines end at CR or LF, and CR LF or LF CR is one break. Safe to call from any thread:
/// every operation holds the font's re-entrant lock, because loader threads draw error frames with the UI's fonts.
class CKvFont {
public:
    /// Takes over the bytes of a font file; null when FreeType cannot open them as face 0.
    [[nodiscard]] static std::unique_ptr<CKvFont> CreateFromMemory(std::vector<std::uint8_t> bytes);
    /// The process-wide font without a face: it measures every text as empty lines and draws nothing.
    [[nodiscard]] static CKvFont& GetDefaultFont();
    ~CKvFont();
    CKvFont(const CKvFont&) = delete;
    CKvFont& operator=(const CKvFont&) = delete;

    /// Width from the first glyph's ink to the last glyph's ink of the widest line, and the height of the lines.
    /// The bearings are those of the widest line; `previousGlyph` carries kerning in and out of the first line.
    [[nodiscard]] CKvTextSize MeasureText(const char* text, float size, std::int32_t* firstBearing = nullptr,
                                          std::int32_t* lastBearing = nullptr, std::int32_t* previousGlyph = nullptr);
    /// The text shortened, at its start or end, to fit `maximumWidth`, with "..." where it was cut when asked.
    /// Cuts fall between characters.
    [[nodiscard]] CKvString ElideText(const char* text, float size, std::int32_t maximumWidth, bool atStart,
                                      bool withEllipsis);
    /// Draws the text at `point` by the alignment codes (horizontal 0 left, 1 right, 2 centred; vertical 2 centred
    /// block, 3 top of the first line, 4 baseline of the first line, 5 bottom of the block; others draw nothing)
    /// into the target, within `clip` and the target. `colour` is in the target's channel order, not premultiplied.
    /// The drawn boxes are united into `dirty` when given.
    void DrawText(CKvRasterImage& target, const char* text, CKvPoint point, const CKvRect& clip, float size,
                  std::uint32_t colour, std::int32_t horizontal, std::int32_t vertical, CKvRect* dirty = nullptr,
                  std::int32_t* previousGlyph = nullptr);

    /// The glyph of one UTF-8 character (at most 4 bytes); null without a face or when memory runs out.
    [[nodiscard]] std::shared_ptr<const CKvGlyph> GetGlyph(const char* bytes, std::int32_t length, float size);
    /// Kerning in whole pixels between two glyph indexes; 0 when the face has none.
    [[nodiscard]] std::int32_t GetKerning(std::int32_t left, std::int32_t right, float size);

    /// The scaled metrics: ceil(ascender × s / units per EM), ceil(descent × s / …), ceil(height × s / …) + 1.
    [[nodiscard]] std::int32_t Ascent(float size) const;
    [[nodiscard]] std::int32_t Descent(float size) const;
    [[nodiscard]] std::int32_t LinePitch(float size) const;
    [[nodiscard]] std::size_t CachedGlyphCount();

    static constexpr std::size_t kMaxCachedGlyphs = 1024;

    /// The metrics in font units, as the face gives them.
    struct Metrics {
        std::int32_t height = 0;
        std::int32_t ascender = 0;
        std::int32_t descent = 0;  // positive below the baseline
        std::int32_t maxAdvance = 0;
        std::int32_t unitsPerEm = 1;
    };
    [[nodiscard]] const Metrics& GetMetrics() const { return m_metrics; }

private:
    struct Face;
    CKvFont();
    struct LineResult;
    LineResult MeasureLine(const char* text, float size, std::int32_t previous);
    void SetSize(std::uint32_t size26);

    std::vector<std::uint8_t> m_bytes;  // the font file; the face reads it for its lifetime
    std::unique_ptr<Face> m_face;       // null for the default font
    Metrics m_metrics;
    bool m_hasKerning = false;

    CKvMutex m_mutex;
    struct Guarded {                    // by m_mutex
        std::uint32_t currentSize = 0;  // 26.6; 0 until first set
        std::map<std::uint64_t, std::shared_ptr<const CKvGlyph>> glyphs;
        std::deque<std::uint64_t> insertionOrder;  // oldest first
    } m_guarded;
};
