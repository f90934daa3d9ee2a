#include "colour/LookupTable.h"

#include "core/AsciiCase.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/settings/Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

const char* const kNotFound =
    "$$$/Errors/LookUpTableCouldNotBeLoadedFileNotFound=Lookup table \"%s\" could not be loaded: file not found.";
const char* const kUnknownFormat =
    "$$$/Errors/LookUpTableCouldNotBeLoadedUnknownFormat=Lookup table \"%s\" could not be loaded: unknown format.";

CKvString Message(const char* literal, const CKvString& path) {
    const CKvString pattern = CKvDictionary::Instance().Translate(CKvString(literal));
    CKvString text;
    text.Format(pattern.GetText(), path.GetText());  // the pattern holds one %s
    return text;
}

// The text's lines, cut at "\r" and "\n", each trimmed; empty lines are left out.
std::vector<CKvString> Lines(const CKvString& text) {
    std::vector<CKvString> lines;
    CKvString rest = text, line;
    while (rest.NextToken("\r\n", line)) {
        line.Trim("\n\t \r");
        if (!line.IsEmpty()) lines.push_back(line);
    }
    return lines;
}

CKvString FirstToken(CKvString line, const char* separators) {
    CKvString token;
    return line.NextToken(separators, token) ? token : CKvString();
}

}  // namespace

void CKvLookupTable::Release() {
    for (auto& curve : m_curves) curve.reset();
    m_script.reset();
}

void CKvLookupTable::CreateCurves() {
    for (auto& curve : m_curves)
        curve =
            std::make_unique<CKvAnimCurve>(EAnimInterpolation::CatmullRom, std::uint32_t(EAnimExtrapolation::Slope));
}

void CKvLookupTable::EnsureCurves() {
    if (!m_curves[Red]) CreateCurves();
}

void CKvLookupTable::ClearKeys() {
    for (auto& curve : m_curves)
        if (curve) curve->SetKeyCount(0);
}

bool CKvLookupTable::Load(const CKvString& path, std::unique_ptr<CKvError>* error) {
    CKvString resolved = path;
    if (!FileExists(resolved, true) && !IsAbsolutePath(resolved))
        resolved = CKvEnvironment::Instance().ResolveLutPath(resolved, CKvString());
    CKvString text;
    if (!LoadFromFile(text, resolved, true)) {
        if (error) *error = std::make_unique<CKvError>(Message(kNotFound, resolved));
        return false;
    }
    CKvString message;
    if (LoadText(text, resolved, &message)) return true;
    if (error) *error = std::make_unique<CKvError>(message);
    return false;
}

bool CKvLookupTable::LoadText(const CKvString& text, const CKvString& path, CKvString* error) {
    Release();
    CreateCurves();
    if (ParseCineonText(text) || ParseCineonXml(text) || ParseChannelTable(text)) return true;
    ClearKeys();
    if (ParseLookupCurves(text)) return true;
    ClearKeys();
    if (ParseColumns(text)) return true;
    Release();
    if (ParseScript(text)) return true;
    Release();
    if (error) *error = Message(kUnknownFormat, path);
    return false;
}

void CKvLookupTable::SetAlphaIdentity() {
    m_curves[Alpha]->SetKey(0, 0, true);
    m_curves[Alpha]->SetKey(1, 1, true);
}

void CKvLookupTable::SetIdentity() {
    Release();
    CreateCurves();
    for (auto& curve : m_curves) {
        curve->SetKey(0, 0, true);
        curve->SetKey(1, 1, true);
    }
}

void CKvLookupTable::BuildCineonCurves(const double gammaLog[3], const double gammaDisplay[3],
                                       const std::uint32_t black[3], const std::uint32_t white[3],
                                       const std::uint32_t softClip[3]) {
    EnsureCurves();
    for (int c = 0; c < 3; ++c) {
        const double ratio = gammaLog[c] / gammaDisplay[c];
        const double w = white[c], s = softClip[c];
        const double gain = 255 / (1 - std::pow(std::pow(10.0, (double(black[c]) - w) / 300), ratio));
        const double offset = gain - 255;
        auto store = [&](int code, double v) {
            v = std::clamp(std::trunc(v), 0.0, 255.0);
            m_curves[c]->SetKey(v / 255, code / 1023.0, true);
        };
        const int k = int(white[c]) - int(softClip[c]);
        for (int i = 0; i <= k && i <= 1023; ++i)
            store(i, std::pow(std::pow(10.0, (i - w) / 300), ratio) * gain - offset);
        const double knee = std::pow(std::pow(10.0, -s / 300), ratio) * gain - offset;
        const double rest = (255 - knee) / std::pow(5 * s, s / 100);
        for (int i = std::max(k + 1, 0); i <= 1023; ++i) store(i, knee + rest * std::pow(double(i - k), s / 100));
    }
    SetAlphaIdentity();
}

