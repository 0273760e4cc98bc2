#include "dialog/clock_dialog.h"

#include <optional>
#include <string>

#include "batch/batch_options.h"
#include "clocklib/capability.h"
#include "res/resource.h"
#include "units/units.h"

using namespace win;

ClockDialog::ClockDialog() : CDialog(IDD_CLOCK_DIALOG) {
    m_hIcon = LoadIcon(GetModuleHandle(), IDR_MAINFRAME);
}

ClockDialog::~ClockDialog() = default;

void ClockDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SPIN_VDDCI, m_spinVddci);
    DDX_Control(pDX, IDC_VDDCI, m_editVddci);
    DDX_Control(pDX, IDC_AUTO_UPDATE, m_chkAutoUpdate);
    DDX_Control(pDX, IDC_RESTORE_MEMORY_CLOCK, m_btnRestoreMemoryClock);
    DDX_Control(pDX, IDC_RESTORE_ENGINE_CLOCK, m_btnRestoreEngineClock);
    DDX_Control(pDX, IDC_SAME_CLOCKS, m_chkSameClocks);
    DDX_Control(pDX, IDC_DEVICE, m_comboDevice);
    DDX_Control(pDX, IDC_2D_CLOCKS, m_radio2D);
    DDX_Control(pDX, IDC_3D_CLOCKS, m_radio3D);
    DDX_Control(pDX, IDC_RESTORE_CLOCKS, m_btnRestoreClocks);
    DDX_Control(pDX, IDC_SET_CLOCKS, m_btnSetClocks);
    DDX_Control(pDX, IDC_MVDDQ, m_editMvddq);
    DDX_Control(pDX, IDC_MVDDC, m_editMvddc);
    DDX_Control(pDX, IDC_MEMORY_CLOCK, m_editMemoryClock);
    DDX_Control(pDX, IDC_MEMORY_TYPE, m_editMemoryType);
    DDX_Control(pDX, IDC_VDDC, m_editVddc);
    DDX_Control(pDX, IDC_ENGINE_CLOCK, m_editEngineClock);
    DDX_Control(pDX, IDC_SPIN_MVDDQ, m_spinMvddq);
    DDX_Control(pDX, IDC_SPIN_MVDDC, m_spinMvddc);
    DDX_Control(pDX, IDC_SPIN_MEMORY_CLOCK, m_spinMemoryClock);
    DDX_Control(pDX, IDC_SPIN_VDDC, m_spinVddc);
    DDX_Control(pDX, IDC_SPIN_ENGINE_CLOCK, m_spinEngineClock);
    DDX_Control(pDX, IDC_FAN_RPM, m_editFanRpm);
    DDX_Control(pDX, IDC_FAN_SPEED, m_sliderFanSpeed);
    DDX_Control(pDX, IDC_MANUAL_FAN, m_chkManualFan);
}

const MessageMap* ClockDialog::GetMessageMap() const {
    static const MessageMap map{
        CDialog::GetMessageMap(),
        {
            msgmap::Paint(&ClockDialog::OnPaint),
            msgmap::SysCommand(&ClockDialog::OnSysCommand),
            msgmap::Notify(NM_RELEASEDCAPTURE, IDC_FAN_SPEED,
                           &ClockDialog::OnFanSpeedReleasedCapture),
            msgmap::Command(BN_CLICKED, IDC_MANUAL_FAN, &ClockDialog::OnManualFanSpeedControl),
            msgmap::Notify(UDN_DELTAPOS, IDC_SPIN_ENGINE_CLOCK,
                           &ClockDialog::OnEngineClockDeltaPos),
            msgmap::Notify(UDN_DELTAPOS, IDC_SPIN_VDDC, &ClockDialog::OnVddcDeltaPos),
            msgmap::Notify(UDN_DELTAPOS, IDC_SPIN_MEMORY_CLOCK,
                           &ClockDialog::OnMemoryClockDeltaPos),
            msgmap::Notify(UDN_DELTAPOS, IDC_SPIN_MVDDC, &ClockDialog::OnMvddcDeltaPos),
            msgmap::Notify(UDN_DELTAPOS, IDC_SPIN_MVDDQ, &ClockDialog::OnMvddqDeltaPos),
            msgmap::Command(BN_CLICKED, IDC_SET_CLOCKS, &ClockDialog::OnSetClocks),
            msgmap::Command(BN_CLICKED, IDC_RESTORE_CLOCKS, &ClockDialog::OnRestoreDefaultClocks),
            msgmap::Command(CBN_SELCHANGE, IDC_DEVICE, &ClockDialog::OnSelchangeDevice),
            msgmap::Command(BN_CLICKED, IDC_2D_CLOCKS, &ClockDialog::On2DClocks),
            msgmap::Command(BN_CLICKED, IDC_3D_CLOCKS, &ClockDialog::On3DClocks),
            msgmap::Command(BN_CLICKED, IDC_RESTORE_ENGINE_CLOCK,
                            &ClockDialog::OnRestoreDefaultEngineClock),
            msgmap::Command(BN_CLICKED, IDC_RESTORE_MEMORY_CLOCK,
                            &ClockDialog::OnRestoreDefaultMemoryClock),
            msgmap::Command(BN_CLICKED, IDC_GET_CLOCK_INFO, &ClockDialog::OnGetClockInfo),
            msgmap::Notify(UDN_DELTAPOS, IDC_SPIN_VDDCI, &ClockDialog::OnVddciDeltaPos),
            msgmap::Command(BN_CLICKED, IDC_AUTO_UPDATE, &ClockDialog::OnAutoUpdate),
        }};
    return &map;
}

