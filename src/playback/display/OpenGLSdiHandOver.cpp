#include <vector>

#include "compositing/gl/GLRenderTarget.h"
#include "composition/ScreenLayout.h"
#include "core/settings/ObservableSettings.h"
#include "imaging/FrameBuffer.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLDrawing.h"
#include "playback/display/SdiDevice.h"
#include "playback/display/SdiOutput.h"

// The hand-over to the SDI board: opening the output as the settings say, the kept picture into its stream and each
// redrawn frame with its time code into the board's queue.

using kvdisplay::ColourOf;

void CKvOpenGLBlitter::SetSdiDevice(std::unique_ptr<IKvSdiDevice> device) {
    m_sdiDevice = std::move(device);
}

bool CKvOpenGLBlitter::ApplySdiSettings(CKvObservableSettings& settings, CKvString& error) {
    if (!m_sdi) return true;
    EnsureContext();
    m_sdi->Close();
    MarkPictureDirty();
    if (!settings.GetBool("Application.OpenGLBlitter.SDI.Enable", false)) {
        (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
        return true;
    }
    if (m_secondary) (void)AttachSecondaryDisplay(nullptr);
    std::int32_t sync = settings.GetInt("Application.OpenGLBlitter.SDI.Sync", 0);
    if (sync >= 3) sync = 0;
    m_sdi->SetTimeCodeSource(settings.GetString("Application.OpenGLBlitter.SDI.TimeCode", ""),
                             settings.GetInt("Application.OpenGLBlitter.SDI.TimeCodeOffset", 0));
    const bool ok = m_sdi->Open(settings.GetInt("Application.OpenGLBlitter.SDI.SignalFormat", 12),
                                settings.GetInt("Application.OpenGLBlitter.SDI.DataFormat", 0), sync,
                                settings.GetBool("Application.OpenGLBlitter.SDI.PullDown", false), error);
    EnsureContext();
    (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
    // Last: the store may judge the change in turn, and that closes the output again.
    if (!ok) settings.Set("Application.OpenGLBlitter.SDI.Enable", false);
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

bool CKvOpenGLBlitter::IsSdiDual() const {
    return IsSdiRunning() && m_sdi->HasSecondStream() && m_stereoMode < 6 && !IsStereoForced();
}

void CKvOpenGLBlitter::ShowPictureOnSdi() {
    float back[4];
    ColourOf(GetBackColour(), back);
    // Stream 1 of a dual link gets the second eye's picture, or a copy of stream 0's when the views were not
    // drawn for two streams.
    const bool dual = IsSdiDual() && m_rightPicture;
    for (unsigned stream = 0; stream < 2; ++stream) {
        CKvGLRenderTarget* target = m_sdi->GetRenderTarget(stream);
        if (!target) continue;
        target->RequestClear(
            {std::uint8_t(back[0] * 255), std::uint8_t(back[1] * 255), std::uint8_t(back[2] * 255), 0});
        target->Bind();
        // The board shows the target's rows as a screen shows the frame buffer's, row 0 at the bottom; the bound
        // target's projection counts from the bottom too.
        if (m_pictureValid)
            DrawPicture(stream == 1 && dual ? *m_rightPicture : *m_picture, m_pictureSize, /*bottomUp=*/true);
        target->Unbind();
    }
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
