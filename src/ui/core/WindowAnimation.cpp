// Eased geometry animation, fades and the flip of windows.

#include <cmath>

#include "core/Clock.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"

namespace {

/// Steps of an animation are 20 ms apart: at most 50 a second.
constexpr double kAnimationPeriod = 0.02;

std::int32_t TrapezoidOffset(double d, double t, double duration, double acceleration, double deceleration) {
    // The whole distance at the end: without a deceleration ramp the ramp's formula would divide by zero there.
    if (t >= duration) return static_cast<std::int32_t>(std::floor(d + 0.5));
    const double cruise = duration - (acceleration + deceleration) / 2;
    const double speed = d / cruise;
    if (t < acceleration) return static_cast<std::int32_t>(std::floor(speed * 0.5 * (t / acceleration) * t + 0.5));
    if (t >= duration - deceleration) {
        const double r = duration - t;
        return static_cast<std::int32_t>(std::floor(d - (r / deceleration) * (speed * 0.5) * r + 0.5));
    }
    return static_cast<std::int32_t>(std::floor((t - acceleration * 0.5) * speed + 0.5));
}

}  // namespace

void CKvWindow::AnimateGeometry(const CKvRect& target, double duration, double acceleration, double deceleration,
                                const CKvString& endMessage, EOpacityMode opacityMode, double lowOpacity,
                                double highOpacity) {
    m_animation.start = GetWindowTimers().GetClock().Now();
    m_animation.duration = duration;
    m_animation.acceleration = acceleration;
    m_animation.deceleration = deceleration;
    m_animation.startRect = m_rect;
    m_animation.endRect = target;
    m_animation.endMessage = endMessage;
    m_animation.opacityMode = opacityMode;
    m_opacityLow = lowOpacity;
    m_opacityHigh = highOpacity;
    CKvWindowTimers& timers = GetWindowTimers();
    timers.KillTimer(this, CKvWindowTimers::kAnimationTimerId);
    timers.SetTimer(this, CKvWindowTimers::kAnimationTimerId, kAnimationPeriod);
}

bool CKvWindow::IsAnimating() const {
    return HasUIHost() && GetWindowTimers().HasTimer(this, CKvWindowTimers::kAnimationTimerId);
}

void CKvWindow::OnTimer(std::int32_t id) {
    if (id == CKvWindowTimers::kAnimationTimerId) AnimationStep();
}

void CKvWindow::ApplyFade(double t) {
    // Once the animation has stopped its final opacity stands.
    if (!m_surface || m_animation.done) return;
    if (m_animation.opacityMode == EOpacityMode::FadeIn) {
        m_surface->SetOpacity(m_opacityLow + t / m_animation.duration);
        RequestRecompose();
    } else if (m_animation.opacityMode == EOpacityMode::FadeOut) {
        m_surface->SetOpacity(m_opacityHigh - t / m_animation.duration);
        RequestRecompose();
    }
}

CKvPoint CKvWindow::AnimatedCorner(const CKvPoint& start, const CKvPoint& end, double t) {
    ApplyFade(t);
    if (t >= m_animation.duration) StopAnimation();
    const auto value = [&](std::int32_t s, std::int32_t e) {
        const double d = static_cast<double>(e) - s;
        if (d == 0) return e;
        return static_cast<std::int32_t>(
            s + TrapezoidOffset(d, t, m_animation.duration, m_animation.acceleration, m_animation.deceleration));
    };
    return {value(start.x, end.x), value(start.y, end.y)};
}

void CKvWindow::AnimationStep() {
    m_animation.done = false;
    const double t = static_cast<double>(GetWindowTimers().GetClock().Now() - m_animation.start) / 1e9;
    const CKvRect from = m_animation.startRect;
    const CKvRect to = m_animation.endRect;
    const CKvPoint topLeft = AnimatedCorner({from.left, from.top}, {to.left, to.top}, t);
    const CKvPoint bottomRight = AnimatedCorner({from.right, from.bottom}, {to.right, to.bottom}, t);
    if (!m_animation.done) {
        SetGeometry({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, false);
        return;
    }
    if (!m_animation.endMessage.IsEmpty() && GetQueue()) {
        GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, m_animation.endMessage));
    }
}

void CKvWindow::StopAnimation() {
    if (!HasUIHost()) return;
    CKvWindowTimers& timers = GetWindowTimers();
    if (!timers.HasTimer(this, CKvWindowTimers::kAnimationTimerId)) return;
    timers.KillTimer(this, CKvWindowTimers::kAnimationTimerId);
    m_animation.done = true;
    SetGeometry(m_animation.endRect, false);
    if (m_surface && m_animation.opacityMode == EOpacityMode::FadeIn) {
        m_surface->SetOpacity(m_opacityHigh);
        RequestRecompose();
    } else if (m_surface && m_animation.opacityMode == EOpacityMode::FadeOut) {
        m_surface->SetOpacity(m_opacityLow);
        RequestRecompose();
    }
}

// ---- Flip ------------------------------------------------------------------------------------------------------

void CKvWindow::SetFlip(std::int32_t axis, double angle) {
    if (axis == m_flipAxis && std::abs(angle - m_flipAngle) < kFlipEpsilon) return;
    m_flipAxis = axis;
    m_flipAngle = angle;
    if (m_surface) m_surface->SetFlip(axis, angle);
    const std::vector<CKvWindow*> children = m_children->GetChildren();
    for (CKvWindow* child : children) child->SetFlip(0, angle);
    const CKvWindow* parentWindow = GetParentWindow();
    if (m_visible && (!parentWindow || parentWindow->IsShown())) RequestRecompose();
}

CKvRect CKvWindow::GetFlipRect() const {
    if (std::abs(m_flipAngle) <= kFlipEpsilon) return m_rect;
    const double cosine = std::cos(m_flipAngle);
    return {FlipCoordinate(m_rect.left, m_flipAxis, cosine), m_rect.top,
            FlipCoordinate(m_rect.right, m_flipAxis, cosine), m_rect.bottom};
}

CKvRect CKvWindow::GetFlipScreenRect() const {
    const CKvRect flipped = GetFlipRect();
    const std::int32_t dx = m_absolutePosition.x - m_rect.left;
    const std::int32_t dy = m_absolutePosition.y - m_rect.top;
    return {flipped.left + dx, flipped.top + dy, flipped.right + dx, flipped.bottom + dy};
}

CKvRect CKvWindow::GetFlipClientRect() const {
    const CKvRect client = GetClientScreenRect();
    if (std::abs(m_flipAngle) <= kFlipEpsilon) return client;
    // The axis lies in the parent's coordinates, like the rect; the client rect in surface coordinates.
    const std::int32_t axis = m_flipAxis + m_absolutePosition.x - m_rect.left;
    const double cosine = std::cos(m_flipAngle);
    return {FlipCoordinate(client.left, axis, cosine), client.top, FlipCoordinate(client.right, axis, cosine),
            client.bottom};
}

std::uint32_t CKvWindow::GetFlipBackgroundColour() const {
    if (std::abs(m_flipAngle) <= kFlipEpsilon) return m_background;
    const double cosine = std::cos(m_flipAngle);
    std::uint32_t colour = m_background & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const double byte = static_cast<double>((m_background >> (8 * i)) & 0xFF);
        colour |= (static_cast<std::uint32_t>(std::floor(byte * cosine + 0.5)) & 0xFF) << (8 * i);
    }
    return colour;
}
