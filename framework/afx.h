// The application framework: an application object, dialogs, windows,
// control wrappers and message maps, written once over the platform
// interface of win.h. Program code derives from these classes the way a
// dialog-based application does, and never sees the provider below.
#ifndef KORVAN_FRAMEWORK_AFX_H
#define KORVAN_FRAMEWORK_AFX_H

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/win.h"

// Program code never sees the system's headers: their macros (WM_PAINT,
// TRUE...) would rewrite the platform's names used below.
#ifdef _WINUSER_
#error "framework/afx.h cannot follow <windows.h>; only the Windows provider includes it"
#endif

class CCmdTarget;
class CWnd;

// ---- Message maps ----

/// One binding of a handler to a message (and, for WM_COMMAND and WM_NOTIFY,
/// to a notification code and a control id).
struct MessageMapEntry {
    win::UINT message;
    win::UINT code;
    int id;
    std::function<void(CCmdTarget& target, win::WPARAM wParam, win::LPARAM lParam,
                       win::LRESULT& result)>
        invoke;
};

/// A class's bindings, chained to its base class's map, searched most-derived
/// first.
struct MessageMap {
    const MessageMap* base;
    std::vector<MessageMapEntry> entries;

    const MessageMapEntry* Find(win::UINT message, win::UINT code, int id) const;
};

/// Entry builders, one per kind of binding, so that a map reads one line per
/// handler.
namespace msgmap {

template <class T>
MessageMapEntry Paint(void (T::*handler)()) {
    return {win::WM_PAINT, 0, 0,
            [handler](CCmdTarget& target, win::WPARAM, win::LPARAM, win::LRESULT&) {
                (static_cast<T&>(target).*handler)();
            }};
}

template <class T>
MessageMapEntry SysCommand(void (T::*handler)(win::UINT, win::LPARAM)) {
    return {win::WM_SYSCOMMAND, 0, 0,
            [handler](CCmdTarget& target, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT&) {
                (static_cast<T&>(target).*handler)(static_cast<win::UINT>(wParam), lParam);
            }};
}

/// WM_COMMAND with notification `code` from control (or command) `id`.
template <class T>
MessageMapEntry Command(win::UINT code, int id, void (T::*handler)()) {
    return {win::WM_COMMAND, code, id,
            [handler](CCmdTarget& target, win::WPARAM, win::LPARAM, win::LRESULT&) {
                (static_cast<T&>(target).*handler)();
            }};
}

/// WM_NOTIFY with notification `code` from control `id`; the handler sets the
/// message's result.
template <class T>
MessageMapEntry Notify(win::UINT code, int id, void (T::*handler)(win::NMHDR*, win::LRESULT*)) {
    return {win::WM_NOTIFY, code, id,
            [handler](CCmdTarget& target, win::WPARAM, win::LPARAM lParam, win::LRESULT& result) {
                (static_cast<T&>(target).*handler)(reinterpret_cast<win::NMHDR*>(lParam), &result);
            }};
}

}  // namespace msgmap

class CCmdTarget {
  public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    virtual const MessageMap* GetMessageMap() const;

    /// Runs the handler bound to the message, if any; returns whether one ran.
    bool DispatchToMap(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                       win::LRESULT& result);
};

// ---- Windows ----

class CMenu {
  public:
    win::HMENU m_hMenu = nullptr;
    win::BOOL AppendMenu(win::UINT nFlags, win::UINT_PTR nIDNewItem = 0,
                         const char* lpszNewItem = nullptr);
};

class CDataExchange {
  public:
    explicit CDataExchange(CWnd* pDlgWnd) : m_pDlgWnd(pDlgWnd) {}
    CWnd* m_pDlgWnd;
};

class CWnd : public CCmdTarget {
  public:
    CWnd() = default;
    ~CWnd() override;

    win::HWND m_hWnd = nullptr;

    /// Binds this object to an existing window; messages the window's
    /// procedure hands to the framework then reach this object.
    win::BOOL Attach(win::HWND hWnd);
    win::HWND Detach();
    /// The object attached to `hWnd`, or nullptr.
    static CWnd* FromHandlePermanent(win::HWND hWnd);

    win::LRESULT SendMessage(win::UINT message, win::WPARAM wParam = 0,
                             win::LPARAM lParam = 0) const;
    win::BOOL PostMessage(win::UINT message, win::WPARAM wParam = 0, win::LPARAM lParam = 0) const;
    win::BOOL EnableWindow(win::BOOL bEnable = win::TRUE);
    void SetWindowText(const char* lpszString);
    int GetWindowText(char* lpszStringBuf, int nMaxCount) const;
    int GetWindowTextLength() const;
    /// A modal box owned by this window; without a caption it carries the
    /// application's name.
    int MessageBox(const char* lpszText, const char* lpszCaption = nullptr,
                   win::UINT nType = win::MB_OK);
    /// The window's system menu, or nullptr when it has none.
    CMenu* GetSystemMenu(win::BOOL bRevert);
    win::HICON SetIcon(win::HICON hIcon, win::BOOL bBigIcon);
    win::BOOL IsIconic() const;
    win::UINT_PTR SetTimer(win::UINT_PTR nIDEvent, win::UINT nElapse, win::TIMERPROC lpfnTimer);
    win::BOOL KillTimer(win::UINT_PTR nIDEvent);
    win::BOOL ShowWindow(int nCmdShow);
    virtual win::BOOL DestroyWindow();

