#include "colour/LookupTable.h"
#include "colour/LutFormats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace lutformats {

namespace {

constexpr std::string_view kTrimmed = "\n\t \r";
// The largest power of two that Truelight and mesh cubes are upsampled to.
constexpr std::uint32_t kUpsampleLimit = 128;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kTrimmed) - first + 1);
}

std::string Format(const char* format, long long a, long long b = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::uint32_t PowerOfTwoAtLeast(std::uint32_t value) {
    std::uint32_t p = 1;
    while (p < value && p < 0x80000000u) p <<= 1;
    return p;
}

// The entries per axis that a cube of `size` has after `UpsampleToPowerOfTwo(limit)`: a pre-LUT made before the
// upsampling must aim at the texel centres of that cube, not of the one in the file.
std::uint32_t UpsampledSize(std::uint32_t size, std::uint32_t limit) {
    if ((size & (size - 1)) == 0) return size;
    return std::min(PowerOfTwoAtLeast(size), limit);
}

void SetEntry(float* e, float r, float g, float b) {
    e[0] = r;
    e[1] = g;
    e[2] = b;
    e[3] = 1.0f;
}

// A pre-LUT's outputs are texel centres of the cube, so the cube's domain runs from the first centre to the last;
// without one the cube spans [0, 1].
void SetCubeDomain(CKvLut& lut) {
    const float n = float(lut.GetSize());
    if (lut.GetNext())
        lut.SetUniformDomain(0.5f / n, 1 - 0.5f / n);
    else
        lut.SetUniformDomain(0, 1);
}

}  // namespace

// ---- Scanner ----

void CScanner::SkipBlanks() {
    while (!m_text.empty() && IsBlank(m_text.front())) m_text.remove_prefix(1);
}

bool CScanner::Float(float& out) {
    SkipBlanks();
    std::string_view rest = m_text;
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '-') return false;
    }
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), out);
    if (result.ec == std::errc::result_out_of_range) {
        // As the C library reads it: out of range saturates.
        double wide = 0;
        std::from_chars(rest.data(), rest.data() + rest.size(), wide);
        out = float(wide);
    } else if (result.ec != std::errc()) {
        return false;
    }
    m_text.remove_prefix(std::size_t(result.ptr - m_text.data()));
    return true;
}

template <class Integer>
bool CScanner::Integral(Integer& out) {
    SkipBlanks();
    std::string_view rest = m_text;
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), out);
    if (result.ec != std::errc()) return false;
    m_text.remove_prefix(std::size_t(result.ptr - m_text.data()));
    return true;
}

bool CScanner::UInt(std::uint32_t& out) {
    return Integral(out);
}
bool CScanner::Int(std::int32_t& out) {
    return Integral(out);
}

bool CScanner::Literal(std::string_view literal) {
    // As the C library's scanning reads a format: a blank matches any run of blanks, or none; every other
    // character itself. Blanks before the literal are skipped.
    std::string_view rest = m_text;
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    for (char c : literal) {
        if (c == ' ') {
            while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
        } else if (rest.empty() || rest.front() != c) {
            return false;
        } else {
            rest.remove_prefix(1);
        }
    }
    m_text = rest;
    return true;
}

bool CScanner::Word(std::string_view& out) {
    SkipBlanks();
    std::size_t length = 0;
    while (length < m_text.size() && !IsBlank(m_text[length])) ++length;
    if (length == 0) return false;
    out = m_text.substr(0, length);
    m_text.remove_prefix(length);
    return true;
}

int CScanner::Floats(float* out, int max) {
    int count = 0;
    while (count < max && Float(out[count])) ++count;
    return count;
}

