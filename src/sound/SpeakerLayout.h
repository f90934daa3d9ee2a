#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// The loudspeakers of an output device: one kind per channel in channel order, the channel mask drivers hand
/// to the system, and panning gains by vector base amplitude panning over speaker pairs.
class CKvSpeakerLayout {
public:
    /// Named layouts by index: "mono", "stereo", "2.1", "quad", "3.1", "4.1", "5.1", "6.1", "6.1 alternate",
    /// "7.1", "8.1"; a custom layout has index -1.
    static constexpr int kCustom = -1;
    static constexpr int kNamedCount = 11;
    /// Kinds of speaker; the numbers show in the text form's order and stay.
    enum class EKind : int { All = -1, None = 0, FrontLeft = 1, FrontRight, FrontCenter, LowFrequency };

    CKvSpeakerLayout() { SetLayout(1); }
    explicit CKvSpeakerLayout(int index) { SetLayout(index); }
    CKvSpeakerLayout(const std::string& text, int fallback) { SetFromText(text, fallback); }

    void SetLayout(int index);
    /// A layout name, a comma-separated list of speaker names ("left, right, lfe"), or a channel count ("4");
    /// anything else sets the fallback index.
    void SetFromText(const std::string& text, int fallback);

    [[nodiscard]] int GetIndex() const { return m_index; }
    [[nodiscard]] std::string GetName() const;
    [[nodiscard]] std::uint32_t GetChannelMask() const;
    [[nodiscard]] std::uint32_t GetChannelCount() const { return std::uint32_t(m_kinds.size()); }
    [[nodiscard]] int GetKind(std::uint32_t channel) const { return m_kinds[channel]; }

    /// One gain per channel for a sound from `direction` (x right, y front, z up).
    [[nodiscard]] std::vector<double> Pan(double x, double y, double z) const;

private:
    struct Pair {
        std::uint32_t a = 0, b = 0;
        std::array<double, 4> inverse{};  // of the base whose columns are the two speakers' directions
    };
    void Build();
    void Prepare() const;

    int m_index = 1;
    std::vector<int> m_kinds;
    std::vector<std::array<double, 3>> m_directions;  // unit vectors
    mutable std::vector<Pair> m_pairs;
    mutable bool m_prepared = false;
};

/// The named layout for a count of channels (1 to 9) that a driver falls back to.
[[nodiscard]] int LayoutForChannelCount(std::uint32_t channels);
