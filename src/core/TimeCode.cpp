#include "core/TimeCode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kTolerance = CKvTimeCode::kFpsTolerance;

std::uint32_t RoundedFps(double fps) {
    const double rounded = std::floor(std::fabs(fps) + 0.5);
    if (!(rounded >= 1.0)) return 1;  // also catches NaN
    if (rounded >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(rounded);
}

bool IsFps(double fps, double value) {
    return std::fabs(fps - value) <= kTolerance;
}

std::uint8_t FromBcdByte(std::uint32_t byte) {
    return static_cast<std::uint8_t>(((byte >> 4) & 0xF) * 10 + (byte & 0xF));
}

std::uint32_t ToBcdByte(unsigned value) {
    return ((value / 10) % 16) << 4 | (value % 10);
}

CKvString Quoted(const char* prefix, const CKvString& text) {
    return CKvString(prefix) + text + "'";
}

CKvString Number(unsigned value) {
    return CKvString::FromUInt(value);
}

constexpr const char* kDropFrameWarning = "Drop frame unspecified for FPS values other than 30";

}  // namespace

CKvTimeCode::CKvTimeCode(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames, double fps,
                         bool dropFrame, bool negative)
    : m_negative(negative),
      m_hours(static_cast<std::uint8_t>(hours)),
      m_minutes(static_cast<std::uint8_t>(minutes)),
      m_seconds(static_cast<std::uint8_t>(seconds)),
      m_frames(static_cast<std::uint8_t>(frames)),
      m_dropFrame(dropFrame),
      m_fps(fps),
      m_roundedFps(RoundedFps(fps)) {
    // The checks look at the values given, so that a value past the 8-bit fields is reported, not wrapped.
    if (hours > 23) AddError("TimeCode's Hour value exceeds 23 (" + Number(hours) + ")");
    if (minutes >= 60) AddError("TimeCode's Minute value exceeds 59 (" + Number(minutes) + ")");
    if (seconds >= 60) AddError("TimeCode's Second value exceeds 59 (" + Number(seconds) + ")");
    if (fps > kTolerance && frames >= m_roundedFps)
        AddError("TimeCode's Frame value outside range 0.." + Number(m_roundedFps - 1) + "(" + Number(frames) + ")");
    if (fps < -kTolerance) AddError("TimeCode's fps value is < 0 - invalid");
    if (std::fabs(fps) <= kTolerance) m_fps = 0.0;
    if (dropFrame) {
        if (seconds == 0 && minutes % 10 != 0 && frames < 2)
            AddError("TimeCode's Frame value outside range valid for drop frame TimeCode (" + Number(frames) + ")");
        if (!IsFps(m_fps, 30.0)) AddWarning(kDropFrameWarning);
    }
}

void CKvTimeCode::AddError(const CKvString& message) {
    AddWarning(message);
    m_invalid = true;
}

void CKvTimeCode::AddWarning(const CKvString& message) {
    m_errorText += message;
    m_errorText.Append("\n");
}

void CKvTimeCode::SetFps(double fps, bool dropFrame) {
    m_fps = fps;
    m_roundedFps = RoundedFps(fps);
    m_dropFrame = dropFrame;
    if (fps < -kTolerance) AddError("TimeCode's FPS value is < 0 - invalid");
    if (fps > 256.0) AddError("FPS > 256 is not supported");
    if (dropFrame && !IsFps(fps, 30.0)) AddWarning(kDropFrameWarning);
}

void CKvTimeCode::ConvertFps(double fps, bool dropFrame) {
    if (!HasFps()) return;
    const double scaled = std::floor(m_frames * fps / m_fps + 0.5);
    m_frames = static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
    SetFps(fps, dropFrame);
}

std::int64_t CKvTimeCode::FramesPerDay(double fps, bool dropFrame) {
    const std::int64_t r = RoundedFps(fps);
    return dropFrame ? (r * 60 - 2) * 1440 + 288 : r * 86400;
}

std::int64_t CKvTimeCode::ToFrames() const {
    const std::int64_t r = m_roundedFps;
    const std::int64_t h = m_hours, m = m_minutes, s = m_seconds, f = m_frames;
    std::int64_t frames;
    if (m_dropFrame) {
        const std::int64_t d = r * 60 - 2;  // frames of a minute that skips two labels
        frames = h * (d * 60 + 12) + (m / 10) * (d * 10 + 2) + (m % 10) * d + s * r + f;
    } else {
        frames = (h * 3600 + m * 60 + s) * r + f;
    }
    return m_negative ? -frames : frames;
}