void CKvLookupTable::SetCineonUniform(double gammaLog, double gammaDisplay, std::uint32_t black, std::uint32_t white,
                                      std::uint32_t softClip) {
    const double l[3] = {gammaLog, gammaLog, gammaLog}, d[3] = {gammaDisplay, gammaDisplay, gammaDisplay};
    const std::uint32_t b[3] = {black, black, black}, w[3] = {white, white, white},
                        s[3] = {softClip, softClip, softClip};
    BuildCineonCurves(l, d, b, w, s);
}

bool CKvLookupTable::ParseCineonText(const CKvString& text) {
    double gammaLog = 1.7, gammaDisplay = 2.2;
    std::uint32_t black = 95, white = 685, softClip = 0;
    bool bypass = false, any = false;
    for (CKvString line : Lines(text)) {
        CKvString key;
        if (!line.NextToken(" \t=", key)) continue;
        line.Trim("\n\t \r");
        if (line.IsEmpty()) continue;
        bool ok = false;
        if (key.EqualsNoCase("GammaDisplay"))
            ok = line.ToDouble(gammaDisplay, 0);
        else if (key.EqualsNoCase("GammaLog"))
            ok = line.ToDouble(gammaLog, 0);
        else if (key.EqualsNoCase("ReferenceBlack"))
            ok = line.ToUInt(black, 0, 1023);
        else if (key.EqualsNoCase("ReferenceWhite"))
            ok = line.ToUInt(white, 0, 1023);
        else if (key.EqualsNoCase("SoftClip"))
            ok = line.ToUInt(softClip, 0, 1023);
        else if (key.EqualsNoCase("BypassLUT"))
            ok = line.ToBool(bypass);
        if (!ok) return false;
        any = true;
    }
    if (!any) return false;
    if (bypass)
        SetIdentity();
    else
        SetCineonUniform(gammaLog, gammaDisplay, black, white, softClip);
    return true;
}

bool CKvLookupTable::ParseCineonXml(const CKvString& text) {
    // The settings parser takes a text without elements as an empty store; a Cineon document has its root.
    if (text.Find("<Log10Bit>", 0, false) < 0) return false;
    CKvString buffer = text;
    CKvSettings settings(&buffer, CKvString("Log10Bit"), false);
    if (!settings.Load()) return false;
    if (settings.GetBool("BypassLUT", false)) {
        SetIdentity();
        return true;
    }
    double gammaLog[3], gammaDisplay[3];
    std::uint32_t black[3], white[3], softClip[3];
    const char* const suffix[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        gammaLog[c] = settings.GetDouble(CKvString("GammaLog") + suffix[c], 1.7);
        gammaDisplay[c] = settings.GetDouble(CKvString("GammaDisplay") + suffix[c], 2.2);
        black[c] = settings.GetUInt(CKvString("ReferenceBlack") + suffix[c], 95);
        white[c] = settings.GetUInt(CKvString("ReferenceWhite") + suffix[c], 685);
        softClip[c] = settings.GetUInt(CKvString("SoftClip") + suffix[c], 0);
    }
    BuildCineonCurves(gammaLog, gammaDisplay, black, white, softClip);
    return true;
}

bool CKvLookupTable::ParseChannelTable(const CKvString& text) {
    EnsureCurves();
    const std::vector<CKvString> lines = Lines(text);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].GetAt(0) == '#') ++at;
    if (at == lines.size()) return false;
    CKvString header = lines[at++], word, channelsText, lengthText;
    std::uint32_t channels = 0, length = 0;
    if (!header.NextToken(" \t:", word) || !word.EqualsNoCase("LUT") || !header.NextToken(" \t:", channelsText) ||
        !channelsText.ToUInt(channels, 1, 3) || !header.NextToken(" \t:", lengthText) ||
        !lengthText.ToUInt(length, 1, 1024))
        return false;
    for (std::uint32_t c = 0; c < channels; ++c) {
        std::int32_t value = 0;
        for (std::uint32_t j = 0; j < length; ++j) {
            CKvString token;
            while (at < lines.size() && (token = FirstToken(lines[at], "# \t")).IsEmpty()) ++at;
            if (at == lines.size()) return false;
            ++at;
            if (!token.ToInt(value, 0, 65535)) return false;
            m_curves[c]->SetKey(value, j / 1023.0, true);
        }
        for (std::uint32_t j = length; j < 1024; ++j) m_curves[c]->SetKey(value, j / 1023.0, true);
    }
    for (std::uint32_t c = channels; c < 3; ++c) m_curves[c]->Assign(*m_curves[channels - 1]);
    Normalize(false);
    SetAlphaIdentity();
    return true;
}