BOOL ClockDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    AddSystemMenuEntries();
    if (!StartClockLibrary()) return FALSE;
    FillDeviceList();
    DeviceRecord* device = SelectedDevice();
    if (device == nullptr) return TRUE;
    ShowMemoryCapabilities(*device);
    ShowClockSetChoice(*device);
    ShowClocks(*device);
    RunBatch();
    if (!ShowVoltages(VoltageSpins::kFirstShow)) return TRUE;
    ShowFanSlider();
    return TRUE;
}

bool ClockDialog::StartClockLibrary() {
    char errorText[CLOCKLIB_ERROR_TEXT_SIZE] = {};
    if (!InitializeClockLib(errorText)) {
        errorText[sizeof errorText - 1] = '\0';
        const std::string message = "Failed: " + std::string(errorText) + "\n";
        MessageBox(message.c_str(), "Error!", MB_OK);
        return false;
    }
    m_bClockLibraryStarted = true;
    return true;
}

void ClockDialog::FillDeviceList() {
    // EnumerateDevices fills in one device and says whether another follows,
    // so the record of the call that answers "none" is the last device, not
    // an empty end marker.
    for (int more = 1; more != 0;) {
        auto device = std::make_unique<DeviceRecord>();
        more = EnumerateDevices(device.get());
        device->name[sizeof device->name - 1] = '\0';
        m_devices.push_back(std::move(device));
        m_comboDevice.AddString(m_devices.back()->name);
    }
    m_comboDevice.SetCurSel(0);
    if (m_comboDevice.GetCount() == 1) m_chkSameClocks.EnableWindow(FALSE);
}

// The first device starts in 2D. Unlike a later change of device, a first
// device without 3D clocks leaves both buttons unchecked (pinned by
// RefreshTest.A3DDeviceAfterAFirstDeviceWithout3DEnablesBothRadiosUnchecked).
void ClockDialog::ShowClockSetChoice(const DeviceRecord& device) {
    m_b3DMode = false;
    const bool supports3D = HasCapability(device, SUPPORTS_3DCLOCKS);
    if (supports3D) m_radio2D.SetCheck(BST_CHECKED);
    EnableClockSetChoice(supports3D);
}

void ClockDialog::EnableClockSetChoice(bool supports3D) {
    m_bSupports3D = supports3D;
    m_radio2D.EnableWindow(supports3D);
    m_radio3D.EnableWindow(supports3D);
}

void ClockDialog::ShowClocks(DeviceRecord& device) {
    ShowClockSet(SelectedClockSet());
    uint32_t engine = 0;
    uint32_t memory = 0;
    GetClocks(&device, &engine, &memory, m_b3DMode ? USE_3DCLOCKS : 0);
    ShowClockUnlessEdited(m_editEngineClock, engine);
    ShowClockUnlessEdited(m_editMemoryClock, memory);
    m_nEngineClock = engine;
    m_nMemoryClock = memory;
}

void ClockDialog::RunBatch() {
    if (!g_batchOptions.batchMode) return;
    m_bReportFileWritten = CarryOutBatch(g_batchOptions, *this).reportFileWritten;
}

bool ClockDialog::ShowVoltages(VoltageSpins spins) {
    for (const VoltageRow& row : VoltageRows()) {
        DeviceRecord* device = SelectedDevice();
        if (device == nullptr) return false;
        if (!HasCapability(*device, m_b3DMode ? row.capability3D : row.capability)) {
            row.spin.EnableWindow(FALSE);
            row.edit.SetWindowText("N/A");
            continue;
        }
        // Only the first show puts every spin back to 0 and leaves enabling
        // to the template; a refresh resets VDDCI's alone, and only in 2D
        // (pinned by RefreshTest.ARefreshPutsOnlyTheVddciSpinBackAndOnlyIn2D).
        if (spins == VoltageSpins::kFirstShow || (&row.spin == &m_spinVddci && !m_b3DMode)) {
            row.spin.SetPos(0);
        }
        if (spins == VoltageSpins::kRefresh) row.spin.EnableWindow(TRUE);
        const int selector = m_b3DMode ? (USE_3DVOLTAGE | row.rail) : row.rail;
        row.edit.SetWindowText(FormatVolts(GetVoltage(device, selector)).c_str());
    }
    return true;
}

