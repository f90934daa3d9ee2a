#include "grading/ShaderDeclaration.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "core/AnimCurve.h"
#include "core/ScriptInterpreter.h"
#include "grading/GradingLayer.h"
#include "grading/ParameterName.h"

CKvShaderLookupTable::CKvShaderLookupTable(std::uint32_t unit, std::uint32_t rows, std::vector<CKvString> channelCurves)
    : m_unit(unit), m_rows(std::max(rows, 1u)), m_curves(std::move(channelCurves)) {
    m_curves.resize(4);
}

bool CKvShaderLookupTable::Refresh(const CKvScriptInterpreter& script) {
    // Read every channel's points; the separators keep "one point moved to another channel" a change.
    std::vector<double> points;
    std::vector<CKvAnimCurve> curves(4);
    for (std::size_t channel = 0; channel < 4; ++channel) {
        points.push_back(-1e300);
        if (m_curves[channel].IsEmpty()) continue;
        for (std::uint32_t i = 0; i < 256; ++i) {
            const CKvString name = m_curves[channel] + CKvString::FromUInt(i);
            const double x = script.GetVariable(name + ".x", NAN);
            if (std::isnan(x)) break;
            const double y = script.GetVariable(name + ".y", 0);
            points.push_back(x);
            points.push_back(y);
            (void)curves[channel].SetKey(y, x, true);
        }
    }
    if (!m_data.empty() && points == m_points) return false;
    m_points = std::move(points);
    m_data.assign(static_cast<std::size_t>(m_rows) * kWidth * 4, 1.0f);
    for (std::uint32_t i = 0; i < kWidth; ++i) {
        const double input = static_cast<double>(i) / (kWidth - 1);
        for (std::size_t channel = 0; channel < 4; ++channel) {
            if (curves[channel].GetKeyCount() == 0) continue;
            const auto value = static_cast<float>(curves[channel].Evaluate(input));
            for (std::uint32_t row = 0; row < m_rows; ++row)
                m_data[(static_cast<std::size_t>(row) * kWidth + i) * 4 + channel] = value;
        }
    }
    ++m_revision;
    return true;
}

namespace {

/// One element of the markup: its tag and attributes (names compared without regard to case).
struct CElement {
    CKvString tag;
    std::vector<std::pair<CKvString, CKvString>> attributes;

    [[nodiscard]] bool Is(const char* name) const { return tag.EqualsNoCase(name); }
    [[nodiscard]] const CKvString* Find(const char* name) const {
        for (const auto& [key, value] : attributes)
            if (key.EqualsNoCase(name)) return &value;
        return nullptr;
    }
    [[nodiscard]] CKvString Text(const char* name, const char* fallback = "") const {
        const CKvString* value = Find(name);
        return value ? *value : CKvString(fallback);
    }
    [[nodiscard]] double Number(const char* name, double fallback) const {
        double value = fallback;
        const CKvString* text = Find(name);
        return text && text->ToDouble(value) ? value : fallback;
    }
    [[nodiscard]] std::uint32_t Unsigned(const char* name, std::uint32_t fallback) const {
        std::uint32_t value = fallback;
        const CKvString* text = Find(name);
        return text && text->ToUInt(value) ? value : fallback;
    }
    [[nodiscard]] bool Bool(const char* name, bool fallback) const {
        bool value = fallback;
        const CKvString* text = Find(name);
        return text && text->ToBool(value) ? value : fallback;
    }
};

/// Splits the markup into elements; the text between them and end tags are of no interest here, except the
/// script block, which is taken whole.
class CMarkupScanner {
public:
    explicit CMarkupScanner(const CKvString& text) : m_text(text.Str()) {}

