#pragma once

#include "core/String.h"

#include <cstdint>

/// The time code of the whole system: a sign, hours, minutes, seconds and frames, a frame rate (0 when
/// unspecified) and a drop-frame flag. It converts to and from frame counts, text, packed decimal, BCD and LTC
/// frame words.
///
/// A time code never throws and is never refused: each problem found while building one appends a line to its
/// error text and marks it invalid, and the fields keep the values given. Warnings add a line and keep it valid.
/// Frame rates compare with a tolerance of 1e-9.
class CKvTimeCode {
public:
    CKvTimeCode() = default;
    CKvTimeCode(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames, double fps = 0.0,
                bool dropFrame = false, bool negative = false);

    /// Frames in 24 hours at the rounded rate `fps`.
    [[nodiscard]] static std::int64_t FramesPerDay(double fps, bool dropFrame);
    /// The time code `count` frames after (before, when negative) 00:00:00:00; the count wraps at 24 hours.
    [[nodiscard]] static CKvTimeCode FromFrames(std::int64_t count, double fps, bool dropFrame);
    /// a - b at a's rate (24 when unset). An operand without a rate takes the other's (the operand changes).
    [[nodiscard]] static CKvTimeCode Difference(CKvTimeCode& a, CKvTimeCode& b);
    /// a + b at a's rate (24 when unset) with b's drop flag. An operand without a rate takes the other's.
    [[nodiscard]] static CKvTimeCode Sum(CKvTimeCode& a, CKvTimeCode& b);

    /// Reads "[-]hh:mm:ss:ff [(rate [fps][, DropFrame])]"; the rate and flag given here apply when absent.
    [[nodiscard]] static CKvTimeCode FromText(const CKvString& text, double defaultFps = 0.0,
                                              bool defaultDropFrame = false);
    /// Reads a frame's time code as image and movie files carry it: "hh:mm:ss:ff", or "hh:mm:ss;ff" for drop
    /// frame. Any other text reads as `FromText` does, at `defaultFps` without drop frame.
    [[nodiscard]] static CKvTimeCode FromFrameText(const CKvString& text, double defaultFps = 0.0);
    /// Reads up to eight digits "hhmmssff" (left-padded with zeros), optionally signed.
    [[nodiscard]] static CKvTimeCode FromDigits(const CKvString& text, double fps, bool dropFrame);
    /// The decimal digits of |n| as hhmmssff; negative when n < 0.
    [[nodiscard]] static CKvTimeCode FromDecimal(std::int32_t n, double fps, bool dropFrame);
    [[nodiscard]] static CKvTimeCode FromDecimalText(const char* text, double fps, bool dropFrame);
    /// 0xHHMMSSFF, two BCD digits a byte; the rate stays unset.
    [[nodiscard]] static CKvTimeCode FromBcd(std::uint32_t bcd);
    /// The same digits with hours in the lowest byte and frames in the top byte.
    [[nodiscard]] static CKvTimeCode FromBcdBytes(std::uint32_t bcd, double fps, bool dropFrame);
    /// The time fields of a 64-bit linear time code frame word. The word's own drop-frame bit is not read;
    /// `userBits`, when given, receives the eight user-bit groups, the first in the lowest nibble.
    [[nodiscard]] static CKvTimeCode FromLtcBits(std::uint64_t word, double fps, bool dropFrame,
                                                 std::uint32_t* userBits = nullptr);
    [[nodiscard]] static CKvTimeCode FromPackedFrames(std::uint32_t packed);

    /// Sets the rate and the drop flag and checks them; the fields and earlier errors stay.
    void SetFps(double fps, bool dropFrame);
    /// Scales the frames to the new rate (when a rate is set), then `SetFps`.
    void ConvertFps(double fps, bool dropFrame);
    void AddError(const CKvString& message);
    void AddWarning(const CKvString& message);

    /// Frames since 00:00:00:00, negative before it. An unset rate counts one frame per second.
    [[nodiscard]] std::int64_t ToFrames() const;
    void AddFrames(std::int64_t n);
    void SubtractFrames(std::int64_t n);
    void AddSeconds(std::int64_t n);

    [[nodiscard]] std::uint32_t ToBcd() const;
    [[nodiscard]] std::uint32_t ToBcdBytes() const;
    /// |frames| in bits 0-23, a rate code in bits 24-27 (24: 1, 30: 2, 60: 3, others 0), drop in bit 28.
    [[nodiscard]] std::uint32_t ToPackedFrames() const;

    /// Mode 0: "hh:mm:ss:ff"; mode 1 adds " (rate fps[, DropFrame])" when a rate is set; mode 2 leaves out
    /// leading zero hours and minutes. A negative time code starts with "-".
    [[nodiscard]] CKvString Format(int mode = 0) const;
    /// "hh:mm:ss:ff", with ';' before the frames when drop frame: the form `FromFrameText` reads.
    [[nodiscard]] CKvString FormatFrameText() const;

    /// Same frame count, same drop flag and the same rate (24 when unset).
    [[nodiscard]] bool Equals(const CKvTimeCode& other) const;
    [[nodiscard]] bool NotEquals(const CKvTimeCode& other) const { return !Equals(other); }
    // The ordering compares the fields only; rate and drop flag are ignored.
    [[nodiscard]] bool IsLess(const CKvTimeCode& other) const { return FieldKey() < other.FieldKey(); }
    [[nodiscard]] bool IsLessOrEqual(const CKvTimeCode& other) const { return FieldKey() <= other.FieldKey(); }
    [[nodiscard]] bool IsGreater(const CKvTimeCode& other) const { return FieldKey() > other.FieldKey(); }
    [[nodiscard]] bool IsGreaterOrEqual(const CKvTimeCode& other) const { return FieldKey() >= other.FieldKey(); }

    [[nodiscard]] bool IsNegative() const { return m_negative; }
    [[nodiscard]] unsigned GetHours() const { return m_hours; }
    [[nodiscard]] unsigned GetMinutes() const { return m_minutes; }
    [[nodiscard]] unsigned GetSeconds() const { return m_seconds; }
    [[nodiscard]] unsigned GetFrames() const { return m_frames; }
    [[nodiscard]] bool IsDropFrame() const { return m_dropFrame; }
    [[nodiscard]] double GetFps() const { return m_fps; }
    [[nodiscard]] std::uint32_t GetRoundedFps() const { return m_roundedFps; }
    [[nodiscard]] bool HasFps() const { return m_fps > kFpsTolerance; }
    [[nodiscard]] bool IsValid() const { return !m_invalid; }
    [[nodiscard]] bool IsInvalid() const { return m_invalid; }
    /// One line per problem, each ending with "\n"; empty when none.
    [[nodiscard]] const CKvString& GetErrorText() const { return m_errorText; }

    static constexpr double kFpsTolerance = 1e-9;

private:
    [[nodiscard]] std::int32_t FieldKey() const;
    /// The rate for producing a new time code from a frame count: 24 when unset.
    [[nodiscard]] double FpsOr24() const { return HasFps() ? m_fps : 24.0; }

    bool m_negative = false;
    std::uint8_t m_hours = 0;
    std::uint8_t m_minutes = 0;
    std::uint8_t m_seconds = 0;
    std::uint8_t m_frames = 0;
    bool m_dropFrame = false;
    double m_fps = 0.0;
    std::uint32_t m_roundedFps = 1;  // nearest integer to |fps|, halves up, at least 1
    CKvString m_errorText;
    bool m_invalid = false;
};