int CScanner::UInts(std::uint32_t* out, int max) {
    int count = 0;
    while (count < max && UInt(out[count])) ++count;
    return count;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        const std::string_view line = Trim(text.substr(0, end));
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// ---- Cube text ----

EOutcome ReadCubeText(SContext& context, const std::vector<std::string_view>& lines) {
    CKvLut& lut = context.lut;
    std::array<float, 4> min{0, 0, 0, 1}, max{1, 1, 1, 1};
    bool sized = false;
    std::size_t read = 0;
    for (const std::string_view line : lines) {
        if (line.front() == '#' || line.starts_with("TITLE")) continue;
        {
            CScanner scan(line);
            std::string_view word;
            float v[3];
            if (scan.Literal("DOMAIN_") && scan.Word(word) && scan.Floats(v, 3) == 3) {
                const bool isMin = EqualsNoCase(word, "MIN");
                if (!isMin && !EqualsNoCase(word, "MAX"))
                    return context.Refuse("DOMAIN_" + std::string(word) + " is neither DOMAIN_MIN nor DOMAIN_MAX");
                std::copy_n(v, 3, (isMin ? min : max).begin());
                continue;
            }
        }
        {
            CScanner scan(line);
            std::string_view word;
            std::uint32_t n = 0;
            if (scan.Literal("LUT_") && scan.Word(word)) {
                // The input range is the domain of every channel, not a size.
                float range[2];
                CScanner rangeScan = scan;
                if ((EqualsNoCase(word, "3D_INPUT_RANGE") || EqualsNoCase(word, "1D_INPUT_RANGE"))) {
                    if (rangeScan.Floats(range, 2) != 2)
                        return context.Refuse("LUT_" + std::string(word) + " needs two numbers");
                    min = {range[0], range[0], range[0], 1};
                    max = {range[1], range[1], range[1], 1};
                    continue;
                }
                if (scan.UInt(n)) {
                    const bool cube = EqualsNoCase(word, "3D_SIZE");
                    if (cube && context.options.kind == ELutKind::OneD)
                        return context.Refuse("a cube where a 1D table is needed");
                    if (!cube && context.options.kind == ELutKind::Cube)
                        return context.Refuse("a 1D table where a cube is needed");
                    if (!context.Size(n, cube, "cube text")) return EOutcome::Refused;
                    sized = true;
                    read = 0;
                    continue;
                }
            }
        }
        if (!sized) return EOutcome::NotMine;
        CScanner scan(line);
        float v[3];
        if (scan.Floats(v, 3) != 3) break;
        SetEntry(lut.GetEntry(read), v[0], v[1], v[2]);
        if (++read == lut.GetEntryCount()) {
            lut.SetDomain(min, max);
            return EOutcome::Accepted;
        }
    }
    if (!sized) return EOutcome::NotMine;
    const std::size_t expected = lut.GetEntryCount();
    lut.Clear();
    return context.Refuse(Format("the cube text holds %lld of its %lld entries", (long long)read, (long long)expected));
}

// ---- Truelight cubes ----

EOutcome ReadTruelight(SContext& context, const std::vector<std::string_view>& lines) {
    CKvLut& lut = context.lut;
    const bool upsample = context.options.upsample;
    bool header = false, tableRead = false, brokenCube = false;
    std::int32_t lutLength = 0, width = 0;
    auto finalFailure = [&](std::string reason) {
        lut.SetNext(nullptr);
        lut.Clear();
        return header ? context.Refuse(std::move(reason)) : EOutcome::NotMine;
    };
    // Reads `count` lines of three floats after line `at`; false when one is missing or short.
    auto readTriples = [&](std::size_t& at, std::int64_t count, auto store) {
        for (std::int64_t j = 0; j < count; ++j) {
            if (at + 1 >= lines.size()) return false;
            CScanner scan(lines[++at]);
            float v[3];
            if (scan.Floats(v, 3) != 3) return false;
            store(j, v);
        }
        return true;
    };
    std::size_t at = 0;
    for (; at < lines.size(); ++at) {
        const std::string_view line = lines[at];
        if (line.front() != '#') {
            if (header) return finalFailure("a Truelight cube holds a line that is not part of its format");
            return EOutcome::NotMine;
        }
        const std::string_view comment = Trim(line.substr(1));
        CScanner scan(comment);
        float version = 0;
        std::int32_t value = 0;
        if (scan.Literal("Truelight Cube v") && scan.Float(version)) {
            header = true;
        } else if (CScanner s(comment); s.Literal("iDims") && s.Int(value)) {
            if (value != 3) return finalFailure(Format("a Truelight cube with %lld input dimensions (3)", value));
        } else if (CScanner s(comment); s.Literal("oDims") && s.Int(value)) {
            if (value != 3) return finalFailure(Format("a Truelight cube with %lld output dimensions (3)", value));
            if (context.options.kind == ELutKind::OneD) return finalFailure("a cube where a 1D table is needed");
        } else if (CScanner s(comment); s.Literal("lutLength") && s.Int(value)) {
            if (value < 0 || value == 1 || value > 4096)
                return finalFailure(Format("a Truelight input LUT of %lld entries (2 to 4096)", value));
            lutLength = value;
        } else if (CScanner s(comment); s.Literal("width")) {
            std::int32_t w[3];
            if (!s.Int(w[0]) || !s.Int(w[1]) || !s.Int(w[2])) continue;
            if (w[0] != w[1] || w[1] != w[2] || w[0] < 2 || w[0] > 256)
                return finalFailure("Truelight widths " + std::to_string(w[0]) + ", " + std::to_string(w[1]) + ", " +
                                    std::to_string(w[2]) + " (three equal widths from 2 to 256)");
            width = w[0];
        } else if (EqualsNoCase(comment, "InputLUT")) {
            if (lutLength == 0) continue;
            CKvLut* input = &lut;
            // With a cube, the input LUT gives coordinates in its entries, 0 to width - 1 (as FilmLight writes them
            // and our look export does): they become texel centres of the cube as it will be, upsampled to a power
            // of two or as the file gives it. Without one it is the table itself, 0 to 1.
            float unit = 1, s = 1, o = 0;
            if (width > 0) {
                const std::uint32_t p = upsample ? UpsampledSize(std::uint32_t(width), kUpsampleLimit) : width;
                unit = 1.0f / float(width - 1);
                s = 1 - 1.0f / float(p);
                o = 0.5f / float(p);
                auto pre = std::make_unique<CKvLut>();
                if (!pre->Resize(std::uint32_t(lutLength), false)) break;
                input = pre.get();
                lut.SetNext(std::move(pre));
            } else {
                if (context.options.kind == ELutKind::Cube) return finalFailure("a 1D table where a cube is needed");
                if (!context.Size(std::uint32_t(lutLength), false, "Truelight input LUT"))
                    return finalFailure(context.reason);
            }
            bool identity = true;
            const bool complete = readTriples(at, lutLength, [&](std::int64_t j, const float* v) {
                const float expected = float(j) / float(lutLength - 1);
                float x[3];
                for (int c = 0; c < 3; ++c) {
                    x[c] = v[c] * unit;
                    identity = identity && std::fabs(x[c] - expected) <= 0.00001f;
                }
                SetEntry(input->GetEntry(std::size_t(j)), s * x[0] + o, s * x[1] + o, s * x[2] + o);
            });
            if (!complete) break;
            if (width == 0) {
                tableRead = true;
            } else if (identity) {
                lut.SetNext(nullptr);
            } else {
                if (upsample && !input->UpsampleToPowerOfTwo(4096)) break;
                input->SetUniformDomain(0, 1);
            }
        } else if (EqualsNoCase(comment, "Cube")) {
            if (width == 0) break;
            if (!lut.Resize(std::uint32_t(width), true)) return finalFailure("the Truelight cube cannot be held");
            tableRead = true;
            const bool complete = readTriples(
                at, std::int64_t(width) * width * width,
                [&](std::int64_t j, const float* v) { SetEntry(lut.GetEntry(std::size_t(j)), v[0], v[1], v[2]); });
            if (!complete) {
                brokenCube = true;
                break;
            }
        } else if (EqualsNoCase(comment, "End")) {
            break;
        }
    }
    if (tableRead && !brokenCube && (!upsample || lut.UpsampleToPowerOfTwo(kUpsampleLimit))) {
        SetCubeDomain(lut);
        return EOutcome::Accepted;
    }
    return finalFailure(brokenCube ? "the Truelight cube breaks off" : "the Truelight file holds no table");
}

// ---- Integer meshes ----

namespace {

// Sizes the cube from a line of ascending input code values and, when they are not evenly spaced, builds the
// pre-LUT that maps input codes to texel centres of the cube.
EOutcome ParseShaperLine(SContext& context, std::string_view line, bool inComment) {
    std::vector<std::uint32_t> values;
    CScanner scan(line);
    std::string_view token;
    while (scan.Word(token)) {
        std::uint32_t v = 0;
        const auto result = std::from_chars(token.data(), token.data() + token.size(), v);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size() ||
            (!values.empty() && v < values.back()))
            return inComment ? EOutcome::Accepted : context.Refuse("a line that is neither a shaper nor an entry");
        values.push_back(v);
    }
    if (values.empty()) return context.Refuse("an empty shaper line");
    const std::size_t g = values.size();
    if (g < 4 || g > 256) return context.Refuse(Format("a shaper of %lld points (4 to 256)", (long long)g));
    const std::uint32_t h = values.back();
    const std::uint32_t l = h <= 1 ? 1 : PowerOfTwoAtLeast(h);
    if (l > 4096) return context.Refuse(Format("a shaper up to code %lld (at most 4096)", h));
    bool even = true;
    for (std::size_t k = 0; k < g && even; ++k)
        even = std::fabs(double(k) * (l - 1) / double(g - 1) - double(values[k])) <= 1.0;
    CKvLut& lut = context.lut;
    if (!even) {
        auto pre = std::make_unique<CKvLut>();
        if (l < 2 || !pre->Resize(l, false)) return context.Refuse("the shaper's pre-LUT cannot be held");
        // Mesh point k becomes entry k·(q − 1)/(g − 1) of the cube of q entries it ends up as (entry k when
        // nothing is upsampled), so each point steps one such distance between texel centres.
        const std::uint32_t q =
            context.options.upsample ? UpsampledSize(std::uint32_t(g), kUpsampleLimit) : std::uint32_t(g);
        const float w = float(double(q - 1) / (double(q) * double(g - 1)));
        float t = 0.5f / float(q);
        auto fill = [&](std::uint32_t from, std::uint32_t to, float step) {
            for (std::uint32_t e = from; e < to && e < l; ++e, t += step) SetEntry(pre->GetEntry(e), t, t, t);
        };
        fill(0, values[0], 0);
        for (std::size_t k = 1; k < g; ++k) {
            if (values[k] == values[k - 1])
                t += w;
            else
                fill(values[k - 1], values[k], w / float(values[k] - values[k - 1]));
        }
        fill(values.back(), l, 0);
        pre->SetUniformDomain(0, 1);
        lut.SetNext(std::move(pre));
    }
    if (!lut.Resize(std::uint32_t(g), true)) {
        lut.SetNext(nullptr);
        return context.Refuse("the shaper's cube cannot be held");
    }
    return EOutcome::Accepted;
}

}  // namespace