bool CKvLookupTable::ParseColumns(const CKvString& text) {
    EnsureCurves();
    int t = 0;
    for (CKvString line : Lines(text)) {
        std::uint32_t v[3];
        CKvString token;
        for (auto& value : v)
            if (!line.NextToken(" \t", token) || !token.ToUInt(value, 0, 65535)) return false;
        if (line.NextToken(" \t", token)) return false;
        for (int c = 0; c < 3; ++c) m_curves[c]->SetKey(v[c], t, true);
        ++t;
    }
    Normalize(true);
    SetAlphaIdentity();
    return true;
}

void CKvLookupTable::Normalize(bool scaleTimes) {
    double maxValue = std::numeric_limits<double>::min(), maxTime = std::numeric_limits<double>::min();
    for (const auto& curve : m_curves) {
        if (!curve) continue;
        for (const CKvAnimCurve::Key& key : curve->GetKeys()) {
            maxValue = std::max(maxValue, key.value);
            maxTime = std::max(maxTime, key.time);
        }
    }
    const double d = maxValue > 1023.000000001 ? 65535 : maxValue > 255.000000001 ? 1023 : 255;
    for (const auto& curve : m_curves) {
        if (!curve) continue;
        if (scaleTimes) curve->ScaleTime(0, 1 / maxTime);
        for (int i = 0; i < curve->GetKeyCount(); ++i) curve->SetKeyValue(i, curve->GetKeys()[i].value / d);
    }
}

bool CKvLookupTable::ParseLookupCurves(const CKvString& text) {
    EnsureCurves();
    const int at = text.Find("Lookup");
    if (at < 0) return false;
    CKvString rest = text.Mid(at + 6);
    rest.Trim("\n\t \r");
    if (rest.GetAt(0) != '(') return false;
    for (auto& curve : m_curves) {
        const int comma = rest.FindChar(',');
        if (comma < 0) return false;
        rest.RemoveLeft(comma + 1);
        rest.Trim("\n\t \r");
        if (!ParseCurve(rest, *curve)) return false;
    }
    return true;
}

bool CKvLookupTable::ParseCurve(CKvString& text, CKvAnimCurve& curve) {
    const int open = text.FindChar('(');
    if (open < 0) return false;
    CKvString type = text.Left(open);
    type.Trim("\n\t \r");
    struct Kind {
        const char* keyword;  // after the first letter for the splines
        bool spline;
        EAnimInterpolation interpolation;
    };
    static const Kind kKinds[] = {{"Hermite", false, EAnimInterpolation::Hermite},
                                  {"Linear", false, EAnimInterpolation::Linear},
                                  {"Step", false, EAnimInterpolation::Step}};
    std::string_view name = type.View();
    bool vForm = false, hermite = false, found = false;
    auto matches = [&](std::string_view keyword) {
        const CKvString head(name.substr(0, std::min(name.size(), keyword.size())));
        if (name.size() == keyword.size()) return head.EqualsNoCase(CKvString(keyword).GetText());
        if (name.size() == keyword.size() + 1 && (name.back() == 'V' || name.back() == 'v') &&
            head.EqualsNoCase(CKvString(keyword).GetText())) {
            vForm = true;
            return true;
        }
        return false;
    };
    if (name.size() > 1) {
        const char first = AsciiUpper(name.front());
        if (first == 'C' || first == 'N' || first == 'J') {
            const std::string_view saved = name;
            name.remove_prefix(1);
            if (matches("Spline")) {
                curve.SetInterpolation(first == 'J' ? EAnimInterpolation::NonOvershoot
                                                    : EAnimInterpolation::CatmullRom);
                found = true;
            }
            name = saved;
        }
    }
    for (const Kind& kind : kKinds) {
        if (found) break;
        if (matches(kind.keyword)) {
            curve.SetInterpolation(kind.interpolation);
            hermite = kind.interpolation == EAnimInterpolation::Hermite;
            found = true;
        }
    }
    if (!found) return false;

    // Fields up to the next "," or ")"; `end` tells which ended it.
    std::string_view rest = text.View().substr(std::size_t(open) + 1);
    auto field = [&](std::string_view& out, char& end) {
        const auto stop = rest.find_first_of(",)");
        if (stop == std::string_view::npos) return false;
        out = rest.substr(0, stop);
        end = rest[stop];
        rest.remove_prefix(stop + 1);
        return true;
    };
    auto number = [](std::string_view textPart, double& out) {
        CKvString value(textPart);
        value.Trim("\n\t \r");
        return value.ToDouble(out);
    };
    std::string_view part;
    char end = 0;
    if (vForm && (!field(part, end) || end != ',')) return false;
    std::uint32_t extrapolation = 0;
    if (!field(part, end)) return false;
    CKvString extrapolationText(part);
    extrapolationText.Trim("\n\t \r");
    if (!extrapolationText.ToUInt(extrapolation, 0, 4)) return false;
    curve.SetExtrapolation(extrapolation);
    while (end == ',') {
        double value = 0, time = 0, angles[2] = {0, 0};
        const auto at = rest.find('@');
        if (at == std::string_view::npos) return false;
        std::string_view valuePart = rest.substr(0, at);
        const auto firstNonBlank = valuePart.find_first_not_of("\n\t \r");
        if (hermite && firstNonBlank != std::string_view::npos && valuePart[firstNonBlank] == '(') {
            const auto close = valuePart.find(')');
            if (close == std::string_view::npos) return false;
            CKvString triple(valuePart.substr(firstNonBlank + 1, close - firstNonBlank - 1)), piece;
            double parts[3];
            for (double& p : parts)
                if (!triple.NextToken(",", piece) || !number(piece.View(), p)) return false;
            value = parts[0];
            angles[0] = parts[1];
            angles[1] = parts[2];
        } else {
            if (valuePart.find('(') != std::string_view::npos || !number(valuePart, value)) return false;
        }
        rest.remove_prefix(at + 1);
        if (!field(part, end) || part.find('(') != std::string_view::npos || !number(part, time)) return false;
        const int index = curve.SetKey(value, time, true);
        if (hermite && index >= 0) {
            auto tangent = [](double angle) {
                return std::tan(std::clamp(angle, -100.0, 100.0) * 0.005 * std::numbers::pi);
            };
            curve.SetTangents(index, tangent(angles[0]), tangent(angles[1]));
        }
    }
    text = CKvString(rest);
    return true;
}

