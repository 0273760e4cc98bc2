// The framework's own rules: how arguments reach a command-line parser, and
// how a message finds its handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/afx.h"
#include "framework/resources.h"
#include "winmodel/model.h"

using namespace win;

// The framework reads resources only when it builds windows; these tests build none.
const win::ResourceTable& win::ProgramResources() {
    // A function-local static, built once, so the returned reference stays valid for every caller.
    static const win::ResourceTable empty{};
    return empty;
}

namespace {

// One ParseParam call; the defaulted == lets whole vectors of them be compared with EXPECT_EQ.
struct SeenArgument {
    std::string text;
    BOOL hadSwitch;
    BOOL last;
    bool operator==(const SeenArgument&) const = default;
};

class RecordingCommandLine : public CCommandLineInfo {
  public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override {
        seen.push_back({pszParam, bFlag, bLast});
    }
    std::vector<SeenArgument> seen;
};

class ParsingApp : public CWinApp {
  public:
    // Parses into its own member, then returns FALSE; Parse reads commandLine after AfxWinMain
    // returns.
    BOOL InitInstance() override {
        ParseCommandLine(commandLine);
        return FALSE;
    }
    RecordingCommandLine commandLine;
};

// "korvan" goes first as argv[0]; the char pointers point into the local strings, which outlive
// the AfxWinMain call.
std::vector<SeenArgument> Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "korvan");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    ParsingApp app;
    AfxWinMain(static_cast<int>(argv.size()), argv.data());
    return app.commandLine.seen;
}

TEST(ParseCommandLine, RemovesOneLeadingMinusOrSlashAndMarksTheLastArgument) {
    // Only one leading character is taken off: "--x" gives "-x" with the switch flag, "-" and "/"
    // give empty switches, and only "" comes through unflagged and marked last.
    EXPECT_EQ(Parse({"-restore", "/h", "viewclkinfo", "--x", "-", "/", ""}),
              (std::vector<SeenArgument>{{"restore", TRUE, FALSE},
                                         {"h", TRUE, FALSE},
                                         {"viewclkinfo", FALSE, FALSE},
                                         {"-x", TRUE, FALSE},
                                         {"", TRUE, FALSE},
                                         {"", TRUE, FALSE},
                                         {"", FALSE, TRUE}}));
    // With only argv[0], ParseParam is never called.
    EXPECT_TRUE(Parse({}).empty());
}

TEST(WinApp, IsNamedAfterItsExecutableFileWithoutTheExtension) {
    std::string name;
    class NamingApp : public CWinApp {
      public:
        explicit NamingApp(std::string& out) : m_out(out) {}
        BOOL InitInstance() override {
            m_out = m_pszAppName;
            return FALSE;
        }
        std::string& m_out;
    };
    // The name comes from the module's file, not from how the program was called.
    winmodel::SetModuleFileNameForTest("/opt/tools/my.clock.exe");
    std::string called = "clock";
    // argc is 1, and argv ends with a null pointer as a C main receives it.
    char* argv[] = {called.data(), nullptr};
    NamingApp app(name);
    AfxWinMain(1, argv);
    // Undone before the checks, so later tests see the module file name as it was.
    winmodel::ResetForTest();
    // Only the last extension goes: "my.clock.exe" keeps its inner dot.
    EXPECT_EQ(name, "my.clock");
}

class Base : public CCmdTarget {
  public:
    // Chains CCmdTarget's map as the parent, with clicks of controls 7 and 8 bound here.
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map{CCmdTarget::GetMessageMap(),
                                    {msgmap::Command(BN_CLICKED, 7, &Base::OnSeven),
                                     msgmap::Command(BN_CLICKED, 8, &Base::OnEight)}};
        return &map;
    }
    std::vector<std::string> calls;

  protected:
    void OnSeven() { calls.push_back("Base::OnSeven"); }
    void OnEight() { calls.push_back("Base::OnEight"); }
};

class Derived : public Base {
  public:
    const MessageMap* GetMessageMap() const override {
        // Searched before Base's map: it rebinds the click of control 7 and adds an up-down
        // notification for the same control.
        static const MessageMap map{Base::GetMessageMap(),
                                    {msgmap::Command(BN_CLICKED, 7, &Derived::OnSevenAgain),
                                     msgmap::Notify(UDN_DELTAPOS, 7, &Derived::OnDelta)}};
        return &map;
    }

  private:
    void OnSevenAgain() { calls.push_back("Derived::OnSevenAgain"); }
    void OnDelta(NMHDR* header, LRESULT* result) {
        calls.push_back("Derived::OnDelta " + std::to_string(header->idFrom));
        *result = 42;
    }
};

TEST(MessageMap, MostDerivedBindingWinsAndTheBaseMapIsSearchedNext) {
    Derived target;
    LRESULT result = 0;
    // Control 7 reaches Derived::OnSevenAgain, not Base::OnSeven; control 8 is missing from
    // Derived's map and is found in Base's.
    EXPECT_TRUE(target.DispatchToMap(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0, result));
    EXPECT_TRUE(target.DispatchToMap(WM_COMMAND, MAKEWPARAM(8, BN_CLICKED), 0, result));
    // Same control, another notification: no binding.
    EXPECT_FALSE(target.DispatchToMap(WM_COMMAND, MAKEWPARAM(8, CBN_SELCHANGE), 0, result));

    // The header carries idFrom 7 and code UDN_DELTAPOS, followed by position 0 and delta -1;
    // wParam 7 is the control id.
    NMUPDOWN delta{{nullptr, 7, UDN_DELTAPOS}, 0, -1};
    EXPECT_TRUE(target.DispatchToMap(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&delta), result));
    // Set by OnDelta through its result pointer.
    EXPECT_EQ(result, 42);
    // Calls come in dispatch order, and the unbound selection change added none.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Derived::OnSevenAgain", "Base::OnEight",
                                                      "Derived::OnDelta 7"}));
}

}  // namespace
