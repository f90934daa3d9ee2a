#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/tangent/TangentModel.h"
#include "app/tangent/TangentPanel.h"
#include "core/Thread.h"
#include "panels/editors/ClipEditor.h"
#include "ui/markup/MarkupView.h"

class CKvGradingPanelFrame;
class CKvLogFile;
class CKvUdpSocket;
class CKvWindow;
class IKvSettings;

/// The Tangent WAVE as the manager reads and writes it: fixed-size HID reports.
class IKvTangentHidDevice {
public:
    virtual ~IKvTangentHidDevice() = default;
    /// One output report; true when every byte was written.
    virtual bool Write(const std::vector<std::uint8_t>& report) = 0;
    /// Waits at most `timeoutMs` for one input report (with its leading report ID byte); empty when none came.
    virtual std::vector<std::uint8_t> Read(int timeoutMs) = 0;
};

/// Where the manager finds its file, its panels and its program. The defaults are those of the running program.
struct SKvTangentOptions {
    IKvSettings* settings = nullptr;  ///< the user settings; required
    CKvString bindingFile;            ///< empty: "TangentDevices.xml" of the resource folder
    CKvString logFolder;              ///< empty: the folder of the program's log
    int port = 33106;                 ///< the CP200 panels' port
    /// Where the address assignment goes: empty for the limited broadcast address, else one host.
    CKvString assignmentHost;
    /// Opens the WAVE when one is attached; null: the program's search of the HID devices.
    std::function<std::unique_ptr<IKvTangentHidDevice>()> openWave;
    /// Hands a command to the program's command queue; any thread.
    std::function<void(std::unique_ptr<CKvCommandMessage>)> post;
    /// Where the window showing the states goes when "TangentDevices.StateDisplay" asks for it; null: none.
    CKvWindowContainer* stateViewParent = nullptr;
};

/// Shows the binding states, active ones plain and the others grey; the manager's thread hands it the text. It
/// stands at the top left of the picture's room, below the tab row, 400 wide and at most 700 high.
class CKvTangentStateView final : public CKvMarkupView {
public:
    explicit CKvTangentStateView(CKvWindowContainer* parent);
    /// Any thread: the text is laid out at the next paint.
    void SetText(const CKvString& markup);
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    bool OnEvent(CKvEvent& event) override;
    void OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) override;

private:
    std::mutex m_mutex;
    CKvString m_pending;  // by m_mutex
};

