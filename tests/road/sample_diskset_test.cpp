// The sample disk batch: started the way the launcher starts it, it asks its questions
// with Ferropick in its console and branches on the key pressed. The test shares the
// batch's console, waits for each prompt on the screen and types the answer.
#include "console_keys.h"
#include "ferrotest.h"
#include "started_process.h"

#include <gtest/gtest.h>

using ferrotest::KitFile;
using ferrotest::TempDir;

namespace
{

void TypeKey(HANDLE in, char key)
{
    standin::WriteKeyPress(in, (WORD)(unsigned char)key, (unsigned char)key);
}

// Counts the prompts of Ferropick seen so far ("[...]? ", the blank gone at a row's end).
int Prompts(const std::string &screen)
{
    int count = 0;
    for (size_t at = screen.find("]?"); at != std::string::npos; at = screen.find("]?", at + 1))
        ++count;
    return count;
}

} // namespace

TEST(SampleDiskSet, AsksWithFerropickAndBranchesOnTheAnswers)
{
    struct Row {
        const char *name;
        const char *keys; // one answer for each prompt, in order
        const char *diskLog;
    };
    const Row rows[] = {
        {"drive B, yes", "BY", "Tarnwell32-DataServer disk 1 of 1 written to B:\r\n"},
        {"quit at once", "Q", ""},
        {"drive A, no, then drive A, yes", "ANAY",
         "Tarnwell32-DataServer disk 1 of 1 written to A:\r\n"},
    };
    char systemDir[MAX_PATH];
    GetSystemDirectoryA(systemDir, MAX_PATH);
    const std::string cmd = std::string(systemDir) + "\\cmd.exe";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir("diskset");
        ASSERT_TRUE(
            CopyFileA(KitFile("sample_DiskSet.bat").c_str(), (dir / "DiskSet.bat").c_str(), FALSE));
        ASSERT_TRUE(
            CopyFileA(KitFile("Ferropick.exe").c_str(), (dir / "Ferropick.exe").c_str(), FALSE));

        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        char commandLine[] = "cmd.exe /c DISKSET.BAT Drive? Tarnwell32-DataServer";
        ASSERT_TRUE(CreateProcessA(cmd.c_str(), commandLine, NULL, NULL, FALSE,
                                   CREATE_NEW_CONSOLE | CREATE_SUSPENDED, NULL, dir.path().c_str(),
                                   &startup, &process));
        standin::StartedProcess batch(process);
        {
            ferrotest::ChildConsole console;
            bool attached = console.Attach(process.hProcess, process.dwProcessId, 30000);
            EXPECT_TRUE(attached);
            for (int answered = 0; attached && row.keys[answered]; ++answered) {
                DWORD start = GetTickCount();
                while (Prompts(console.Screen()) <= answered && GetTickCount() - start < 30000)
                    Sleep(50);
                ASSERT_GT(Prompts(console.Screen()), answered) << "no prompt:\n"
                                                               << console.Screen();
                TypeKey(console.in(), row.keys[answered]);
            }
        }
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0)
            << "the batch did not end within 30 s";

        EXPECT_EQ(ferrotest::ReadText(dir / "DISKSET.LOG"), row.diskLog);
    }
}