EOutcome ReadIntegerMesh(SContext& context, const std::vector<std::string_view>& lines, std::string_view text) {
    CKvLut& lut = context.lut;
    const bool oneD = context.options.kind == ELutKind::OneD;
    const bool fallback = context.options.kind != ELutKind::Cube && context.options.allowLookupTable;
    auto shaperFailed = [&]() { return fallback ? ReadLookupTable(context, text) : EOutcome::Refused; };
    std::size_t expected = 0, read = 0;
    float scale = 1;
    std::uint32_t maximum = 0;
    auto expectCube = [&]() { expected = lut.Is3D() ? lut.GetEntryCount() : 0; };
    for (const std::string_view line : lines) {
        if (line == "#") continue;
        if (line.front() == '#') {
            if (expected != 0) continue;
            const std::string_view comment = Trim(line.substr(1));
            std::uint32_t size[3];
            if (CScanner s(comment); s.Literal("LUT_SIZE :") && s.UInts(size, 3) == 3) {
                if (oneD) return context.Refuse("a cube where a 1D table is needed");
                if (size[0] != size[1] || size[1] != size[2])
                    return context.Refuse("a mesh whose LUT_SIZE axes differ");
                if (!context.Size(size[0], true, "mesh")) return EOutcome::Refused;
                scale = 1.0f / 1023;
            } else if (CScanner s(comment); s.Literal("entries =") && s.UInt(size[0])) {
                if (oneD) return context.Refuse("a cube where a 1D table is needed");
                const std::uint32_t m = size[0];
                if (m == 0 || m > 128 || (m & (m - 1)) != 0)
                    return context.Refuse(Format("a mesh of %lld entries (a power of two up to 128)", m));
                if (!context.Size(m + 1, true, "mesh")) return EOutcome::Refused;
                scale = 1.0f / 1023;
            } else if (!comment.empty() && IsDigit(comment.front())) {
                if (ParseShaperLine(context, comment, true) != EOutcome::Accepted) return EOutcome::Refused;
            }
            expectCube();
            continue;
        }
        if (expected == 0) {
            std::string_view rest;
            std::uint32_t mesh[2];
            if (CScanner s(line); s.Literal("3DME") && s.Word(rest)) {
                if (rest != "SH" && rest != "SHHW") break;
                if (oneD) return context.Refuse("a cube where a 1D table is needed");
                continue;
            }
            if (CScanner s(line); s.Literal("Mesh") && s.UInts(mesh, 2) == 2) {
                if (mesh[0] > 7)
                    return context.Refuse(Format("a Mesh of 2^%lld + 1 entries (at most 2^7 + 1)", mesh[0]));
                if (mesh[1] == 0 || mesh[1] > 31)
                    return context.Refuse(Format("a Mesh of %lld-bit values (1 to 31)", mesh[1]));
                if (!context.Size((1u << mesh[0]) + 1, true, "mesh")) return EOutcome::Refused;
                scale = 1.0f / float((1u << mesh[1]) - 1);
                expectCube();
                continue;
            }
            if (ParseShaperLine(context, line, false) != EOutcome::Accepted) return shaperFailed();
            expectCube();
            continue;
        }
        CScanner scan(line);
        std::uint32_t v[4];
        if (scan.UInts(v, 4) == 3) {
            const std::uint32_t n = lut.GetSize();
            const auto r = std::uint32_t(read / (std::size_t(n) * n)), g = std::uint32_t(read / n % n),
                       b = std::uint32_t(read % n);
            SetEntry(lut.GetEntry(r, g, b), float(v[0]) * scale, float(v[1]) * scale, float(v[2]) * scale);
            maximum = std::max({maximum, v[0], v[1], v[2]});
            if (++read == expected) break;
            continue;
        }
        if (lut.GetNext() || read > 0) break;
        if (ParseShaperLine(context, line, false) != EOutcome::Accepted) return shaperFailed();
        expectCube();
    }
    if (expected == 0) return fallback ? ReadLookupTable(context, text) : context.Refuse("no LUT format matches");
    if (read < expected) {
        lut.SetNext(nullptr);
        lut.Clear();
        return context.Refuse(Format("the mesh holds %lld of its %lld entries", (long long)read, (long long)expected));
    }
    if (scale > 0.9f) {
        // No stated bit depth: the smallest 2^k - 1 (at least 1023) that holds every value.
        std::uint64_t u = 1024;
        while (u <= maximum) u *= 2;
        const float k = 1.0f / float(u - 1);
        for (std::size_t e = 0; e < expected; ++e)
            for (int c = 0; c < 3; ++c) lut.GetEntry(e)[c] *= k;
    }
    if (context.options.upsample && !lut.UpsampleToPowerOfTwo(kUpsampleLimit)) {
        lut.SetNext(nullptr);
        lut.Clear();
        return context.Refuse("the mesh cannot be upsampled");
    }
    SetCubeDomain(lut);
    return EOutcome::Accepted;
}

// ---- Lookup-table fallback ----

EOutcome ReadLookupTable(SContext& context, std::string_view text) {
    context.reason.clear();  // what the mesh reader disliked no longer matters
    CKvLookupTable table;
    CKvString reason;
    if (!table.LoadText(CKvString(text), CKvString(), &reason))
        return context.Refuse("neither a LUT nor a lookup table");
    CKvLut& lut = context.lut;
    lut.SetNext(nullptr);
    if (!lut.Resize(1024, false)) return context.Refuse("the sampled table cannot be held");
    std::vector<float> rgb(3 * 1024);
    table.Sample(rgb.data(), 1024);
    for (std::size_t i = 0; i < 1024; ++i) SetEntry(lut.GetEntry(i), rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    lut.SetUniformDomain(0, 1);
    return EOutcome::Accepted;
}

}  // namespace lutformats
