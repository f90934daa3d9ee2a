#include "imaging/ScaleSpec.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

bool IsSet(double value) {
    return value != CKvScaleSpec::kUnset;
}

std::uint32_t RoundSide(double value) {
    const double rounded = std::floor(value + 0.5);
    if (!(rounded > 0)) return 0;
    return rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rounded);
}

struct Token {
    std::string_view text;
    int offset;
};

std::vector<Token> Split(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        const std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i > start) tokens.push_back({text.substr(start, i - start), static_cast<int>(start)});
    }
    return tokens;
}

bool Fail(int* errorOffset, CKvString* errorText, int offset, const char* message) {
    if (errorOffset) *errorOffset = offset;
    if (errorText) *errorText = message;
    return false;
}

}  // namespace

CKvString SpecNumberText(double value) {
    return CKvString::FromDouble(value, 6, false, true);
}

bool CKvScaleSpec::IsIdentity() const {
    const auto identity = [](double v, bool percent) { return !IsSet(v) || (percent && std::fabs(v - 100.0) < 1e-9); };
    return identity(m_width, m_widthPercent) && identity(m_height, m_heightPercent);
}

void CKvScaleSpec::Apply(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth,
                         std::uint32_t& outHeight) const {
    if (m_fit) {
        const auto ratio = [](double v, bool percent, std::uint32_t side) {
            if (!IsSet(v)) return 1.0;
            if (percent) return v / 100.0;
            return side ? v / side : 1.0;
        };
        const double r = std::min(ratio(m_width, m_widthPercent, width), ratio(m_height, m_heightPercent, height));
        if (r <= 1e-9) {
            outWidth = width;
            outHeight = height;
            return;
        }
        outWidth = RoundSide(width * r);
        outHeight = RoundSide(height * r);
        return;
    }
    const auto side = [](double v, bool percent, std::uint32_t input) {
        if (!IsSet(v)) return input;
        return RoundSide(percent ? input * v / 100.0 : v);
    };
    // One given side keeps the picture's aspect ratio: "50%" halves both sides, "W1280" gives 1280 x 720.
    if (IsSet(m_width) && !IsSet(m_height) && width) {
        outWidth = side(m_width, m_widthPercent, width);
        outHeight = outWidth ? RoundSide(static_cast<double>(outWidth) * height / width) : 0;
    } else if (IsSet(m_height) && !IsSet(m_width) && height) {
        outHeight = side(m_height, m_heightPercent, height);
        outWidth = outHeight ? RoundSide(static_cast<double>(outHeight) * width / height) : 0;
    } else {
        outWidth = side(m_width, m_widthPercent, width);
        outHeight = side(m_height, m_heightPercent, height);
    }
    // A side that comes out as 0 follows the other one at the input's aspect ratio.
    if (outWidth == 0 && outHeight == 0) {
        outWidth = width;
        outHeight = height;
    } else if (outWidth == 0 && height) {
        outWidth = RoundSide(static_cast<double>(outHeight) * width / height);
    } else if (outHeight == 0 && width) {
        outHeight = RoundSide(static_cast<double>(outWidth) * height / width);
    }
}

bool CKvScaleSpec::Parse(const CKvString& text, int* errorOffset, CKvString* errorText) {
    Clear();
    int bare = 0;
    bool any = false;
    for (const Token& token : Split(text.View())) {
        std::string_view t = token.text;
        if (t.front() == '-') break;
        if (t.size() == 3 && (t[0] | 0x20) == 'f' && (t[1] | 0x20) == 'i' && (t[2] | 0x20) == 't') {
            m_fit = true;
            continue;
        }
        char side = 0;
        if ((t.front() | 0x20) == 'w' || (t.front() | 0x20) == 'h') {
            side = static_cast<char>(t.front() | 0x20);
            t.remove_prefix(1);
        }
        bool percent = false;
        if (!t.empty() && t.back() == '%') {
            percent = true;
            t.remove_suffix(1);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (t.empty() || error != std::errc() || end != t.data() + t.size() || value < 0) {
            return Fail(errorOffset, errorText, token.offset, "Number expected in scale parameters");
        }
        if (side == 0) {
            if (bare >= 2)
                return Fail(errorOffset, errorText, token.offset, "Too many parameter in scale command line");
            side = bare++ == 0 ? 'w' : 'h';
        } else if (bare > 0) {
            return Fail(errorOffset, errorText, token.offset, "Use specifier W H on number in scale parameter");
        }
        (side == 'w' ? m_width : m_height) = value;
        (side == 'w' ? m_widthPercent : m_heightPercent) = percent;
        any = true;
    }
    if (!any) return Fail(errorOffset, errorText, 0, "Missing parameter in scale command line");
    return true;
}

CKvString CKvScaleSpec::ToText() const {
    CKvString text;
    if (m_fit) text.Append("fit");
    const auto side = [&text](const char* letter, double v, bool percent) {
        if (!IsSet(v)) return;
        if (!text.IsEmpty()) text.Append(" ");
        text.Append(letter);
        text += SpecNumberText(v);
        if (percent) text.Append("%");
    };
    side("W", m_width, m_widthPercent);
    side("H", m_height, m_heightPercent);
    return text;
}
