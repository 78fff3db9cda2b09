// The signed binaries still do their work under Wine: the library loaded from the signed kit
// folder and called, the prompt run in a console of its own, the launcher's dialog opened and
// cancelled. The folder (a Windows path) is the only argument; signing-test signs it first.
#include "ferrotest.h"
#include "console_keys.h"
#include "standin.h"
#include "started_process.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string>

namespace
{

std::string g_kit;

std::string Signed(const std::string &name)
{
    return g_kit + "\\" + name;
}

typedef int(WINAPI *DirectoryCheck)(const char *);

DirectoryCheck Bind(HMODULE library, const char *name)
{
    return reinterpret_cast<DirectoryCheck>(
        reinterpret_cast<void *>(GetProcAddress(library, name)));
}

TEST(SignedKit, LibraryLoadsAndAnswers)
{
    std::string path = Signed("Ferrokit.dll");
    HMODULE library = LoadLibraryA(path.c_str());
    ASSERT_TRUE(library != NULL) << path << ": error " << GetLastError();
    // The signed copy, not the build's library beside this program.
    char loaded[MAX_PATH] = "";
    GetModuleFileNameA(library, loaded, MAX_PATH);
    EXPECT_STRCASEEQ(loaded, path.c_str());
    DirectoryCheck isIn = Bind(library, "IsTarnwellInDirectory");
    DirectoryCheck canInstall = Bind(library, "CanInstallToDirectory");
    ASSERT_TRUE(isIn != NULL && canInstall != NULL);

    // An earlier installation with the marker and a PLANRUN.EXE of version 1.0, and a new target.
    ferrotest::TempDir tmp("signed");
    ASSERT_TRUE(ferrotest::MakeDirs(tmp / "OLD\\BIN"));
    ASSERT_TRUE(ferrotest::WriteBytes(tmp / "OLD\\BIN\\Rellib30.DLL", ""));
    ASSERT_TRUE(CopyFileA(ferrotest::KitFile("planrun_1_0_0_0_1_0_0_0.exe").c_str(),
                          (tmp / "OLD\\BIN\\PLANRUN.EXE").c_str(), FALSE));
    ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n");
    EXPECT_EQ(isIn((tmp / "OLD").c_str()), 1);
    EXPECT_EQ(isIn((tmp / "NEW").c_str()), 0);
    EXPECT_EQ(canInstall((tmp / "OLD").c_str()), 0);
    EXPECT_EQ(canInstall((tmp / "NEW").c_str()), 1);
    ferrotest::RemoveWindowsIni("TW300.INI");
    SetCurrentDirectoryA("C:\\");
    FreeLibrary(library);
}

// One run of the signed prompt in a new console that this process attaches to.
class Prompt
{
  public:
    bool Start(const std::string &commandLine)
    {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::string line = commandLine;
        PROCESS_INFORMATION suspended = {};
        if (!CreateProcessA(Signed("Ferropick.exe").c_str(), &line[0], NULL, NULL, FALSE,
                            CREATE_NEW_CONSOLE | CREATE_SUSPENDED, NULL, NULL, &si, &suspended))
            return false;
        prompt_ = standin::StartedProcess(suspended);
        return console_.Attach(suspended.hProcess, suspended.dwProcessId, kTimeoutMs);
    }

    // Presses a key once the prompt sits in its key read (it sets the input mode to 0 there).
    bool Press(char key)
    {
        DWORD start = GetTickCount();
        DWORD mode = 1;
        while (!GetConsoleMode(console_.in(), &mode) || mode != 0) {
            if (GetTickCount() - start > kTimeoutMs)
                return false;
            Sleep(10);
        }
        return standin::WriteKeyPress(console_.in(), (WORD)(VkKeyScanA(key) & 0xff),
                                      (unsigned char)key);
    }

    // The exit code, or -1 when the prompt did not end in time.
    int Wait()
    {
        DWORD code = 0;
        if (WaitForSingleObject(prompt_.process.hProcess, kTimeoutMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(prompt_.process.hProcess, &code))
            return -1;
        return (int)code;
    }

  private:
    static const DWORD kTimeoutMs = 30000;
    // Ended, with all it started, once this process has left the prompt's console below (see
    // the choice tests' ChoiceRun).
    standin::StartedProcess prompt_;
    ferrotest::ChildConsole console_;
};

TEST(SignedKit, PromptEndsWithThePositionOfTheKey)
{
    const struct {
        char key;
        int exitCode;
    } rows[] = {{'y', 1}, {'n', 2}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("key ") + row.key);
        Prompt prompt;
        ASSERT_TRUE(prompt.Start("Ferropick.exe /C:YN"));
        ASSERT_TRUE(prompt.Press(row.key));
        EXPECT_EQ(prompt.Wait(), row.exitCode);
    }
}

TEST(SignedKit, LauncherOpensItsDialogAndCancels)
{
    ferrotest::TempDir dist("signed-gate");
    standin::StartedProcess launcher =
        standin::Start(Signed("Ferrogate.exe"), "Ferrogate.exe", dist.path());
    ASSERT_TRUE(launcher.started) << "error " << GetLastError();
    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
    // Without its dialog the launcher is ended as the test returns.
    ASSERT_TRUE(dialog != NULL) << "no dialog titled " << standin::kDialogTitle;
    standin::AnswerDialog(dialog, standin::kClickCancel);
    standin::Outcome outcome = standin::FinishRun(launcher, standin::kRunLimitMs);
    EXPECT_TRUE(outcome.ended) << outcome.problem;
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(outcome.boxes.empty());
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: signed_kit_test <signed kit folder>\n");
        return 2;
    }
    g_kit = argv[1];
    return RUN_ALL_TESTS();
}
