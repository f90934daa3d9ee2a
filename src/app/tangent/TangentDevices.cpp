#include "app/tangent/TangentDevices.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/tangent/TangentBindingFile.h"
#include "core/Clock.h"
#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/LogFile.h"
#include "core/ParameterSet.h"
#include "core/XMLParseError.h"
#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/LookPanel.h"
#include "platform/HidDevices.h"
#include "remote/Socket.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowScrollBar.h"

namespace {

constexpr std::size_t kWaveInputReport = 27;
constexpr std::uint16_t kWaveVendor = 0x04D8;
constexpr std::uint16_t kWaveProduct = 0xFDCF;
// The four CP200 slots' settings.
constexpr const char* kPanelIds[] = {"TangentDevices.Panel0.ID", "TangentDevices.Panel1.ID", "TangentDevices.Panel2.ID",
                                     "TangentDevices.Panel3.ID"};
constexpr const char* kPanelStatus[] = {"TangentDevices.Panel0.Status", "TangentDevices.Panel1.Status",
                                        "TangentDevices.Panel2.Status", "TangentDevices.Panel3.Status"};
constexpr int kActionChainLimit = 32;

bool StartsWith(const CKvString& text, const char* prefix) {
    return text.Find(prefix, 0, false) == 0;
}

CKvString After(const CKvString& text, std::size_t count) {
    return static_cast<int>(count) >= text.GetLength() ? CKvString() : CKvString(text.GetText() + count);
}

CKvString Trimmed(CKvString text, const char* set) {
    text.Trim(CKvString(set));
    return text;
}

/// A number with 15 decimals, redundant zeros dropped.
CKvString NumberText(double value) {
    CKvString text;
    text.SetDouble(value, 15, false, true);
    return text.IsEmpty() ? CKvString("0") : text;
}

CKvString TwoValues(double value) {
    CKvString text;
    text.Format("%g,%g", value, value);
    return text;
}

/// "Connected (CP200-B, IP: 192.168.0.20)", or the same with "Connection lost" for a panel that went silent.
CKvString ConnectedStatus(const CKvTangentPanel& panel, bool lost) {
    return Tr(lost ? "$$$/Settings/Settings/Tangent/Labels/ConnectionLost=Connection lost"
                   : "$$$/Settings/Settings/Tangent/Labels/Connected=Connected") +
           " (" + panel.GetTypeName() + ", IP: " + panel.GetAddress() + ")";
}

/// The state tree's markup as the page shows it: the tree's indents are blanks, which the page would fold
/// away, and its "gray" is no colour word of the page's; they become non-breaking blanks and a grey it reads. The
/// page keeps 6 pixels from the window's edges.
CKvString ShownStateMarkup(const CKvString& tree) {
    std::string shown = "<border 6>";
    bool lineStart = true;
    for (const char* c = tree.GetText(); *c != '\0'; ++c) {
        if (lineStart && *c == ' ') {
            shown += "&nbsp;";
            continue;
        }
        lineStart = false;
        if (std::strncmp(c, "<fg gray>", 9) == 0) {
            shown += "<fg 128,128,128>";
            c += 8;
        } else if (std::strncmp(c, "<br>", 4) == 0) {
            shown += "<br>";
            c += 3;
            lineStart = true;
        } else {
            shown += *c;
        }
    }
    return CKvString(shown.c_str());
}

/// The WAVE as a hidraw device.
class CKvHidrawWave final : public IKvTangentHidDevice {
public:
    explicit CKvHidrawWave(int fd) : m_fd(fd) {}
    ~CKvHidrawWave() override { ::close(m_fd); }
    CKvHidrawWave(const CKvHidrawWave&) = delete;
    CKvHidrawWave& operator=(const CKvHidrawWave&) = delete;

    bool Write(const std::vector<std::uint8_t>& report) override {
        return ::write(m_fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    }
    std::vector<std::uint8_t> Read(int timeoutMs) override {
        pollfd poll{m_fd, POLLIN, 0};
        if (::poll(&poll, 1, timeoutMs) <= 0) return {};
        std::vector<std::uint8_t> report(kWaveInputReport + 1);
        // The device numbers no reports: the report ID byte that the reports carry is put in front.
        const ssize_t read = ::read(m_fd, report.data() + 1, report.size() - 1);
        if (read <= 0) return {};
        report.resize(static_cast<std::size_t>(read) + 1);
        return report;
    }

private:
    int m_fd;
};

}  // namespace

// Hidden until the first tree comes: without panels to serve there is none, and the window would stand empty.
CKvTangentStateView::CKvTangentStateView(CKvWindowContainer* parent)
    : CKvMarkupView(parent, {0, 0, 400, 700}, false, false) {}

void CKvTangentStateView::SetText(const CKvString& markup) {
    {
        std::lock_guard lock(m_mutex);
        m_pending = markup;
    }
    // Painting is the main thread's: it is asked through the event queue, which takes posts from any thread.
    GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString("Refresh")));
}

