#pragma once

#include <gtest/gtest.h>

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

/// A message with named parameters in their text form.
inline CKvCommandMessage Named(const char* name, const char* parameters) {
    return CKvCommandMessage(CKvString(name), *CKvParameterSet::FromText(CKvString(parameters)));
}
