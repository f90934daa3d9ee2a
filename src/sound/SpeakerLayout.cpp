#include "sound/SpeakerLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

struct SKind {
    const char* name;
    const char* shortName;
    const char* abbreviation;
    std::uint32_t mask;
    double x, y, z;
};

// By kind number 0 to 17. The two front speakers beside the centre lie between it and the front pair.
constexpr SKind kKinds[] = {
    {"none", nullptr, nullptr, 0, 0, 0, 0},
    {"front left", "left", "l", 0x1, -1, 1, 0},
    {"front right", "right", "r", 0x2, 1, 1, 0},
    {"front center", "center", "c", 0x4, 0, 1, 0},
    {"low frequency", "lfe", "lf", 0x8, 0, 0, 0},
    {"rear left", "back left", "rl", 0x10, -1, -1, 0},
    {"rear right", "back right", "rr", 0x20, 1, -1, 0},
    {"rear center", "back center", "rc", 0x100, 0, -1, 0},
    {"side left", "left surround", "sl", 0x200, -1, 0, 0},
    {"side right", "right surround", "sr", 0x400, 1, 0, 0},
    {"front left of center", "left center", "flc", 0x40, -0.5, 1, 0},
    {"front right of center", "right center", "frc", 0x80, 0.5, 1, 0},
    {"top front left", "top left", "tl", 0x1000, -1, 1, 1},
    {"top front right", "top right", "tr", 0x4000, 1, 1, 1},
    {"top front center", "top center", "tc", 0x2000, 0, 1, 1},
    {"top rear left", "top back left", "trl", 0x8000, -1, -1, 1},
    {"top rear right", "top back right", "trr", 0x20000, 1, -1, 1},
    {"top rear center", "top back center", "trc", 0x10000, 0, -1, 1},
};
constexpr int kLfe = 4;

