#include "compositing/SoftwareCompositingEngine.h"

#include <algorithm>

#include "colour/Lut.h"
#include "compositing/RawCameraTerms.h"
#include "compositing/software/SoftwareEngineImpl.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/ShaderDeclaration.h"

CKvSoftwareCompositingEngine::Impl::Impl(CKvSoftwareCompositingEngine& owner)
    : m_owner(owner), m_deBayerQuality(ReadDeBayerAlgorithmSetting()), m_effects(m_deBayerQuality) {
    SharedDataListeners().Add(this);
}

CKvSoftwareCompositingEngine::Impl::~Impl() {
    SharedDataListeners().Remove(this);
}

void CKvSoftwareCompositingEngine::Impl::OnSharedDataChanged(const CKvRunTimeTypeInfo& object) {
    std::lock_guard lock(m_noticeMutex);
    m_changed.push_back(&object);
}

void CKvSoftwareCompositingEngine::Impl::OnObjectDestroyed(const CKvRunTimeTypeInfo& object) {
    std::lock_guard lock(m_noticeMutex);
    m_destroyed.push_back(&object);
}

bool CKvSoftwareCompositingEngine::Impl::Render(const CKvRenderRequest& request) {
    m_lastErrorDetail = 0;
    ++m_renderCount;
    std::vector<const CKvRunTimeTypeInfo*> changed, destroyed;
    {
        std::lock_guard lock(m_noticeMutex);
        changed.swap(m_changed);
        destroyed.swap(m_destroyed);
    }
    m_effects.ApplyNotices(changed, destroyed);
    if (!request.target && !request.composition.IsEmpty()) {
        m_lastError = static_cast<std::uint32_t>(ERenderError::FinalPassFailed);
        return false;
    }
    CKvColourProbe& probe = m_owner.GetCurrentProbe();
    m_probe = probe.requested ? &probe : nullptr;
    m_lastError = CKvCompositionWalk::RunForEngine(*this, request, m_probe != nullptr);
    m_effects.Prune(m_renderCount);
    return m_lastError == 0;
}

void CKvSoftwareCompositingEngine::Impl::BeginWalk(const CKvRenderRequest& request, const CKvRect& crop) {
    m_request = &request;
    m_crop = crop;
    m_filter =
        CKvEnvironment::Instance().GetUserSettings().GetInt(CKvString("Application.OpenGLBlitter.Filtering"), 1) != 0;
    m_readoutClient = request.readoutEnabled ? m_readoutClients[request.readoutSlot & 1] : nullptr;
    m_readoutImage = request.readoutEnabled ? &m_readoutImages[request.readoutSlot & 1] : nullptr;
}

CKvRef<CKvWalkSurface> CKvSoftwareCompositingEngine::Impl::FindCachedLut(const CKvString& path) {
    const auto it = m_luts.find(std::string(path.GetText()));
    if (it == m_luts.end()) return {};
    return MakeRef<CKvSoftwareSurface>(it->second);
}

CKvRef<CKvWalkSurface> CKvSoftwareCompositingEngine::Impl::MakeLutSurface(const CKvString& path) {
    std::shared_ptr<CKvLut> lut = LoadLut(path);
    if (!lut) throw ERenderError::LutUnreadable;
    return MakeRef<CKvSoftwareSurface>(lut);
}

CKvRef<CKvWalkSurface> CKvSoftwareCompositingEngine::Impl::MakeColourSurface(const std::array<float, 4>& rgba) {
    CKvWorkingPicture picture(m_request->canvasWidth, m_request->canvasHeight);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) std::copy(rgba.begin(), rgba.end(), &picture.pixels[i]);
    return MakeRef<CKvSoftwareSurface>(std::move(picture));
}

void CKvSoftwareCompositingEngine::Impl::SetDeBayerQuality(int quality) {
    if (quality == m_deBayerQuality) return;
    m_deBayerQuality = quality;
    m_effects.RegisterDeBayer(quality);
}

void CKvSoftwareCompositingEngine::Impl::InvalidateFile(const CKvString& path) {
    m_effects.InvalidateFile(path);
    for (const char* kind : {"", "/3D", "/1D"}) m_luts.erase(std::string(path.GetText()) + kind);
}

std::uint64_t CKvSoftwareCompositingEngine::Impl::LutBytes() const {
    std::uint64_t bytes = 0;
    for (const auto& [path, lut] : m_luts)
        for (const CKvLut* table = lut.get(); table; table = table->GetNext()) bytes += table->GetData().size_bytes();
    return bytes;
}

