#include "panels/grading/ChartFinder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "imaging/Matrix4.h"
#include "panels/grading/ColourMatrixSolver.h"

namespace {

constexpr float kColourLimit = 1.0f / 256.0f;                // squared RGB distance: a distance of 1/16
constexpr double kDirectionTolerance = 0.17453292519943295;  // 10 degrees

CKvVector3 Centre(const CKvChartRegion& region) {
    return {double(region.CentreX()), double(region.CentreY()), 0.0};
}

double Length(const CKvVector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

double CentreDistance(const CKvChartRegion& a, const CKvChartRegion& b) {
    const double dx = a.CentreX() - b.CentreX(), dy = a.CentreY() - b.CentreY();
    return std::sqrt(dx * dx + dy * dy);
}

double Area(const CKvChartRegion& region) {
    return double(region.box.Width()) * double(region.box.Height());
}

// Sorts the regions by the length of their centre's projection onto `d`.
void ProjectRegions(std::vector<CKvChartRegion*>& regions, const CKvVector3& d) {
    const double length = Length(d);
    for (CKvChartRegion* region : regions) {
        const CKvVector3 c = Centre(*region);
        region->projection = length > 0 ? std::fabs(c.x * d.x + c.y * d.y) / length : Length(c);
    }
    std::stable_sort(regions.begin(), regions.end(),
                     [](const CKvChartRegion* a, const CKvChartRegion* b) { return a->projection < b->projection; });
}

// Lines across `d`: a new one starts at every gap larger than half the largest.
std::vector<std::vector<CKvChartRegion*>> GroupAlongDirection(std::vector<CKvChartRegion*> regions,
                                                              const CKvVector3& d) {
    ProjectRegions(regions, d);
    double largest = 0;
    for (std::size_t i = 1; i < regions.size(); ++i)
        largest = std::max(largest, regions[i]->projection - regions[i - 1]->projection);
    std::vector<std::vector<CKvChartRegion*>> lines;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (i == 0 || regions[i]->projection - regions[i - 1]->projection > largest / 2) lines.emplace_back();
        lines.back().push_back(regions[i]);
    }
    return lines;
}

CKvVector3 MedianDirection(const std::vector<CKvVector3>& vectors) {
    std::vector<std::pair<double, std::size_t>> angles;
    for (std::size_t i = 0; i < vectors.size(); ++i)
        angles.emplace_back(i == 0 ? 0.0 : AngleBetweenVectors(vectors[0], vectors[i]), i);
    std::stable_sort(angles.begin(), angles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t middle = angles.size() / 2;
    if (angles.size() % 2 == 1) return vectors[angles[middle].second];
    const CKvVector3& a = vectors[angles[middle - 1].second];
    const CKvVector3& b = vectors[angles[middle].second];
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, 0.0};
}

}  // namespace

// The colour cluster -----------------------------------------------------------------------------------------

void CKvColourCluster::Init(const float* colour) {
    for (std::size_t c = 0; c < 3; ++c) mean[c] = sum[c] = colour[c];
    count = 1;
}

bool CKvColourCluster::IsWithin(const float* colour, float limit) const {
    float distance = 0;
    for (std::size_t c = 0; c < 3; ++c) distance += (colour[c] - mean[c]) * (colour[c] - mean[c]);
    return distance <= limit;
}

void CKvColourCluster::Add(const float* colour) {
    ++count;
    for (std::size_t c = 0; c < 3; ++c) {
        sum[c] += colour[c];
        mean[c] = sum[c] * (1.0f / float(count));
    }
}

void CKvColourCluster::Remove(const float* colour) {
    if (count < 2) return;
    --count;
    for (std::size_t c = 0; c < 3; ++c) {
        sum[c] -= colour[c];
        mean[c] = sum[c] * (1.0f / float(count));
    }
}

// The search -------------------------------------------------------------------------------------------------

bool CKvChartFinder::Interrupted(const SControl& control, EOutcome& outcome) const {
    if (control.stopRequested && control.stopRequested()) {
        outcome = EOutcome::Stopped;
        return true;
    }
    if (control.aborted && control.aborted()) {
        outcome = EOutcome::Aborted;
        return true;
    }
    return false;
}