    /// Moves data between the window's controls and the object's members.
    /// The only exchange is binding controls, the same in both directions.
    win::BOOL UpdateData(win::BOOL bSaveAndValidate = win::TRUE);

    /// Every message that reaches this object: its message map first, then
    /// the default processing.
    virtual win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

  protected:
    virtual win::LRESULT DefWindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    /// The default processing of the message being handled.
    win::LRESULT Default();
    virtual void DoDataExchange(CDataExchange* pDX);
    /// Called after the window is destroyed, as its last message.
    virtual void PostNcDestroy();
    /// The platform's own handling of system commands (move, close...).
    void OnSysCommand(win::UINT nID, win::LPARAM lParam);

  private:
    void OnNcDestroy();
    CMenu m_systemMenu;
    win::MSG m_currentMessage{};
};

class CPaintDC {
  public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    win::HDC m_hDC;

  private:
    win::HWND m_hWnd;
    win::PAINTSTRUCT m_paint{};
};

/// Binds `rControl` to the dialog's control `nIDC`.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// ---- Controls ----

class CButton : public CWnd {
  public:
    void SetCheck(int nCheck);
};

class CEdit : public CWnd {
  public:
    /// Whether the user changed the text since the program last set it or
    /// cleared the flag; setting the text clears it.
    win::BOOL GetModify() const;
    void SetModify(win::BOOL bModified = win::TRUE);
};

class CComboBox : public CWnd {
  public:
    int AddString(const char* lpszString);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
};

class CSpinButtonCtrl : public CWnd {
  public:
    int SetPos(int nPos);
};

class CSliderCtrl : public CWnd {
  public:
    void SetRange(int nMin, int nMax, win::BOOL bRedraw = win::FALSE);
    void SetTicFreq(int nFreq);
};

// ---- Dialogs ----

class CDialog : public CWnd {
  public:
    explicit CDialog(win::UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    /// Creates the dialog, runs it modally until it ends (EndDialog, or a quit
    /// request) and destroys its window. Returns the end result, or -1 when
    /// the dialog could not be created or a quit request ended it.
    virtual win::INT_PTR DoModal();
    void EndDialog(int nResult);

    const MessageMap* GetMessageMap() const override;

  protected:
    /// Called once the dialog's window and controls exist, before it is shown.
    virtual win::BOOL OnInitDialog();
    /// Called when the OK button or Enter ends the dialog.
    virtual void OnOK();
    /// Called when Escape, Close or the Cancel button ends the dialog.
    virtual void OnCancel();
    win::LRESULT DefWindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    static win::LRESULT DialogProc(win::HWND hWnd, win::UINT message, win::WPARAM wParam,
                                   win::LPARAM lParam);
    win::HWND OwnerForModal() const;

    win::UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    bool m_bModalRunning = false;
    win::INT_PTR m_nModalResult = -1;
};

// ---- The application ----

class CCommandLineInfo {
  public:
    virtual ~CCommandLineInfo() = default;
    /// Called for each argument, with one leading '-' or '/' removed
    /// (`bFlag` tells whether one was), `bLast` for the last argument.
    virtual void ParseParam(const char* pszParam, win::BOOL bFlag, win::BOOL bLast);
};

class CWinApp : public CCmdTarget {
  public:
    /// Without a name the application is named after its executable file,
    /// without the extension.
    explicit CWinApp(const char* lpszAppName = nullptr);
    ~CWinApp() override;

    virtual win::BOOL InitInstance();
    /// Returns the process's exit status: the code of the quit request that
    /// ended the last message loop, or the one set with AfxSetExitCode, or 0.
    virtual int ExitInstance();
    /// The application's message loop, for an application that keeps
    /// running after InitInstance.
    virtual int Run();
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    void Enable3dControlsStatic() {}

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
    /// How the program was started, as a user would type it again: the
    /// command's file name (argv[0]) without folder or extension, else the
    /// application's name.
    const char* m_pszCommandName = nullptr;

  protected:
    /// What the platform calls the things it makes or loads for this
    /// program; an application sets them in its constructor.
    win::ProgramNames m_programNames;

    /// The standard Help command (F1): the platform's default help handling.
    void OnHelp();

  private:
    friend int AfxWinMain(int argc, char** argv);
    std::string m_appName;
    std::string m_commandName;
    std::vector<std::string> m_arguments;
};

CWinApp* AfxGetApp();
void AfxEnableControlContainer();
/// Sets the status the process ends with; a quit request that ends a message
/// loop sets it to its code.
void AfxSetExitCode(int code);
/// The framework's entry point: starts the platform, then the application.
int AfxWinMain(int argc, char** argv);

#endif  // KORVAN_FRAMEWORK_AFX_H
