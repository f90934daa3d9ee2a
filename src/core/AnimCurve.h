#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/String.h"

/// How a curve runs between two keys. The numbers are stored in files.
enum class EAnimInterpolation : std::uint32_t {
    Linear = 0,
    Step = 1,          ///< holds a key's value up to the next key
    Hermite = 2,       ///< cubic through the keys with their own in and out tangents
    CatmullRom = 3,    ///< cubic with tangents from the neighbouring keys
    NonOvershoot = 4,  ///< monotone cubic: never leaves the range of the two keys around it
};

/// How a curve runs before its first and after its last key. The numbers are stored in files; a number
/// without a name (a lookup table may store 4) holds the end value like `Value`.
enum class EAnimExtrapolation : std::uint32_t {
    Value = 0,   ///< the end key's value
    Slope = 1,   ///< on along the end tangent
    Repeat = 2,  ///< the keyed span over and over
    Mirror = 3,  ///< the keyed span forwards and backwards in turn
};

/// A keyframe curve of one double over a time axis (frames or seconds, as its owner uses it). Keys are kept in
/// time order; two keys closer than 1e-9 in time are one key. Tangents are slopes (value per time unit).
/// Not thread-safe: its owner guards it.
class CKvAnimCurve {
public:
    struct Key {
        double value = 0;
        double time = 0;
        double inTangent = 0;
        double outTangent = 0;
        bool smooth = true;  ///< a key that is not smooth is a corner for the neighbour-tangent kinds
    };
    static constexpr double kTimeTolerance = 1e-9;

    explicit CKvAnimCurve(EAnimInterpolation interpolation = EAnimInterpolation::CatmullRom,
                          std::uint32_t extrapolation = 0);

    [[nodiscard]] EAnimInterpolation GetInterpolation() const { return m_interpolation; }
    void SetInterpolation(EAnimInterpolation kind) { m_interpolation = kind; }
    [[nodiscard]] std::uint32_t GetExtrapolation() const { return m_extrapolation; }
    void SetExtrapolation(std::uint32_t kind) { m_extrapolation = kind; }

    /// Sets the value of the key within 1e-9 of `time`, or inserts a key in time order. Its index; -1 for a
    /// time that is not a finite number.
    int SetKey(double value, double time, bool smooth = true);
    void RemoveKey(int index);
    /// Moves a key to another time, keeping the keys in order; a key already at that time is replaced. The key's
    /// new index, or -1 when the index or time is invalid.
    int MoveKey(int index, double time);
    /// The key at `time` (direction 0, within 1e-9) or the first key at or after it (direction 1); -1 for none.
    [[nodiscard]] int FindKey(double time, int direction) const;
    /// Reads a key; each output may be null. False when the index is out of range.
    bool GetKey(int index, double* value, double* time = nullptr, double* inTangent = nullptr,
                double* outTangent = nullptr, bool* smooth = nullptr) const;
    void SetKeyValue(int index, double value);
    void SetTangents(int index, double inTangent, double outTangent);
    [[nodiscard]] int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
    /// Keeps the first `count` keys; 0 removes every key.
    void SetKeyCount(int count);
    [[nodiscard]] std::span<const Key> GetKeys() const { return m_keys; }

    /// Every key time t becomes pivot + (t - pivot) x factor; tangents are scaled so that the shape stretches.
    void ScaleTime(double pivot, double factor);
    /// Copies the other curve's kinds and keys.
    void Assign(const CKvAnimCurve& other) { *this = other; }

    /// The curve's value at `time`: 0 without keys, the key's value with one.
    [[nodiscard]] double Evaluate(double time) const;

    /// The text form: "value" for a single catmull-rom key at time 0 with value extrapolation, otherwise
    /// "interpolation,extrapolation:" and the keys separated by ";", each "value[/in|out][!]@time" (tangents
    /// for hermite curves, "!" for a key that is not smooth).
    [[nodiscard]] CKvString ToText() const;
    /// Reads the text form; the kinds before ":" may be left out. False, with the curve unchanged, for a text
    /// that does not read.
    [[nodiscard]] bool Parse(const CKvString& text);
    /// Several curves keyed together (the keys of the first give the times, kinds and flags): the same form with
    /// one value per curve separated by ",".
    [[nodiscard]] static CKvString CurvesToText(std::span<const CKvAnimCurve* const> curves);
    [[nodiscard]] static bool ParseCurves(const CKvString& text, std::span<CKvAnimCurve* const> curves);

    [[nodiscard]] static const char* InterpolationName(EAnimInterpolation kind);
    [[nodiscard]] static const char* ExtrapolationName(std::uint32_t kind);

private:
    /// The slopes that the cubic kinds leave key `i` with: towards the previous key (in) and the next (out).
    void NeighbourTangents(std::size_t i, double& in, double& out) const;
    [[nodiscard]] double Interpolate(std::size_t segment, double time) const;
    /// The slope at the first (`last` false) or last key, for slope extrapolation.
    [[nodiscard]] double EndSlope(bool last) const;

    EAnimInterpolation m_interpolation;
    std::uint32_t m_extrapolation;
    std::vector<Key> m_keys;  // ascending by time
};