bool CKvChartFinder::GrowRegion(CKvChartRegion& region, std::uint32_t maximumPixels, std::int32_t maximumWidth,
                                std::int32_t maximumHeight) {
    const auto at = [this](std::int32_t x, std::int32_t y) { return std::size_t(y) * std::size_t(m_width) + x; };
    const CKvRect& area = m_region;
    for (;;) {
        bool changed = false;
        const CKvRect search{std::max(area.left, region.box.left - 1), std::max(area.top, region.box.top - 1),
                             std::min(area.right, region.box.right + 1), std::min(area.bottom, region.box.bottom + 1)};
        for (std::int32_t y = search.top; y < search.bottom; ++y) {
            for (std::int32_t x = search.left; x < search.right; ++x) {
                const std::size_t i = at(x, y);
                if (m_member[i] || m_visited[i]) continue;
                const bool touches = (x > area.left && m_member[i - 1]) || (y > area.top && m_member[i - m_width]) ||
                                     (x + 1 < area.right && m_member[i + 1]) ||
                                     (y + 1 < area.bottom && m_member[i + m_width]);
                if (!touches) continue;
                const float* colour = Pixel(x, y);
                if (!region.colour.IsWithin(colour, kColourLimit)) continue;
                region.colour.Add(colour);
                m_member[i] = 1;
                m_visited[i] = 1;
                region.box.left = std::min(region.box.left, x);
                region.box.top = std::min(region.box.top, y);
                region.box.right = std::max(region.box.right, x + 1);
                region.box.bottom = std::max(region.box.bottom, y + 1);
                changed = true;
            }
        }
        // Pixels that drifted out of the mean leave again; the box shrinks to the members that stay.
        const CKvRect grown = region.box;
        region.box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (std::int32_t y = grown.top; y < grown.bottom; ++y) {
            for (std::int32_t x = grown.left; x < grown.right; ++x) {
                const std::size_t i = at(x, y);
                if (!m_member[i]) continue;
                const float* colour = Pixel(x, y);
                if (region.colour.IsWithin(colour, kColourLimit)) {
                    region.box.left = std::min(region.box.left, x);
                    region.box.top = std::min(region.box.top, y);
                    region.box.right = std::max(region.box.right, x + 1);
                    region.box.bottom = std::max(region.box.bottom, y + 1);
                } else {
                    region.colour.Remove(colour);
                    m_member[i] = 0;
                    changed = true;
                }
            }
        }
        if (region.box.left >= region.box.right || region.box.top >= region.box.bottom) return false;
        if (region.colour.count > maximumPixels) return false;
        if (region.box.Width() > maximumWidth || region.box.Height() > maximumHeight) return false;
        if (!changed) return true;
    }
}

bool CKvChartFinder::Filter(std::vector<CKvChartRegion>& regions, const SControl& control, EOutcome& outcome) {
    if (regions.size() < 18) return false;
    for (bool removed = true; removed;) {
        removed = false;
        std::vector<CKvChartRegion> kept;
        for (std::size_t q = 0; q < regions.size(); ++q) {
            if (Interrupted(control, outcome)) return false;
            std::size_t similar = 0, near = 0;
            for (std::size_t o = 0; o < regions.size() && (similar < 17 || near < 2); ++o) {
                if (o == q) continue;
                const double a = Area(regions[q]), b = Area(regions[o]);
                if (std::max(a, b) / std::min(a, b) > 2.0) continue;
                ++similar;
                if (CentreDistance(regions[q], regions[o]) <= 1.1 * (regions[q].size + regions[o].size)) ++near;
            }
            if (similar < 17 || near < 2) {
                removed = true;
            } else {
                kept.push_back(regions[q]);
            }
        }
        regions = std::move(kept);
        if (regions.size() <= 18) return false;
    }
    return true;
}