struct SNamed {
    const char* name;
    std::vector<int> kinds;
};
const SNamed kNamed[CKvSpeakerLayout::kNamedCount] = {
    {"mono", {0}},
    {"stereo", {1, 2}},
    {"2.1", {1, 2, 4}},
    {"quad", {1, 2, 5, 6}},
    {"3.1", {1, 2, 3, 4}},
    {"4.1", {1, 2, 4, 5, 6}},
    {"5.1", {1, 2, 3, 4, 5, 6}},
    {"6.1", {1, 2, 3, 4, 5, 6, 7}},
    {"6.1 alternate", {1, 2, 3, 4, 7, 8, 9}},
    {"7.1", {1, 2, 3, 4, 5, 6, 8, 9}},
    {"8.1", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
};

bool SameText(const std::string& a, const char* b) {
    if (!b || a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

int LayoutForChannelCount(std::uint32_t channels) {
    static constexpr int kByCount[] = {1, 0, 1, 2, 3, 5, 6, 7, 9, 10};
    return channels < std::size(kByCount) ? kByCount[channels] : 1;
}

void CKvSpeakerLayout::SetLayout(int index) {
    if (index < 0 || index >= kNamedCount) index = 1;
    m_index = index;
    m_kinds = kNamed[index].kinds;
    Build();
}

void CKvSpeakerLayout::SetFromText(const std::string& text, int fallback) {
    for (int i = 0; i < kNamedCount; ++i)
        if (SameText(text, kNamed[i].name)) return SetLayout(i);
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(Trimmed(text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<int> kinds;
    for (const std::string& item : items) {
        int kind = 0;
        if (SameText(item, "all")) {
            kind = -1;
        } else {
            for (int k = 0; k < int(std::size(kKinds)) && kind == 0; ++k)
                if (SameText(item, kKinds[k].name) || SameText(item, kKinds[k].shortName) ||
                    SameText(item, kKinds[k].abbreviation))
                    kind = k;
        }
        if (kind == 0) {
            // A lone count names that many unnamed channels; any other unknown item gives up on the text.
            const bool count = items.size() == 1 && !item.empty() && item.size() <= 3 &&
                               std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (count && std::stoi(item) > 0) {
                m_index = kCustom;
                m_kinds.assign(std::size_t(std::stoi(item)), 0);
                return Build();
            }
            return SetLayout(fallback);
        }
        kinds.push_back(kind);
    }
    m_index = kCustom;
    m_kinds = std::move(kinds);
    Build();
}

void CKvSpeakerLayout::Build() {
    m_directions.clear();
    for (int kind : m_kinds) {
        const SKind& k = kKinds[kind < 0 ? 0 : kind];
        const double length = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z);
        m_directions.push_back(length > 0 ? std::array{k.x / length, k.y / length, k.z / length}
                                          : std::array{0.0, 0.0, 0.0});
    }
    m_prepared = false;
}

std::string CKvSpeakerLayout::GetName() const {
    if (m_index >= 0) return kNamed[m_index].name;
    if (!m_kinds.empty() && m_kinds[0] == 0) return std::to_string(m_kinds.size());
    std::string name;
    for (int kind : m_kinds) {
        if (!name.empty()) name += ", ";
        name += kind < 0 ? "all" : kKinds[kind].name;
    }
    return name;
}

std::uint32_t CKvSpeakerLayout::GetChannelMask() const {
    std::uint32_t mask = 0;
    for (int kind : m_kinds) mask |= kind < 0 ? 0 : kKinds[kind].mask;  // "all" adds no speaker bit
    return mask;
}

void CKvSpeakerLayout::Prepare() const {
    if (m_prepared) return;
    m_pairs.clear();
    // Speakers above the listener are panned as if on the horizontal plane.
    struct SAzimuth {
        double angle;
        std::uint32_t channel;
    };
    std::vector<SAzimuth> around;
    for (std::uint32_t c = 0; c < m_kinds.size(); ++c) {
        if (m_kinds[c] == kLfe) continue;
        const auto& d = m_directions[c];
        const double length = std::hypot(d[0], d[1]);
        if (length <= 0) continue;
        double angle = std::acos(std::clamp(d[0] / length, -1.0, 1.0));
        if (d[1] < 0) angle = -angle;
        around.push_back({angle, c});
    }
    std::stable_sort(around.begin(), around.end(), [](const auto& a, const auto& b) { return a.angle < b.angle; });
    const auto addPair = [this](const SAzimuth& a, const SAzimuth& b, double gap) {
        if (gap > std::numbers::pi - 0.175 || std::fabs(std::sin(gap)) < 1e-9) return;
        const double ax = std::cos(a.angle), ay = std::sin(a.angle), bx = std::cos(b.angle), by = std::sin(b.angle);
        const double det = ax * by - bx * ay;
        m_pairs.push_back({a.channel, b.channel, {by / det, -bx / det, -ay / det, ax / det}});
    };
    for (std::size_t i = 0; i + 1 < around.size(); ++i)
        addPair(around[i], around[i + 1], around[i + 1].angle - around[i].angle);
    if (around.size() > 2)
        addPair(around.back(), around.front(), 2 * std::numbers::pi - around.back().angle + around.front().angle);
    m_prepared = true;
}

std::vector<double> CKvSpeakerLayout::Pan(double x, double y, double z) const {
    (void)z;
    const std::size_t n = m_kinds.size();
    std::vector<double> gains(n, 0.0);
    std::vector<std::uint32_t> speakers;
    for (std::uint32_t c = 0; c < n; ++c) {
        if (m_kinds[c] == kLfe)
            gains[c] = 1.0;
        else
            speakers.push_back(c);
    }
    if (speakers.size() <= 1) return std::vector<double>(n, 1.0);
    if (speakers.size() == 2) {
        const auto& a = m_directions[speakers[0]];
        const auto& b = m_directions[speakers[1]];
        const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (d2 <= 1e-9) {
            gains[speakers[0]] = gains[speakers[1]] = 1.0;
            return gains;
        }
        const double t = std::clamp(((x - a[0]) * d[0] + (y - a[1]) * d[1] + (z - a[2]) * d[2]) / d2, 0.0, 1.0);
        const double w = std::sqrt((1 - t) * (1 - t) + t * t);
        gains[speakers[0]] = (1 - t) / w;
        gains[speakers[1]] = t / w;
        return gains;
    }
    Prepare();
    const double length = std::hypot(x, y);
    const double px = length > 0 ? x / length : 0, py = length > 0 ? y / length : 0;
    const Pair* best = nullptr;
    double bestScore = 0, g1 = 0, g2 = 0;
    for (const Pair& pair : m_pairs) {
        const double a = pair.inverse[0] * px + pair.inverse[1] * py;
        const double b = pair.inverse[2] * px + pair.inverse[3] * py;
        if (!best || std::min(a, b) > bestScore) {
            best = &pair;
            bestScore = std::min(a, b);
            g1 = a;
            g2 = b;
        }
    }
    if (!best) return gains;
    g1 = std::max(g1, 0.0);
    g2 = std::max(g2, 0.0);
    const double norm = std::hypot(g1, g2);
    if (norm > 0) {
        gains[best->a] = g1 / norm;
        gains[best->b] = g2 / norm;
    }
    return gains;
}