bool CKvTangentStateView::OnEvent(CKvEvent& event) {
    if (const auto* message = dynamic_cast<const CKvMessageEvent*>(&event); message && message->IsNamed("Refresh")) {
        SetVisible(true);
        Invalidate();
        return true;
    }
    return CKvMarkupView::OnEvent(event);
}

void CKvTangentStateView::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    CKvString pending;
    {
        std::lock_guard lock(m_mutex);
        std::swap(pending, m_pending);
    }
    if (!pending.IsEmpty()) {
        // A new tree is shown where the colourist had scrolled to, not from its top.
        CKvWindowScrollBar* bar = GetVerticalScrollBar();
        const std::uint64_t position = bar != nullptr ? bar->GetPosition() : 0;
        Clear();
        (void)AppendMarkup(ShownStateMarkup(pending));
        if (bar != nullptr) bar->SetPosition(position, true);
    }
    CKvMarkupView::Paint(scope, paintRect);
}

void CKvTangentStateView::OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) {
    CKvMarkupView::OnParentResized(parentRect, movedSibling);
    // The parent's free room: its top rows under the tab row would hide the tree's first lines.
    const CKvRect rect{parentRect.left, parentRect.top, parentRect.left + 400,
                       parentRect.top + std::min(700, parentRect.Height())};
    if (!(rect == GetRect())) SetGeometry(rect, false);
}

std::unique_ptr<IKvTangentHidDevice> MakeTangentHidrawDevice(int fd) {
    return std::make_unique<CKvHidrawWave>(fd);
}

std::unique_ptr<IKvTangentHidDevice> OpenTangentWave() {
    std::unique_ptr<IKvTangentHidDevice> found;
    for (const std::string& path : platform::FindHidrawDevices(kWaveVendor, kWaveProduct)) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) found = MakeTangentHidrawDevice(fd);  // the last one found is served
    }
    return found;
}

CKvTangentDevices::CKvTangentDevices(SKvTangentOptions options)
    : CKvThread("TangentDevices"), m_options(std::move(options)), m_settings(*m_options.settings) {
    m_waveDisplayTest = m_settings.GetOrInitBool(CKvString("TangentDevices.WAVEDisplayTest"), false);
    if (m_settings.GetOrInitBool(CKvString("TangentDevices.Log"), false)) {
        const std::filesystem::path folder =
            m_options.logFolder.IsEmpty()
                ? std::filesystem::path(CKvEnvironment::Instance().GetLogFile().GetPath().Str()).parent_path()
                : std::filesystem::path(m_options.logFolder.Str());
        m_log = std::make_unique<CKvLogFile>(CKvString((folder / "TangentDevices.log").string().c_str()), 1024, false);
        TangentLog(CKvString("Loading XML file"));
    }
    // The resource folder's path ends with its separator.
    if (m_settings.GetOrInitBool(CKvString("TangentDevices.StateDisplay"), false) &&
        m_options.stateViewParent != nullptr)
        m_stateView = new CKvTangentStateView(m_options.stateViewParent);
    const CKvString file = m_options.bindingFile.IsEmpty()
                               ? CKvEnvironment::Instance().GetResourcePath() + "TangentDevices.xml"
                               : m_options.bindingFile;
    try {
        m_root = ReadTangentBindingFile(file, m_trackballs, m_modifierCodes);
    } catch (const CKvError& error) {
        m_root.reset();
        TangentLog("Error in XML file: " + error.ToText());
    } catch (const CKvXMLParseError& error) {
        m_root.reset();
        TangentLog("Syntax error in XML file: " + error.GetMessage());
    }
    ReadSensitivity();
    if (m_root) {
        TangentLog(CKvString("XML file loaded successfully"));
        m_socket = std::make_unique<CKvUdpSocket>(CKvString(), m_options.port);
    }
    for (int n = 0; n < 4; ++n) SetStatus(n, CKvString());
}

