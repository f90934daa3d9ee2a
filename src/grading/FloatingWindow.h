#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/SharedResource.h"
#include "core/Versioned.h"
#include "grading/Framing.h"
#include "grading/KeyedCurves.h"
#include "grading/Keyframed.h"

class CKvXMLReader;

/// The animated floating window of a stereo pair: for each eye the distance of its four corners from the
/// picture's side, in percent of the picture width. Eight curves keyed together, in the order left eye
/// top-left, bottom-left, top-right, bottom-right, then the same for the right eye. Each starts with one key of
/// 0, which keeps the window inactive. Every change draws a new stamp ("*fwindow").
class CKvFloatingWindow : public CKvSharedResource, public CKvVersioned, public IKvKeyframed {
public:
    enum ECorner : std::uint32_t { TopLeft = 0, BottomLeft = 1, TopRight = 2, BottomRight = 3 };
    static constexpr std::uint32_t kCurveCount = 8;

    CKvFloatingWindow();
    CKvFloatingWindow(const CKvFloatingWindow& source);
    CKvFloatingWindow& operator=(const CKvFloatingWindow&) = delete;
    void Assign(const CKvFloatingWindow& other);

    [[nodiscard]] CKvString GetOpName() const { return CKvString("*fwindow") + CKvString::FromUInt(GetStamp()); }
    /// Animated, or a corner curve whose first value is above 1e-9.
    [[nodiscard]] bool IsActive() const;

    [[nodiscard]] const CKvKeyedCurves& GetCurves() const { return m_curves; }
    [[nodiscard]] double GetCurrentTime() const { return m_curves.GetCurrentTime(); }
    [[nodiscard]] bool IsAtKeyframe() const { return m_curves.IsAtKeyframe(); }
    void SetCurrentTime(double time) { m_curves.SetCurrentTime(time); }
    /// Curve index: corner + 4 for the right eye.
    void SetCornerAtCurrent(std::uint32_t curve, double percent);
    void ToggleKeyframe();
    void DeleteCurrentKeyframe();
    void SetFirstKeyFromCurrent();
    [[nodiscard]] bool GetHoldStart(double& time) const { return m_curves.GetHoldStart(time); }
    void ShiftKeyframes(double delta, bool keepSingleAtZero);

    /// The eye's four corner distances at the current time in pixels of a picture of that width (order as the
    /// corners), and the soft edge's width as a fraction of the picture (one pixel each way).
    void GetEdges(CKvPictureSize size, double edges[4], double antiAlias[2], bool rightEye) const;

    /// "lefteye" and "righteye", each with "topleft", "bottomleft", "topright" and "bottomright" curves.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    [[nodiscard]] static CKvRef<CKvFloatingWindow> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return MakeRef<CKvFloatingWindow>(*this); }
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    [[nodiscard]] bool HasKeyframes() const override { return m_curves.HasKeyframes(); }
    [[nodiscard]] double FirstKeyframeTime(int* kind) const override { return m_curves.FirstKeyframeTime(kind); }
    [[nodiscard]] double NextKeyframeTime(double time, int* kind) const override {
        return m_curves.NextKeyframeTime(time, kind);
    }
    void DeleteKeyframe(double time) override;
    void MoveKeyframe(double from, double to) override;
    void SetListener(IKvKeyframeListener* listener) override { m_listener = listener; }
    [[nodiscard]] IKvKeyframeListener* GetListener() const override { return m_listener; }

protected:
    ~CKvFloatingWindow() override = default;

private:
    void Changed(bool tellListener);

    CKvKeyedCurves m_curves{kCurveCount};
    IKvKeyframeListener* m_listener = nullptr;  // borrowed
};