CKvTimeCode CKvTimeCode::FromFrames(std::int64_t count, double fps, bool dropFrame) {
    if (fps <= kTolerance) {
        CKvTimeCode result;
        result.AddError("Invalid frames per second value (must be greater than 0)");
        return result;
    }
    const std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : count;
    const std::uint64_t c = magnitude % static_cast<std::uint64_t>(FramesPerDay(fps, dropFrame));
    const std::uint64_t r = RoundedFps(fps);
    std::uint64_t hours, minutes, seconds, frames;
    if (dropFrame) {
        const std::uint64_t d = r * 60 - 2;
        const std::uint64_t tenMinutes = d * 10 + 2;
        const std::uint64_t hour = d * 60 + 12;
        const std::uint64_t q = (c % hour) % tenMinutes;
        const std::uint64_t g = std::min<std::uint64_t>(q, 2);
        hours = c / hour;
        minutes = ((c % hour) / tenMinutes) * 10 + (q - g) / d;
        const std::uint64_t index = g + (q - g) % d;
        seconds = index / r;
        frames = index % r;
    } else {
        hours = c / (r * 3600);
        std::uint64_t rest = c % (r * 3600);
        minutes = rest / (r * 60);
        rest %= r * 60;
        seconds = rest / r;
        frames = rest % r;
    }
    return CKvTimeCode(static_cast<unsigned>(hours), static_cast<unsigned>(minutes), static_cast<unsigned>(seconds),
                       static_cast<unsigned>(frames), fps, dropFrame, count < 0);
}

namespace {

// A frame count that may pass the 64-bit range (offsets read from files, sums of two extreme counts), brought to
// the count that FromFrames shows the same way: the sign, and the magnitude within one day.
std::int64_t WithinDay(__int128 count, double fps, bool dropFrame) {
    const auto day = static_cast<__int128>(CKvTimeCode::FramesPerDay(fps, dropFrame));
    const __int128 magnitude = (count < 0 ? -count : count) % day;
    return static_cast<std::int64_t>(count < 0 ? -magnitude : magnitude);
}

}  // namespace

void CKvTimeCode::AddFrames(std::int64_t n) {
    const double fps = FpsOr24();
    *this = FromFrames(WithinDay(static_cast<__int128>(ToFrames()) + n, fps, m_dropFrame), fps, m_dropFrame);
}

void CKvTimeCode::SubtractFrames(std::int64_t n) {
    const double fps = FpsOr24();
    *this = FromFrames(WithinDay(static_cast<__int128>(ToFrames()) - n, fps, m_dropFrame), fps, m_dropFrame);
}

void CKvTimeCode::AddSeconds(std::int64_t n) {
    const double fps = FpsOr24();
    const __int128 count = static_cast<__int128>(ToFrames()) + static_cast<__int128>(n) * m_roundedFps;
    *this = FromFrames(WithinDay(count, fps, m_dropFrame), fps, m_dropFrame);
}

namespace {

// Gives the operand without a rate the other's rate, keeping its own frames and drop flag.
void ShareFps(CKvTimeCode& a, CKvTimeCode& b) {
    if (a.HasFps() && !b.HasFps()) b.SetFps(a.GetFps(), b.IsDropFrame());
    if (b.HasFps() && !a.HasFps()) a.SetFps(b.GetFps(), a.IsDropFrame());
}

}  // namespace

CKvTimeCode CKvTimeCode::Difference(CKvTimeCode& a, CKvTimeCode& b) {
    ShareFps(a, b);
    const double fps = a.FpsOr24();
    return FromFrames(WithinDay(static_cast<__int128>(a.ToFrames()) - b.ToFrames(), fps, a.m_dropFrame), fps,
                      a.m_dropFrame);
}

CKvTimeCode CKvTimeCode::Sum(CKvTimeCode& a, CKvTimeCode& b) {
    ShareFps(a, b);
    const double fps = a.FpsOr24();
    return FromFrames(WithinDay(static_cast<__int128>(a.ToFrames()) + b.ToFrames(), fps, b.m_dropFrame), fps,
                      b.m_dropFrame);
}

bool CKvTimeCode::Equals(const CKvTimeCode& other) const {
    return ToFrames() == other.ToFrames() && m_dropFrame == other.m_dropFrame &&
           std::fabs(FpsOr24() - other.FpsOr24()) < kTolerance;
}