bool CKvLookupTable::ParseScript(const CKvString& text) {
    const int start = text.FindChar('>');
    if (start < 0) return false;
    int stop = text.GetLength();
    const int last = text.ReverseFindChar('<');
    if (last > start) {
        const CKvString tail = text.Mid(last + 1);
        if (tail.StartsWith("/KorveScript", false) || tail.StartsWith("/KorvexScript", false)) stop = last;
    }
    CKvString script = text.Mid(start + 1, stop - start - 1);
    script.Trim("\n\t \r");
    if (script.IsEmpty()) return false;
    auto interpreter = std::make_unique<CKvScriptInterpreter>();
    for (const char* name : {"in", "red", "green", "blue", "alpha"})
        if (!interpreter->SetVariable(CKvString(name), nullptr, CKvScriptInterpreter::kDeclareOnly)) return false;
    if (!interpreter->Compile(script)) return false;
    m_script = std::move(interpreter);
    return true;
}

void CKvLookupTable::Sample(float* out, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        const double x = n > 1 ? double(i) / (n - 1) : 0.0;
        if (m_script) {
            // A channel the script leaves alone is the identity, as the readers' default says.
            for (const char* name : {"in", "red", "green", "blue"}) m_script->SetExistingVariable(CKvString(name), x);
            (void)m_script->Run();  // a failed run leaves the variables as they were
            out[3 * i] = float(m_script->GetVariable(CKvString("red"), x));
            out[3 * i + 1] = float(m_script->GetVariable(CKvString("green"), x));
            out[3 * i + 2] = float(m_script->GetVariable(CKvString("blue"), x));
        } else {
            for (int c = 0; c < 3; ++c) out[3 * i + c] = m_curves[c] ? float(m_curves[c]->Evaluate(x)) : 0.0f;
        }
    }
}

void CKvLookupTable::Apply(float* pixels, std::uint32_t n) {
    static const char* const kNames[4] = {"red", "green", "blue", "alpha"};
    for (std::uint32_t i = 0; i < n; ++i) {
        float* p = pixels + 4 * std::size_t(i);
        for (int c = 0; c < 4; ++c) {
            if (m_script) {
                m_script->SetExistingVariable(CKvString("in"), p[c]);
                m_script->SetExistingVariable(CKvString(kNames[c]), p[c]);  // unassigned: the channel stays
                if (!m_script->Run()) return;
                p[c] = float(m_script->GetVariable(CKvString(kNames[c]), p[c]));
            } else if (m_curves[c]) {
                p[c] = float(m_curves[c]->Evaluate(p[c]));
            }
        }
    }
}