CKvTangentDevices::~CKvTangentDevices() {
    RequestStop();
    (void)Wait();
    m_panels.RemoveAll();
    delete m_stateView;
}

void CKvTangentDevices::Start(CKvGradingPanelFrame* properties) {
    m_properties = properties;
    if (properties != nullptr) {
        properties->AddChangeListener(this);
        const CKvString page = PageName();
        std::lock_guard lock(m_mailboxMutex);
        m_mailbox.shownPage = page;
    }
    if (m_root && properties != nullptr && !IsRunning()) {
        TangentLog(CKvString("Starting thread"));
        (void)CKvThread::Start();
    }
}

void CKvTangentDevices::Restart() {
    if (!m_root) return;
    {
        // Page changes from now on wait for the next run, which selects the page anew.
        std::lock_guard lock(m_mailboxMutex);
        m_mailbox.communicating = false;
    }
    // The running probe or event loop ends at its next look at the stop request; the new run forgets the old
    // panels before it probes. Nothing here waits for the thread.
    RequestStop();
    (void)Trigger();
}

void CKvTangentDevices::ResetStates() {
    if (!m_root) return;
    const CKvString rangeLabel = m_properties != nullptr ? m_properties->GetRangeLabel() : CKvString();
    {
        std::lock_guard lock(m_mailboxMutex);
        if (m_mailbox.communicating) {
            m_mailbox.requests.push_back({SKvRequest::EKind::Reset, rangeLabel});
            return;
        }
    }
    ResetStatesNow(rangeLabel);
}

void CKvTangentDevices::ResetStatesNow(const CKvString& rangeLabel) {
    std::lock_guard lock(m_treeMutex);
    m_root->ResetGroups(*this);
    if (m_properties != nullptr) m_root->SelectPath(*this, "GUI_PropertiesPanel." + rangeLabel);
}

void CKvTangentDevices::ReadSensitivity() {
    // They divide the movements: a value that is not a positive number keeps its default.
    const auto read = [this](const char* key, double fallback) {
        const double value = m_settings.GetDouble(CKvString(key), fallback);
        return std::isfinite(value) && value > 0 ? value : fallback;
    };
    m_ballSensitivity = read("TangentDevices.BallSensitivity", 3500);
    m_ringSensitivity = read("TangentDevices.RingSensitivity", 3500);
    m_valueSensitivity = read("TangentDevices.ValueSensitivity", 1000);
}

std::size_t CKvTangentDevices::GetPanelCount() const {
    std::lock_guard lock(m_treeMutex);
    return m_panels.GetCount();
}

CKvTangentPanel* CKvTangentDevices::FindPanelByNumber(std::uint8_t number) const {
    std::lock_guard lock(m_treeMutex);
    for (const auto& panel : m_panels)
        if (panel.value->GetNumber() == number) return panel.value.get();
    return nullptr;
}

void CKvTangentDevices::RefreshDisplays() {
    std::lock_guard lock(m_treeMutex);
    for (const auto& panel : m_panels) panel.value->FlushDisplays();
    if (m_stateView != nullptr && m_root) {
        CKvString markup;
        CKvString indent;
        m_root->DescribeMarkup(markup, indent, true);
        m_stateView->SetText(markup);
    }
}

void CKvTangentDevices::SetStatus(int panel, const CKvString& status) {
    m_settings.Set(CKvString(kPanelStatus[panel]), status);
}

void CKvTangentDevices::PostTangentCommand(std::unique_ptr<CKvCommandMessage> message) {
    if (m_options.post) m_options.post(std::move(message));
}

void CKvTangentDevices::TangentLog(const CKvString& line) {
    if (m_log) m_log->Log("TangentDevices", "%s", line.GetText());
}

void CKvTangentDevices::QueueDisplayText(std::uint8_t panel, std::uint8_t display, std::uint8_t line,
                                         const CKvString& text) {
    if (CKvTangentPanel* found = FindPanelByNumber(panel)) found->QueueDisplayText(display, line, text);
}

bool CKvTangentDevices::SendToPanel(const CKvString& address, const std::vector<std::uint8_t>& bytes) {
    CKvString line;
    line.Format("Sending command (%d bytes) to %s", static_cast<int>(bytes.size()), address.GetText());
    TangentLog(line);
    if (address.EqualsNoCase("USB")) {
        if (m_wave && m_wave->Write(bytes)) return true;
        TangentLog(CKvString("--Failed"));
        return false;
    }
    std::lock_guard lock(m_socketMutex);
    return m_socket && m_socket->Send(bytes.data(), static_cast<std::uint32_t>(bytes.size()), address);
}

