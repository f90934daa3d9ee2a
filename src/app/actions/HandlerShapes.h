#pragma once

// The shapes that most catalogue handlers share: work on one component of the context when it is there, call
// one of its hooks, or flip a bool setting that the settings controller then applies.

#include "app/actions/ActionContext.h"
#include "core/String.h"
#include "core/settings/SettingsInterface.h"

/// Runs `body` on the component when there is one; an action whose component is absent does nothing.
template <typename Component, typename Body>
void KvWith(Component* component, Body body) {
    if (component != nullptr) body(*component);
}

/// Stores the opposite of a bool setting (false when unset); nothing without settings.
inline void KvToggleSetting(SKvActionContext& context, const char* key) {
    if (context.settings == nullptr) return;
    const CKvString name(key);
    context.settings->Set(name, !context.settings->GetBool(name, false));
}

/// A handler that runs `statement` with `name` bound to the context's `component` (a pointer member such as
/// `engine` or `undo`), `c` to the context and `m` to the message; it does nothing while the component is null.
#define KV_ON(component, name, statement)                    \
    [](SKvActionContext& c, const CKvCommandMessage& m) {    \
        (void)m;                                             \
        KvWith(c.component, [&](auto& name) { statement; }); \
    }

/// A handler that runs `statement` on the playback engine `e`.
#define KV_ENGINE(statement) KV_ON(engine, e, statement)

/// A handler that calls the context's hook `hook` without arguments, when it is set.
#define KV_HOOK(hook)                                   \
    [](SKvActionContext& c, const CKvCommandMessage&) { \
        if (c.hook) c.hook();                           \
    }

/// A handler that flips the bool setting `key`.
#define KV_TOGGLE_SETTING(key) [](SKvActionContext& c, const CKvCommandMessage&) { KvToggleSetting(c, key); }