bool CKvChartFinder::FindGrid(std::vector<CKvChartRegion>& group) {
    struct Cluster {
        std::vector<CKvVector3> vectors;
        double MeanLength() const {
            double sum = 0;
            for (const CKvVector3& v : vectors) sum += Length(v);
            return sum / double(vectors.size());
        }
    };
    std::vector<Cluster> clusters;
    for (std::size_t a = 0; a < group.size(); ++a) {
        for (std::size_t b = a + 1; b < group.size(); ++b) {
            if (CentreDistance(group[a], group[b]) > 1.1 * (group[a].size + group[b].size)) continue;
            CKvVector3 v{double(group[b].CentreX() - group[a].CentreX()),
                         double(group[b].CentreY() - group[a].CentreY()), 0.0};
            const double major = std::fabs(v.x) > std::fabs(v.y) ? v.x : v.y;
            if (major < 0) v = {-v.x, -v.y, 0.0};
            auto home = std::find_if(clusters.begin(), clusters.end(), [&](const Cluster& c) {
                return AngleBetweenVectors(c.vectors.front(), v) <= kDirectionTolerance;
            });
            if (home == clusters.end()) {
                clusters.push_back({{v}});
            } else {
                home->vectors.push_back(v);
            }
        }
    }
    while (clusters.size() > 4) {
        const auto fewest = std::min_element(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) {
            return a.vectors.size() < b.vectors.size();
        });
        clusters.erase(fewest);
    }
    while (clusters.size() > 2) {
        const auto longest = std::max_element(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) {
            return a.MeanLength() < b.MeanLength();
        });
        clusters.erase(longest);
    }
    if (clusters.size() < 2) return false;
    const bool firstLarger = clusters[0].vectors.size() >= clusters[1].vectors.size();
    const CKvVector3 one = MedianDirection(clusters[firstLarger ? 0 : 1].vectors);
    const CKvVector3 two = MedianDirection(clusters[firstLarger ? 1 : 0].vectors);
    std::vector<CKvChartRegion*> all;
    for (CKvChartRegion& region : group) all.push_back(&region);
    auto columns = GroupAlongDirection(all, one), rows = GroupAlongDirection(all, two);
    // The longer side of the grid runs along the direction with six lines.
    if (columns.size() == 4 && rows.size() == 6) std::swap(columns, rows);
    if (columns.size() != 6 || rows.size() != 4) return false;
    m_columnsRows.assign(group.size(), {-1, -1});
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (CKvChartRegion* region : columns[c]) m_columnsRows[std::size_t(region - group.data())][0] = int(c);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (CKvChartRegion* region : rows[r]) m_columnsRows[std::size_t(region - group.data())][1] = int(r);
    return true;
}

bool CKvChartFinder::FillMissingCells(std::array<int, 24>& cells, std::vector<CKvChartRegion>& group) {
    const auto fit = [&](bool alongRow, int line, int at, double& x, double& y) {
        // Least squares of the box centre against the index along the line, through the found regions.
        double n = 0, si = 0, sii = 0, sx = 0, sy = 0, six = 0, siy = 0;
        for (int k = 0; k < (alongRow ? 6 : 4); ++k) {
            const int cell = alongRow ? k + 6 * line : line + 6 * k;
            if (cells[std::size_t(cell)] < 0) continue;
            const CKvChartRegion& region = group[std::size_t(cells[std::size_t(cell)])];
            if (region.synthesised) continue;
            n += 1;
            si += k;
            sii += double(k) * k;
            sx += region.CentreX();
            sy += region.CentreY();
            six += k * double(region.CentreX());
            siy += k * double(region.CentreY());
        }
        if (n < 2) return 0.0;
        const double denominator = n * sii - si * si;
        const double bx = (n * six - si * sx) / denominator, by = (n * siy - si * sy) / denominator;
        x = (sx - bx * si) / n + bx * at;
        y = (sy - by * si) / n + by * at;
        return n;
    };
    for (int cell = 0; cell < 24; ++cell) {
        if (cells[std::size_t(cell)] >= 0) continue;
        const int column = cell % 6, row = cell / 6;
        double rx = 0, ry = 0, cx = 0, cy = 0;
        const double nr = fit(true, row, column, rx, ry), nc = fit(false, column, row, cx, cy);
        if (nr + nc == 0) return false;
        const double x = (rx * nr + cx * nc) / (nr + nc), y = (ry * nr + cy * nc) / (nr + nc);
        double side = 1e300;
        for (const int offset : {-7, -6, -5, -1, 1, 5, 6, 7}) {
            const int other = cell + offset;
            if (other < 0 || other > 23 || cells[std::size_t(other)] < 0) continue;
            const CKvChartRegion& region = group[std::size_t(cells[std::size_t(other)])];
            if (!region.synthesised) side = std::min(side, double(std::min(region.box.Width(), region.box.Height())));
        }
        const double radius = 0.25 * side;
        if (radius < 1.5 || side == 1e300) return false;
        CKvChartRegion made;
        made.box = {std::max(0, int(std::floor(x - radius))), std::max(0, int(std::floor(y - radius))),
                    std::min(m_width, int(std::ceil(x + radius))), std::min(m_height, int(std::ceil(y + radius)))};
        made.synthesised = true;
        made.cx = x;
        made.cy = y;
        std::array<double, 3> sum{};
        std::uint32_t count = 0;
        for (std::int32_t py = made.box.top; py < made.box.bottom; ++py) {
            for (std::int32_t px = made.box.left; px < made.box.right; ++px) {
                if ((px - x) * (px - x) + (py - y) * (py - y) > radius * radius) continue;
                const float* colour = Pixel(px, py);
                for (std::size_t c = 0; c < 3; ++c) sum[c] += colour[c];
                ++count;
            }
        }
        if (count == 0) return false;
        std::array<float, 3> mean{};
        for (std::size_t c = 0; c < 3; ++c) mean[c] = float(sum[c] / count);
        made.colour.Init(mean.data());
        group.push_back(made);
        cells[std::size_t(cell)] = int(group.size() - 1);
    }
    return true;
}

