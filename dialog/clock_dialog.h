// The main dialog: the device list, the clock and voltage fields and their
// controls. It owns the device records, hosts the command-line batch, and
// shuts the clock library down when its window goes.
#ifndef KORVAN_DIALOG_CLOCK_DIALOG_H
#define KORVAN_DIALOG_CLOCK_DIALOG_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "batch/batch_run.h"
#include "clocklib/clock_library.h"
#include "framework/afx.h"

class ClockDialog : public CDialog, private BatchHost {
  public:
    ClockDialog();
    ~ClockDialog() override;

    /// How often Auto Update reads the values again.
    static constexpr win::UINT kRefreshPeriodMs = 5000;

    const MessageMap* GetMessageMap() const override;

    /// Whether initialisation got the clock library started.
    bool ClockLibraryStarted() const { return m_bClockLibraryStarted; }
    /// False when the batch could not write the report file it was asked for.
    bool ReportFileWritten() const { return m_bReportFileWritten; }

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;
    win::BOOL OnInitDialog() override;
    /// Paints, then refreshes the shown values when a refresh is pending or
    /// Auto Update is on.
    virtual void OnPaint();

  private:
    // Command handlers
    void OnSysCommand(win::UINT nID, win::LPARAM lParam);
    void OnFanSpeedReleasedCapture(win::NMHDR* pNMHDR, win::LRESULT* pResult);
    void OnManualFanSpeedControl();
    void OnEngineClockDeltaPos(win::NMHDR* pNMHDR, win::LRESULT* pResult);
    void OnVddcDeltaPos(win::NMHDR* pNMHDR, win::LRESULT* pResult);
    void OnMemoryClockDeltaPos(win::NMHDR* pNMHDR, win::LRESULT* pResult);
    void OnMvddcDeltaPos(win::NMHDR* pNMHDR, win::LRESULT* pResult);
    void OnMvddqDeltaPos(win::NMHDR* pNMHDR, win::LRESULT* pResult);
    void OnSetClocks();
    void OnRestoreDefaultClocks();
    void OnSelchangeDevice();
    void On2DClocks();
    void On3DClocks();
    void OnRestoreDefaultEngineClock();
    void OnRestoreDefaultMemoryClock();
    void OnGetClockInfo();
    void OnVddciDeltaPos(win::NMHDR* pNMHDR, win::LRESULT* pResult);
    void OnAutoUpdate();

    /// Sends WM_PAINT to the application's main window: Auto Update's tick.
    static void RefreshTimerProc(win::HWND hWnd, win::UINT nMsg, win::UINT_PTR nIDEvent,
                                 win::DWORD dwTime);

    /// One voltage field with its spin: the capability that shows it in 2D
    /// and in 3D mode, and the rail it reads.
    struct VoltageRow {
        const int& capability;
        const int& capability3D;
        const int& rail;
        CEdit& edit;
        CSpinButtonCtrl& spin;
    };
    std::array<VoltageRow, 4> VoltageRows();

    // The steps of initialisation, in order; false where the rest must not run.
    bool StartClockLibrary();
    void FillDeviceList();
    void ShowClockSetChoice(const DeviceRecord& device);
    void ShowClocks(DeviceRecord& device);
    /// The batch the command line asked for, if any: carried out on the
    /// selected device, it ends the run.
    void RunBatch();
    /// How showing the voltages treats the spins of supported rows.
    enum class VoltageSpins {
        kFirstShow,  // every one back to 0, enabled state left as it is
        kRefresh,    // enabled, and VDDCI's back to 0 in 2D
    };
    /// False when no device is selected any more.
    bool ShowVoltages(VoltageSpins spins);
    void ShowFanSlider();

    void EnableClockSetChoice(bool supports3D);
    /// Asks the paint handler to show the selected device and clock set.
    void RequestRefresh();
    void RefreshValues();
    void ShowHelpFile();
    void AddSystemMenuEntries();
    void ShowMemoryCapabilities(const DeviceRecord& device);
    void ShowClock(CEdit& edit, uint32_t clock);
    /// Shows a clock the library reports, unless the user is changing the entry.
    void ShowClockUnlessEdited(CEdit& edit, uint32_t clock);

    /// A device of the list and one of its clock sets: what the fields show,
    /// and so what an entry made in them belongs to.
    struct ClockSetShown {
        int device = -1;
        bool clocks3D = false;
        bool operator==(const ClockSetShown&) const = default;
    };
    ClockSetShown SelectedClockSet() const;
    /// The selected device, if the fields show it and the set it is in;
    /// nullptr while they still show another.
    DeviceRecord* ShownDevice();
    /// The fields are about to show `shown`: entries made for another
    /// device or set end there.
    void ShowClockSet(const ClockSetShown& shown);
    void RestoreClocks(bool restoreEngine, bool restoreMemory);
    void StepClockEntry(CEdit& edit, CSpinButtonCtrl& spin, const win::NMHDR* pNMHDR,
                        win::LRESULT* pResult);
    void StepVoltage(int rail, CEdit& edit, CSpinButtonCtrl& spin, const win::NMHDR* pNMHDR,
                     win::LRESULT* pResult);
    /// Reads one clock entry for Set Clocks; false after a refusal box.
    bool ReadClockEntry(const CEdit& edit, const char* caption, const char* missingText,
                        uint32_t& entry);

    // BatchHost
    DeviceRecord* SelectedDevice() override;
    bool Supports3D() const override { return m_bSupports3D; }
    void ShowMessage(const std::string& text, const char* caption, unsigned type) override;
    void PostQuit() override;

    CSpinButtonCtrl m_spinVddci;
    CEdit m_editVddci;
    CButton m_chkAutoUpdate;
    CButton m_btnRestoreMemoryClock;
    CButton m_btnRestoreEngineClock;
    CButton m_chkSameClocks;
    CComboBox m_comboDevice;
    CButton m_radio2D;
    CButton m_radio3D;
    CButton m_btnRestoreClocks;
    CButton m_btnSetClocks;
    CEdit m_editMvddq;
    CEdit m_editMvddc;
    CEdit m_editMemoryClock;
    CEdit m_editMemoryType;
    CEdit m_editVddc;
    CEdit m_editEngineClock;
    CSpinButtonCtrl m_spinMvddq;
    CSpinButtonCtrl m_spinMvddc;
    CSpinButtonCtrl m_spinMemoryClock;
    CSpinButtonCtrl m_spinVddc;
    CSpinButtonCtrl m_spinEngineClock;
    CEdit m_editFanRpm;
    CSliderCtrl m_sliderFanSpeed;
    CButton m_chkManualFan;

    win::HICON m_hIcon;
    /// One record per device, in enumeration order: entry i of the device
    /// list names record i.
    std::vector<std::unique_ptr<DeviceRecord>> m_devices;
    bool m_bRefreshPending = false;
    bool m_bSupports3D = false;
    bool m_b3DMode = false;
    uint32_t m_nEngineClock = 0;
    uint32_t m_nMemoryClock = 0;
    ClockSetShown m_clockSetShown;
    bool m_bClockLibraryStarted = false;
    bool m_bReportFileWritten = true;
};

#endif  // KORVAN_DIALOG_CLOCK_DIALOG_H
