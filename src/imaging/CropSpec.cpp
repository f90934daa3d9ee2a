#include "imaging/CropSpec.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "imaging/ScaleSpec.h"

namespace {

bool IsSet(const CKvCropSpec::Entry& entry) {
    return entry.value != CKvCropSpec::kUnset;
}

int LetterIndex(char c) {
    switch (c | 0x20) {
        case 'l':
            return CKvCropSpec::Left;
        case 't':
            return CKvCropSpec::Top;
        case 'r':
            return CKvCropSpec::Right;
        case 'b':
            return CKvCropSpec::Bottom;
        case 'w':
            return CKvCropSpec::Width;
        case 'h':
            return CKvCropSpec::Height;
        default:
            return -1;
    }
}

bool Fail(CKvString* errorText, const char* message, std::string_view detail = {}) {
    if (errorText) {
        *errorText = message;
        if (!detail.empty()) *errorText += CKvString(detail);
    }
    return false;
}

// One "[letter]number[%]" item; false when the number does not read.
bool ReadItem(std::string_view item, int& letter, double& value, bool& percent) {
    letter = -1;
    if (!item.empty() && ((item.front() | 0x20) >= 'a' && (item.front() | 0x20) <= 'z')) {
        letter = LetterIndex(item.front());
        if (letter < 0) return false;
        item.remove_prefix(1);
    }
    percent = !item.empty() && item.back() == '%';
    if (percent) item.remove_suffix(1);
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    return !item.empty() && error == std::errc() && end == item.data() + item.size() && value >= 0;
}

double Resolve(const CKvCropSpec::Entry& entry, std::int32_t side) {
    return entry.percent ? std::floor(entry.value / 100.0 * side + 0.5) : entry.value;
}

// One axis: the start and end that margins and a size select in [0, side).
void Axis(const CKvCropSpec::Entry& start, const CKvCropSpec::Entry& size, const CKvCropSpec::Entry& end,
          std::int32_t side, double& from, double& to) {
    const bool hasStart = IsSet(start), hasSize = IsSet(size), hasEnd = IsSet(end);
    const double s = hasStart ? Resolve(start, side) : 0, n = hasSize ? Resolve(size, side) : 0;
    const double e = hasEnd ? Resolve(end, side) : 0;
    if (hasStart && hasSize) {
        from = s, to = s + n;
    } else if (hasEnd && hasSize) {
        from = side - e - n, to = side - e;
    } else if (hasSize) {
        from = std::floor((side - n) / 2), to = from + n;  // a size alone is centred
    } else {
        from = s, to = side - e;
    }
}

}  // namespace

bool CKvCropSpec::Parse(const CKvString& source, CKvString* errorText) {
    Clear();
    std::string_view text = source.View();
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        const std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    if (tokens.empty()) return Fail(errorText, "Missing parameter in crop command line");
    std::vector<Entry> bare;
    int named = 0;
    for (std::string_view token : tokens) {
        const std::size_t colon = token.find(':');
        std::string_view parts[2] = {token.substr(0, colon),
                                     colon == std::string_view::npos ? std::string_view() : token.substr(colon + 1)};
        if (colon != std::string_view::npos) {
            // "W:H": an aspect ratio of two numbers.
            int letters[2];
            double values[2];
            bool percents[2];
            for (int k = 0; k < 2; ++k) {
                if (!ReadItem(parts[k], letters[k], values[k], percents[k])) {
                    return Fail(errorText, "Number expected in crop parameter");
                }
            }
            m_aspect = true;
            m_entries[Width] = {values[0], false};
            m_entries[Height] = {values[1], false};
            named += 2;
            continue;
        }
        if (!token.empty() && ((token.front() | 0x20) >= 'a' && (token.front() | 0x20) <= 'z') &&
            LetterIndex(token.front()) < 0) {
            return Fail(errorText, "Unknown specifier in crop command line: ", token.substr(0, 1));
        }
        int letter;
        double value;
        bool percent;
        if (!ReadItem(token, letter, value, percent)) return Fail(errorText, "Number expected in crop parameter");
        if (letter < 0) {
            bare.push_back({value, percent});
        } else {
            m_entries[letter] = {value, percent};
            ++named;
        }
        if (named + static_cast<int>(bare.size()) > 6) return Fail(errorText, "Too many parameters in crop");
    }
    if (m_aspect && !bare.empty()) {
        return Fail(errorText, "Aspect ratio crop needs T L R B W H specifiers or no more than two parameters");
    }
    if (bare.size() == 2) {
        m_entries[Width] = bare[0];
        m_entries[Height] = bare[1];
    } else if (bare.size() == 4) {
        m_entries[Left] = bare[0];
        m_entries[Top] = bare[1];
        m_entries[Right] = bare[2];
        m_entries[Bottom] = bare[3];
    } else if (!bare.empty()) {
        return Fail(errorText, "Use specifier T L R B W H on number in crop parameter");
    }
    return true;
}