/// Finds the connected Tangent control panels (up to four CP200 panels on the local network over UDP, one WAVE on
/// USB), reads what their keys, encoders and trackballs do from "TangentDevices.xml", and turns what they report
/// into commands, on a thread of its own. The grading panel's page and the stereo panel's tab select states of the
/// bindings, so that the panels follow the program. Without a binding file it stays idle.
class CKvTangentDevices final : public CKvThread,
                                public IKvTangentHost,
                                public IKvTangentTransport,
                                public IKvChangeListener {
public:
    explicit CKvTangentDevices(SKvTangentOptions options);
    ~CKvTangentDevices() override;
    CKvTangentDevices(const CKvTangentDevices&) = delete;
    CKvTangentDevices& operator=(const CKvTangentDevices&) = delete;

    /// Follows the grading panel (the properties panel) and starts serving the panels. Main thread.
    void Start(CKvGradingPanelFrame* properties);
    /// Forgets the panels and finds them again ("TangentDevices.ReconnectPanels"). Returns at once: the manager's
    /// thread ends its run and starts another, which lets the old panels go first. Main thread.
    void Restart();
    /// Every group of the bindings back to its first state, then the properties page's state
    /// ("TangentDevices.ResetStates"). While the panels are served the manager's thread does it. Main thread.
    void ResetStates();
    /// Reads the ball, ring and value sensitivities again.
    void ReadSensitivity();
    /// Sends the queued display lines of every panel.
    void RefreshDisplays();
    /// The properties or stereo panel shows another page or tab (the stereo panel's `label`). Main thread.
    void OnPanelChanged(CKvWindow& panel, const CKvString& label) override;

    // The dispatch of what the panels report; the manager's thread.
    void OnKey(bool pressed, TangentControlCode code);
    void OnEncoder(double movement, TangentControlCode code);
    /// Decodes one 27-byte report of the WAVE.
    void ProcessWaveReport(const std::vector<std::uint8_t>& report);

    // The binding tree's host.
    void PostTangentCommand(std::unique_ptr<CKvCommandMessage> message) override;
    void TangentLog(const CKvString& line) override;
    [[nodiscard]] double GetBallSensitivity() const override { return m_ballSensitivity; }
    [[nodiscard]] double GetRingSensitivity() const override { return m_ringSensitivity; }
    [[nodiscard]] double GetValueSensitivity() const { return m_valueSensitivity; }
    void PerformActions(CKvString text, bool refresh) override;
    void QueueDisplayText(std::uint8_t panel, std::uint8_t display, std::uint8_t line, const CKvString& text) override;

    // The panels' transport.
    bool SendToPanel(const CKvString& address, const std::vector<std::uint8_t>& bytes) override;
    [[nodiscard]] bool IsWaveDisplayTest() const override { return m_waveDisplayTest; }

    [[nodiscard]] bool HasBindings() const { return m_root != nullptr; }
    [[nodiscard]] CKvTangentState* GetRoot() const { return m_root.get(); }
    [[nodiscard]] double GetEncoderSpeed() const { return m_encoderSpeed; }
    [[nodiscard]] const std::vector<TangentControlCode>& GetHeldModifiers() const { return m_held; }
    [[nodiscard]] std::size_t GetPanelCount() const;
    [[nodiscard]] CKvTangentPanel* FindPanelByNumber(std::uint8_t number) const;

protected:
    void Run() override;

private:
    void ProbeNetworkPanels();
    void ProbeWave();
    void ServePanels();
    /// Keep-alive messages, and the status of a panel that went silent or answers again.
    void KeepPanelsAlive();
    void FlushTrackballs();
    void SetStatus(int panel, const CKvString& status);
    /// The properties panel's page name; main thread.
    [[nodiscard]] CKvString PageName() const;
    /// Selects the properties page's state; the manager's thread, while the panels are served.
    void SelectPage(const CKvString& name);
    void SelectStereoTab(const CKvString& tab);
    void ResetStatesNow(const CKvString& rangeLabel);
    /// What the main thread handed over, done on the manager's thread.
    void TakeRequests();
    /// Sleeps `ms` unless a stop is asked for first; false when it was.
    bool PauseUnlessStopped(int ms);

    /// What the main thread asks of the tree while the manager's thread serves the panels: the tree is walked
    /// there, so the main thread only posts and never waits for that thread's work.
    struct SKvRequest {
        enum class EKind { Page, StereoTab, Reset } kind;
        CKvString text;  // the page name, the tab label, or the range label of a reset
    };
    struct SKvMailbox {  // by m_mailboxMutex
        std::vector<SKvRequest> requests;
        CKvString shownPage;  // the page the properties panel shows, as last told on the main thread
        bool communicating = false;
    };

    SKvTangentOptions m_options;
    IKvSettings& m_settings;
    std::unique_ptr<CKvLogFile> m_log;
    std::unique_ptr<CKvTangentState> m_root;
    std::vector<std::unique_ptr<CKvTangentTrackball>> m_trackballs;
    std::vector<TangentControlCode> m_modifierCodes;
    std::vector<TangentControlCode> m_held;           // sorted
    std::vector<const CKvTangentBinding*> m_pending;  // pressed, release still due
    /// By address ("USB" for the WAVE), in the map's hash order: the order in which displays are sent, panels are
    /// kept alive and a panel number finds its panel.
    CKvOwningStringMap<CKvTangentPanel> m_panels;
    std::unique_ptr<CKvUdpSocket> m_socket;
    std::mutex m_socketMutex;
    /// The tree, the held keys and the panels are reached from the manager's thread and the main thread.
    mutable std::recursive_mutex m_treeMutex;
    CKvTangentStateView* m_stateView = nullptr;  // its parent's
    std::unique_ptr<IKvTangentHidDevice> m_wave;
    std::uint64_t m_previousKeys = 0;
    CKvGradingPanelFrame* m_properties = nullptr;
    std::mutex m_mailboxMutex;
    SKvMailbox m_mailbox;
    CKvString m_page;  // the page whose state is selected; the manager's thread
    CKvString m_stereoTab;
    double m_encoderSpeed = 1.0;
    // Read again on the main thread when the options change them.
    std::atomic<double> m_ballSensitivity = 3500;
    std::atomic<double> m_ringSensitivity = 3500;
    std::atomic<double> m_valueSensitivity = 1000;
    bool m_waveDisplayTest = false;
    int m_actionDepth = 0;  // actions that run actions; a chain that never ends is cut
};

/// The program's search of the WAVE among the HID devices: the last /dev/hidraw* node that sysfs gives the
/// WAVE's vendor and product and that opens; null when none is attached.
[[nodiscard]] std::unique_ptr<IKvTangentHidDevice> OpenTangentWave();

/// The WAVE over an open hidraw descriptor, which it takes over: reports are read and written whole, and the
/// report ID byte that the device does not number is put in front of each one read.
[[nodiscard]] std::unique_ptr<IKvTangentHidDevice> MakeTangentHidrawDevice(int fd);
