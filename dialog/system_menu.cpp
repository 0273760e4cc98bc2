// The main dialog's own system-menu commands: the About box and the help file.
#include "about/about_dialog.h"
#include "about/help_file.h"
#include "dialog/clock_dialog.h"
#include "framework/module_name.h"
#include "res/resource.h"

using namespace win;

void ClockDialog::AddSystemMenuEntries() {
    CMenu* systemMenu = GetSystemMenu(FALSE);
    if (systemMenu == nullptr) return;
    char text[256];
    if (LoadString(GetModuleHandle(), IDS_ABOUTBOX, text, sizeof text) > 0) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, text);
    }
    if (LoadString(GetModuleHandle(), IDS_HELP, text, sizeof text) > 0) {
        systemMenu->AppendMenu(MF_STRING, IDM_HELP, text);
    }
}

void ClockDialog::OnSysCommand(UINT nID, LPARAM lParam) {
    // The platform keeps the low four bits of a system command for itself.
    switch (nID & 0xFFF0) {
        case IDM_ABOUTBOX: {
            AboutDialog about;
            about.DoModal();
            return;
        }
        case IDM_HELP:
            ShowHelpFile();
            return;
        default:
            CDialog::OnSysCommand(nID, lParam);
    }
}

void ClockDialog::ShowHelpFile() {
    // Room for an extension that the program's name lacks.
    std::string path = ModuleFilePath();
    path.resize(path.size() + sizeof ".chm", '\0');
    const bool named = ReplaceExtensionWithChm(path.data(), path.size());
    SetLastError(ERROR_SUCCESS);
    if (named && HtmlHelpA(GetDesktopWindow(), path.c_str(), HH_DISPLAY_TOPIC, 0) != nullptr)
        return;
    if (named && GetLastError() == ERROR_NO_ASSOCIATION) {
        // The file is there: the box names what is missing instead of blaming it.
        MessageBox("Cannot show 'Korvan' help: no help viewer and no web browser is installed.",
                   "TavoDiag", MB_OK);
        return;
    }
    if (named && GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
        MessageBox(
            "Cannot show 'Korvan' help: the help viewer takes no path longer than 259 "
            "characters.",
            "TavoDiag", MB_OK);
        return;
    }
    MessageBox("Cannot find 'Korvan' help file!", "TavoDiag", MB_OK);
}
