// Opening edit decision lists as timelines of the composition.

#include <cmath>

#include "composition/Composition.h"
#include "composition/CompositionPlayer.h"
#include "composition/CompositionText.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "timeline/Timeline.h"
#include "timeline/edl/Edl.h"

bool CKvComposition::OpenEDL(CKvString path, bool replace, std::unique_ptr<CKvError>& report, const CKvGrading* source,
                             bool requireSource) {
    report.reset();
    path.NormalizePath();
    CKvString text;
    if (!KvReadWholeFile(path, text, report)) return false;
    CKvString title;
    SplitPath(path, nullptr, nullptr, &title, nullptr);
    return LoadEDL(text, replace, report, source, requireSource, title);
}

bool CKvComposition::LoadEDL(const CKvString& text, bool replace, std::unique_ptr<CKvError>& report,
                             const CKvGrading* source, bool requireSource, const CKvString& title) {
    report.reset();
    IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const double rate = settings.GetDouble(CKvString("Playback.DefaultFps"), 24.0);
    CKvCompositionEdit edit(m_player, CKvString("\x01"));
    const bool hadContent = HasContent();

    std::unique_ptr<CKvTimeline> timeline;
    try {
        std::unique_ptr<CKvEdl> edl = CKvEdl::Parse(text);
        if (!edl || !edl->BuildTimeline(rate, false, timeline, report, source, requireSource) || !timeline)
            return false;
    } catch (const CKvError& error) {
        report = error.Clone();
        return false;
    } catch (...) {
        // Whatever the build had reported so far, the list could not be read.
        report = std::make_unique<CKvError>(
            Tr("$$$/Errors/GeneralFatalErrorWhileParsingEDL=General fatal error while parsing EDL file"),
            EKvSeverity::Internal);
        return false;
    }

    if (replace) {
        m_pending = nullptr;
        SetCurrentPlayhead(nullptr);
        m_playheads.clear();
        m_timelines.clear();
    }
    if (!title.IsEmpty()) timeline->SetTitle(title);
    AddTimeline(std::move(timeline));
    if (replace) {
        if (m_player) {
            m_player->SetFrameRate(rate);
            m_player->SetDropFrame(false);
        }
        SetInPoint(kNone);
        SetOutPoint(kNone);
    } else if (m_player && (std::fabs(rate - m_player->GetBaseFrameRate()) > 1e-9 || m_player->IsDropFrame())) {
        if (hadContent) {
            CKvString message =
                Tr("$$$/Errors/FrameRateOfLoadedEDLFileDoesNotMatchPart1=Frame rate of loaded EDL file");
            message += CKvString(" (") + KvRateText(rate, false) + ") ";
            message +=
                Tr("$$$/Errors/FrameRateOfLoadedEDLFileDoesNotMatchPart2=does not match the frame rate of the current "
                   "project");
            message += CKvString(" (") + KvRateText(m_player->GetBaseFrameRate(), m_player->IsDropFrame()) + ").";
            auto warning = std::make_unique<CKvError>(message, EKvSeverity::Warning);
            if (report)
                report->AddChild(std::move(warning));
            else
                report = std::move(warning);
        } else {
            settings.Set(CKvString("Playback.BaseFps"), rate);
            m_player->SetDropFrame(false);
        }
    }
    return true;
}
