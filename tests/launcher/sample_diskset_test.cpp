// The sample disk batch: started the way the launcher starts it, it asks its questions
// with Ferropick in its console and branches on the key pressed. The test shares the
// batch's console, waits for each prompt on the screen and types the answer.
#include "ferrotest.h"

#include <gtest/gtest.h>

using ferrotest::KitFile;
using ferrotest::TempDir;

namespace
{

// Returns the text from the buffer's top down to the cursor's row, one line per row with its
// trailing blanks kept. A handle that is not a console screen gives an empty string, which counts
// as no prompts.
std::string Screen(HANDLE out)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info))
        return std::string();
    std::string text;
    char row[512];
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        COORD at = {0, y};
        DWORD width = (DWORD)std::min<SHORT>(info.dwSize.X, (SHORT)sizeof row);
        ReadConsoleOutputCharacterA(out, row, width, at, &got);
        text.append(row, got);
        text += '\n';
    }
    return text;
}

// The character doubles as the virtual-key code. The two agree for capital letters and digits only
// ('B' is 0x42 in both), so the answers in the table must be upper case.
void TypeKey(HANDLE in, char key)
{
    ferrotest::WriteKeyPress(in, (WORD)(unsigned char)key, (unsigned char)key);
}

// Counts the prompts of Ferropick seen so far ("[...]? ").
int Prompts(const std::string &screen)
{
    int count = 0;
    // Earlier prompts must still be on the screen, since the count is of all that are visible, not
    // of new ones.
    for (size_t at = screen.find("]? "); at != std::string::npos; at = screen.find("]? ", at + 1))
        ++count;
    return count;
}

} // namespace

TEST(SampleDiskSet, AsksWithFerropickAndBranchesOnTheAnswers)
{
    struct Row {
        const char *name;
        // In "ANAY" the N declines the first drive, so the batch asks for a drive again and four
        // prompts are answered.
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
        // The program's full path is passed separately. DISKSET.BAT has no path and is found
        // through the current directory, the temporary folder.
        char commandLine[] = "cmd.exe /c DISKSET.BAT Drive? Tarnwell32-DataServer";
        ASSERT_TRUE(CreateProcessA(cmd.c_str(), commandLine, NULL, NULL, FALSE, CREATE_NEW_CONSOLE,
                                   NULL, dir.path().c_str(), &startup, &process));
        // A process can be attached to one console only, so the test gives up its own before it
        // joins the batch's.
        FreeConsole();
        bool attached = false;
        // Attaching can fail while the new process is still starting: up to 100 tries, 50 ms
        // apart, allow it about 5 s.
        for (int i = 0; i < 100 && !attached; ++i) {
            attached = AttachConsole(process.dwProcessId) != FALSE;
            if (!attached)
                Sleep(50);
        }
        EXPECT_TRUE(attached);
        if (attached) {
            HANDLE in =
                CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
            HANDLE out =
                CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
            for (int answered = 0; row.keys[answered]; ++answered) {
                DWORD start = GetTickCount();
                // With one key already typed, this waits for a second prompt, so no key is sent
                // ahead of its question.
                while (Prompts(Screen(out)) <= answered && GetTickCount() - start < 10000)
                    Sleep(50);
                ASSERT_GT(Prompts(Screen(out)), answered) << "no prompt:\n" << Screen(out);
                TypeKey(in, row.keys[answered]);
            }
            CloseHandle(in);
            CloseHandle(out);
        }
        bool ended = WaitForSingleObject(process.hProcess, 15000) == WAIT_OBJECT_0;
        if (!ended)
            TerminateProcess(process.hProcess, 1);
        FreeConsole();
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_TRUE(ended);

        // Read after the batch has ended or been stopped. The whole log is compared, so a line
        // written for the declined drive would fail too.
        std::string log;
        ferrotest::ReadBytes(dir / "DISKSET.LOG", &log);
        EXPECT_EQ(log, row.diskLog);
    }
}