std::int32_t CKvTimeCode::FieldKey() const {
    const std::int32_t key = (std::int32_t{m_hours} << 24) | (m_minutes << 16) | (m_seconds << 8) | m_frames;
    return m_negative ? -key : key;
}

CKvString CKvTimeCode::Format(int mode) const {
    CKvString text;
    if (mode == 2 && m_hours == 0) {
        if (m_minutes != 0)
            text.Format("%02i:%02i:%02i", m_minutes, m_seconds, m_frames);
        else
            text.Format("%02i:%02i", m_seconds, m_frames);
    } else {
        text.Format("%02i:%02i:%02i:%02i", m_hours, m_minutes, m_seconds, m_frames);
    }
    if (m_negative) text = "-" + text;
    if (mode == 1 && HasFps()) {
        text.Append(" (");
        text += CKvString::FromDouble(m_fps, 15, false, true);
        text.Append(" fps");
        if (m_dropFrame) text.Append(", DropFrame");
        text.Append(")");
    }
    return text;
}

CKvTimeCode CKvTimeCode::FromText(const CKvString& text, double defaultFps, bool defaultDropFrame) {
    unsigned fields[4] = {0, 0, 0, 0};
    double fps = defaultFps;
    bool dropFrame = defaultDropFrame;
    bool negative = false;
    const auto fail = [&](const CKvString& message) {
        CKvTimeCode result(fields[0], fields[1], fields[2], fields[3], fps, dropFrame, negative);
        result.AddError(message);
        return result;
    };
    const CKvString whitespace("\n\t \r");
    CKvString rest = text;
    rest.Trim(whitespace);
    CKvString word;
    if (!rest.NextToken(" ", word)) return fail(Quoted("Invalid timecode format string: '", text));
    word.Trim(whitespace);
    if (word.StartsWith("-")) {
        negative = true;
        word.RemoveLeft(1);
    }
    static const char* const kFieldNames[3] = {"(hours)", "(minutes)", "(seconds)"};
    for (int i = 0; i < 3; ++i) {
        CKvString token;
        if (!word.NextToken(":", token)) return fail(Quoted("Invalid timecode format string: '", text));
        token.Trim(whitespace);
        std::uint32_t value = 0;
        if (!token.ToUInt(value))
            return fail(
                Quoted((CKvString("Invalid timecode format string ") + kFieldNames[i] + ": '").GetText(), text));
        fields[i] = value;
    }
    word.Trim(whitespace);
    std::uint32_t frames = 0;
    if (!word.ToUInt(frames)) return fail(Quoted("Invalid timecode format string (frames): '", text));
    fields[3] = frames;

    rest.Trim(whitespace);
    CKvString rate;
    if (rest.NextToken("(), ", rate)) {
        rate.Trim("FPSfps");
        double parsed = 0.0;
        if (!rate.ToDouble(parsed)) return fail(Quoted("Invalid fps specification in timecode format string: '", text));
        fps = parsed;
        if (rest.StartsWith("fps", false)) rest.RemoveLeft(3);
        rest.Trim(" ,)\n\t\r");
        if (!rest.IsEmpty()) {
            if (!rest.EqualsNoCase("DropFrame"))
                return fail(
                    "Invalid drop frame specification in timecode format string - expected DropFrame "
                    "instead of '" +
                    rest + "'");
            dropFrame = true;
        }
    }
    return CKvTimeCode(fields[0], fields[1], fields[2], fields[3], fps, dropFrame, negative);
}

CKvTimeCode CKvTimeCode::FromFrameText(const CKvString& text, double defaultFps) {
    // Only the separator before the frames marks drop frame: "01:00:00;02".
    CKvString colons = text;
    const int semicolon = colons.FindChar(';');
    const bool dropFrame = semicolon >= 0 && semicolon == colons.ReverseFindOneOf(":;") && colons.Count(';') == 1;
    if (dropFrame) colons.SetAt(semicolon, ':');
    return FromText(colons, defaultFps, dropFrame);
}

CKvString CKvTimeCode::FormatFrameText() const {
    CKvString text = Format();
    if (m_dropFrame) text.SetAt(text.ReverseFindOneOf(":"), ';');
    return text;
}