    /// The next start tag; false at the end.
    bool Next(CElement& element, std::string& script) {
        for (;;) {
            const std::size_t open = m_text.find('<', m_at);
            if (open == std::string::npos) return false;
            m_at = open + 1;
            if (m_at < m_text.size() && (m_text[m_at] == '/' || m_text[m_at] == '!' || m_text[m_at] == '?')) continue;
            element = CElement();
            const std::size_t nameStart = m_at;
            while (m_at < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
                ++m_at;
            element.tag = CKvString(std::string_view(m_text).substr(nameStart, m_at - nameStart));
            if (element.tag.IsEmpty()) continue;
            ReadAttributes(element);
            if (element.Is("KorveScript")) {
                const std::size_t end = FindNoCase("</KorveScript>");
                script += m_text.substr(m_at, end - m_at);
                script += '\n';
                m_at = end == std::string::npos ? m_text.size() : end + 14;
                continue;
            }
            return true;
        }
    }

private:
    void SkipBlanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }
    void ReadAttributes(CElement& element) {
        for (;;) {
            SkipBlanks();
            if (m_at >= m_text.size()) return;
            if (m_text[m_at] == '>') {
                ++m_at;
                return;
            }
            if (m_text[m_at] == '/') {
                ++m_at;
                continue;
            }
            const std::size_t nameStart = m_at;
            while (m_at < m_text.size() && m_text[m_at] != '=' && m_text[m_at] != '>' &&
                   !std::isspace(static_cast<unsigned char>(m_text[m_at])))
                ++m_at;
            CKvString name(std::string_view(m_text).substr(nameStart, m_at - nameStart));
            SkipBlanks();
            CKvString value;
            if (m_at < m_text.size() && m_text[m_at] == '=') {
                ++m_at;
                SkipBlanks();
                if (m_at < m_text.size() && m_text[m_at] == '"') {
                    const std::size_t end = m_text.find('"', m_at + 1);
                    const std::size_t stop = end == std::string::npos ? m_text.size() : end;
                    value = CKvString(std::string_view(m_text).substr(m_at + 1, stop - m_at - 1));
                    m_at = end == std::string::npos ? m_text.size() : end + 1;
                } else {
                    const std::size_t start = m_at;
                    while (m_at < m_text.size() && m_text[m_at] != '>' &&
                           !std::isspace(static_cast<unsigned char>(m_text[m_at])))
                        ++m_at;
                    value = CKvString(std::string_view(m_text).substr(start, m_at - start));
                }
            }
            if (!name.IsEmpty()) element.attributes.emplace_back(std::move(name), std::move(value));
        }
    }
    std::size_t FindNoCase(const char* needle) const {
        const std::size_t length = std::strlen(needle);
        for (std::size_t i = m_at; i + length <= m_text.size(); ++i)
            if (strncasecmp(m_text.c_str() + i, needle, length) == 0) return i;
        return std::string::npos;
    }

    std::string m_text;
    std::size_t m_at = 0;
};

/// Numbers as parameter texts: 15 decimals, redundant zeros removed.
CKvString NumberText(double value) {
    return CKvString::FromDouble(value, 15, false, true);
}

/// "a, b, c" with exactly two commas: the three numbers; otherwise all three take the fallback.
void ParseTriple(const CKvString& text, double fallback, double out[3]) {
    out[0] = out[1] = out[2] = fallback;
    if (text.Count(',') != 2) return;
    CKvString rest = text;
    CKvString token;
    for (int i = 0; i < 3 && rest.NextToken(CKvString(","), token); ++i) {
        token.Trim(CKvString(" \t\r\n"));
        double value = fallback;
        if (token.ToDouble(value)) out[i] = value;
    }
}

/// A list attribute: leading commas skipped, then each item up to the next comma (items may be empty).
std::vector<CKvString> SplitList(const CKvString& text) {
    std::vector<CKvString> items;
    int at = 0;
    while (at < text.GetLength() && text.GetAt(at) == ',') ++at;
    while (at < text.GetLength()) {
        const int comma = text.FindChar(',', at);
        const int end = comma < 0 ? text.GetLength() : comma;
        items.push_back(text.Mid(at, end - at));
        if (comma < 0) break;
        at = comma + 1;
    }
    return items;
}

/// A colour element's base name: a trailing ".c" dropped; false when a dot remains.
// The value of a check box's default: 1 or 0 for a truth word, else the number; 0 when absent or neither.
double FlagOrNumber(const CKvString* text) {
    bool flag = false;
    double number = 0;
    if (text && text->ToBool(flag)) return flag ? 1 : 0;
    if (text && !text->ToDouble(number)) return 0;
    return number;
}

bool BaseName(CKvString& name) {
    const int length = name.GetLength();
    if (length >= 2 && name.GetAt(length - 2) == '.') name.Truncate(length - 2);
    return !name.IsEmpty() && name.FindChar('.') < 0;
}

/// Declares parameters into the layer the way the panel does: the first declaration of a name wins, a layer's
/// own value stays and takes the declared default.
class CDeclarer {
public:
    CDeclarer(CKvGradingLayer& layer) : m_layer(layer) {}

