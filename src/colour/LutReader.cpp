#include "colour/LutReader.h"

#include "colour/LutFormats.h"
#include "core/AsciiCase.h"
#include "core/Environment.h"
#include "core/File.h"
#include "core/Path.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lutformats {

namespace {

std::uint32_t LittleU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint32_t BigU32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}
float LittleF32(const std::uint8_t* p) {
    return std::bit_cast<float>(LittleU32(p));
}

bool Begins(std::span<const std::uint8_t> bytes, const char* magic) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

// Little-endian RGB float triples into the table's RGBA entries, alpha 1.
void FillFromTriples(CKvLut& lut, const std::uint8_t* triples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        float* e = lut.GetEntry(i);
        for (int c = 0; c < 3; ++c) e[c] = LittleF32(triples + 12 * i + 4 * c);
        e[3] = 1.0f;
    }
}

std::string Text(const char* format, std::uint64_t a, std::uint64_t b = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return buffer;
}

}  // namespace

bool SContext::Size(std::uint32_t size, bool is3D, const char* what) {
    if (size < 2) {
        Refuse(std::string(what) + Text(": a table needs at least 2 entries per axis, not %llu", size));
        return false;
    }
    if (!lut.Resize(size, is3D)) {
        Refuse(std::string(what) +
               Text(is3D ? ": a cube of %llu entries per axis is too large" : ": a table of %llu entries is too large",
                    size));
        return false;
    }
    return true;
}

EOutcome ReadBinary(SContext& context, std::span<std::uint8_t> bytes) {
    const bool klx3 = Begins(bytes, "KLX3");
    const bool kvtx = Begins(bytes, "KVTX");
    const std::size_t header = kvtx ? 16 : 40;
    if (bytes.size() < header)
        return context.Refuse(Text("the header needs %llu bytes, the file has %llu", header, bytes.size()));
    const std::uint32_t n = LittleU32(&bytes[4]);
    const std::uint32_t dimensions = LittleU32(&bytes[8]);
    const bool enciphered = LittleU32(&bytes[12]) != 0;
    if (enciphered && !klx3) return context.Refuse("only a KLX3 body may be enciphered");
    if (dimensions != 1 && dimensions != 3) return context.Refuse(Text("%llu dimensions (1 or 3)", dimensions));
    const bool cube = dimensions == 3;
    if (context.options.kind == ELutKind::Cube && !cube) return context.Refuse("a 1D table where a cube is needed");
    if (context.options.kind == ELutKind::OneD && cube) return context.Refuse("a cube where a 1D table is needed");
    if (!context.Size(n, cube, "binary LUT")) return EOutcome::Refused;

    const std::uint64_t count = context.lut.GetEntryCount();
    const std::uint64_t bodyBytes = 12 * count;
    if (header + bodyBytes > bytes.size())
        return context.Refuse(Text("the body needs %llu bytes, the file has %llu", header + bodyBytes, bytes.size()));
    std::uint8_t* body = bytes.data() + header;
    if (enciphered) {
        if (bodyBytes % CKvAes::kBlockBytes != 0) {
            context.lut.Clear();
            return context.Refuse("the enciphered body is not a whole number of blocks");
        }
        CKvAes cipher = MakeEncipheredFileCipher(ECipherDirection::Decrypt, context.options.keySeed);
        if (!cipher.ProcessCbc(body, nullptr, body, bodyBytes)) {
            context.lut.Clear();
            return context.Refuse("the body cannot be deciphered");
        }
    }
    FillFromTriples(context.lut, body, count);
    if (kvtx) {
        context.lut.SetUniformDomain(0, 1);
    } else {
        context.lut.SetDomain({LittleF32(&bytes[16]), LittleF32(&bytes[20]), LittleF32(&bytes[24]), 1},
                              {LittleF32(&bytes[28]), LittleF32(&bytes[32]), LittleF32(&bytes[36]), 1});
    }
    return EOutcome::Accepted;
}

