// The library's outer frame as the installation engine meets it: the export table read from
// the file, binding by plain name, the calling convention, the error mode during a call, and
// a load that does nothing of its own. Its headers, imports and version information are
// checked with the other binaries of the kit (kit_binaries_test.cpp).
#include "kit_library.h"
#include "pe_file.h"

#include <string>
#include <vector>

namespace
{

// Checks the shipped library from two sides: its export table as stored in the file, and its
// behaviour once loaded and called through kit. The list below drives most of the tests, so a new
// export has to be added here. Its order matters, because the table test compares it element by
// element with the name table, which the PE format keeps sorted. The error-mode test patches the
// library's imports and leaves them patched, so its forwarding functions must go on working for
// later calls in the same process.
const char *const kExports[] = {"CanInstallToDirectory", "DoUpdate", "FindTarnwell",
                                "IsTarnwellInDirectory"};

TEST(Frame, ExportTableHoldsExactlyTheFourPlainNames)
{
    ferrotest::PeFile pe;
    ASSERT_TRUE(pe.Load(ferrotest::KitFile("Ferrokit.dll")));
    const IMAGE_DATA_DIRECTORY dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(pe.At(dir.VirtualAddress));
    ASSERT_NE(exports, nullptr);
    EXPECT_STREQ(pe.At(exports->Name), "Ferrokit.dll");
    // Equal counts of functions and names rule out an export reachable by ordinal alone: a fifth,
    // unnamed function would give 5 here and still 4 names below. The second check is an ASSERT
    // because the loop relies on that count.
    EXPECT_EQ(exports->NumberOfFunctions, 4u);
    ASSERT_EQ(exports->NumberOfNames, 4u);
    // The name table holds one 32-bit RVA per name, so each entry needs its own lookup through At.
    auto names = reinterpret_cast<const DWORD *>(pe.At(exports->AddressOfNames));
    ASSERT_NE(names, nullptr);
    std::vector<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.push_back(pe.At(names[i]));
    EXPECT_EQ(found, std::vector<std::string>(std::begin(kExports), std::end(kExports)));
}

TEST(Frame, ExportsBindByPlainNameOnly)
{
    ASSERT_NE(kit::Library(), nullptr);
    for (const char *name : kExports) {
        EXPECT_NE(kit::Export(name), nullptr) << name;
        // On 32-bit x86 a __stdcall function with one pointer argument is decorated with its 4
        // argument bytes. DoUpdate must therefore be found as "DoUpdate", but neither as
        // "DoUpdate@4" nor as "_DoUpdate@4".
        EXPECT_EQ(kit::Export((std::string(name) + "@4").c_str()), nullptr) << name;
        EXPECT_EQ(kit::Export(("_" + std::string(name) + "@4").c_str()), nullptr) << name;
    }
}

TEST(Frame, EveryExportPopsItsArgument)
{
    if (!kit::kStackBalanceChecked)
        GTEST_SKIP() << "x86_64 has a single calling convention: no callee pops its arguments";
    // The check itself: a caller-cleans function leaves the pushed argument behind.
    int delta = 1;
    // strlen is __cdecl, so it leaves the pushed 4 bytes in place and ESP ends 4 lower than it
    // began: delta -4, result 3 for "abc". Without this control, a measurement stuck at 0 would
    // let every export pass.
    FARPROC cdeclControl =
        reinterpret_cast<FARPROC>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "strlen"));
    ASSERT_NE(cdeclControl, nullptr);
    EXPECT_EQ(kit::CallWithStackDelta(cdeclControl, "abc", &delta), 3);
    EXPECT_EQ(delta, -4);

    ferrotest::RemoveWindowsIni("TW300.INI");
    ferrotest::TempDir root("frame");
    char buffer[MAX_PATH] = "";
    for (const char *name : kExports) {
        const void *arg = buffer;
        // FindTarnwell writes its answer through the pointer and needs the writable buffer; the
        // others read a directory name. The answers themselves are ignored here.
        if (std::string(name) != "FindTarnwell")
            arg = root.path().c_str();
        FARPROC fn = kit::Export(name);
        ASSERT_NE(fn, nullptr) << name;
        // Starting from a value other than 0 means that the check below can pass only if the call
        // really stored a delta.
        delta = 1;
        kit::CallWithStackDelta(fn, arg, &delta);
        EXPECT_EQ(delta, 0) << name;
    }
    SetCurrentDirectoryA("C:\\");
}

// ---- Error mode: seams on the library's imports see the mode in force during a call ----

struct ModeTrace {
    int calls = 0;
    std::vector<UINT> wrong; // modes seen that were not the caller's plus SEM_FAILCRITICALERRORS
    // Set by the test after each reset of the trace, since assigning a fresh ModeTrace puts it
    // back to 0.
    UINT expected = 0;
};
// Global because the replacements must keep the exact Windows signatures, which leave no room for
// a context pointer.
ModeTrace g_modes;

// Compares the whole mode, not just the one bit, so a library that dropped the caller's other
// flags is caught too. A caller's 0x8002 must be seen as 0x8003, and a caller's 0x0001 stays
// 0x0001.
void NoteMode()
{
    ++g_modes.calls;
    UINT mode = ferrotest::CurrentErrorMode();
    if (mode != g_modes.expected)
        g_modes.wrong.push_back(mode);
}

