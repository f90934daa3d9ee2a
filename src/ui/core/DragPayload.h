#pragma once

#include <cstdint>

#include "core/RunTimeTypeInfo.h"

class CKvRasterImage;
class CKvWindow;

/// What a drop target answers when asked about a payload. 0 and 1 refuse, and the next window up is asked.
namespace EDropKind {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t Refuse = 1;
inline constexpr std::int32_t Accept = 2;
inline constexpr std::int32_t Copy = 3;
inline constexpr std::int32_t Replace = 4;
}  // namespace EDropKind

/// The modifier bits handed to drop targets.
namespace EDropModifier {
inline constexpr std::uint32_t Control = 1;  ///< Ctrl held, or the drag was started as a copy
inline constexpr std::uint32_t Shift = 2;
inline constexpr std::uint32_t Alt = 4;
}  // namespace EDropModifier

/// The object being dragged, made by the widget that starts the drag. Drop targets recognise its class by run-time
/// type id. Whoever starts the drag owns it until `OnDropFinished`.
class CKvDragPayload : public CKvRunTimeTypeInfo {
public:
    CKvDragPayload() { AddTypeId<CKvDragPayload>(); }
    ~CKvDragPayload() override = default;

    /// The drag ended over `target` (null: no window took it) with the drop kind it answered (0 when refused).
    virtual void OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
        (void)target;
        (void)dropKind;
        (void)modifiers;
    }
    /// The picture shown beside the pointer; null: the application's default picture. Not owned by the caller.
    [[nodiscard]] virtual const CKvRasterImage* GetDragImage() { return nullptr; }
};
