#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/String.h"
#include "core/StringMap.h"

class CKvCommandMessage;

/// A key or encoder of a Tangent panel: panel number × 256 + key or encoder number. The WAVE panel is 255; keys and
/// encoders count apart, and the binding ID says which is meant.
using TangentControlCode = std::uint16_t;

inline constexpr std::uint8_t kTangentWavePanel = 255;
inline constexpr TangentControlCode kTangentNoAxis = 0xFFFF;

/// The key numbers of the panels' control names, compared without regard to case. Several panel models give one
/// number different names; a name does not restrict the model.
class CKvTangentControlNames {
public:
    /// The key number of `name`; nothing for a name the panels do not have.
    [[nodiscard]] static std::optional<std::uint8_t> Find(const CKvString& name);
};

/// "Key" and the key's code, then "+" and the modifiers' codes joined by "," when there are any (pass them in
/// ascending order).
[[nodiscard]] CKvString MakeTangentKeyBindingId(TangentControlCode key,
                                                const std::vector<TangentControlCode>& modifiers);

/// What the binding tree asks of the device manager that owns it.
class IKvTangentHost {
public:
    virtual ~IKvTangentHost() = default;
    /// Hands a command to the program's command queue; any thread.
    virtual void PostTangentCommand(std::unique_ptr<CKvCommandMessage> message) = 0;
    /// A line of the control panels' own log; nothing when it is off.
    virtual void TangentLog(const CKvString& line) = 0;
    [[nodiscard]] virtual double GetBallSensitivity() const = 0;
    [[nodiscard]] virtual double GetRingSensitivity() const = 0;
    /// Performs an action text; with `refresh` the panels' displays are sent afterwards.
    virtual void PerformActions(CKvString text, bool refresh) = 0;
    /// Queues a line for a display of the panel with that number; dropped when no such panel is connected.
    virtual void QueueDisplayText(std::uint8_t panel, std::uint8_t display, std::uint8_t line,
                                  const CKvString& text) = 0;
};

/// One binding of a state: a key's press and release actions, or an encoder's target and scale.
struct CKvTangentBinding {
    CKvString id;
    /// 0 the release action (a key's "up"); 1 the press action (a key's "down") or an encoder's target.
    std::array<CKvString, 2> actions;
    double scale = 1.0;
};

/// A text that a display line of a panel shows while its state is active.
struct CKvTangentDisplayText {
    CKvString text;
    std::uint8_t panel = 254;
    std::uint8_t display = 255;
    std::uint8_t line = 255;
};

class CKvTangentStateGroup;

/// A state of the binding tree: its bindings, its display texts, the actions run when it becomes or stops being
/// active, and its groups of child states, each with one current state. The active states are the root and,
/// downwards, the current state of every group of an active state.
class CKvTangentState {
public:
    CKvTangentState();
    virtual ~CKvTangentState();
    CKvTangentState(const CKvTangentState&) = delete;
    CKvTangentState& operator=(const CKvTangentState&) = delete;

    /// The binding of `id` whose action `index` (0 release, 1 press) is not empty, in the deepest active state that
    /// has one; named groups first in the group map's order, then the unnamed group, then this state's own.
    [[nodiscard]] const CKvTangentBinding* FindBinding(const CKvString& id, std::size_t index) const;
    /// Selects a state below this one by its path: "group.state", optionally repeated downwards, or a bare state
    /// name in the unnamed group.
    void SelectPath(IKvTangentHost& host, const CKvString& path);
    /// Every group of the state goes back to its first state.
    void ResetGroups(IKvTangentHost& host);
    /// Queues the state's display texts, runs its activation actions, then activates the current states below.
    void Activate(IKvTangentHost& host);
    /// Deactivates the current states below, then runs its deactivation actions.
    void Deactivate(IKvTangentHost& host);
    /// Appends the markup of the subtree: active names plain, inactive ones grey, two blanks more per level.
    void DescribeMarkup(CKvString& markup, CKvString& indent, bool active) const;

    CKvString name;
    CKvString onActivate;
    CKvString onDeactivate;
    /// By binding ID, without regard to case.
    CKvOwningStringMap<CKvTangentBinding> bindings;
    /// By name, without regard to case; "" is the unnamed group. Lookups among sibling groups, activation and
    /// resets walk them in the map's hash order, as binding files written for these panels expect.
    CKvOwningStringMap<CKvTangentStateGroup> groups;
    std::vector<CKvTangentDisplayText> displayTexts;
};

/// A group of child states with its current one; it may hold no state at all.
class CKvTangentStateGroup {
public:
    [[nodiscard]] CKvTangentState* GetCurrent() const {
        return current < states.size() ? states[current].get() : nullptr;
    }
    /// "state.rest" selects below that state; a bare name makes that state current (again, when it was).
    void Select(IKvTangentHost& host, const CKvString& path);
    /// Back to the first state, and the groups below it to theirs.
    void Reset(IKvTangentHost& host);
    void DescribeMarkup(CKvString& markup, CKvString& indent, bool active) const;

    std::vector<std::unique_ptr<CKvTangentState>> states;
    std::uint32_t current = 0;
};

/// Gathers the movements of a trackball's or colour wheel's encoders and sends them as one grading command per
/// flush, at most once a millisecond.
class CKvTangentTrackball {
public:
    /// Adds the movement to the axis of `code`.
    void Accumulate(TangentControlCode code, double movement);
    /// Sends what was gathered, when something was and a millisecond passed since the last flush.
    void Flush(IKvTangentHost& host, std::uint64_t nowNs);

    std::array<TangentControlCode, 4> axes{kTangentNoAxis, kTangentNoAxis, kTangentNoAxis, kTangentNoAxis};
    CKvString parameter;
    std::array<double, 3> totals{};
    std::uint64_t lastFlush = 0;
    bool changed = false;
};