    void Declare(const CKvString& rawName, const CKvString& value, bool noop) {
        Declare(rawName, value, noop, noop ? CKvString("N") + value : value);
    }
    /// With an explicit default text (page and condition switches have none).
    void Declare(const CKvString& rawName, const CKvString& value, bool /*noop*/, const CKvString& defaultText) {
        const CKvString name = NormalizeParameterName(rawName);
        if (name.IsEmpty() || !m_declared.insert(Key(name)).second) return;
        if (CKvProperty* existing = m_layer.Find(name) ? m_layer.FindOrAdd(name, nullptr) : nullptr) {
            existing->SetDefaultString(defaultText);
        } else {
            (void)m_layer.SetText(name, value, defaultText);
        }
        m_order.push_back(name);
    }
    void DeclareNumber(const CKvString& name, double value, bool noop) { Declare(name, NumberText(value), noop); }
    void DeclareTriple(const CKvString& base, const char* const components[3], const CKvString& triple, double fallback,
                       bool noop) {
        double values[3];
        ParseTriple(triple, fallback, values);
        for (int i = 0; i < 3; ++i) DeclareNumber(base + components[i], values[i], noop);
    }
    [[nodiscard]] const std::vector<CKvString>& GetOrder() const { return m_order; }
    [[nodiscard]] CKvGradingLayer& Layer() { return m_layer; }

private:
    static std::string Key(const CKvString& name) {
        CKvString upper = name;
        upper.MakeUpper();
        return upper.Str();
    }