std::unique_ptr<CKvCropSpec> CKvCropSpec::FromText(const CKvString& text) {
    auto spec = std::make_unique<CKvCropSpec>();
    if (!spec->Parse(text)) return nullptr;
    return spec;
}

CKvString CKvCropSpec::ToText() const {
    CKvString text;
    const auto add = [&text](const char* letter, const Entry& entry) {
        if (!IsSet(entry)) return;
        if (!text.IsEmpty()) text.Append(" ");
        text.Append(letter);
        text += SpecNumberText(entry.value);
        if (entry.percent) text.Append("%");
    };
    add("L", m_entries[Left]);
    add("T", m_entries[Top]);
    if (m_aspect) {
        if (!text.IsEmpty()) text.Append(" ");
        text += SpecNumberText(m_entries[Width].value);
        text.Append(":");
        text += SpecNumberText(m_entries[Height].value);
    } else {
        add("W", m_entries[Width]);
        add("H", m_entries[Height]);
    }
    add("R", m_entries[Right]);
    add("B", m_entries[Bottom]);
    return text;
}

bool CKvCropSpec::GetRect(std::int32_t width, std::int32_t height, CKvRect& rect, bool clamp) const {
    double left, right, top, bottom;
    if (m_aspect) {
        Axis(m_entries[Left], {}, m_entries[Right], width, left, right);
        Axis(m_entries[Top], {}, m_entries[Bottom], height, top, bottom);
        const double ratio = m_entries[Height].value > 0 ? m_entries[Width].value / m_entries[Height].value : 0;
        const double areaWidth = right - left, areaHeight = bottom - top;
        if (ratio > 0 && areaHeight > 0) {
            // The largest rectangle of that shape, centred in what the margins leave.
            double w = areaWidth, h = std::floor(areaWidth / ratio + 0.5);
            if (h > areaHeight) h = areaHeight, w = std::floor(areaHeight * ratio + 0.5);
            left += std::floor((areaWidth - w) / 2);
            top += std::floor((areaHeight - h) / 2);
            right = left + w;
            bottom = top + h;
        }
    } else {
        Axis(m_entries[Left], m_entries[Width], m_entries[Right], width, left, right);
        Axis(m_entries[Top], m_entries[Height], m_entries[Bottom], height, top, bottom);
    }
    if (clamp) {
        left = std::max(left, 0.0), top = std::max(top, 0.0);
        right = std::min(right, static_cast<double>(width)), bottom = std::min(bottom, static_cast<double>(height));
    }
    const auto toInt = [](double v) {
        return static_cast<std::int32_t>(std::max(-2147483648.0, std::min(2147483647.0, std::floor(v))));
    };
    rect = CKvRect{toInt(left), toInt(top), toInt(right), toInt(bottom)};
    return !rect.IsEmpty();
}

bool CKvCropSpec::CropsAnything() const {
    if (m_aspect) return true;
    for (int i = Left; i <= Bottom; ++i) {
        if (IsSet(m_entries[i]) && m_entries[i].value != 0) return true;
    }
    for (int i = Width; i <= Height; ++i) {
        if (IsSet(m_entries[i]) && !(m_entries[i].percent && std::fabs(m_entries[i].value - 100) < 1e-9)) return true;
    }
    return false;
}

bool CKvCropSpec::IsActive() const {
    for (const CKvCropSpec* spec = this; spec; spec = spec->m_next.get()) {
        if (spec->CropsAnything()) return true;
    }
    return false;
}

bool CKvCropSpec::Equals(const CKvCropSpec& other) const {
    if (m_aspect != other.m_aspect) return false;
    for (int i = 0; i < 6; ++i) {
        const Entry& a = m_entries[i];
        const Entry& b = other.m_entries[i];
        if (a.percent != b.percent || IsSet(a) != IsSet(b)) return false;
        if (IsSet(a) && std::fabs(a.value - b.value) > 1e-9) return false;
    }
    return true;
}