void CKvSoftwareCompositingEngine::Impl::Report(const CKvString& markup) {
    if (markup.IsEmpty()) return;
    m_report = markup;
    m_reportWaiting = true;
}

std::shared_ptr<CKvLut> CKvSoftwareCompositingEngine::Impl::LoadLut(const CKvString& path, std::uint32_t target) {
    // As the OpenGL engine's pool: a texture declared as a cube takes only a cube, one of any other target only a
    // 1D table, and a texture list whichever the file holds; each kind is kept under a key of its own.
    const ELutKind kind = target == CKvShaderTextureDecl::Automatic   ? ELutKind::Any
                          : target == CKvShaderTextureDecl::Texture3D ? ELutKind::Cube
                                                                      : ELutKind::OneD;
    const std::string key = std::string(path.GetText()) + (kind == ELutKind::Cube   ? "/3D"
                                                           : kind == ELutKind::OneD ? "/1D"
                                                                                    : "");
    if (const auto it = m_luts.find(key); it != m_luts.end()) return it->second;
    auto lut = std::make_shared<CKvLut>();
    if (!lut->Load(path, false, kind, true)) return nullptr;
    m_luts[key] = lut;
    return lut;
}

// ---- The interface ----

CKvSoftwareCompositingEngine::CKvSoftwareCompositingEngine() : m_impl(std::make_unique<Impl>(*this)) {}
CKvSoftwareCompositingEngine::~CKvSoftwareCompositingEngine() = default;

void CKvSoftwareCompositingEngine::SetThreadCount(std::uint32_t threads) {
    m_impl->m_threads = std::max(threads, 1u);
}
void CKvSoftwareCompositingEngine::SetStereoGrid(int setting, const CKvStereoGrid& grid) {
    if (setting >= 0 && setting <= 2) m_impl->m_grids[std::size_t(setting)] = grid;
}
bool CKvSoftwareCompositingEngine::IsMaskTextureEnabled() const {
    return m_impl->m_maskTexture;
}
void CKvSoftwareCompositingEngine::EnableMaskTexture(bool enable) {
    m_impl->m_maskTexture = enable;
}
int CKvSoftwareCompositingEngine::GetDeBayerQuality() const {
    return m_impl->m_deBayerQuality;
}
void CKvSoftwareCompositingEngine::SetDeBayerQuality(int quality) {
    m_impl->SetDeBayerQuality(quality);
}
bool CKvSoftwareCompositingEngine::Render(const CKvRenderRequest& request) {
    return m_impl->Render(request);
}
std::uint32_t CKvSoftwareCompositingEngine::GetLastError() const {
    return m_impl->m_lastError;
}
std::uint32_t CKvSoftwareCompositingEngine::GetLastErrorDetail() const {
    return m_impl->m_lastErrorDetail;
}
bool CKvSoftwareCompositingEngine::IsErrorReportEnabled() const {
    return m_impl->m_reportEnabled;
}
void CKvSoftwareCompositingEngine::EnableErrorReport(bool enable) {
    m_impl->m_reportEnabled = enable;
}
bool CKvSoftwareCompositingEngine::HasErrorReport() const {
    return m_impl->m_reportWaiting;
}
CKvString CKvSoftwareCompositingEngine::TakeErrorReport() {
    m_impl->m_reportWaiting = false;
    return m_impl->m_report;
}
std::uint64_t CKvSoftwareCompositingEngine::GetTextureMemoryUsage() const {
    return m_impl->LutBytes();
}
std::uint32_t CKvSoftwareCompositingEngine::TakePassCount() {
    const std::uint32_t count = m_impl->m_passCount;
    m_impl->m_passCount = 0;
    return count;
}
void CKvSoftwareCompositingEngine::InvalidateFile(const CKvString& path) {
    m_impl->m_report = CKvString();
    m_impl->m_reportWaiting = true;
    m_impl->InvalidateFile(path);
}
int CKvSoftwareCompositingEngine::SetReadoutClient(CKvThread* client, int slot) {
    const int index = static_cast<std::uint8_t>(slot) & 1;
    m_impl->m_readoutClients[index] = client;
    return index;
}
CKvImageBuffer* CKvSoftwareCompositingEngine::GetReadoutImage(const CKvThread* client) {
    for (int i = 0; i < 2; ++i)
        if (m_impl->m_readoutClients[i] == client && client) return &m_impl->m_readoutImages[i];
    return nullptr;
}
