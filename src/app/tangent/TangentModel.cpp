#include "app/tangent/TangentModel.h"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "core/CommandMessage.h"
#include "core/ParameterSet.h"

namespace {

struct SNoCaseLess {
    bool operator()(const CKvString& a, const CKvString& b) const { return a.CompareNoCase(b.GetText()) < 0; }
};

struct SControlName {
    std::uint8_t number;
    std::initializer_list<const char*> names;
};

const std::map<CKvString, std::uint8_t, SNoCaseLess>& ControlNames() {
    static const std::map<CKvString, std::uint8_t, SNoCaseLess> table = [] {
        const SControlName panels[] = {
            {0, {"More", "F1", "ResetKnob1_1", "More1"}},
            {1, {"F2", "Soft1_1", "ResetKnob1_2"}},
            {2, {"F3", "Soft1_2", "ResetKnob1_3"}},
            {3, {"ResetColor1", "Soft1_3", "ResetKnob2_1"}},
            {4, {"ResetRing1", "Soft1_4", "ResetKnob2_2"}},
            {5, {"F4", "Soft1_5", "ResetKnob2_3"}},
            {6, {"F5", "JogToggle", "ResetKnob3_1", "More2"}},
            {7, {"F6", "StepRev", "ResetKnob3_2", "Soft2_1"}},
            {8, {"ResetColor2", "StepFwd", "ResetKnob3_3", "Soft2_2"}},
            {9, {"ResetRing2", "PlayRev", "ResetKnob4_1", "Soft2_3"}},
            {10, {"F7", "Stop", "ResetKnob4_2", "Soft2_4"}},
            {11, {"F8", "PlayFwd", "ResetKnob4_3", "Soft2_5"}},
            {12, {"F9", "Alt", "More3"}},
            {13, {"ResetColor3", "Num00", "Soft3_1"}},
            {14, {"ResetRing3", "Num0", "Soft3_2"}},
            {15, {"ResetKnob1", "Num1", "Soft3_3"}},
            {16, {"ResetKnob2", "Num2", "Soft3_4"}},
            {17, {"ResetKnob3", "Num3", "Soft3_5"}},
            {18, {"Num4", "More4"}},
            {19, {"Num5", "Soft4_1"}},
            {20, {"Num6", "Soft4_2"}},
            {21, {"Num7", "Soft4_3"}},
            {22, {"Num8", "Soft4_4"}},
            {23, {"Num9", "Soft4_5"}},
        };
        const char* const later[] = {"NumDecimal", "NumClear", "NumPlus", "NumMinus", "NumMode", "Do",
                                     "Undo",       "Redo",     "Cue",     "Prev",     "Next",    "Mark",
                                     "In",         "Out",      "Mem",     "Grade",    "Delete"};
        const char* const wave[] = {
            "ResetKnob1_1", "ResetKnob1_2", "ResetKnob1_3", "ResetKnob2_1", "ResetKnob2_2", "ResetKnob2_3",
            "ResetKnob3_1", "ResetKnob3_2", "ResetKnob3_3", "Alt",          "Soft1_1",      "Soft1_2",
            "Soft1_3",      "ResetRing1",   "ResetColor1",  "Soft2_1",      "Soft2_2",      "Soft2_3",
            "ResetRing2",   "ResetColor2",  "Soft3_1",      "Soft3_2",      "Soft3_3",      "ResetRing3",
            "ResetColor3",  "CursorUp",     "CursorDown",   "F7",           "F8",           "F9",
            "F4",           "F5",           "F6",           "F1",           "F2",           "F3",
            "Prev",         "Next",         "PlayRev",      "Stop",         "PlayFwd"};
        std::map<CKvString, std::uint8_t, SNoCaseLess> names;
        for (const SControlName& entry : panels)
            for (const char* name : entry.names) names.emplace(CKvString(name), entry.number);
        for (std::size_t i = 0; i < std::size(later); ++i)
            names.emplace(CKvString(later[i]), static_cast<std::uint8_t>(24 + i));
        for (std::size_t i = 0; i < std::size(wave); ++i)
            names.emplace("WAVE_" + CKvString(wave[i]), static_cast<std::uint8_t>(i));
        return names;
    }();
    return table;
}

bool StartsWith(const CKvString& text, const char* prefix) {
    return text.Find(prefix, 0, false) == 0;
}

/// "x,y" in the shortest general form.
CKvString TwoValues(double x, double y) {
    CKvString text;
    text.Format("%g,%g", x, y);
    return text;
}

}  // namespace