EOutcome Read3Lut(SContext& context, std::span<std::uint8_t> bytes) {
    const bool bigEndian = Begins(bytes, "3LUT");
    auto u32 = [&](std::size_t at) { return bigEndian ? BigU32(&bytes[at]) : LittleU32(&bytes[at]); };
    if (u32(660) != 0xFFFFFFFFu) return context.Refuse("the 3LUT marker at byte 660 is missing");
    if (context.options.kind == ELutKind::OneD) return context.Refuse("a cube where a 1D table is needed");
    const std::uint32_t bits =
        bigEndian ? std::uint32_t(bytes[768]) << 8 | bytes[769] : std::uint32_t(bytes[769]) << 8 | bytes[768];
    const std::uint64_t n64 = (std::uint64_t{1} << (bits % 32)) + 1;
    if (n64 > CKvLut::kMaxCubeSize) return context.Refuse(Text("a 3LUT cube of %llu entries is too large", n64));
    const auto n = std::uint32_t(n64);
    if (!context.Size(n, true, "3LUT")) return EOutcome::Refused;
    // In 64 bits: an offset near 2^32 must not wrap round to pass the test.
    const std::uint64_t offset = u32(4);
    const std::uint64_t words = std::uint64_t(n) * n * n;
    if (offset + 4 * words > bytes.size())
        return context.Refuse(
            Text("the 3LUT words end at byte %llu, the file has %llu", offset + 4 * words, bytes.size()));
    const std::uint8_t* data = bytes.data() + offset;
    std::size_t w = 0;
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t b = 0; b < n; ++b, ++w) {
                const std::uint32_t word = bigEndian ? BigU32(data + 4 * w) : LittleU32(data + 4 * w);
                float* e = context.lut.GetEntry(r, g, b);
                e[0] = float(word >> 20) / 1023.0f;
                e[1] = float((word >> 10) & 0x3FF) / 1023.0f;
                e[2] = float(word & 0x3FF) / 1023.0f;
                e[3] = 1.0f;
            }
    if (context.options.upsample) (void)context.lut.UpsampleToPowerOfTwo(256);  // the table stays usable unsampled
    context.lut.SetUniformDomain(0, 1);
    return EOutcome::Accepted;
}

EOutcome ReadLookXml(SContext& context, std::string_view text) {
    CKvXMLReader reader;
    if (!reader.Open(CKvString(text), false)) return context.Refuse("the look document is empty");
    auto tagIs = [&](const char* name) { return reader.GetTagName().EqualsNoCase(name); };
    bool afterLook = false;
    for (;;) {
        const bool end = reader.NextElement();
        if (reader.IsAtEnd()) return context.Refuse("the look document has no LUT section");
        if (end) {
            if (afterLook) return context.Refuse("the look element does not begin with a LUT section");
            continue;
        }
        if (afterLook) {
            if (tagIs("LUT")) break;
            return context.Refuse("the look element does not begin with a LUT section");
        }
        afterLook = tagIs("look");
    }
    std::array<float, 4> min{0, 0, 0, 1}, max{1, 1, 1, 1};
    std::uint32_t size = 0;
    bool filled = false;
    for (;;) {
        const bool end = reader.NextElement();
        if (reader.IsAtEnd()) return context.Refuse("the LUT section breaks off");
        if (end) break;
        const CKvString& value = reader.Text();
        if (tagIs("size")) {
            if (!value.ToUInt(size)) return context.Refuse("the LUT size is not a number");
        } else if (tagIs("domainmin") || tagIs("domainmax")) {
            float rgba[4];
            if (!value.ToColorF(rgba)) return context.Refuse("a LUT domain is not a colour");
            std::copy_n(rgba, 4, (tagIs("domainmin") ? min : max).begin());
        } else if (tagIs("data")) {
            if (size == 0) return context.Refuse("the LUT data comes before its size");
            if (!context.Size(size, true, "look LUT")) return EOutcome::Refused;
            // Only upper-case hexadecimal digits count; anything else (line breaks, blanks) is dropped.
            std::string digits;
            for (char c : value.View())
                if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) digits += c;
            const std::size_t count = context.lut.GetEntryCount();
            if (digits.size() != 24 * count) {
                context.lut.Clear();
                return context.Refuse(Text("the LUT data holds %llu hexadecimal digits where %llu are needed",
                                           digits.size(), 24 * count));
            }
            std::vector<std::uint8_t> triples(12 * count);
            if (!CKvString(digits).ToBinary(triples.data(), int(triples.size()))) {
                context.lut.Clear();
                return context.Refuse("the LUT data is not hexadecimal");
            }
            FillFromTriples(context.lut, triples.data(), count);
            filled = true;
        }
        if (!reader.SkipElement()) return context.Refuse("the LUT section breaks off");
    }
    if (size == 0 || !filled) return context.Refuse("the LUT section has no data");
    context.lut.SetDomain(min, max);
    return EOutcome::Accepted;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace lutformats

