#include "timeline/mix/SpeakerLayout.h"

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

bool CKvSpeakerLayout::IsThreeDimensional() const {
    std::size_t speakers = 0;
    bool raised = false;
    for (std::size_t c = 0; c < m_kinds.size(); ++c) {
        if (m_kinds[c] == kLfe) continue;
        ++speakers;
        raised = raised || std::fabs(m_directions[c][2]) > 0.01;
    }
    return speakers > 3 && raised;
}

void CKvSpeakerLayout::Prepare() const {
    if (m_prepared) return;
    m_groups.clear();
    // The triplets' search keeps a table of every pair of speakers; past 64 the pairs around the listener serve.
    m_threeDimensional = IsThreeDimensional() && m_kinds.size() <= 64;
    if (m_threeDimensional)
        PrepareTriplets();
    else
        PreparePairs();
    m_prepared = true;
}

void CKvSpeakerLayout::PreparePairs() const {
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
        Group pair;
        pair.speakers = {a.channel, b.channel, 0};
        pair.count = 2;
        // Rows of the base are the two directions; its inverse maps a direction to the two gains.
        pair.inverse = {by / det, -ay / det, -bx / det, ax / det};
        m_groups.push_back(pair);
    };
    for (std::size_t i = 0; i + 1 < around.size(); ++i)
        addPair(around[i], around[i + 1], around[i + 1].angle - around[i].angle);
    if (around.size() > 2)
        addPair(around.back(), around.front(), 2 * std::numbers::pi - around.back().angle + around.front().angle);
}

namespace {

using Vector = std::array<double, 3>;

Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// Radians between two unit vectors.
double Angle(const Vector& a, const Vector& b) {
    return std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
}

/// Whether the great-circle arcs a-b and c-d cross, away from their four ends.
bool ArcsCross(const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
    Vector v = Cross(Cross(a, b), Cross(c, d));
    const double length = std::sqrt(Dot(v, v));
    if (length < 1e-12) return false;  // one great circle: the arcs meet only at their ends, if at all
    for (double& x : v) x /= length;
    const Vector w{-v[0], -v[1], -v[2]};
    for (const Vector* end : {&a, &b, &c, &d})
        if (Angle(*end, v) <= 0.01 || Angle(*end, w) <= 0.01) return false;
    const auto onBoth = [&](const Vector& p) {
        return std::fabs(Angle(a, b) - (Angle(a, p) + Angle(p, b))) <= 0.01 &&
               std::fabs(Angle(c, d) - (Angle(c, p) + Angle(p, d))) <= 0.01;
    };
    return onBoth(v) || onBoth(w);
}

/// The inverse of the 3 x 3 matrix whose rows are the three vectors; false when it has none.
bool Invert(const Vector& r0, const Vector& r1, const Vector& r2, std::array<double, 9>& inverse) {
    const double det = Dot(r0, Cross(r1, r2));
    if (std::fabs(det) < 1e-12) return false;
    // The columns of the inverse are the cross products of the other two rows, over the determinant.
    const Vector c0 = Cross(r1, r2), c1 = Cross(r2, r0), c2 = Cross(r0, r1);
    for (int row = 0; row < 3; ++row) {
        inverse[std::size_t(row * 3 + 0)] = c0[std::size_t(row)] / det;
        inverse[std::size_t(row * 3 + 1)] = c1[std::size_t(row)] / det;
        inverse[std::size_t(row * 3 + 2)] = c2[std::size_t(row)] / det;
    }
    return true;
}

}  // namespace