// The thread.

void CKvTangentDevices::Run() {
    {
        // A run after a reconnect lets the panels of the last one go (their displays are blanked as they go).
        std::lock_guard lock(m_treeMutex);
        m_panels.RemoveAll();
        m_wave.reset();
    }
    ProbeNetworkPanels();
    ProbeWave();
    if (GetPanelCount() == 0) {
        TangentLog(CKvString("No panels found, exiting thread"));
        return;
    }
    TangentLog(CKvString("Panel probing finished, starting regular communication"));
    if (!PauseUnlessStopped(1000)) return;
    CKvString shownPage;
    {
        std::lock_guard lock(m_treeMutex);
        m_root->Activate(*this);
        m_page = CKvString();
        std::lock_guard mailbox(m_mailboxMutex);
        m_mailbox.communicating = true;
        m_mailbox.requests.clear();  // the page is selected anew; a tab or a reset asked for before counts no more
        shownPage = m_mailbox.shownPage;
    }
    SelectPage(shownPage);
    RefreshDisplays();
    m_previousKeys = 0;
    ServePanels();
    std::vector<SKvRequest> left;
    {
        std::lock_guard lock(m_mailboxMutex);
        m_mailbox.communicating = false;
        std::swap(left, m_mailbox.requests);
    }
    // A reset asked for while the run ended is still done; page changes wait for the next run's selection.
    for (const SKvRequest& request : left)
        if (request.kind == SKvRequest::EKind::Reset) ResetStatesNow(request.text);
}

bool CKvTangentDevices::PauseUnlessStopped(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!IsStopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
    return false;
}

void CKvTangentDevices::TakeRequests() {
    std::vector<SKvRequest> requests;
    {
        std::lock_guard lock(m_mailboxMutex);
        std::swap(requests, m_mailbox.requests);
    }
    for (const SKvRequest& request : requests) {
        switch (request.kind) {
            case SKvRequest::EKind::Page:
                SelectPage(request.text);
                break;
            case SKvRequest::EKind::StereoTab:
                SelectStereoTab(request.text);
                break;
            case SKvRequest::EKind::Reset:
                ResetStatesNow(request.text);
                break;
        }
    }
}