    CKvGradingLayer& m_layer;
    std::set<std::string> m_declared;
    std::vector<CKvString> m_order;
};

const char* const kRgb[3] = {".r", ".g", ".b"};
const char* const kXyz[3] = {".x", ".y", ".z"};

void DeclareElement(const CElement& element, CDeclarer& declarer) {
    const bool noop = element.Bool("noop", false);
    CKvString name = element.Text("name");
    if (element.Is("EXTERN")) {
        const CKvString defaultText = element.Text("default", "1.0");
        if (defaultText.FindChar(',') < 0 || name.FindChar('.') >= 0) {
            double value = 1.0;
            if (!defaultText.ToDouble(value)) value = 1.0;
            declarer.DeclareNumber(name, value, noop);
            return;
        }
        CKvString rest = defaultText;
        CKvString token;
        const char* const components[4] = {".r", ".g", ".b", ".a"};
        for (int i = 0; i < 4 && rest.NextToken(CKvString(","), token); ++i) {
            token.Trim(CKvString(" \t\r\n"));
            double value = 1.0;
            const bool parsed = token.ToDouble(value);
            if (i == 3) {
                if (parsed) declarer.DeclareNumber(name + components[i], value, noop);
            } else {
                declarer.DeclareNumber(name + components[i], parsed ? value : 1.0, noop);
            }
        }
    } else if (element.Is("SLIDER") || element.Is("HWVALUE") || element.Is("HWSLIDER") || element.Is("DROPDOWN")) {
        declarer.DeclareNumber(name, element.Number("default", 1.0), noop);
    } else if (element.Is("CHECKBOX")) {
        declarer.DeclareNumber(name, FlagOrNumber(element.Find("default")), noop);
    } else if (element.Is("EDITBOX")) {
        const CKvString text = element.Text("default", "1.0");
        double number = 0;
        declarer.Declare(name, text.ToDouble(number) ? text : CKvString("1"), noop);
    } else if (element.Is("COLORSELECTOR") || element.Is("COLORWHEEL") || element.Is("COLORPICKER") ||
               element.Is("HWCOLOR")) {
        if (BaseName(name)) declarer.DeclareTriple(name, kRgb, element.Text("default", "1.0, 1.0, 1.0"), 1.0, noop);
    } else if (element.Is("PRINTERLIGHTS")) {
        if (BaseName(name))
            for (const char* component : kRgb) declarer.Declare(name + component, CKvString("0"), noop);
    } else if (element.Is("RANGEWHEEL") || element.Is("RANGECONTROL")) {
        const bool control = element.Is("RANGECONTROL");
        CKvString enable = element.Text("enable");
        CKvString range = element.Text("range");
        CKvString tolerance = element.Text("tolerance");
        if (!BaseName(name) || !BaseName(range) || !BaseName(tolerance) || (control && !BaseName(enable))) return;
        if (control) declarer.DeclareTriple(enable, kXyz, element.Text("defaultenable", "1.0, 1.0, 1.0"), 0, noop);
        declarer.DeclareTriple(name, kXyz, element.Text("default", control ? "180.0, 0.5, 0.5" : "0.0, 0.0, 0.0"), 0,
                               noop);
        declarer.DeclareTriple(range, kXyz, element.Text("defaultrange", "0.0, 0.0, 0.0"), 0, noop);
        declarer.DeclareTriple(tolerance, kXyz, element.Text("defaulttolerance", "0.0, 0.0, 0.0"), 0, noop);
        const CKvString invert = element.Text("invert");
        if (control && !invert.IsEmpty()) {
            declarer.DeclareNumber(invert, FlagOrNumber(element.Find("defaultinvert")), noop);
        }
    } else if (element.Is("TABBAR")) {
        // One variable per page ("Tab<n>" when unnamed); the first page whose variable is on stays current and
        // the later ones go off; with none on, the page titled by "default" (else the first) comes on.
        const std::vector<CKvString> titles = SplitList(element.Text("tabs"));
        std::vector<CKvString> variables = SplitList(element.Text("variables"));
        variables.resize(titles.size());
        bool current = false;
        for (std::size_t page = 0; page < titles.size(); ++page) {
            if (variables[page].IsEmpty()) variables[page] = CKvString("Tab") + CKvString::FromUInt(page + 1);
            const CKvProperty* existing = declarer.Layer().Find(variables[page]);
            const bool on = existing && std::fabs(existing->GetDouble(0)) > 1e-9;
            if (on && !current) {
                current = true;
            } else if (existing) {
                (void)declarer.Layer().SetText(variables[page], CKvString("0"), CKvString());
            }
            declarer.Declare(variables[page], CKvString("0"), false, CKvString());
        }
        if (!current && !titles.empty()) {
            std::size_t chosen = 0;
            const CKvString wanted = element.Text("default");
            for (std::size_t page = 0; page < titles.size(); ++page)
                if (titles[page].EqualsNoCase(wanted.GetText())) {
                    chosen = page;
                    break;
                }
            (void)declarer.Layer().SetText(variables[chosen], CKvString("1"), CKvString());
        }
    } else if (element.Is("IF")) {
        const CKvString condition = element.Text("condition");
        if (!condition.IsEmpty())
            declarer.Declare(condition, CKvString(element.Bool("default", false) ? "1" : "0"), false, CKvString());
    }
}

/// The texture declaration of a TEXTURE or TEXTURELIST element with a unit, its value taken from the layer first.
std::unique_ptr<CKvShaderTextureDecl> TextureDeclaration(const CElement& element, CKvGradingLayer& layer) {
    auto decl = std::make_unique<CKvShaderTextureDecl>();
    decl->unit = element.Unsigned("unit", 0);
    const CKvString name = element.Text("name");
    const CKvString defaultText = element.Text("default");
    if (const CKvProperty* existing = layer.Find(name)) {
        decl->value = existing->GetString();
    } else {
        decl->value = defaultText;
        (void)layer.SetText(name, defaultText, CKvString());
    }
    if (element.Is("TEXTURELIST")) return decl;
    const CKvString type = element.Text("type", "3d");
    if (type.EqualsNoCase("3d")) {
        decl->target = CKvShaderTextureDecl::Texture3D;
    } else if (type.EqualsNoCase("2d")) {
        decl->target = CKvShaderTextureDecl::Texture2D;
    } else if (type.EqualsNoCase("rect")) {
        decl->target = CKvShaderTextureDecl::TextureRectangle;
    } else {
        decl->target = CKvShaderTextureDecl::Texture1D;
    }
    const CKvString wrap = element.Text("wrap", "clamp");
    decl->clampS = element.Text("wrapx", wrap.GetText()).EqualsNoCase("clamp");
    decl->clampT = element.Text("wrapy", wrap.GetText()).EqualsNoCase("clamp");
    decl->clampR = element.Text("wrapz", wrap.GetText()).EqualsNoCase("clamp");
    decl->interpolate = decl->target != CKvShaderTextureDecl::TextureRectangle && element.Bool("interpolate", true);
    return decl;
}

}  // namespace

