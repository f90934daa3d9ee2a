#include <vector>

#include "compositing/gl/GLRenderTarget.h"
#include "composition/ScreenLayout.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "imaging/FrameBuffer.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLDrawing.h"
#include "playback/display/SdiDevice.h"
#include "playback/display/SdiOutput.h"

// The hand-over to the SDI board: opening the output as the settings say, the kept picture into its stream and each
// redrawn frame with its time code into the board's queue.

using kvdisplay::ColourOf;

namespace {

CKvObservableSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

}  // namespace

void CKvOpenGLBlitter::SetSdiDevice(std::unique_ptr<IKvSdiDevice> device) {
    m_sdiDevice = std::move(device);
}

bool CKvOpenGLBlitter::ApplySdiSettings(CKvString& error) {
    if (!m_sdi) return false;
    EnsureContext();
    m_sdi->Close();
    MarkPictureDirty();
    if (!Settings().GetBool("Application.OpenGLBlitter.SDI.Enable", false)) {
        (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
        return true;
    }
    if (m_secondary) (void)AttachSecondaryDisplay(nullptr);
    std::int32_t sync = Settings().GetInt("Application.OpenGLBlitter.SDI.Sync", 0);
    if (sync >= 3) sync = 0;
    m_sdi->SetTimeCodeSource(Settings().GetString("Application.OpenGLBlitter.SDI.TimeCode", ""),
                             Settings().GetInt("Application.OpenGLBlitter.SDI.TimeCodeOffset", 0));
    const bool ok = m_sdi->Open(Settings().GetInt("Application.OpenGLBlitter.SDI.SignalFormat", 12),
                                Settings().GetInt("Application.OpenGLBlitter.SDI.DataFormat", 0), sync,
                                Settings().GetBool("Application.OpenGLBlitter.SDI.PullDown", false), error);
    if (!ok) Settings().Set("Application.OpenGLBlitter.SDI.Enable", false);
    EnsureContext();
    (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
    return ok;
}

bool CKvOpenGLBlitter::IsSdiRunning() const {
    return m_sdi && m_sdi->IsRunning();
}

double CKvOpenGLBlitter::GetSdiRate() const {
    return IsSdiRunning() ? m_sdi->GetSignalRate() : 0;
}

std::uint32_t CKvOpenGLBlitter::GetSdiQueuedFrames() const {
    return IsSdiRunning() ? m_sdi->GetQueuedFrames() : 0;
}

std::uint32_t CKvOpenGLBlitter::GetSdiMaxQueuedFrames() const {
    return IsSdiRunning() ? CKvSdiOutput::kMaxQueuedPresents : 0;
}

void CKvOpenGLBlitter::ShowPictureOnSdi() {
    CKvGLRenderTarget* target = m_sdi->GetRenderTarget(0);
    if (!target) return;
    float back[4];
    ColourOf(GetBackColour(), back);
    target->RequestClear({std::uint8_t(back[0] * 255), std::uint8_t(back[1] * 255), std::uint8_t(back[2] * 255), 0});
    target->Bind();
    // Drawn as into a window: the board shows the target's rows as a screen shows the frame buffer's.
    if (m_pictureValid) DrawPicture(*m_picture, m_pictureSize);
    target->Unbind();
}

void CKvOpenGLBlitter::PresentToSdi() {
    if (m_sdi->GetQueuedFrames() >= CKvSdiOutput::kMaxQueuedPresents) return;
    for (CKvDisplayListener* listener : std::vector(GetListeners())) listener->OnSdiFrameDue();
    // The time code comes with the frame of the current playhead's cell.
    const CKvScreenLayout* layout = GetScreenLayout();
    const std::int32_t cell = layout ? layout->FindCell(layout->GetMasterPlayhead()) : 0;
    const CKvMetadata* metadata = nullptr;
    if (cell >= 0 && std::uint32_t(cell) < GetViewCount()) {
        const View& view = GetView(std::uint32_t(cell));
        if (view.image && !IsPlaceholder(view.image)) metadata = &view.image->GetMetadata();
    }
    m_sdi->PresentFrame(metadata);
}
