#include "app/actions/ActionSet.h"

#include <strings.h>

#include "core/CommandMessage.h"
#include "core/settings/SettingsInterface.h"
#include "playback/PlaybackEngine.h"

double SKvActionContext::BaseFrameRate() const {
    return engine != nullptr ? engine->GetBaseFrameRate() : 24.0;
}

CKvActionSet::CKvActionSet() {
    m_context.execute = [this](const char* name, const CKvCommandMessage& message) {
        if (CKvCatalogueAction* action = Find(CKvString(name))) action->Execute(message);
    };
    for (const SKvActionEntry& entry : ActionTable()) m_actions.push_back(std::make_unique<CKvCatalogueAction>(entry));
    for (const auto handlers :
         {PlaybackActionHandlers(), ViewerActionHandlers(), SystemActionHandlers(), TimelineActionHandlers(),
          TimelineEditorActionHandlers(), GradingActionHandlers(), StereoPanelActionHandlers()}) {
        for (const auto& [name, handler] : handlers) {
            const bool found = SetBody(CKvString(name), [this, handler = handler](const CKvCommandMessage& message) {
                handler(m_context, message);
            });
            (void)found;  // every handler's name is in the table; the tests hold it so
        }
    }
}

CKvActionSet::~CKvActionSet() = default;

void CKvActionSet::AttachPlayer(CKvPlaybackEngine* engine, CKvScrubJogController::Post post) {
    m_context.scrub = nullptr;
    m_scrub.reset();
    m_context.engine = engine;
    if (engine == nullptr) return;
    m_scrub = std::make_unique<CKvScrubJogController>(*engine, std::move(post));
    if (IKvSettings* settings = m_context.settings) {
        const CKvString sensitivityKey("UserInteraction.ScrubJog.Sensitivity");
        const CKvString filterKey("UserInteraction.ScrubJog.FilterSize");
        const double sensitivity = settings->GetDouble(sensitivityKey, 0.75);
        const std::uint32_t filterSize = settings->GetUInt(filterKey, 20);
        // Written back so that they show in the settings file.
        settings->Set(sensitivityKey, sensitivity);
        settings->Set(filterKey, filterSize);
        m_scrub->SetSensitivity(sensitivity);
        m_scrub->SetFilterSize(filterSize);
    }
    m_context.scrub = m_scrub.get();
}

void CKvActionSet::BeforeExecute(const CKvCommandMessage& message) {
    if (m_context.engine == nullptr) return;
    const CKvString& name = message.GetName();
    if (name.StartsWith(CKvString("Playback."), false) || name.StartsWith(CKvString("In_Outs"), false))
        (void)m_context.engine->ApplyRemoteState(message);
}

void CKvActionSet::RegisterWith(CKvActionRegistry& registry) {
    for (const auto& action : m_actions) registry.Register(*action);
}

CKvCatalogueAction* CKvActionSet::Find(const CKvString& qualifiedName) const {
    for (const auto& action : m_actions) {
        if (strcasecmp(action->GetQualifiedName().GetText(), qualifiedName.GetText()) == 0) return action.get();
    }
    return nullptr;
}

bool CKvActionSet::SetBody(const CKvString& qualifiedName, CKvCatalogueAction::Body body) {
    CKvCatalogueAction* action = Find(qualifiedName);
    if (action == nullptr) return false;
    action->SetBody(std::move(body));
    return true;
}
