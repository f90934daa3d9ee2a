#pragma once

// The shapes that most catalogue handlers share: work on one component of the context when it is there, call
// one of its hooks, or flip a bool setting that the settings controller then applies. Each is a function
// template whose instances are plain handlers, so a row of the handler table stays one line.

#include <algorithm>
#include <cstddef>

#include "app/actions/ActionContext.h"
#include "core/String.h"
#include "core/settings/SettingsInterface.h"

/// Runs `body` on the component when there is one; an action whose component is absent does nothing.
template <typename Component, typename Body>
void KvWith(Component* component, Body body) {
    if (component != nullptr) body(*component);
}

/// A handler that runs `Body(component, context, message)` on the context's pointer member `Member` (such as
/// `&SKvActionContext::undo`); it does nothing while that is null. `Body` is a lambda without captures, its
/// parameters usually `auto&`.
template <auto Member, auto Body>
void KvOn(SKvActionContext& context, const CKvCommandMessage& message) {
    if (auto* component = context.*Member) Body(*component, context, message);
}

/// `KvOn` for the playback engine.
template <auto Body>
constexpr KvActionHandler KvOnEngine = KvOn<&SKvActionContext::engine, Body>;

/// A handler that calls the context's hook `Hook` (such as `&SKvActionContext::showHelp`) when it is set.
template <auto Hook>
void KvCallHook(SKvActionContext& context, const CKvCommandMessage&) {
    if (const auto& hook = context.*Hook) hook();
}

/// A settings key given as a template argument.
template <std::size_t Size>
struct SKvSettingKey {
    char text[Size];
    consteval SKvSettingKey(const char (&key)[Size]) { std::copy_n(key, Size, text); }
};

/// A handler that stores the opposite of the bool setting `Key` (false when unset); nothing without settings.
template <SKvSettingKey Key>
void KvToggleSetting(SKvActionContext& context, const CKvCommandMessage&) {
    if (context.settings == nullptr) return;
    const CKvString name(Key.text);
    context.settings->Set(name, !context.settings->GetBool(name, false));
}