void CKvTangentDevices::ProbeNetworkPanels() {
    std::uint8_t mask[4] = {};
    std::uint8_t address[4] = {};
    const bool maskRead =
        m_settings.GetOrInitString(CKvString("TangentDevices.SubnetMask"), CKvString("255.255.255.0")).ToIPv4(mask);
    const bool addressRead =
        m_settings.GetOrInitString(CKvString("TangentDevices.StartIP"), CKvString()).ToIPv4(address);
    for (int n = 0; n < 4 && !IsStopRequested(); ++n) {
        SetStatus(n, Tr("$$$/Settings/Settings/Tangent/Labels/Initializing=Initializing"));
        CKvString line;
        if (!maskRead) {
            SetStatus(n, Tr("$$$/Settings/Settings/Tangent/Labels/InvalidSubnet=Invalid subnet"));
            line.Format("Panel %d: Invalid subnet", n);
            TangentLog(line);
            continue;
        }
        if (!addressRead) {
            SetStatus(n, Tr("$$$/Settings/Settings/Tangent/Labels/InvalidIPAddress=Invalid IP address"));
            line.Format("Panel %d: Invalid IP address", n);
            TangentLog(line);
            continue;
        }
        const std::uint32_t id = m_settings.GetUInt(CKvString(kPanelIds[n]), 0);
        if ((id & 0xFFFF) == 0) {
            SetStatus(n, Tr("$$$/Settings/Settings/Tangent/Labels/DisabledEnterID=Disabled: Enter panel ID to "
                            "enable"));
            line.Format("Panel %d: Disabled", n);
            TangentLog(line);
            continue;
        }
        std::vector<std::uint8_t> assignment(16, 0);
        assignment[0] = 0x01;
        assignment[1] = static_cast<std::uint8_t>(id >> 8);
        assignment[2] = static_cast<std::uint8_t>(id);
        std::copy(address, address + 4, assignment.begin() + 4);
        std::copy(mask, mask + 4, assignment.begin() + 8);
        {
            std::lock_guard lock(m_socketMutex);
            if (m_options.assignmentHost.IsEmpty()) {
                (void)m_socket->Broadcast(assignment.data(), 16);
            } else {
                (void)m_socket->Send(assignment.data(), 16, m_options.assignmentHost);
            }
        }
        ++address[3];  // the next enabled panel is offered the next address of the block
        line.Format("Panel %d: IP sent, waiting for response", n);
        TangentLog(line);
        bool found = false;
        for (int attempt = 0; attempt < 5 && !IsStopRequested(); ++attempt) {
            std::uint8_t buffer[512];
            std::uint32_t length = sizeof buffer;
            CKvString sender;
            bool received = false;
            {
                std::lock_guard lock(m_socketMutex);
                received = m_socket->Receive(buffer, length, &sender, 10);
            }
            if (!received || !IsTangentProbeReply(buffer, length)) continue;
            const int type = buffer[6];
            CKvTangentPanel* added = nullptr;
            {
                std::lock_guard lock(m_treeMutex);
                if (m_panels.Contains(sender)) continue;
                auto panel = std::make_unique<CKvTangentPanel>(
                    *this, m_settings, type, sender, static_cast<std::uint16_t>(id), static_cast<std::uint8_t>(n));
                added = panel.get();
                (void)m_panels.Set(sender, std::move(panel));
            }
            // Only this thread lets panels go, so the panel stays while its greeting is shown, unlocked.
            CKvTangentPanel& shown = *added;
            SetStatus(n, ConnectedStatus(shown, false));
            found = true;
            for (std::uint8_t display = 0; display < 4; ++display) {
                (void)shown.DisplayText(display, 0, CKvString("Probing panel..."));
                (void)shown.DisplayText(display, 1, CKvString());
                (void)PauseUnlessStopped(100);
            }
            for (std::uint8_t display = 0; display < 4; ++display) {
                (void)shown.DisplayText(display, 0, CKvString(" Velmora Tintara RX6"));
                (void)shown.DisplayText(display, 1, " Panel IP Address: " + sender);
                (void)PauseUnlessStopped(100);
            }
        }
        if (!found) SetStatus(n, Tr("$$$/Settings/Settings/Tangent/Labels/NotFound=Not found"));
        line.Format("Panel %d: %s", n, found ? "Connected" : "Not found");
        TangentLog(line);
    }
}

void CKvTangentDevices::ProbeWave() {
    std::unique_ptr<IKvTangentHidDevice> wave = m_options.openWave ? m_options.openWave() : OpenTangentWave();
    if (!wave) return;
    TangentLog(CKvString("WAVE panel detected"));
    std::lock_guard lock(m_treeMutex);
    m_wave = std::move(wave);
    (void)m_panels.Set(CKvString("USB"), nullptr);
    auto panel =
        std::make_unique<CKvTangentPanel>(*this, m_settings, CKvTangentPanel::kWaveType, CKvString("USB"), 0xFFFF, 255);
    for (std::uint8_t display = 0; display < 4; ++display) {
        for (const std::uint8_t line : {0, 1, 3, 4}) (void)panel->DisplayText(display, line, CKvString());
        (void)panel->DisplayText(display, 2, CKvString(" Velmora Tintara RX6"));
    }
    (void)m_panels.Set(CKvString("USB"), std::move(panel));
}

