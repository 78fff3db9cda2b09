// The library's outer frame as the installation engine meets it: the export table read from
// the file, binding by plain name, the calling convention, the version resource, and a load
// that does nothing of its own.
#include "kit_library.h"
#include "pe_file.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

const char *const kExports[] = {"CanInstallToDirectory", "DoUpdate", "FindTarnwell",
                                "IsTarnwellInDirectory"};

TEST(Frame, ExportTableHoldsExactlyTheFourPlainNames)
{
    ferrotest::PeFile pe;
    ASSERT_TRUE(pe.Load(ferrotest::KitFile("Ferrokit.dll")));
    EXPECT_EQ(pe.FileHeader().Machine, ferrotest::kBuildMachine);
    EXPECT_TRUE(pe.FileHeader().Characteristics & IMAGE_FILE_DLL);
    const IMAGE_DATA_DIRECTORY dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(pe.At(dir.VirtualAddress));
    ASSERT_NE(exports, nullptr);
    EXPECT_STREQ(pe.At(exports->Name), "Ferrokit.dll");
    EXPECT_EQ(exports->NumberOfFunctions, 4u);
    ASSERT_EQ(exports->NumberOfNames, 4u);
    auto names = reinterpret_cast<const DWORD *>(pe.At(exports->AddressOfNames));
    ASSERT_NE(names, nullptr);
    std::vector<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.push_back(pe.At(names[i]));
    EXPECT_EQ(found, std::vector<std::string>(std::begin(kExports), std::end(kExports)));
}

TEST(Frame, ImportsOnlySystemLibraries)
{
    ferrotest::PeFile pe;
    ASSERT_TRUE(pe.Load(ferrotest::KitFile("Ferrokit.dll")));
    // Known DLLs of the system only: they always come from the system directory. VERSION.DLL
    // is not one, and an import of it would load a copy planted beside the engine.
    const std::vector<std::string> system = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL",
                                             "ADVAPI32.DLL", "MSVCRT.DLL"};
    std::vector<std::string> imports = pe.Imports();
    for (const std::string &name : imports)
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end())
            << "imports " << name;
    EXPECT_FALSE(imports.empty());
}

TEST(Frame, ExportsBindByPlainNameOnly)
{
    ASSERT_NE(kit::Library(), nullptr);
    for (const char *name : kExports) {
        EXPECT_NE(kit::Export(name), nullptr) << name;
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
        if (std::string(name) != "FindTarnwell")
            arg = root.path().c_str();
        FARPROC fn = kit::Export(name);
        ASSERT_NE(fn, nullptr) << name;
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
    UINT expected = 0;
};
ModeTrace g_modes;

void NoteMode()
{
    ++g_modes.calls;
    UINT mode = ferrotest::CurrentErrorMode();
    if (mode != g_modes.expected)
        g_modes.wrong.push_back(mode);
}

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

std::string VersionString(const std::vector<char> &info, const char *key)
{
    char *text = nullptr;
    UINT length = 0;
    std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueA(info.data(), query.c_str(), (void **)&text, &length) || text == nullptr)
        return "<missing>";
    return std::string(text);
}

TEST(Frame, VersionResource)
{
    std::string path = ferrotest::KitFile("Ferrokit.dll");
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), handle, size, info.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", (void **)&fixed, &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    WORD *translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void **)&translation, &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04b0);

    const struct {
        const char *key;
        const char *value;
    } strings[] = {
        {"CompanyName", ""},
        {"FileDescription", "Ferrokit DLL"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Ferrokit"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Ferrokit.DLL"},
        {"ProductName", "Ferrokit Dynamic Link Library"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    for (const auto &row : strings)
        EXPECT_EQ(VersionString(info, row.key), row.value) << row.key;
}

TEST(Frame, LoadAndUnloadDoNothingOfTheirOwn)
{
    ferrotest::RemoveWindowsIni("TW300.INI");
    ferrotest::TempDir here("frameload");
    ASSERT_TRUE(SetCurrentDirectoryA(here.path().c_str()));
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