using namespace lutformats;

namespace {

bool IsLookDocument(std::span<const std::uint8_t> bytes) {
    std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1024));
    const auto first = head.find_first_not_of("\n\t \r");
    if (first == std::string_view::npos) return false;
    head.remove_prefix(first);
    head = head.substr(0, head.find_last_not_of("\n\t \r") + 1);
    return StartsWithNoCase(head, "<?xml") && head.find("<look>") != std::string_view::npos;
}

EOutcome Detect(SContext& context, std::span<std::uint8_t> bytes) {
    if (bytes.size() > 16 && (Begins(bytes, "KLX2") || Begins(bytes, "KLX3") || Begins(bytes, "KVTX")))
        return ReadBinary(context, bytes);
    if (bytes.size() > 808 && (Begins(bytes, "3LUT") || Begins(bytes, "TUL3"))) return Read3Lut(context, bytes);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (IsLookDocument(bytes)) {
        try {
            return ReadLookXml(context, text);
        } catch (const CKvXMLParseError& parseError) {
            // A damaged look file is refused like any other damaged LUT, not thrown through a texture load.
            return context.Refuse(parseError.ToText().Str());
        }
    }
    // A byte-order mark that an editor saved before the first line is not part of it: the cube's size line, or the
    // Truelight header, would go unread and the file be refused.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::vector<std::string_view> lines = SplitLines(text);
    for (auto* group : {ReadCubeText, ReadTruelight}) {
        const EOutcome outcome = group(context, lines);
        if (outcome != EOutcome::NotMine) return outcome;
    }
    return ReadIntegerMesh(context, lines, text);
}

}  // namespace

bool ReadLut(CKvLut& lut, std::span<std::uint8_t> bytes, const CKvString& name, const SKvLutReadOptions& options,
             CKvString* error) {
    SContext context{lut, options, {}};
    const EOutcome outcome = Detect(context, bytes);
    if (outcome == EOutcome::Accepted) return true;
    if (error) {
        if (context.reason.empty()) context.reason = "no LUT format matches";
        error->Format("LUT file \"%s\" cannot be read: %s.", name.GetText(), context.reason.c_str());
    }
    return false;
}

bool CKvLut::Load(const CKvString& path, bool upsample, ELutKind kind, bool allowLookupTable, CKvString* error) {
    CKvEnvironment& environment = CKvEnvironment::Instance();
    const CKvString resolved = IsAbsolutePath(path) ? path : environment.ResolveLutPath(path, CKvString());
    CKvFile file;
    if (!file.Open(resolved, EFileAccess::Read, EFileDisposition::OpenExisting, false)) {
        if (error) error->Format("LUT file \"%s\" cannot be opened.", resolved.GetText());
        return false;
    }
    const std::uint64_t size = file.Size();
    if (size > kMaxFileBytes) {
        if (error) error->Format("LUT file \"%s\" is larger than 200 MiB.", resolved.GetText());
        return false;
    }
    std::string bytes(size, '\0');
    if (file.Read(bytes.data(), size) != size) {
        if (error) error->Format("LUT file \"%s\" cannot be read.", resolved.GetText());
        return false;
    }
    file.Close();
    IKvSettings& settings = environment.GetUserSettings();
    SKvLutReadOptions options;
    options.upsample = upsample || settings.GetOrInitBool("ColorTransforms.AlwaysUpsampleToPoT", false);
    options.kind = kind;
    options.allowLookupTable = allowLookupTable;
    options.keySeed = EncipheredFileKeySeed(settings);
    return ReadLut(*this, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, resolved, options, error);
}