void CKvTangentDevices::ServePanels() {
    while (!IsStopRequested()) {
        TakeRequests();
        if (m_wave) {
            // The WAVE answers a report at a time; it is asked again 40 ms after each one.
            const std::vector<std::uint8_t> report = m_wave->Read(0);
            if (report.size() == kWaveInputReport) ProcessWaveReport(report);
            if (GetPanelCount() == 1) {
                FlushTrackballs();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        }
        std::uint8_t buffer[512];
        std::uint32_t length = sizeof buffer;
        CKvString sender;
        bool received = false;
        {
            std::lock_guard lock(m_socketMutex);
            received = m_socket->Receive(buffer, length, &sender, 10);
        }
        if (received) {
            std::uint8_t number = 0;
            {
                std::lock_guard lock(m_treeMutex);
                CKvTangentPanel* panel = m_panels.Find(sender);
                if (panel == nullptr) continue;  // not one of ours
                panel->NoteHeard();
                number = panel->GetNumber();
            }
            for (const SKvTangentInput& input : ParseTangentDatagram(buffer, length, *this)) {
                const auto code = static_cast<TangentControlCode>(number * 256 + input.number);
                if (input.key) {
                    OnKey(input.pressed, code);
                } else {
                    OnEncoder(input.movement, code);
                }
            }
        } else {
            KeepPanelsAlive();
        }
        FlushTrackballs();
    }
}

void CKvTangentDevices::KeepPanelsAlive() {
    std::lock_guard lock(m_treeMutex);
    for (const auto& entry : m_panels) {
        CKvTangentPanel* panel = entry.value.get();
        panel->KeepAlive();
        // A panel that was unplugged or switched off stops answering; its slot says so until it answers again.
        const bool silent = panel->IsSilent();
        if (silent == panel->IsMarkedLost() || panel->GetNumber() >= std::size(kPanelStatus)) continue;
        panel->MarkLost(silent);
        const CKvString status = ConnectedStatus(*panel, silent);
        SetStatus(panel->GetNumber(), status);
        TangentLog("Panel " + CKvString::FromUInt(panel->GetNumber()) + ": " + status);
    }
}

void CKvTangentDevices::FlushTrackballs() {
    std::lock_guard lock(m_treeMutex);
    const std::uint64_t now = CKvClock::Instance().Now();
    for (auto& trackball : m_trackballs) trackball->Flush(*this, now);
}

void CKvTangentDevices::ProcessWaveReport(const std::vector<std::uint8_t>& report) {
    if (report.size() != kWaveInputReport) return;
    std::uint64_t keys = 0;
    for (int i = 0; i < 6; ++i) keys |= static_cast<std::uint64_t>(report[1 + i]) << (8 * i);
    if (keys != m_previousKeys) {
        const std::uint64_t changed = keys ^ m_previousKeys;
        m_previousKeys = keys;
        for (int i = 0; i <= 40; ++i)
            if ((changed >> i & 1) != 0) OnKey((keys >> i & 1) != 0, static_cast<TangentControlCode>(0xFF00 | i));
    }
    for (int i = 0; i < 19; ++i) {
        const auto value = static_cast<std::int8_t>(report[7 + i]);
        if (value == 0) continue;
        OnEncoder(i <= 12 ? value : value / 12.0, static_cast<TangentControlCode>(0xFF00 | i));
    }
}

// The dispatch.

void CKvTangentDevices::OnKey(bool pressed, TangentControlCode code) {
    CKvString line;
    line.Format("Key %s, code: 0x%04X", pressed ? "down" : "up", code);
    TangentLog(line);
    std::lock_guard lock(m_treeMutex);
    if (!m_root) return;
    if (pressed) {
        if (const CKvTangentBinding* binding = m_root->FindBinding(MakeTangentKeyBindingId(code, m_held), 1)) {
            PerformActions(binding->actions[1], true);
            m_pending.push_back(binding);
        }
        if (std::find(m_modifierCodes.begin(), m_modifierCodes.end(), code) != m_modifierCodes.end() &&
            std::find(m_held.begin(), m_held.end(), code) == m_held.end()) {
            m_held.push_back(code);
            std::sort(m_held.begin(), m_held.end());
        }
        return;
    }
    const CKvString plain = "Key" + CKvString::FromUInt(code);
    bool released = false;
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&plain](const CKvTangentBinding* binding) {
        return binding->id.EqualsNoCase(plain.GetText()) || binding->id.Find((plain + "+").GetText(), 0, false) == 0;
    });
    if (pending != m_pending.end()) {
        const CKvTangentBinding* binding = *pending;
        m_pending.erase(pending);
        if (!binding->actions[0].IsEmpty()) {
            PerformActions(binding->actions[0], true);
            released = true;
        }
    }
    std::erase(m_held, code);
    if (!released)
        if (const CKvTangentBinding* binding = m_root->FindBinding(MakeTangentKeyBindingId(code, m_held), 0))
            PerformActions(binding->actions[0], true);
}