void ClockDialog::ShowFanSlider() {
    m_sliderFanSpeed.SetRange(0, 22, TRUE);
    m_sliderFanSpeed.SetTicFreq(2);
    m_sliderFanSpeed.EnableWindow(FALSE);
}

void ClockDialog::PostNcDestroy() {
    DeInitializeClockLib();
    for (auto& device : m_devices) device.reset();
}

std::array<ClockDialog::VoltageRow, 4> ClockDialog::VoltageRows() {
    // The library has no 3D capability of its own for VDDCI: in 3D mode the
    // memory I/O rail's capability governs it.
    return {{
        {SUPPORTS_VDDC, SUPPORTS_3DVDDC, VDDC, m_editVddc, m_spinVddc},
        {SUPPORTS_MVDDC, SUPPORTS_3DMVDDC, MVDDC, m_editMvddc, m_spinMvddc},
        {SUPPORTS_MVDDQ, SUPPORTS_3DMVDDQ, MVDDQ, m_editMvddq, m_spinMvddq},
        {SUPPORTS_VDDCI, SUPPORTS_3DMVDDQ, VDDCI, m_editVddci, m_spinVddci},
    }};
}

DeviceRecord* ClockDialog::SelectedDevice() {
    const int selection = m_comboDevice.GetCurSel();
    if (selection < 0 || static_cast<size_t>(selection) >= m_devices.size()) return nullptr;
    return m_devices[static_cast<size_t>(selection)].get();
}

void ClockDialog::ShowMemoryCapabilities(const DeviceRecord& device) {
    const BOOL memoryClockSettable = !HasCapability(device, SYSTEM_MEMORY_ONLY);
    m_spinMemoryClock.EnableWindow(memoryClockSettable);
    m_editMemoryClock.EnableWindow(memoryClockSettable);

    // System memory fixes the engine clock, not the memory clock.
    const bool systemMemory = HasCapability(device, SUPPORTS_SYSTEM_MEMORY);
    m_editMemoryType.SetWindowText(systemMemory ? "System Memory" : "Graphics Memory");
    m_spinEngineClock.EnableWindow(!systemMemory);
    m_editEngineClock.EnableWindow(!systemMemory);
}

void ClockDialog::ShowClock(CEdit& edit, uint32_t clock) {
    edit.SetWindowText(FormatClockMHz(clock).c_str());
}

// A refresh (Auto Update's tick, a repaint) would otherwise put the library's
// clock over a value being typed, and Set Clocks would then set the old one.
// An entry (typed, pasted or stepped) is the user's until Set Clocks takes
// it, its clock is restored, or the fields move to another device or clock
// set; moving the focus about the dialog does not end it.
void ClockDialog::ShowClockUnlessEdited(CEdit& edit, uint32_t clock) {
    if (!edit.GetModify()) ShowClock(edit, clock);
}

ClockDialog::ClockSetShown ClockDialog::SelectedClockSet() const {
    return {m_comboDevice.GetCurSel(), m_b3DMode};
}

DeviceRecord* ClockDialog::ShownDevice() {
    if (SelectedClockSet() != m_clockSetShown) return nullptr;
    return SelectedDevice();
}

// An entry left over from another card or set would otherwise sit beside
// this one's values, and Set Clocks would send it here.
void ClockDialog::ShowClockSet(const ClockSetShown& shown) {
    if (shown == m_clockSetShown) return;
    m_editEngineClock.SetModify(FALSE);
    m_editMemoryClock.SetModify(FALSE);
    m_clockSetShown = shown;
    // The library restores only the 2D defaults: in 3D mode a restore would
    // change a set the fields do not show.
    const BOOL restoresShownSet = shown.clocks3D ? FALSE : TRUE;
    m_btnRestoreClocks.EnableWindow(restoresShownSet);
    m_btnRestoreEngineClock.EnableWindow(restoresShownSet);
    m_btnRestoreMemoryClock.EnableWindow(restoresShownSet);
}

void ClockDialog::ShowMessage(const std::string& text, const char* caption, unsigned type) {
    MessageBox(text.c_str(), caption, type);
}

// The quit request carries no status: the application judges the run's end.
void ClockDialog::PostQuit() {
    PostQuitMessage(0);
}

void ClockDialog::OnGetClockInfo() {
    const std::optional<ClockReport> report = ReadClockReport(*this);
    if (report) MessageBox(report->c_str(), kClockInfoCaption, MB_OK);
}