// Filled in by kit::Seam with the targets the imports had before; the replacements forward to
// them, so the library still gets real answers.
DWORD(WINAPI *RealGetPrivateProfileStringA)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR);
HANDLE(WINAPI *RealFindFirstFileA)(LPCSTR, LPWIN32_FIND_DATAA);
UINT(WINAPI *RealGetSystemDirectoryA)(LPSTR, UINT);
DWORD(WINAPI *RealGetFileVersionInfoSizeA)(LPCSTR, LPDWORD);

DWORD WINAPI ModeGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out,
                                          DWORD size, LPCSTR file)
{
    NoteMode();
    return RealGetPrivateProfileStringA(section, key, def, out, size, file);
}

HANDLE WINAPI ModeFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    NoteMode();
    return RealFindFirstFileA(pattern, data);
}

UINT WINAPI ModeGetSystemDirectoryA(LPSTR out, UINT size)
{
    NoteMode();
    return RealGetSystemDirectoryA(out, size);
}

DWORD WINAPI ModeGetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle)
{
    NoteMode();
    return RealGetFileVersionInfoSizeA(path, handle);
}

TEST(Frame, EveryExportRunsWithCriticalErrorBoxesOffAndGivesTheCallersModeBack)
{
    ASSERT_NE(kit::Library(), nullptr);
    kit::Seam("KERNEL32.dll", "GetPrivateProfileStringA", &ModeGetPrivateProfileStringA,
              &RealGetPrivateProfileStringA);
    kit::Seam("KERNEL32.dll", "FindFirstFileA", &ModeFindFirstFileA, &RealFindFirstFileA);
    kit::Seam("KERNEL32.dll", "GetSystemDirectoryA", &ModeGetSystemDirectoryA,
              &RealGetSystemDirectoryA);
    kit::Seam("VERSION.dll", "GetFileVersionInfoSizeA", &ModeGetFileVersionInfoSizeA,
              &RealGetFileVersionInfoSizeA);

    // Each export does its real work here: an installation on D: with its PLANRUN.EXE.
    ferrotest::ClearDrive('D');
    ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n");
    ASSERT_TRUE(ferrotest::MakeDirs("D:\\TARNWELL32\\BIN"));
    ASSERT_TRUE(ferrotest::WriteBytes("D:\\TARNWELL32\\BIN\\Rellib30.DLL", "marker"));
    ASSERT_TRUE(ferrotest::WriteBytes("D:\\TARNWELL32\\BIN\\PLANRUN.EXE", "no version"));
    char buffer[MAX_PATH];
    const char *directory = "D:\\TARNWELL32";
    // No flags, two unrelated flags, and the very flag the library adds. The last case catches an
    // export that clears the bit on return instead of restoring what it found.
    const UINT callers[] = {0, SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX,
                            SEM_FAILCRITICALERRORS};
    const UINT original = ferrotest::CurrentErrorMode();
    for (UINT caller : callers) {
        for (const char *name : kExports) {
            const void *arg = std::string(name) == "FindTarnwell" ? buffer : (void *)directory;
            SetErrorMode(caller);
            g_modes = ModeTrace();
            g_modes.expected = caller | SEM_FAILCRITICALERRORS;
            kit::Call(name, arg);
            // Read before the original mode is restored, and restored before any expectation, so
            // that a failure report is not written under the caller's mode.
            UINT after = ferrotest::CurrentErrorMode();
            SetErrorMode(original);
            EXPECT_EQ(after, caller) << name << ": the caller's mode was 0x" << std::hex << caller;
            EXPECT_GT(g_modes.calls, 0) << name << ": no seam saw the call";
            for (UINT mode : g_modes.wrong)
                ADD_FAILURE() << name << ": ran with mode 0x" << std::hex << mode
                              << " for the caller's 0x" << caller;
        }
    }
    ferrotest::RemoveWindowsIni("TW300.INI");
    ferrotest::ClearDrive('D');
    SetCurrentDirectoryA("C:\\");
}

TEST(Frame, LoadAndUnloadDoNothingOfTheirOwn)
{
    ferrotest::RemoveWindowsIni("TW300.INI");
    ferrotest::TempDir here("frameload");
    ASSERT_TRUE(SetCurrentDirectoryA(here.path().c_str()));
    // Windows keeps a drive's own current directory in a hidden variable such as "=D:". Planting
    // one shows whether loading disturbs it; its 3 characters are the length expected below.
    SetEnvironmentVariableA("=D:", "D:\\");
    HMODULE module = LoadLibraryA(ferrotest::KitFile("Ferrokit.dll").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));

    EXPECT_EQ(ferrotest::CurrentDirectory(), here.path());
    char drive[MAX_PATH];
    EXPECT_EQ(GetEnvironmentVariableA("=D:", drive, MAX_PATH), 3u);
    EXPECT_FALSE(ferrotest::FileExists(ferrotest::WindowsFile("TW300.INI")));
    EXPECT_TRUE(ferrotest::FileExists(here.path()));
    EXPECT_EQ(ferrotest::DirectoryNames(here.path()), std::vector<std::string>());
    SetEnvironmentVariableA("=D:", NULL);
    SetCurrentDirectoryA("C:\\");
}

} // namespace