void CKvTangentDevices::OnEncoder(double movement, TangentControlCode code) {
    std::lock_guard lock(m_treeMutex);
    const CKvTangentBinding* binding =
        m_root != nullptr ? m_root->FindBinding("Encoder" + CKvString::FromUInt(code), 1) : nullptr;
    CKvString line;
    line.Format("Encoder moved, code: 0x%04X, bound to: %s, dist %.2g", code,
                binding != nullptr ? binding->actions[1].GetText() : "nothing", movement);
    TangentLog(line);
    if (binding == nullptr) return;
    const CKvString& target = binding->actions[1];
    const auto post = [this](const CKvString& name, auto&& parameter) {
        PostTangentCommand(std::make_unique<CKvCommandMessage>(name, parameter));
    };
    if (StartsWith(target, "_Playback:")) {
        if (After(target, 10).EqualsNoCase("MasterTime"))
            post(CKvString("Playback.MoveByFrames"), static_cast<std::int32_t>(std::floor(movement + 0.5)));
        return;
    }
    const double scaled = movement * binding->scale * m_encoderSpeed;
    std::uint32_t number = 0;
    if (target.ToUInt(number)) {
        CKvParameterSet parameters;
        (void)parameters.SetText(CKvString("ID"), CKvString::FromUInt(number), CKvString());
        (void)parameters.SetText(CKvString("Offset"), NumberText(scaled / m_valueSensitivity), CKvString());
        post(CKvString("Grading_Interface.OffsetHWValue"), parameters);
    } else if (StartsWith(target, "_Trackball")) {
        std::uint32_t index = 0;
        if (After(target, 10).ToUInt(index) && index < m_trackballs.size() && m_trackballs[index])
            m_trackballs[index]->Accumulate(code, scaled);
    } else if (StartsWith(target, "_Secondary:")) {
        post("Secondary_Range." + After(target, 11), NumberText(scaled / m_valueSensitivity));
    } else if (StartsWith(target, "_Mask:")) {
        post("Masks." + After(target, 6), TwoValues(scaled));
    } else if (StartsWith(target, "_PanAndScan:")) {
        post("Masks." + After(target, 12), TwoValues(scaled));
    } else if (StartsWith(target, "_Stereo:")) {
        const CKvString rest = After(target, 8);
        if (StartsWith(rest, "Window")) {
            const CKvString sideAndEdge = After(rest, 6);
            const char side = sideAndEdge.IsEmpty() ? '\0' : sideAndEdge.GetText()[0];
            const int sideNumber = side == 'L' || side == 'l' ? 0 : side == 'R' || side == 'r' ? 4 : -1;
            const CKvString edgeText = After(sideAndEdge, 1);
            const int edge = StartsWith(edgeText, "Top")      ? 3
                             : StartsWith(edgeText, "Right")  ? 2
                             : StartsWith(edgeText, "Bottom") ? 1
                             : StartsWith(edgeText, "Left")   ? 0
                                                              : -1;
            if (sideNumber < 0 || edge < 0) return;
            CKvParameterSet parameters;
            (void)parameters.SetNumber(CKvString("ID"), sideNumber + edge, CKvString());
            (void)parameters.SetNumber(CKvString("Offset"), scaled * 0.1, CKvString());
            post(CKvString("Stereo_Panel.FloatingWindow"), parameters);
        } else if (StartsWith(rest, "ReelOffset")) {
            post("Stereo_Panel." + rest, static_cast<std::int32_t>(std::floor(scaled + 0.5)));
        } else {
            post("Stereo_Panel." + rest, NumberText(scaled));
        }
    }
}