bool CKvShaderDeclarationParser::Parse(const CKvString& text, CKvGradingLayer& layer,
                                       CKvOwningStringMap<CKvShaderTextureDecl>& textures,
                                       CKvOwningStringMap<CKvShaderLookupTable>& lookupTables,
                                       CKvScriptInterpreter* script, CKvString& passList, double& minPixelSize,
                                       CKvString* error) {
    CMarkupScanner scanner(text);
    CDeclarer declarer(layer);
    CElement element;
    std::string scriptText;
    while (scanner.Next(element, scriptText)) {
        if ((element.Is("TEXTURE") || element.Is("TEXTURELIST")) && element.Unsigned("unit", 0) != 0) {
            const CKvString name = NormalizeParameterName(element.Text("name"));
            if (!name.IsEmpty() && !textures.Contains(name)) textures.Set(name, TextureDeclaration(element, layer));
        } else if (element.Is("LOOKUP") && element.Unsigned("unit", 0) != 0) {
            std::vector<CKvString> curves = {element.Text("r"), element.Text("g"), element.Text("b"),
                                             element.Text("a")};
            lookupTables.Set(element.Text("name"),
                             std::make_unique<CKvShaderLookupTable>(element.Unsigned("unit", 0),
                                                                    element.Unsigned("rows", 1), std::move(curves)));
        } else if (element.Is("SHADER")) {
            CKvString passes = element.Text("passes");
            if (passes.IsEmpty()) {
                passes = element.Text("name");
                const CKvString second = element.Text("secondpass");
                if (!second.IsEmpty()) passes += CKvString(";") + second;
            }
            passList = passes;
            minPixelSize = element.Number("MinPixelSize", 0.0);
        } else {
            DeclareElement(element, declarer);
        }
    }
    if (!script) return true;
    for (const CKvString& name : declarer.GetOrder()) {
        if (textures.Contains(name)) continue;
        const CKvProperty* parameter = layer.Find(name);
        CKvString variable = name;
        const int length = variable.GetLength();
        if (length >= 2 && variable.GetAt(length - 2) == '.')
            variable.SetAt(length - 1,
                           static_cast<char>(std::tolower(static_cast<unsigned char>(variable.GetAt(length - 1)))));
        (void)script->SetVariable(variable, nullptr, parameter ? parameter->GetDouble(0) : 0.0);
    }
    if (scriptText.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    CKvString message;
    if (script->Compile(CKvString(scriptText), nullptr, &message)) return true;
    if (error) *error = message;
    return false;
}
