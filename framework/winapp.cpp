/*
 * Holds the one application object and the exit code, and runs start-up: AfxWinMain gives the
 * provider its names and arguments, fills the application's name, command name and arguments, then
 * calls InitInstance and, when that succeeds, Run, whose WM_QUIT code becomes ExitInstance's
 * result.
 */
#include "framework/afx.h"
#include "framework/module_name.h"

using namespace win;

namespace {

CWinApp* g_app = nullptr;
int g_quitCode = 0;

}  // namespace

CWinApp::CWinApp(const char* lpszAppName) {
    if (lpszAppName != nullptr) m_appName = lpszAppName;
    m_pszAppName = m_appName.c_str();
    // The latest application object constructed becomes the application; the destructor clears it
    // only while it is still that object.
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() {
    return g_app;
}

void AfxEnableControlContainer() {}

void AfxSetExitCode(int code) {
    g_quitCode = code;
}

// This platform has no help engine of its own behind the standard command; a
// program opens its help file from commands of its own.
void CWinApp::OnHelp() {}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return g_quitCode;
}

int CWinApp::Run() {
    // Without a main window, OnNcDestroy never posts WM_QUIT, so one is posted here and the loop
    // ends at once.
    if (m_pMainWnd == nullptr) win::PostQuitMessage(0);
    MSG message{};
    while (win::GetMessage(&message, nullptr, 0, 0)) win::DispatchMessage(&message);
    AfxSetExitCode(static_cast<int>(message.wParam));
    return ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    for (size_t i = 0; i < m_arguments.size(); ++i) {
        const char* text = m_arguments[i].c_str();
        // An empty argument has text[0] == '\0' and passes through as no switch; "/x" reaches
        // ParseParam as "x" with the switch flag set.
        const BOOL hadSwitch = text[0] == '-' || text[0] == '/';
        rCmdInfo.ParseParam(hadSwitch ? text + 1 : text, hadSwitch, i + 1 == m_arguments.size());
    }
}

void CCommandLineInfo::ParseParam(const char*, BOOL, BOOL) {}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    win::SetProgramNames(app != nullptr ? app->m_programNames : ProgramNames{});
    win::InitializePlatform(argc, argv);
    if (app == nullptr) return 1;
    // argv[0] names the program, not an argument, so it is left out.
    app->m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (app->m_appName.empty()) {
        app->m_appName = NameFromModulePath(ModuleFilePath());
    }
    app->m_pszAppName = app->m_appName.c_str();
    const std::string command = argc > 0 && argv[0] != nullptr ? NameFromModulePath(argv[0]) : "";
    // An argv[0] of "/opt/k/korvan.exe" gives "korvan"; without one, the application's name is
    // used.
    app->m_commandName = command.empty() ? app->m_appName : command;
    app->m_pszCommandName = app->m_commandName.c_str();
    g_quitCode = 0;
    return app->InitInstance() ? app->Run() : app->ExitInstance();
}