void CKvChartFinder::Orient(const std::vector<CKvChartRegion>& group, const std::array<int, 24>& cells) {
    const auto cellFor = [](int arrangement, int k) {
        switch (arrangement) {
            case 1:
                return 23 - k;
            case 2:
                return k - 2 * (k % 6) + 5;
            case 3:
                return (k % 6) + 6 * (3 - k / 6);
            default:
                return k;
        }
    };
    float best = 1e6f;
    int chosen = 0;
    for (int arrangement = 0; arrangement < 4; ++arrangement) {
        float sum = 0;
        for (int k = 0; k < 24; ++k) {
            const auto& mean = group[std::size_t(cells[std::size_t(cellFor(arrangement, k))])].colour.mean;
            for (std::size_t c = 0; c < 3; ++c) {
                const float d = mean[c] - ChartReferenceColours()[std::size_t(k)][c];
                sum += d * d;
            }
        }
        if (sum < best) {
            best = sum;
            chosen = arrangement;
        }
    }
    for (int k = 0; k < 24; ++k) {
        m_cells[std::size_t(k)] = group[std::size_t(cells[std::size_t(cellFor(chosen, k))])];
        m_colours[std::size_t(k)] = m_cells[std::size_t(k)].colour.mean;
    }
}

CKvChartFinder::EOutcome CKvChartFinder::Find(const float* rgba, std::int32_t width, std::int32_t height,
                                              const CKvRect& region, const SControl& control) {
    m_rgba = rgba;
    m_width = width;
    m_height = height;
    m_region = {std::max(0, region.left), std::max(0, region.top), std::min(width, region.right),
                std::min(height, region.bottom)};
    if (m_region.Width() <= 0 || m_region.Height() <= 0) return EOutcome::NoChart;
    m_member.assign(std::size_t(width) * std::size_t(height), 0);
    m_visited.assign(m_member.size(), 0);
    EOutcome outcome = EOutcome::NoChart;
    const CKvRect& area = m_region;
    const std::uint32_t maximumPixels = std::uint32_t(area.Width()) * std::uint32_t(area.Height()) / 24;
    std::vector<CKvChartRegion> regions;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        if (Interrupted(control, outcome)) return outcome;
        if (control.progress) control.progress(area.Height() > 1 ? double(y - area.top) / (area.Height() - 1) : 1.0);
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (m_visited[i]) continue;
            m_visited[i] = m_member[i] = 1;
            CKvChartRegion candidate;
            candidate.colour.Init(Pixel(x, y));
            candidate.box = {x, y, x + 1, y + 1};
            const bool grown = GrowRegion(candidate, maximumPixels, area.Width() / 4, area.Height() / 4);
            const CKvRect box = candidate.box;
            if (grown) {
                const std::int32_t w = box.Width(), h = box.Height();
                const std::uint32_t n = candidate.colour.count;
                double sx = 0, sy = 0;
                for (std::int32_t py = box.top; py < box.bottom; ++py)
                    for (std::int32_t px = box.left; px < box.right; ++px)
                        if (m_member[std::size_t(py) * std::size_t(width) + std::size_t(px)]) {
                            sx += px;
                            sy += py;
                        }
                candidate.cx = sx / n;
                candidate.cy = sy / n;
                candidate.size = std::sqrt(double(h) * (w + h) * 0.5);
                const double mx = (box.left + box.right - 1) / 2.0, my = (box.top + box.bottom - 1) / 2.0;
                if (double(std::max(w, h)) / std::min(w, h) <= 1.2 && n >= 0.5 * w * h && n > 63 &&
                    n <= maximumPixels && std::hypot(candidate.cx - mx, candidate.cy - my) <= 0.05 * candidate.size)
                    regions.push_back(candidate);
            }
            if (box.left < box.right && box.top < box.bottom) {
                for (std::int32_t py = box.top; py < box.bottom; ++py)
                    std::fill_n(m_member.begin() + std::ptrdiff_t(std::size_t(py) * std::size_t(width) + box.left),
                                box.Width(), std::uint8_t(0));
            }
            m_member[i] = 0;
        }
    }
    if (!Filter(regions, control, outcome)) return outcome;
    if (regions.size() > kMaximumRegions) return EOutcome::NoChart;

    // Groups: split the list where regions along some direction leave a gap wider than a patch.
    std::vector<std::vector<CKvChartRegion>> groups{regions};
    for (std::size_t g = 0; g < groups.size();) {
        if (groups[g].size() <= 24) {
            ++g;
            continue;
        }
        double meanSize = 0;
        for (const CKvChartRegion& r : groups[g]) meanSize += r.box.Width() + r.box.Height();
        meanSize /= double(groups[g].size());
        bool split = false;
        std::vector<CKvChartRegion*> sorted;
        for (std::size_t a = 0; a < groups[g].size() && !split; ++a) {
            if (Interrupted(control, outcome)) return outcome;
            for (std::size_t b = a + 1; b < groups[g].size() && !split; ++b) {
                sorted.clear();
                for (CKvChartRegion& r : groups[g]) sorted.push_back(&r);
                const CKvVector3 d{double(groups[g][b].CentreX() - groups[g][a].CentreX()),
                                   double(groups[g][b].CentreY() - groups[g][a].CentreY()), 0.0};
                ProjectRegions(sorted, d);
                for (std::size_t k = 1; k < sorted.size(); ++k) {
                    if (sorted[k]->projection - sorted[k - 1]->projection <= meanSize) continue;
                    std::vector<CKvChartRegion> before, after;
                    for (std::size_t m = 0; m < sorted.size(); ++m) (m < k ? before : after).push_back(*sorted[m]);
                    groups[g] = std::move(before);
                    groups.insert(groups.begin() + std::ptrdiff_t(g) + 1, std::move(after));
                    split = true;
                    break;
                }
            }
        }
        if (!split) ++g;
    }
    for (std::vector<CKvChartRegion>& group : groups) {
        if (Interrupted(control, outcome)) return outcome;
        if (group.size() < 18 || !FindGrid(group)) continue;
        std::array<int, 24> cells;
        cells.fill(-1);
        bool clash = false;
        for (std::size_t i = 0; i < group.size() && !clash; ++i) {
            const auto [column, row] = m_columnsRows[i];
            const int cell = column + 6 * row;
            clash = column < 0 || row < 0 || cells[std::size_t(cell)] >= 0;
            if (!clash) cells[std::size_t(cell)] = int(i);
        }
        if (clash || !FillMissingCells(cells, group)) return EOutcome::NoChart;
        Orient(group, cells);
        return EOutcome::Found;
    }
    return EOutcome::NoChart;
}
