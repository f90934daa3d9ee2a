#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "core/ParameterSet.h"
#include "playback/PlaybackFixtures.h"

/// The action set on a player, with the messages its actions post kept in order.
struct ActionRig {
    ActionRig() {
        SKvActionContext& context = actions.GetContext();
        context.engine = rig.engine.get();
        context.settings = &rig.settings;
        context.undo = &rig.undo;
        context.report = [this](const CKvString& message) { reports.emplace_back(message.GetText()); };
        context.post = [this](const CKvString& name) { posted.emplace_back(name.GetText()); };
    }
    void Run(const char* name, const CKvString& parameter = CKvString()) {
        CKvCatalogueAction* action = actions.Find(CKvString(name));
        ASSERT_NE(action, nullptr) << name;
        action->Execute(CKvCommandMessage(CKvString(name), parameter));
    }
    void Run(const char* name, double parameter) {
        actions.Find(CKvString(name))->Execute(CKvCommandMessage(CKvString(name), parameter));
    }
    CKvPlaybackEngine& Engine() { return *rig.engine; }

    PlaybackRig rig;
    CKvActionSet actions;
    std::vector<std::string> posted;
    std::vector<std::string> reports;
};

/// Runs every action of the set with each of the parameters as its parameter and text, at frame INT_MIN, then
/// without any; `skip` names the actions left out.
inline void RunEveryAction(CKvActionSet& set, std::initializer_list<const char*> parameters,
                           std::initializer_list<const char*> skip = {}) {
    for (const auto& action : set.GetActions()) {
        const CKvString& name = action->GetQualifiedName();
        if (std::any_of(skip.begin(), skip.end(), [&](const char* left) { return name.View() == left; })) continue;
        for (const char* text : parameters) {
            const CKvString parameter(text);
            CKvCommandMessage message(name, parameter);
            message.SetText(parameter);
            message.SetFrame(INT_MIN);
            action->Execute(message);
        }
        action->Execute();
    }
}

/// A message with named parameters in their text form.
inline CKvCommandMessage Named(const char* name, const char* parameters) {
    return CKvCommandMessage(CKvString(name), *CKvParameterSet::FromText(CKvString(parameters)));
}
