// End-to-end tests of Ferropick.exe: the real program in its own console, with key
// events written into that console's input and the screen read back.
#include "console_keys.h"
#include "ferrotest.h"
#include "started_process.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

namespace
{

using ferrotest::ReadText;
using ferrotest::Repeat;

const DWORD kTimeoutMs = 30000;

struct Key {
    WORD vk;
    unsigned char ch;
    DWORD state;
};

Key Char(char c)
{
    return Key{standin::VirtualKeyOf(c), (unsigned char)c, 0};
}

const Key kF1 = {VK_F1, 0, 0};
const Key kUpArrow = {VK_UP, 0, ENHANCED_KEY};
const Key kCtrlC = {'C', 3, LEFT_CTRL_PRESSED};
const Key kShiftAlone = {VK_SHIFT, 0, SHIFT_PRESSED};

// Whether `text` holds a byte that begins a double-byte character of `codePage`.
bool HoldsLeadByte(const std::string &text, UINT codePage)
{
    for (char c : text) {
        if (IsDBCSLeadByteEx(codePage, (BYTE)c))
            return true;
    }
    return false;
}

// One run of Ferropick.exe in a new console that this process attaches to.
class ChoiceRun
{
  public:
    // Starts the program; stdoutFile/stdinFile redirect its standard handles when not empty.
    bool Start(const std::string &args, const std::string &stdoutFile = "",
               const std::string &stdinFile = "", DWORD flags = CREATE_NEW_CONSOLE)
    {
        PROCESS_INFORMATION suspended = {};
        if (!CreateSuspended(args, stdoutFile, stdinFile, flags, &suspended))
            return false;
        program_ = standin::StartedProcess(suspended);
        return true;
    }

