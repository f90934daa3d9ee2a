#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CKvGrading;
class CKvPanScan;
class CKvPlanarImage;
class IKvSettings;

/// What to measure and correct: bits 1 horizontal offset, 2 vertical offset, 4 rotation, 8 scale, 16 global
/// colour match, 32 log-opponent colour match (with neither 16 nor 32 the colours match in three tonal ranges).
enum EKvStereoMatchOption : std::int32_t {
    kStereoHorizontal = 1,
    kStereoVertical = 2,
    kStereoRotation = 4,
    kStereoScale = 8,
    kStereoGlobalColour = 16,
    kStereoLogOpponent = 32,
};

/// The alignment's settings, as `ReadStereoAlignSettings` takes them from the user settings, clamped.
struct SKvStereoAlignSettings {
    bool showPoints = false;
    double centreEmphasis = 1;
    std::int32_t neighbourhood = 16;
    std::uint32_t rangeX = 128;
    std::uint32_t rangeY = 32;
};
[[nodiscard]] SKvStereoAlignSettings ReadStereoAlignSettings(IKvSettings& settings);

/// A matched point and its offset to the other eye, for the viewer's point-pair overlay (y counts upwards).
struct SKvStereoPair {
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
};

/// Caption, fraction done and the abort query of whoever runs the match; any may be empty. With the show-points
/// setting on, `showPairs` receives the points matched so far after each match, and the final pairs at the end.
struct SKvStereoProgress {
    std::function<void(const char*)> setText;
    std::function<void(double)> setProgress;
    std::function<bool()> isAborted;
    std::function<void(const std::vector<SKvStereoPair>&)> showPairs;
};

/// Measures a stereo pair (8-bit planar RGB, top row first, of one size) and writes the corrections that make
/// the eyes agree: a colour layer at the front of each eye's grading (when `gradings` are given), written first
/// and kept even when the alignment fails, and the pan and scan with mirrored right-eye values (when
/// `correction` is given). With `equalise` both pictures' histograms are equalised in place before the
/// alignment. False when the alignment could not be measured or was aborted; the correction is then unchanged.
/// `pairs`, when given, receives the final point pairs. Runs on the caller's worker thread.
[[nodiscard]] bool StereoColorMatch(CKvPlanarImage& left, CKvPlanarImage& right, bool equalise, std::int32_t options,
                                    CKvGrading* leftGrading, CKvGrading* rightGrading, CKvPanScan* correction,
                                    const SKvStereoAlignSettings& settings, const SKvStereoProgress& progress,
                                    std::vector<SKvStereoPair>* pairs = nullptr);
