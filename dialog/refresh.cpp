// Keeping the shown values in step with the selected device and clock set.
#include "clocklib/capability.h"
#include "dialog/clock_dialog.h"
#include "units/units.h"

using namespace win;

namespace {

constexpr UINT_PTR kRefreshTimerId = 1;

// A refresh is requested by painting, synchronously: the refresh has run when
// the send returns.
void SendPaintToMainWindow() {
    const CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd != nullptr) {
        win::SendMessage(app->m_pMainWnd->m_hWnd, WM_PAINT, 0, 0);
    }
}

}  // namespace

void ClockDialog::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    } else {
        Default();
    }
    if (!m_bRefreshPending && m_chkAutoUpdate.SendMessage(BM_GETCHECK) == 0) return;
    RefreshValues();
}

void ClockDialog::RefreshValues() {
    DeviceRecord* device = SelectedDevice();
    if (device == nullptr) return;
    ShowClocks(*device);
    if (!ShowVoltages(VoltageSpins::kRefresh)) return;
    device = SelectedDevice();
    if (device == nullptr) return;
    ShowMemoryCapabilities(*device);
    m_bRefreshPending = false;
}

void ClockDialog::RequestRefresh() {
    m_bRefreshPending = true;
    SendPaintToMainWindow();
}

void ClockDialog::OnSelchangeDevice() {
    const DeviceRecord* device = SelectedDevice();
    if (device == nullptr) {
        m_bRefreshPending = true;
        return;
    }
    // The mode carries over to a device that has 3D clocks too; one without
    // them falls back to 2D.
    const bool supports3D = HasCapability(*device, SUPPORTS_3DCLOCKS);
    if (!supports3D) {
        m_radio2D.SetCheck(BST_CHECKED);
        m_radio3D.SetCheck(BST_UNCHECKED);
        m_b3DMode = false;
    }
    EnableClockSetChoice(supports3D);
    RequestRefresh();
}

void ClockDialog::On2DClocks() {
    m_b3DMode = false;
    RequestRefresh();
}

void ClockDialog::On3DClocks() {
    m_b3DMode = true;
    RequestRefresh();
}

// Checking the box refreshes nothing at once: the first tick comes a period later.
void ClockDialog::OnAutoUpdate() {
    if (m_chkAutoUpdate.SendMessage(BM_GETCHECK) != 0) {
        SetTimer(kRefreshTimerId, kRefreshPeriodMs, &ClockDialog::RefreshTimerProc);
    } else {
        KillTimer(kRefreshTimerId);
    }
}

void ClockDialog::RefreshTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    SendPaintToMainWindow();
}