    // Starts the program with console_input_seam.dll loaded before its own code runs: an APC
    // on its suspended main thread loads it once the process is set up, ahead of the entry
    // point. Waits until the seam says it is in place.
    bool StartWithInputSeam(const std::string &args, const std::string &stdoutFile)
    {
        PROCESS_INFORMATION suspended = {};
        if (!CreateSuspended(args, stdoutFile, "", CREATE_NEW_CONSOLE, &suspended))
            return false;
        const std::string seam = ferrotest::KitFile("console_input_seam.dll");
        const std::string eventName =
            "Local\\FerroChoiceSeam-" + std::to_string(suspended.dwProcessId);
        HANDLE placed = CreateEventA(NULL, TRUE, FALSE, eventName.c_str());
        // kernel32 lies at the same address in every process of a session.
        void *loadLibrary = reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA"));
        void *path = VirtualAllocEx(suspended.hProcess, NULL, seam.size() + 1,
                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        bool queued =
            placed != NULL && loadLibrary != NULL && path != NULL &&
            WriteProcessMemory(suspended.hProcess, path, seam.c_str(), seam.size() + 1, NULL) &&
            QueueUserAPC(reinterpret_cast<PAPCFUNC>(loadLibrary), suspended.hThread,
                         reinterpret_cast<ULONG_PTR>(path));
        // Its owner puts it in its job and lets it run.
        program_ = standin::StartedProcess(suspended);
        bool inPlace = queued && WaitForSingleObject(placed, kTimeoutMs) == WAIT_OBJECT_0;
        if (placed)
            CloseHandle(placed);
        if (!inPlace)
            ADD_FAILURE() << seam << " was not loaded into the prompt: error " << GetLastError();
        return inPlace;
    }

    // Attaches to the program's console and opens its input and screen.
    bool Attach()
    {
        if (console_.Attach(Handle(), program_.process.dwProcessId, kTimeoutMs))
            return true;
        DWORD code = 0;
        if (WaitForSingleObject(Handle(), 0) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(Handle(), &code))
            ADD_FAILURE() << "the prompt ended with " << code << " before its console was reached";
        else
            ADD_FAILURE() << "its console could not be reached: error " << GetLastError();
        return false;
    }

    DWORD InputMode() const
    {
        DWORD mode = 0;
        GetConsoleMode(console_.in(), &mode);
        return mode;
    }

    bool Exited() const { return WaitForSingleObject(Handle(), 0) == WAIT_OBJECT_0; }

    // Waits until the program sits in its key read (it sets the input mode to 0 there).
    bool WaitForKeyRead()
    {
        DWORD start = GetTickCount();
        for (;;) {
            DWORD mode = 1;
            if (GetConsoleMode(console_.in(), &mode) && mode == 0)
                return true;
            if (Exited() || GetTickCount() - start > kTimeoutMs)
                return false;
            Sleep(10);
        }
    }

    // Presses and releases one key once the program waits for it, then lets it take the key.
    bool Press(const Key &key)
    {
        if (!WaitForKeyRead()) {
            ReportNoKeyRead();
            return false;
        }
        if (!standin::WriteKeyPress(console_.in(), key.vk, key.ch, key.state)) {
            ADD_FAILURE() << "the key could not be written into the console: error "
                          << GetLastError();
            return false;
        }
        return WaitUntilTaken();
    }

    // Says why the prompt was never seen waiting for a key: it had ended, and with what, or
    // the console's input mode that it shows instead.
    void ReportNoKeyRead()
    {
        DWORD code = 0;
        DWORD mode = 0;
        if (Exited() && GetExitCodeProcess(Handle(), &code))
            ADD_FAILURE() << "the prompt ended with " << code << " before it read a key";
        else if (!GetConsoleMode(console_.in(), &mode))
            ADD_FAILURE() << "the console's input mode cannot be read: error " << GetLastError();
        else
            ADD_FAILURE() << "the prompt never read a key: the input mode stayed " << mode;
    }

    // Lets the program consume what was written and leave its read before the next key.
    bool WaitUntilTaken()
    {
        DWORD start = GetTickCount();
        DWORD pending = 0;
        while (GetNumberOfConsoleInputEvents(console_.in(), &pending) && pending > 0 && !Exited() &&
               GetTickCount() - start < kTimeoutMs)
            Sleep(10);
        Sleep(100);
        return true;
    }

    // Waits for the end; returns the exit code, or -1 when it did not end in time.
    int Wait()
    {
        if (WaitForSingleObject(Handle(), kTimeoutMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(Handle(), &code);
        return (int)code;
    }

    std::string Screen() const { return console_.Screen(); }

    // Sets the input code page of the program's console (this process shares it once attached).
    // Setting up, not what is tested. Under load, Wine 8 once refused the call with error 6 right
    // after the attach (1 in 48 calls, code page 932 with a build beside): it is asked again for
    // up to a second, and each refusal is printed.
    bool SetInputCodePage(UINT codePage)
    {
        DWORD start = GetTickCount();
        while (!SetConsoleCP(codePage)) {
            DWORD error = GetLastError();
            std::cout << "[ Wine    ] SetConsoleCP(" << codePage << ") refused with error " << error
                      << std::endl;
            if (GetTickCount() - start > 1000 || Exited()) {
                SetLastError(error);
                return false;
            }
            Sleep(20);
        }
        return true;
    }

    // Types one character through an input method once the program waits for a key.
    bool PressCharacter(wchar_t ch)
    {
        if (!WaitForKeyRead()) {
            ReportNoKeyRead();
            return false;
        }
        if (!standin::WriteCharacterPress(console_.in(), ch))
            return false;
        return WaitUntilTaken();
    }

  private:
    // Creates the program suspended, for its owner to let it run.
    static bool CreateSuspended(const std::string &args, const std::string &stdoutFile,
                                const std::string &stdinFile, DWORD flags,
                                PROCESS_INFORMATION *suspended)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
        HANDLE out = NULL, in = NULL;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!stdoutFile.empty() || !stdinFile.empty()) {
            si.dwFlags = STARTF_USESTDHANDLES;
            if (!stdoutFile.empty())
                out = CreateFileA(stdoutFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, 0, NULL);
            if (!stdinFile.empty())
                in = CreateFileA(stdinFile.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                 OPEN_EXISTING, 0, NULL);
            si.hStdInput = in;
            si.hStdOutput = out;
            si.hStdError = out;
        }
        std::string cmd = "Ferropick.exe" + (args.empty() ? "" : " " + args);
        std::vector<char> buf(cmd.begin(), cmd.end());
        buf.push_back('\0');
        std::string exe = ferrotest::KitFile("Ferropick.exe");
        BOOL ok = CreateProcessA(exe.c_str(), buf.data(), NULL, NULL, TRUE,
                                 flags | CREATE_SUSPENDED, NULL, NULL, &si, suspended);
        if (!ok)
            ADD_FAILURE() << exe << " could not be started: error " << GetLastError();
        if (out)
            CloseHandle(out);
        if (in)
            CloseHandle(in);
        return ok != FALSE;
    }

    HANDLE Handle() const { return program_.process.hProcess; }

    // Ended, with all it started (its console's host among them), only once this process has
    // left that console below: ended the other way round, the test program itself was seen
    // killed as it ended a prompt whose console it was still attached to.
    standin::StartedProcess program_;
    ferrotest::ChildConsole console_;
};

struct KeyCase {
    const char *name;
    std::string args;
    std::vector<Key> keys;
    int exitCode;
    std::string screen;
};

// Test names carry the row's name instead of the object's bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChoiceKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(ChoiceKeys, ExitCodeAndScreen)
{
    const KeyCase &c = GetParam();
    ChoiceRun run;
    ASSERT_TRUE(run.Start(c.args));
    ASSERT_TRUE(run.Attach());
    for (const Key &key : c.keys)
        ASSERT_TRUE(run.Press(key)) << "key " << (int)key.ch << " not taken";
    EXPECT_EQ(c.exitCode, run.Wait());
    // The echo of 224 is half a character on a double-byte console (code page 932): the
    // screen then shows something else, and only the exit code tells.
    if (!HoldsLeadByte(c.screen, GetConsoleOutputCP())) {
        EXPECT_EQ(c.screen, run.Screen());
    }
    // The console's own line input and echo are back once the program has ended.
    EXPECT_EQ((DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT),
              run.InputMode() & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceKeys,
    ::testing::Values(
        KeyCase{"DefaultSetLowerY", "", {Char('y')}, 1, "[YN]? y"},
        KeyCase{"DefaultSetUpperN", "", {Char('N')}, 2, "[YN]? N"},
        KeyCase{"RejectedKeyThenAccepted", "", {Char('x'), Char('y')}, 1, "[YN]? x\n[YN]? y"},
        KeyCase{"SetUpperCased", "/c:abc", {Char('b')}, 2, "[ABC]? b"},
        KeyCase{"SetWithoutColon", "/CYN", {Char('n')}, 2, "[YN]? n"},
        KeyCase{"SecondColonBelongsToSet", "/C::X", {Char(':')}, 1, "[:X]? :"},
        KeyCase{"RepeatedCharacterFirstWins", "/C:ABA", {Char('a')}, 1, "[ABA]? a"},
        KeyCase{"DigitsAreChoices", "/C:123", {Char('3')}, 3, "[123]? 3"},
        KeyCase{"QuotedBlankIsChoice", "\"/C:Y N\"", {Char(' ')}, 2, "[Y N]?"},
        // F1 is 0 then 59 (';'): the 0 is rejected, the pending 59 chosen without a wait.
        KeyCase{"F1GivesPendingSemicolon", "/C:AB;", {kF1}, 3, "[AB;]?\n[AB;]?"},
        // Up in the cursor block is 224 then 72 ('H').
        KeyCase{"UpArrowGivesPendingH", "/C:XH", {kUpArrow}, 2, "[XH]? \xE0\n[XH]?"},
        KeyCase{"CtrlCIsAnOrdinaryKey", "", {kCtrlC, Char('n')}, 2, "[YN]? \x03\n[YN]? n"},
        KeyCase{"ShiftAloneIsNoKey", "", {kShiftAlone, Char('y')}, 1, "[YN]? y"},
        KeyCase{"LongestSet",
                "/C:" + Repeat('A', 253) + "Z",
                {Char('z')},
                254,
                "[" + Repeat('A', 79) + "\n" + Repeat('A', 80) + "\n" + Repeat('A', 80) + "\n" +
                    Repeat('A', 14) + "Z]? z"}),
    ferrotest::ByRowName());

// Refused command lines end at once with 0 and print nothing.
struct RefusedCase {
    const char *name;
    std::string args;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChoiceRefused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(ChoiceRefused, ExitZeroNothingPrinted)
{
    ferrotest::TempDir dir("pick");
    std::string out = dir / "out.txt";
    ChoiceRun run;
    ASSERT_TRUE(run.Start(GetParam().args, out));
    EXPECT_EQ(0, run.Wait());
    EXPECT_EQ("", ReadText(out));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceRefused,
    ::testing::Values(RefusedCase{"NoSet", "/C"}, RefusedCase{"EmptySetAfterColon", "/C:"},
                      RefusedCase{"OtherSwitch", "/X:YN"}, RefusedCase{"DashSwitch", "-C:YN"},
                      RefusedCase{"NoSlash", "C:YN"}, RefusedCase{"ExtraArgument", "/C:YN extra"},
                      RefusedCase{"TwoSets", "/C:YN /C:YN"},
                      RefusedCase{"Set255", "/C:" + Repeat('A', 255)},
                      RefusedCase{"Set300", "/C:" + Repeat('B', 300)},
                      RefusedCase{"EmptyArgument", "\"\""}),
    ferrotest::ByRowName());

// Standard output redirected: prompts and bell lines go to the file, the echo to the console.
TEST(ChoiceRedirected, PromptsToFileEchoToConsole)
{
    ferrotest::TempDir dir("pick");
    std::string out = dir / "out.txt";
    ChoiceRun run;
    ASSERT_TRUE(run.Start("", out));
    ASSERT_TRUE(run.Attach());
    ASSERT_TRUE(run.Press(Char('x')));
    ASSERT_TRUE(run.Press(Char('n')));
    EXPECT_EQ(2, run.Wait());
    EXPECT_EQ("[YN]? \a\r\n[YN]? ", ReadText(out));
    EXPECT_EQ("xn", run.Screen());
}

// Standard input is never read: the key comes from the console.
TEST(ChoiceRedirected, StandardInputIgnored)
{
    ferrotest::TempDir dir("pick");
    std::string in = dir / "in.txt";
    std::string out = dir / "out.txt";
    ASSERT_TRUE(ferrotest::WriteBytes(in, "n\r\nn\r\n"));
    ChoiceRun run;
    ASSERT_TRUE(run.Start("", out, in));
    ASSERT_TRUE(run.Attach());
    ASSERT_TRUE(run.Press(Char('y')));
    EXPECT_EQ(1, run.Wait());
    EXPECT_EQ("[YN]? ", ReadText(out));
}

// With no console at all, no key can ever be read: end with 255 after one prompt
// instead of prompting for ever.
TEST(ChoiceNoConsole, EndsWith255AfterOnePrompt)
{
    ferrotest::TempDir dir("pick");
    std::string out = dir / "out.txt";
    ChoiceRun run;
    ASSERT_TRUE(run.Start("/C:AB", out, "", DETACHED_PROCESS));
    EXPECT_EQ(255, run.Wait());
    EXPECT_EQ("[AB]? ", ReadText(out));
}

// Keys without a character give the PC keyboard's two codes. The set holds 224 (as the byte
// 0xE0) and the expected second code: a first code of 224 is chosen at once (exit 1); a first
// code of 0 is refused and the pending second code is chosen without a wait (exit 2). Under a
// double-byte code page such as 932, 0xE0 begins a double-byte character and can stand in no
// set: the set is the second code alone, the first code is refused either way (exit 1), and a
// second code that itself begins a double-byte character cannot be chosen at all.
struct ExtendedCase {
    const char *name;
    Key key;
    int first;
    int second;
};

void PrintTo(const ExtendedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChoiceExtendedKeys : public ::testing::TestWithParam<ExtendedCase>
{
};

TEST_P(ChoiceExtendedKeys, FirstAndSecondCode)
{
    const ExtendedCase &c = GetParam();
    if (IsDBCSLeadByte((BYTE)c.second))
        GTEST_SKIP() << "code " << c.second << " begins a double-byte character in code page "
                     << GetACP() << ": no set can hold it";
    const bool setHolds224 = !IsDBCSLeadByte(0xE0);
    ChoiceRun run;
    ASSERT_TRUE(run.Start(std::string("/C:") + (setHolds224 ? "\xE0" : "") + (char)c.second));
    ASSERT_TRUE(run.Attach());
    ASSERT_TRUE(run.Press(c.key));
    EXPECT_EQ(c.first == 224 || !setHolds224 ? 1 : 2, run.Wait());
}

const DWORD kShift = SHIFT_PRESSED;
const DWORD kCtrl = LEFT_CTRL_PRESSED;
const DWORD kAlt = LEFT_ALT_PRESSED;
const DWORD kEnhanced = ENHANCED_KEY;

INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceExtendedKeys,
    ::testing::Values(ExtendedCase{"F1", {VK_F1, 0, 0}, 0, 59},
                      ExtendedCase{"ShiftF1", {VK_F1, 0, kShift}, 0, 84},
                      ExtendedCase{"CtrlF1", {VK_F1, 0, kCtrl}, 0, 94},
                      ExtendedCase{"AltF1", {VK_F1, 0, kAlt}, 0, 104},
                      ExtendedCase{"F12", {VK_F12, 0, 0}, 0, 134},
                      ExtendedCase{"AltF12", {VK_F12, 0, kAlt}, 0, 140},
                      ExtendedCase{"CursorHome", {VK_HOME, 0, kEnhanced}, 224, 71},
                      ExtendedCase{"CtrlCursorUp", {VK_UP, 0, kEnhanced | kCtrl}, 224, 141},
                      ExtendedCase{"AltCursorDown", {VK_DOWN, 0, kEnhanced | kAlt}, 0, 160},
                      ExtendedCase{"CursorDelete", {VK_DELETE, 0, kEnhanced}, 224, 83},
                      ExtendedCase{"KeypadUp", {VK_UP, 0, 0}, 0, 72},
                      ExtendedCase{"CtrlKeypadCentre", {VK_CLEAR, 0, kCtrl}, 0, 143},
                      ExtendedCase{"CtrlKeypadDivide", {VK_DIVIDE, 0, kEnhanced | kCtrl}, 0, 149},
                      ExtendedCase{"AltKeypadEnter", {VK_RETURN, 0, kEnhanced | kAlt}, 0, 166}),
    ferrotest::ByRowName());

// The byte of `c` in `codePage` when it is a single byte there, exactly; 0 otherwise.
char SingleByteOf(wchar_t c, UINT codePage)
{
    char byte = 0;
    BOOL lossy = FALSE;
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    if (WideCharToMultiByte(codePage, flags, &c, 1, &byte, 1, NULL, &lossy) != 1 || lossy)
        return 0;
    return byte;
}

// A set character above 127 is chosen by its key, which arrives in the console's
// input code page while the set came in the ANSI code page. The character is one byte in
// both: e acute in Western code pages, a half-width katakana in Japanese (code page 932).
TEST(ChoiceHighCharacters, KeyFromConsoleCodePageMatchesAnsiSet)
{
    char ansi = 0;
    for (wchar_t c : {(wchar_t)0x00E9, (wchar_t)0xFF71}) {
        ansi = SingleByteOf(c, CP_ACP);
        if ((unsigned char)ansi > 127)
            break;
    }
    ASSERT_GT((unsigned char)ansi, 127) << "no candidate in code page " << GetACP();
    wchar_t wide = 0;
    ASSERT_EQ(1, MultiByteToWideChar(CP_ACP, 0, &ansi, 1, &wide, 1));
    ChoiceRun run;
    ASSERT_TRUE(run.Start(std::string("/C:A") + ansi + "B"));
    ASSERT_TRUE(run.Attach());
    // The console's code page, now that this process shares the program's console.
    char key = SingleByteOf(wide, GetConsoleCP());
    ASSERT_NE(0, key) << "console code page " << GetConsoleCP();
    ASSERT_TRUE(run.Press(Key{0, (unsigned char)key, 0}));
    EXPECT_EQ(2, run.Wait());
}

// A character with no exact counterpart in the set's code page is no choice, even where a
// look-alike is in the set.
TEST(ChoiceHighCharacters, KeyWithoutCounterpartIsRefused)
{
    const wchar_t sigma = 0x03A3;
    ChoiceRun run;
    ASSERT_TRUE(run.Start("/C:XS"));
    ASSERT_TRUE(run.Attach());
    char key = SingleByteOf(sigma, GetConsoleCP());
    if (GetConsoleCP() == GetACP() || key == 0)
        GTEST_SKIP() << "console code page " << GetConsoleCP() << " and ANSI code page " << GetACP()
                     << ": no key to carry over";
    ASSERT_TRUE(run.Press(Key{0, (unsigned char)key, 0}));
    ASSERT_TRUE(run.Press(Char('x')));
    EXPECT_EQ(1, run.Wait());
}

// The bytes 0x95 0x5C are one character in double-byte code pages (932, 936, 950), which no
// single key can give: such a set is refused with a line on standard error and exit code 0.
// In a single-byte code page they are two characters, and N after them is the fourth.
TEST(ChoiceDoubleByteSet, RefusedWhereTheCodePageHasDoubleByteCharacters)
{
    ferrotest::TempDir dir("pick");
    std::string out = dir / "out.txt";
    ChoiceRun run;
    ASSERT_TRUE(run.Start("/C:Y\x95\x5CN", out));
    if (IsDBCSLeadByte(0x95)) {
        EXPECT_EQ(0, run.Wait());
        EXPECT_EQ("Ferropick: the choice set holds a double-byte character; choices must be "
                  "single-byte characters.\r\n",
                  ReadText(out));
    } else {
        ASSERT_TRUE(run.Attach());
        ASSERT_TRUE(run.Press(Char('n')));
        EXPECT_EQ(4, run.Wait());
        EXPECT_EQ("[Y\x95\x5CN]? ", ReadText(out));
    }
}

// A double-byte character typed through an input method reaches ReadConsoleInputA as two key
// records, its lead byte and then its trail byte in the console's input code page, each in a read
// of its own. The two are one key that is no choice: one bell, and the prompt waits for the next
// key, even where the trail byte is a character of the set (0x41 'A' in katakana A, 0x83 0x41 in
// code page 932). A byte in the lead range of a double-byte code page is one key where the
// console's input code page is single-byte. Wine's console converts every record to one byte,
// so console_input_seam.dll stands in for the prompt's ReadConsoleInputA and splits the real
// records as the Windows console does; the code page is the console's own, set here.
struct DoubleByteCase {
    const char *name;
    UINT consoleCodePage;
    std::vector<wchar_t> typed;
    int exitCode;
    std::string output;
};

void PrintTo(const DoubleByteCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChoiceDoubleByteKeys : public ::testing::TestWithParam<DoubleByteCase>
{
};

TEST_P(ChoiceDoubleByteKeys, OneRefusedKeyThenTheNext)
{
    const DoubleByteCase &c = GetParam();
    ferrotest::TempDir dir("pick");
    std::string out = dir / "out.txt";
    ChoiceRun run;
    ASSERT_TRUE(run.StartWithInputSeam("/C:AB", out));
    ASSERT_TRUE(run.Attach());
    ASSERT_TRUE(run.SetInputCodePage(c.consoleCodePage)) << "error " << GetLastError();
    for (wchar_t ch : c.typed) {
        ASSERT_TRUE(run.PressCharacter(ch))
            << "character " << (int)ch << " not taken"
            << (run.Exited() ? "; the prompt had ended with " + std::to_string(run.Wait()) : "");
    }
    EXPECT_EQ(c.exitCode, run.Wait());
    EXPECT_EQ(c.output, ReadText(out));
}

const std::string kPrompt = "[AB]? ";
const std::string kRefused = "[AB]? \a\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceDoubleByteKeys,
    ::testing::Values(
        // Katakana A is 0x83 0x41: its trail byte is A.
        DoubleByteCase{"TrailByteInSetRefused", 932, {0x30A2, L'B'}, 2, kRefused + kPrompt},
        // Small katakana ya is 0x83 0x83: its trail byte is itself a lead byte.
        DoubleByteCase{
            "TrailByteInLeadRange", 932, {0x30E3, 0x30A2, L'b'}, 2, kRefused + kRefused + kPrompt},
        // In GBK the CJK character U+4E04 is 0x81 0x41: its trail byte is A.
        DoubleByteCase{"OtherDoubleByteCodePage", 936, {0x4E04, L'B'}, 2, kRefused + kPrompt},
        // The hooked f (U+0192) is the single byte 0x83 in code page 1252.
        DoubleByteCase{
            "LeadRangeByteOfSingleByteCodePage", 1252, {0x0192, L'B'}, 2, kRefused + kPrompt}),
    ferrotest::ByRowName());

} // namespace
