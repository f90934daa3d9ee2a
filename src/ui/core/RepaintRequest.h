#pragma once

#include <cstdint>

/// A request to paint again: windows mark their surface; on the root container the flag tells the application
/// that something is to be repainted.
class IKvRepaintRequest {
public:
    virtual ~IKvRepaintRequest() = default;
    virtual void Invalidate() = 0;
    virtual void ClearInvalid() = 0;
    [[nodiscard]] virtual bool IsInvalid() const = 0;
};

/// A request to compose the surfaces again; it travels to the root container.
class IKvRecomposeRequest {
public:
    virtual ~IKvRecomposeRequest() = default;
    virtual void RequestRecompose() = 0;
    virtual void ClearRecomposeRequest() = 0;
    [[nodiscard]] virtual bool IsRecomposeRequested() const = 0;
};

/// Broadcasts through the window tree (preference changes and the like).
class IKvNotificationSink {
public:
    virtual ~IKvNotificationSink() = default;
    virtual void OnNotify(std::int32_t code) = 0;
};

/// The notification code of a change of the global window lock.
inline constexpr std::int32_t kNotifyWindowLockChanged = 3;