void CKvTangentDevices::PerformActions(CKvString text, bool refresh) {
    std::lock_guard lock(m_treeMutex);
    if (m_actionDepth >= kActionChainLimit) {
        TangentLog("Action: too many nested actions, dropped \"" + text + "\"");
        return;
    }
    ++m_actionDepth;
    const char* blanks = "\n\t \r";
    const char* withParentheses = " \t\n()";
    CKvString token;
    while (text.NextToken(CKvString(";"), token)) {
        token = Trimmed(token, blanks);
        if (token.IsEmpty()) continue;
        CKvString line;
        if (StartsWith(token, "Command")) {
            const CKvString argument = Trimmed(After(token, 7), withParentheses);
            const int comma = argument.FindChar(',');
            CKvString name = Trimmed(comma >= 0 ? argument.Left(comma) : argument, blanks);
            const CKvString parameter =
                comma >= 0 ? Trimmed(After(argument, static_cast<std::size_t>(comma) + 1), blanks) : CKvString();
            if (StartsWith(name, "PanAndScan.") && !StartsWith(name, "PanAndScan.ToggleRightEye"))
                name = "Masks." + After(name, 11);
            line.Format("Action: dispatching command %s with parameter: %s", name.GetText(), parameter.GetText());
            TangentLog(line);
            PostTangentCommand(std::make_unique<CKvCommandMessage>(name, parameter));
        } else if (StartsWith(token, "SetState")) {
            const CKvString path = Trimmed(After(token, 8), withParentheses);
            TangentLog("Action: setting state " + path);
            if (m_root) m_root->SelectPath(*this, path);
        } else if (StartsWith(token, "SetEncoderSpeed")) {
            const CKvString speed = Trimmed(After(token, 16), withParentheses);
            TangentLog("Action: setting encoder speed to " + speed);
            double value = 0;
            if (speed.ToDouble(value)) m_encoderSpeed = value;
        } else if (StartsWith(token, "ReleaseKey")) {
            const CKvString reference = Trimmed(After(token, 10), withParentheses);
            TangentLog("Action: unbind held key " + reference);
            const int dot = reference.FindChar('.');
            if (dot < 0) continue;
            CKvString panelText = reference.Left(dot);
            CKvString control = After(reference, static_cast<std::size_t>(dot) + 1);
            if (StartsWith(panelText, "Panel")) {
                panelText = After(panelText, 5);
            } else if (StartsWith(panelText, "Tangent")) {
                panelText = After(panelText, 7);
            }
            std::uint32_t panel = kTangentWavePanel;
            if (panelText.EqualsNoCase("WAVE")) {
                control = "WAVE_" + control;
            } else if (!panelText.ToUInt(panel, 0, 255)) {
                continue;
            }
            const std::optional<std::uint8_t> key = CKvTangentControlNames::Find(control);
            if (!key) continue;
            const auto code = static_cast<TangentControlCode>(panel * 256 + *key);
            const CKvString id = "Key" + CKvString::FromUInt(code);
            std::vector<const CKvTangentBinding*> released;
            std::erase_if(m_pending, [&](const CKvTangentBinding* binding) {
                if (!binding->id.EqualsNoCase(id.GetText())) return false;
                released.push_back(binding);
                return true;
            });
            for (const CKvTangentBinding* binding : released) PerformActions(binding->actions[0], false);
            std::erase(m_held, code);
        } else {
            TangentLog("Action: don't know how to perform action \"" + token + "\"");
        }
    }
    --m_actionDepth;
    if (refresh) RefreshDisplays();
}

CKvString CKvTangentDevices::PageName() const {
    if (!m_properties->HasContent()) return CKvString("Inactive");
    static const char* const pages[] = {"Timeline",    "Clip",      "",      "Mask",
                                        "Annotations", "Stereo 3D", "Audio", "Pan & Scan"};
    const std::int32_t page = m_properties->GetCurrentEditor();
    if (page == static_cast<std::int32_t>(EKvGradingTab::Look)) return m_properties->GetRangeLabel();
    return page >= 0 && page < 8 ? CKvString(pages[page]) : CKvString();
}

void CKvTangentDevices::SelectPage(const CKvString& name) {
    std::lock_guard lock(m_treeMutex);
    if (!m_root || name == m_page) return;
    TangentLog("Properties panel page changed, setting GUI_PropertiesPanel state to \"" + name + "\"");
    m_page = name;
    m_root->SelectPath(*this, "GUI_PropertiesPanel." + name);
    RefreshDisplays();
}

void CKvTangentDevices::OnPanelChanged(CKvWindow& panel, const CKvString& label) {
    if (!m_root) return;
    const bool properties = &panel == static_cast<CKvWindow*>(m_properties);
    const CKvString text = properties ? PageName() : label;
    std::lock_guard lock(m_mailboxMutex);
    // The page is kept while the panels are still being found: it is selected when serving them begins.
    if (properties) m_mailbox.shownPage = text;
    if (m_mailbox.communicating)
        m_mailbox.requests.push_back({properties ? SKvRequest::EKind::Page : SKvRequest::EKind::StereoTab, text});
}

void CKvTangentDevices::SelectStereoTab(const CKvString& tab) {
    std::lock_guard lock(m_treeMutex);
    if (tab.EqualsNoCase(m_stereoTab.GetText())) return;
    TangentLog("Stereo panel tab changed, setting GUI_StereoPanel state to \"" + tab + "\"");
    m_stereoTab = tab;
    m_root->SelectPath(*this, "GUI_StereoPanel." + tab);
    RefreshDisplays();
}