std::optional<std::uint8_t> CKvTangentControlNames::Find(const CKvString& name) {
    const auto& names = ControlNames();
    const auto found = names.find(name);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

CKvString MakeTangentKeyBindingId(TangentControlCode key, const std::vector<TangentControlCode>& modifiers) {
    CKvString id = "Key" + CKvString::FromUInt(key);
    for (std::size_t i = 0; i < modifiers.size(); ++i) id += (i == 0 ? "+" : ",") + CKvString::FromUInt(modifiers[i]);
    return id;
}

// States.

CKvTangentState::CKvTangentState() = default;
CKvTangentState::~CKvTangentState() = default;

const CKvTangentBinding* CKvTangentState::FindBinding(const CKvString& id, std::size_t index) const {
    const auto inGroup = [&](const CKvTangentStateGroup& group) -> const CKvTangentBinding* {
        const CKvTangentState* current = group.GetCurrent();
        return current != nullptr ? current->FindBinding(id, index) : nullptr;
    };
    for (const auto& group : groups) {
        if (group.key.IsEmpty()) continue;
        if (const CKvTangentBinding* found = inGroup(*group.value)) return found;
    }
    if (const CKvTangentStateGroup* unnamed = groups.Find(CKvString()))
        if (const CKvTangentBinding* found = inGroup(*unnamed)) return found;
    const CKvTangentBinding* own = bindings.Find(id);
    return own != nullptr && !own->actions[index].IsEmpty() ? own : nullptr;
}

void CKvTangentState::SelectPath(IKvTangentHost& host, const CKvString& path) {
    if (const int dot = path.FindChar('.'); dot >= 0) {
        if (CKvTangentStateGroup* group = groups.Find(path.Left(dot))) {
            group->Select(host, CKvString(path.GetText() + dot + 1));
            return;
        }
    }
    if (CKvTangentStateGroup* unnamed = groups.Find(CKvString())) unnamed->Select(host, path);
}

void CKvTangentState::ResetGroups(IKvTangentHost& host) {
    for (const auto& group : groups) group.value->Reset(host);
}

void CKvTangentState::Activate(IKvTangentHost& host) {
    host.TangentLog("Activating state " + name);
    for (const CKvTangentDisplayText& text : displayTexts)
        host.QueueDisplayText(text.panel, text.display, text.line, text.text);
    if (!onActivate.IsEmpty()) host.PerformActions(onActivate, false);
    for (const auto& group : groups)
        if (CKvTangentState* current = group.value->GetCurrent()) current->Activate(host);
}

void CKvTangentState::Deactivate(IKvTangentHost& host) {
    for (const auto& group : groups)
        if (CKvTangentState* current = group.value->GetCurrent()) current->Deactivate(host);
    if (!onDeactivate.IsEmpty()) host.PerformActions(onDeactivate, false);
}

void CKvTangentState::DescribeMarkup(CKvString& markup, CKvString& indent, bool active) const {
    markup += active ? indent + name + "<br>" : indent + "<fg gray>" + name + "</fg><br>";
    indent += "  ";
    if (const CKvTangentStateGroup* unnamed = groups.Find(CKvString())) unnamed->DescribeMarkup(markup, indent, active);
    for (const auto& group : groups) {
        if (group.key.IsEmpty()) continue;
        markup += active ? indent + group.key + " (group)<br>" : indent + "<fg gray>" + group.key + " group</fg><br>";
        indent += "  ";
        group.value->DescribeMarkup(markup, indent, active);
        indent = indent.Left(indent.GetLength() - 2);
    }
    indent = indent.Left(indent.GetLength() - 2);
}

// Groups.

void CKvTangentStateGroup::Select(IKvTangentHost& host, const CKvString& path) {
    const int dot = path.FindChar('.');
    const CKvString first = dot >= 0 ? path.Left(dot) : path;
    const auto named = std::find_if(states.begin(), states.end(),
                                    [&first](const auto& state) { return state->name.EqualsNoCase(first.GetText()); });
    if (named == states.end()) return;
    if (dot >= 0) {
        (*named)->SelectPath(host, CKvString(path.GetText() + dot + 1));
        return;
    }
    if (CKvTangentState* old = GetCurrent()) old->Deactivate(host);
    current = static_cast<std::uint32_t>(named - states.begin());
    (*named)->Activate(host);
}

void CKvTangentStateGroup::Reset(IKvTangentHost& host) {
    if (states.empty()) return;
    Select(host, states.front()->name);
    // Every group along the first states ends on its first state.
    states.front()->ResetGroups(host);
}

void CKvTangentStateGroup::DescribeMarkup(CKvString& markup, CKvString& indent, bool active) const {
    for (std::size_t i = 0; i < states.size(); ++i) states[i]->DescribeMarkup(markup, indent, active && i == current);
}

// Trackballs.

void CKvTangentTrackball::Accumulate(TangentControlCode code, double movement) {
    for (std::size_t axis = 0; axis < totals.size(); ++axis) {
        if (code == axes[axis]) {
            totals[axis] += movement;
            break;
        }
    }
    changed = true;
}

void CKvTangentTrackball::Flush(IKvTangentHost& host, std::uint64_t nowNs) {
    if (!changed || lastFlush == 0) {
        lastFlush = nowNs;
        return;
    }
    if (nowNs <= lastFlush + 1'000'000) return;
    host.TangentLog("Trackball event (" + parameter + ")");
    const double x = totals[0] * 5 / host.GetBallSensitivity();
    const double y = totals[1] * 5 / host.GetBallSensitivity();
    const double z = totals[2] / host.GetRingSensitivity();
    std::uint32_t id = 0;
    std::unique_ptr<CKvCommandMessage> message;
    const auto after = [this](std::size_t length) { return CKvString(parameter.GetText() + length); };
    CKvString three;
    three.Format("%g,%g,%g", x, y, z);
    if (parameter.ToUInt(id)) {
        CKvParameterSet parameters;
        (void)parameters.SetText(CKvString("ID"), CKvString::FromUInt(id), CKvString());
        (void)parameters.SetText(CKvString("Offset"), three, CKvString());
        message = std::make_unique<CKvCommandMessage>(CKvString("Grading_Interface.OffsetHWColorHLS"), parameters);
    } else if (StartsWith(parameter, "_Secondary:")) {
        message = std::make_unique<CKvCommandMessage>("Secondary_Range." + after(11), three);
    } else if (StartsWith(parameter, "_Mask:")) {
        message = std::make_unique<CKvCommandMessage>("Masks." + after(6), TwoValues(totals[0], totals[1]));
    } else if (StartsWith(parameter, "_PanAndScan:")) {
        message = std::make_unique<CKvCommandMessage>("Masks." + after(12), TwoValues(totals[0], totals[1]));
    } else if (StartsWith(parameter, "_Stereo")) {
        message = std::make_unique<CKvCommandMessage>("Stereo_Panel." + after(8), TwoValues(totals[0], totals[1]));
    }
    if (message) host.PostTangentCommand(std::move(message));
    totals = {};
    lastFlush = nowNs;
    changed = false;
}