CKvTimeCode CKvTimeCode::FromDigits(const CKvString& text, double fps, bool dropFrame) {
    CKvString digits = text;
    bool negative = false;
    if (digits.StartsWith("-")) {
        negative = true;
        digits.RemoveLeft(1);
    } else if (digits.StartsWith("+")) {
        digits.RemoveLeft(1);
    }
    if (digits.IsEmpty()) {
        CKvTimeCode result;
        result.AddError("Empty timecode");
        return result;
    }
    digits = digits.Left(8);
    digits = CKvString::Repeat('0', 8 - digits.GetLength()) + digits;
    unsigned fields[4];
    for (int i = 0; i < 4; ++i) {
        std::uint32_t value = 0;
        fields[i] = digits.Mid(2 * i, 2).ToUInt(value) ? value : 0;
    }
    return CKvTimeCode(fields[0], fields[1], fields[2], fields[3], fps, dropFrame, negative);
}

CKvTimeCode CKvTimeCode::FromDecimal(std::int32_t n, double fps, bool dropFrame) {
    const std::uint32_t v = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    return CKvTimeCode(v / 1000000, v / 10000 % 100, v / 100 % 100, v % 100, fps, dropFrame, n < 0);
}

CKvTimeCode CKvTimeCode::FromDecimalText(const char* text, double fps, bool dropFrame) {
    std::int32_t n = 0;
    if (!CKvString(text).ToInt(n)) n = 0;
    return FromDecimal(n, fps, dropFrame);
}

std::uint32_t CKvTimeCode::ToBcd() const {
    return ToBcdByte(m_hours) << 24 | ToBcdByte(m_minutes) << 16 | ToBcdByte(m_seconds) << 8 | ToBcdByte(m_frames);
}

std::uint32_t CKvTimeCode::ToBcdBytes() const {
    return ToBcdByte(m_frames) << 24 | ToBcdByte(m_seconds) << 16 | ToBcdByte(m_minutes) << 8 | ToBcdByte(m_hours);
}

CKvTimeCode CKvTimeCode::FromBcd(std::uint32_t bcd) {
    return CKvTimeCode(FromBcdByte(bcd >> 24), FromBcdByte((bcd >> 16) & 0xFF), FromBcdByte((bcd >> 8) & 0xFF),
                       FromBcdByte(bcd & 0xFF));
}

CKvTimeCode CKvTimeCode::FromBcdBytes(std::uint32_t bcd, double fps, bool dropFrame) {
    return CKvTimeCode(FromBcdByte(bcd & 0xFF), FromBcdByte((bcd >> 8) & 0xFF), FromBcdByte((bcd >> 16) & 0xFF),
                       FromBcdByte(bcd >> 24), fps, dropFrame);
}

CKvTimeCode CKvTimeCode::FromLtcBits(std::uint64_t word, double fps, bool dropFrame, std::uint32_t* userBits) {
    const auto bits = [word](int first, int count) {
        return static_cast<unsigned>((word >> first) & ((1u << count) - 1));
    };
    if (userBits != nullptr) {
        std::uint32_t packed = 0;
        for (int group = 0; group < 8; ++group) packed |= std::uint32_t{bits(4 + 8 * group, 4)} << (4 * group);
        *userBits = packed;
    }
    return CKvTimeCode(bits(56, 2) * 10 + bits(48, 4), bits(40, 3) * 10 + bits(32, 4), bits(24, 3) * 10 + bits(16, 4),
                       bits(8, 2) * 10 + bits(0, 4), fps, dropFrame);
}

std::uint32_t CKvTimeCode::ToPackedFrames() const {
    const std::int64_t frames = ToFrames();
    const std::uint32_t magnitude = static_cast<std::uint32_t>(frames < 0 ? -frames : frames) & 0xFFFFFF;
    std::uint32_t rate = 0;
    if (IsFps(m_fps, 24.0))
        rate = 1;
    else if (IsFps(m_fps, 30.0))
        rate = 2;
    else if (IsFps(m_fps, 60.0))
        rate = 3;
    return magnitude | rate << 24 | (m_dropFrame ? 1u << 28 : 0u);
}

CKvTimeCode CKvTimeCode::FromPackedFrames(std::uint32_t packed) {
    static constexpr double kRates[4] = {25.0, 24.0, 30.0, 60.0};
    const std::uint32_t code = (packed >> 24) & 0xF;
    return FromFrames(packed & 0xFFFFFF, code < 4 ? kRates[code] : 25.0, (packed >> 28) & 1);
}
