#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// The loudspeakers of an output device: one kind per channel in channel order, the channel mask drivers hand
/// to the system, and panning gains by vector base amplitude panning: over speaker pairs around the listener,
/// or over triplets when speakers sit above the horizontal plane.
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
    /// The unit vector towards the speaker of a channel (x right, y front, z up).
    [[nodiscard]] std::array<double, 3> GetDirection(std::uint32_t channel) const { return m_directions[channel]; }

    /// One gain per channel for a sound from `direction` (x right, y front, z up). The low-frequency channels
    /// always get 1; so does every channel of a layout whose speakers form no pair or triplet.
    [[nodiscard]] std::vector<double> Pan(double x, double y, double z) const;
    /// Whether panning runs over triplets: more than three speakers besides the LFE, one of them above or below
    /// the horizontal plane.
    [[nodiscard]] bool IsThreeDimensional() const;

private:
    using Vector = std::array<double, 3>;
    /// Two or three speakers and the inverse of the base whose rows are their directions: the direction times
    /// it gives one gain per speaker.
    struct Group {
        std::array<std::uint32_t, 3> speakers{};
        std::uint32_t count = 2;
        std::array<double, 9> inverse{};  // row-major, count x count
    };
    void Build();
    void Prepare() const;
    void PreparePairs() const;
    void PrepareTriplets() const;

    int m_index = 1;
    std::vector<int> m_kinds;
    std::vector<Vector> m_directions;  // unit vectors
    mutable std::vector<Group> m_groups;
    mutable bool m_threeDimensional = false;
    mutable bool m_prepared = false;
};

/// The named layout for a count of channels (1 to 9) that a driver falls back to.
[[nodiscard]] int LayoutForChannelCount(std::uint32_t channels);
