#include "app/tangent/TangentBindingFile.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/Error.h"
#include "core/XMLReader.h"

namespace {

constexpr const char* kBlanks = "\n\t \r";

/// Raises the reading error: the localised message, then the detail, at the reader's line.
[[noreturn]] void Fail(const CKvXMLReader& reader, const char* literal, const CKvString& detail = CKvString()) {
    throw CKvError(CKvDictionary::Instance().Translate(CKvString(literal)) + detail, reader.GetPath(),
                   static_cast<std::int32_t>(reader.GetLine()), 0, EKvSeverity::Error);
}

CKvString Trim(CKvString text, const char* set = kBlanks) {
    text.Trim(CKvString(set));
    return text;
}

bool Is(const CKvXMLReader& reader, const char* name) {
    return reader.GetTagName().EqualsNoCase(name);
}

std::optional<std::uint8_t> Byte(const CKvString& text) {
    std::uint32_t value = 0;
    if (!text.ToUInt(value, 0, 255)) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

CKvString Without(const CKvString& text, const char* prefix) {
    return text.Find(prefix, 0, false) == 0 ? CKvString(text.GetText() + std::char_traits<char>::length(prefix)) : text;
}

/// "panel.name": panel × 256 + the key number of the name ("WAVE_" before the name of the WAVE's keys).
TangentControlCode ReadKey(const CKvXMLReader& reader, const CKvString& value) {
    const int dot = value.FindChar('.');
    if (dot < 0)
        Fail(reader, "$$$/Errors/MissingDotInKeyOrModifierDefinition=Missing . in key or modifier definition",
             ": " + value);
    const CKvString panelText = value.Left(dot);
    const std::optional<std::uint8_t> panel = ReadTangentPanel(panelText);
    if (!panel)
        Fail(reader,
             "$$$/Errors/InvalidPanelSpecifiedInKeyOrModifierDefinition=Invalid panel specified in key or modifier "
             "definition",
             ": " + Without(Without(panelText, "Panel"), "Tangent"));
    CKvString control(value.GetText() + dot + 1);
    if (*panel == kTangentWavePanel) control = "WAVE_" + control;
    const std::optional<std::uint8_t> number = CKvTangentControlNames::Find(control);
    if (!number) Fail(reader, "$$$/Errors/UnknownKey=Unknown key", " (" + control + ")");
    return static_cast<TangentControlCode>(*panel * 256 + *number);
}

/// "panel.number" with an optional "Encoder" before the number.
std::optional<TangentControlCode> ReadEncoder(const CKvString& value) {
    const int dot = value.FindChar('.');
    const std::optional<std::uint8_t> panel = ReadTangentPanel(value.Left(dot));
    const std::optional<std::uint8_t> number = Byte(Without(CKvString(value.GetText() + dot + 1), "Encoder"));
    if (!panel || !number) return std::nullopt;
    return static_cast<TangentControlCode>(*panel * 256 + *number);
}

void Insert(const CKvXMLReader& reader, CKvOwningStringMap<CKvTangentBinding>& bindings, CKvTangentBinding binding) {
    if (const CKvTangentBinding* existing = bindings.Find(binding.id)) {
        CKvString message = CKvDictionary::Instance().Translate(
            CKvString("$$$/Errors/BindingWithIDAlreadyExists=<binding> with ID \"%s\" already exists"));
        CKvString formatted;
        formatted.Format(message.GetText(), binding.id.GetText());
        throw CKvError(formatted + ": " + existing->actions[1], reader.GetPath(),
                       static_cast<std::int32_t>(reader.GetLine()), 0, EKvSeverity::Error);
    }
    const CKvString id = binding.id;
    (void)bindings.Set(id, std::make_unique<CKvTangentBinding>(std::move(binding)));
}

enum class EKind { None, Key, Encoder, Trackball };

void ReadBinding(CKvXMLReader& reader, CKvOwningStringMap<CKvTangentBinding>& bindings,
                 std::vector<std::unique_ptr<CKvTangentTrackball>>& trackballs,
                 std::vector<TangentControlCode>& modifierKeys) {
    if (reader.NextElement() || reader.IsAtEnd()) Fail(reader, "$$$/Errors/EmptyBindingTag=Empty <binding> tag");
    EKind kind = EKind::None;
    std::optional<TangentControlCode> key;
    std::vector<TangentControlCode> modifiers;
    CKvString down, up, parameter;
    bool hasParameter = false;
    std::optional<TangentControlCode> encoder;
    std::vector<TangentControlCode> axes;
    std::array<double, 3> scale{1.0, 1.0, 1.0};
    const auto become = [&reader, &kind](EKind wanted) {
        if (kind != EKind::None && kind != wanted)
            Fail(reader, "$$$/Errors/MismatchedSubtagsInBindingTag=Mismatched subtags in <binding> tag");
        kind = wanted;
    };
    const auto setParameter = [&](const char* prefix) {
        if (kind == EKind::Key)
            Fail(reader, "$$$/Errors/MismatchedSubtagsInBindingTag=Mismatched subtags in <binding> tag");
        parameter = CKvString(prefix) + reader.Text();
        hasParameter = true;
    };
    do {
        const CKvString value = Trim(reader.Text());
        if (Is(reader, "key")) {
            become(EKind::Key);
            key = ReadKey(reader, value);
        } else if (Is(reader, "modifier")) {
            become(EKind::Key);
            const TangentControlCode code = ReadKey(reader, value);
            modifiers.push_back(code);
            if (std::find(modifierKeys.begin(), modifierKeys.end(), code) == modifierKeys.end())
                modifierKeys.push_back(code);
        } else if (Is(reader, "down")) {
            become(EKind::Key);
            down = reader.Text();
        } else if (Is(reader, "up")) {
            become(EKind::Key);
            up = reader.Text();
        } else if (Is(reader, "encoder")) {
            become(EKind::Encoder);
            if (value.FindChar('.') < 0)
                Fail(reader, "$$$/Errors/MissingDotInEncoderDefinition=Missing . in encoder definition", ": " + value);
            encoder = ReadEncoder(value);
            if (!encoder)
                Fail(reader,
                     "$$$/Errors/InvalidPanelOrEncoderNumberSpecifiedInEncoderDefinition=Invalid panel or encoder "
                     "number specified in encoder definition");
        } else if (Is(reader, "trackball") || Is(reader, "colorwheel")) {
            become(EKind::Trackball);
            const auto commas = std::count(value.GetText(), value.GetText() + value.GetLength(), ',');
            if (commas < 1 || commas > 2)
                Fail(reader,
                     "$$$/Errors/WrongNumberOfEncodersInATrackballBinding=Wrong number of encoders in a trackball "
                     "binding (expected 2 or 3 encoders)");
            axes.clear();
            CKvString rest = value;
            CKvString item;
            while (rest.NextToken(CKvString(","), item)) {
                item = Trim(item);
                if (item.FindChar('.') < 0)
                    Fail(reader,
                         "$$$/Errors/MissingDotInEncoderDefinitionTrackball=Missing . in encoder definition "
                         "(trackball)",
                         ": " + item);
                const std::optional<TangentControlCode> axis = ReadEncoder(item);
                if (!axis)
                    Fail(reader,
                         "$$$/Errors/InvalidPanelOrEncoderNumberSpecifiedInTrackballDefinition=Invalid panel or "
                         "encoder number specified in trackball definition");
                axes.push_back(*axis);
            }
        } else if (Is(reader, "parameter") || Is(reader, "hwvalue") || Is(reader, "hwcolor")) {
            setParameter("");
        } else if (Is(reader, "playback")) {
            setParameter("_Playback:");
        } else if (Is(reader, "secondary")) {
            setParameter("_Secondary:");
        } else if (Is(reader, "masktransform")) {
            setParameter("_Mask:");
        } else if (Is(reader, "panandscan")) {
            setParameter("_PanAndScan:");
        } else if (Is(reader, "stereo")) {
            setParameter("_Stereo:");
        } else if (Is(reader, "scale")) {
            CKvString rest = value;
            CKvString item;
            std::size_t count = 0;
            while (rest.NextToken(CKvString(","), item)) {
                if (count == scale.size())
                    Fail(reader, "$$$/Errors/TooManyValuesInAScaleTag=Too many values in a <scale> tag");
                if (!Trim(item).ToDouble(scale[count]))
                    Fail(reader,
                         "$$$/Errors/ExpectedCommaSeparatedNumericalValuesInScaleTag=Expected comma-separated "
                         "numerical value(s) in <scale> tag");
                ++count;
            }
        } else {
            Fail(reader, "$$$/Errors/UnknownSubtagInBindingTag=Unknown subtag in <binding> tag",
                 ": " + reader.GetTagName());
        }
        (void)reader.SkipElement();  // every subtag is a leaf: on to its end tag
    } while (!reader.NextElement() && !reader.IsAtEnd());

    const char* missingParameter =
        "$$$/Errors/MissingParameterOrHwvalueSubtagInEncoderBindingTag=Missing <parameter> or <hwvalue> subtag in an "
        "encoder <binding> tag";
    switch (kind) {
        case EKind::None:
            Fail(reader, "$$$/Errors/InvalidBindingDefinition=Invalid <binding> definition");
        case EKind::Key: {
            if (!key)
                Fail(reader, "$$$/Errors/MissingKeySubtagInKeyBindingTag=Missing <key> subtag in a key <binding> tag");
            if (down.IsEmpty() && up.IsEmpty())
                Fail(reader,
                     "$$$/Errors/MissingDownOrUpSubtagInKeyBindingTag=Missing <down> or <up> subtag(s) in a key "
                     "<binding> tag");
            std::sort(modifiers.begin(), modifiers.end());
            Insert(reader, bindings, {MakeTangentKeyBindingId(*key, modifiers), {up, down}, 1.0});
            break;
        }
        case EKind::Encoder:
            if (!hasParameter) Fail(reader, missingParameter);
            Insert(reader, bindings, {"Encoder" + CKvString::FromUInt(*encoder), {CKvString(), parameter}, scale[0]});
            break;
        case EKind::Trackball: {
            if (!hasParameter) Fail(reader, missingParameter);
            if (parameter.FindChar('.') >= 0)
                Fail(reader, "$$$/Errors/FoundADotInTrackballParameterName=Found a dot (.) in trackball parameter name",
                     ": " + parameter);
            auto trackball = std::make_unique<CKvTangentTrackball>();
            std::copy(axes.begin(), axes.end(), trackball->axes.begin());
            trackball->parameter = parameter;
            const CKvString name = "_Trackball" + CKvString::FromUInt(static_cast<std::uint32_t>(trackballs.size()));
            trackballs.push_back(std::move(trackball));
            for (std::size_t axis = 0; axis < axes.size(); ++axis)
                Insert(reader, bindings,
                       {"Encoder" + CKvString::FromUInt(axes[axis]), {CKvString(), name}, scale[axis]});
            break;
        }
    }
}

CKvTangentDisplayText ReadDisplayText(CKvXMLReader& reader) {
    CKvTangentDisplayText text{CKvString("__not_set__")};
    do {
        if (Is(reader, "text")) {
            text.text = reader.Text();
        } else if (Is(reader, "display")) {
            const CKvString value = Trim(reader.Text());
            const int first = value.FindChar('.');
            const int second = first >= 0 ? value.FindChar('.', first + 1) : -1;
            if (second < 0)
                Fail(reader, "$$$/Errors/InvalidPanelDisplayLineDefinition=Invalid panel.display.line definition",
                     ": " + value);
            const std::optional<std::uint8_t> panel = ReadTangentPanel(value.Left(first));
            const std::optional<std::uint8_t> display =
                Byte(Without(value.Mid(first + 1, second - first - 1), "Display"));
            const std::optional<std::uint8_t> line = Byte(Without(CKvString(value.GetText() + second + 1), "Line"));
            if (!panel || !display || !line)
                Fail(reader,
                     "$$$/Errors/InvalidPanelDisplayLineDefinitionErrorWhileParsingNumbers=Invalid panel.display.line "
                     "definition (error while parsing numbers)");
            text.panel = *panel;
            text.display = *display;
            text.line = *line;
        } else {
            Fail(reader, "$$$/Errors/UnknownSubtagInDisplaytextTag=Unknown subtag in <displaytext> tag",
                 ": " + reader.GetTagName());
        }
        (void)reader.SkipElement();
    } while (!reader.NextElement() && !reader.IsAtEnd());
    if (text.text == "__not_set__" || text.panel == 254 || text.display == 255 || text.line == 255)
        Fail(reader, "$$$/Errors/IncompleteDisplaytextTag=Incomplete <displaytext> tag");
    return text;
}

}  // namespace

std::optional<std::uint8_t> ReadTangentPanel(CKvString text) {
    text = Trim(text);
    if (text.EqualsNoCase("WAVE")) return kTangentWavePanel;
    return Byte(Without(Without(text, "Panel"), "Tangent"));
}

std::unique_ptr<CKvTangentState> ReadTangentState(CKvXMLReader& reader,
                                                  std::vector<std::unique_ptr<CKvTangentTrackball>>& trackballs,
                                                  std::vector<TangentControlCode>& modifiers, bool root) {
    if (reader.NextElement() || reader.IsAtEnd()) Fail(reader, "$$$/Errors/EmptyStateTag=Empty <state> tag");
    auto state = std::make_unique<CKvTangentState>();
    bool named = false;
    do {
        if (Is(reader, "name") || Is(reader, "onactivate") || Is(reader, "ondeactivate")) {
            CKvString& field = Is(reader, "name")         ? state->name
                               : Is(reader, "onactivate") ? state->onActivate
                                                          : state->onDeactivate;
            field = Is(reader, "name") ? Trim(reader.Text()) : reader.Text();
            named = named || Is(reader, "name");
            (void)reader.SkipElement();
        } else if (Is(reader, "bind")) {
            ReadBinding(reader, state->bindings, trackballs, modifiers);
        } else if (Is(reader, "state")) {
            CKvTangentStateGroup* unnamed = state->groups.Find(CKvString());
            if (unnamed == nullptr) {
                auto made = std::make_unique<CKvTangentStateGroup>();
                unnamed = made.get();
                (void)state->groups.Set(CKvString(), std::move(made));
            }
            unnamed->states.push_back(ReadTangentState(reader, trackballs, modifiers, false));
        } else if (Is(reader, "stategroup")) {
            if (reader.NextElement() || reader.IsAtEnd()) continue;  // a group without children is ignored
            auto group = std::make_unique<CKvTangentStateGroup>();
            CKvString groupName;
            bool groupNamed = false;
            do {
                if (Is(reader, "name")) {
                    groupName = Trim(reader.Text());
                    groupNamed = true;
                    (void)reader.SkipElement();
                } else if (Is(reader, "state")) {
                    group->states.push_back(ReadTangentState(reader, trackballs, modifiers, false));
                } else {
                    Fail(reader, "$$$/Errors/UnknownSubtagInSTategoupTag=Unknown subtag in <stategroup> tag",
                         ": " + reader.GetTagName());
                }
            } while (!reader.NextElement() && !reader.IsAtEnd());
            if (!groupNamed)
                Fail(reader, "$$$/Errors/MissingNameSubtagInSTategroupTag=Missing <name> subtag in <stategroup> tag");
            if (state->groups.Contains(groupName)) {
                CKvString formatted;
                formatted.Format(CKvDictionary::Instance()
                                     .Translate(CKvString("$$$/Errors/StategroupWithNameAlreadyExists=<stategroup> "
                                                          "with name \"%s\" already exists"))
                                     .GetText(),
                                 groupName.GetText());
                throw CKvError(formatted, reader.GetPath(), static_cast<std::int32_t>(reader.GetLine()), 0,
                               EKvSeverity::Error);
            }
            (void)state->groups.Set(groupName, std::move(group));
        } else if (Is(reader, "displaytext")) {
            if (reader.NextElement() || reader.IsAtEnd()) continue;  // ignored when empty
            state->displayTexts.push_back(ReadDisplayText(reader));
        } else {
            Fail(reader, "$$$/Errors/UnknownSubtagInSTateTag=Unknown subtag in <state> tag",
                 ": " + reader.GetTagName());
        }
    } while (!reader.NextElement() && !reader.IsAtEnd());
    if (!root && !named) Fail(reader, "$$$/Errors/MissingNameSubtagInStateTag=Missing <name> subtag in <state> tag");
    return state;
}

std::unique_ptr<CKvTangentState> ReadTangentBindingFile(const CKvString& path,
                                                        std::vector<std::unique_ptr<CKvTangentTrackball>>& trackballs,
                                                        std::vector<TangentControlCode>& modifiers) {
    CKvXMLReader reader;
    if (!reader.Open(path, true)) return nullptr;
    if (reader.NextElement() || reader.IsAtEnd())
        throw CKvError(CKvDictionary::Instance().Translate(CKvString("$$$/Errors/EmptyFile=Empty file")), path, 0, 0,
                       EKvSeverity::Error);
    return ReadTangentState(reader, trackballs, modifiers, true);
}