void CKvSpeakerLayout::PrepareTriplets() const {
    std::vector<std::uint32_t> speakers;
    for (std::uint32_t c = 0; c < m_kinds.size(); ++c)
        if (m_kinds[c] != kLfe) speakers.push_back(c);
    const std::size_t n = m_kinds.size();
    std::vector<std::uint8_t> connected(n * n, 0);  // by the lower channel first
    const auto connect = [&](std::uint32_t a, std::uint32_t b) -> std::uint8_t& {
        return connected[std::size_t(std::min(a, b)) * n + std::max(a, b)];
    };

    // Every three speakers that are not nearly in one plane with the listener.
    std::vector<std::array<std::uint32_t, 3>> triplets;
    for (std::size_t i = 0; i < speakers.size(); ++i)
        for (std::size_t j = i + 1; j < speakers.size(); ++j)
            for (std::size_t k = j + 1; k < speakers.size(); ++k) {
                const Vector &a = m_directions[speakers[i]], &b = m_directions[speakers[j]],
                             &c = m_directions[speakers[k]];
                const double angles = Angle(a, b) + Angle(b, c) + Angle(a, c);
                if (angles <= 1e-9 || std::fabs(Dot(a, Cross(b, c))) / angles <= 0.01) continue;
                triplets.push_back({speakers[i], speakers[j], speakers[k]});
                connect(speakers[i], speakers[j]) = connect(speakers[j], speakers[k]) =
                    connect(speakers[i], speakers[k]) = 1;
            }

    // Shortest connection first; among equal lengths the one found later comes first.
    struct SConnection {
        std::uint32_t a, b;
        double angle;
    };
    std::vector<SConnection> connections;
    for (std::uint32_t a = 0; a < n; ++a)
        for (std::uint32_t b = a + 1; b < n; ++b)
            if (connect(a, b)) connections.push_back({a, b, Angle(m_directions[a], m_directions[b])});
    std::reverse(connections.begin(), connections.end());
    std::stable_sort(connections.begin(), connections.end(),
                     [](const SConnection& x, const SConnection& y) { return x.angle < y.angle; });

    // A connection that is still there removes every longer-or-later one whose arc crosses its own.
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const SConnection& kept = connections[i];
        if (!connect(kept.a, kept.b)) continue;
        for (std::size_t j = 0; j < connections.size(); ++j) {
            const SConnection& other = connections[j];
            if (j == i || !connect(other.a, other.b) || other.a == kept.a || other.a == kept.b || other.b == kept.a ||
                other.b == kept.b)
                continue;
            if (ArcsCross(m_directions[kept.a], m_directions[kept.b], m_directions[other.a], m_directions[other.b]))
                connect(other.a, other.b) = 0;
        }
    }

    // A triplet stays when its sides do and no other speaker lies inside it.
    for (const auto& t : triplets) {
        if (!connect(t[0], t[1]) || !connect(t[1], t[2]) || !connect(t[0], t[2])) continue;
        Group triplet;
        triplet.speakers = t;
        triplet.count = 3;
        if (!Invert(m_directions[t[0]], m_directions[t[1]], m_directions[t[2]], triplet.inverse)) continue;
        bool empty = true;
        for (std::uint32_t s : speakers) {
            if (s == t[0] || s == t[1] || s == t[2]) continue;
            const Vector& p = m_directions[s];
            bool inside = true;
            for (int g = 0; g < 3 && inside; ++g)
                inside = p[0] * triplet.inverse[std::size_t(g)] + p[1] * triplet.inverse[std::size_t(3 + g)] +
                             p[2] * triplet.inverse[std::size_t(6 + g)] >
                         -0.001;
            if (inside) {
                empty = false;
                break;
            }
        }
        if (empty) m_groups.push_back(triplet);
    }
}

std::vector<double> CKvSpeakerLayout::Pan(double x, double y, double z) const {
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
    // Speakers that form no group (all in one direction, or unnamed) all play.
    if (m_groups.empty()) return std::vector<double>(n, 1.0);
    Vector p{x, y, m_threeDimensional ? z : 0.0};
    const double length = std::sqrt(Dot(p, p));
    if (length > 0)
        for (double& v : p) v /= length;
    const Group* best = nullptr;
    std::array<double, 3> bestGains{};
    double bestScore = 0;
    for (const Group& group : m_groups) {
        std::array<double, 3> g{};
        double score = 0;
        for (std::uint32_t k = 0; k < group.count; ++k) {
            for (std::uint32_t m = 0; m < group.count; ++m) g[k] += p[m] * group.inverse[m * group.count + k];
            score = k == 0 ? g[k] : std::min(score, g[k]);
        }
        if (!best || score > bestScore) {
            best = &group;
            bestScore = score;
            bestGains = g;
        }
    }
    double norm = 0;
    for (std::uint32_t k = 0; k < best->count; ++k) {
        bestGains[k] = std::max(bestGains[k], 0.0);
        norm += bestGains[k] * bestGains[k];
    }
    norm = std::sqrt(norm);
    if (norm > 0)
        for (std::uint32_t k = 0; k < best->count; ++k) gains[best->speakers[k]] = bestGains[k] / norm;
    return gains;
}
