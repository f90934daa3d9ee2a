#include "app/toolbar/ZoomFactorList.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/FileIo.h"

namespace {

constexpr const char* kBuiltInSteps = "0.05\n0.1\n0.125\n0.2\n0.25\n0.333\n0.5\n0.667\n0.75\n1.0\n";

// Every blank-, tab- or line-separated token that reads whole as a positive double.
std::vector<double> ReadSteps(const std::string& text) {
    std::vector<double> steps;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of("\r\n \t", at);
        if (start == std::string::npos) break;
        std::size_t end = text.find_first_of("\r\n \t", start);
        if (end == std::string::npos) end = text.size();
        // Read the same under any locale.
        double value = 0;
        const auto [rest, error] = std::from_chars(text.data() + start, text.data() + end, value);
        if (error == std::errc() && rest == text.data() + end && value >= DBL_MIN && value <= DBL_MAX)
            steps.push_back(value);
        at = end;
    }
    return steps;
}

}  // namespace

CKvZoomFactorList::CKvZoomFactorList(const CKvString& path) {
    std::string text;
    if (!path.IsEmpty() && platform::ReadWholeFile(path.Str(), text)) m_factors = ReadSteps(text);
    if (m_factors.empty()) m_factors = ReadSteps(kBuiltInSteps);
}

double CKvZoomFactorList::NextZoomFactor(double zoom) const {
    for (const double factor : m_factors) {
        if (factor > zoom) return factor;
    }
    return std::trunc(zoom + 1);
}

double CKvZoomFactorList::PreviousZoomFactor(double zoom) const {
    if (zoom >= m_factors.back() + 1) return std::trunc(zoom - 1);
    for (auto it = m_factors.rbegin(); it != m_factors.rend(); ++it) {
        if (*it < zoom) return *it;
    }
    return m_factors.front();
}
