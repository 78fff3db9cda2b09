// The locator tests' fixture: the seams on the library's imports and the fixture helpers
// (locator_fixture.h says what each is for).
#include "locator_fixture.h"

#include <string.h>

// Puts the test program between the library and Windows, and builds the drives' contents that the
// locator tests search. The suite installs the seams once; from then on the library's own calls
// update g_trace, or are answered as the g_ switches say. A test lays out files with Make or
// MakeAll, sets drive directories and switches, then calls Find or IsIn, which reset the trace,
// run the export and check that no enumeration stays open. SetUp and TearDown both clean, so
// leftovers of an aborted run do not reach the next test.
Trace g_trace;
// Consulted when the library looks the function up through GetProcAddress, so a test must set it
// before that lookup.
FinalPaths g_finalPaths = FinalPaths::System;
FileIds g_fileIds = FileIds::System;
bool g_twinsShareIndex = false;
FARPROC(WINAPI *RealGetProcAddress)(HMODULE, LPCSTR);
BOOL(WINAPI *RealGetFileInformationByHandle)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);

namespace
{

// Clean wipes the other test drives whole, but on C: it removes only these trees. A fixture placed
// elsewhere on C: would outlive its test.
const char *const kCFixtures[] = {"C:\\TARNWELL32", "C:\\TARNWL", "C:\\TWTEST"};

// ---- Seams on the library's imports ----------------------------------------------------

HANDLE(WINAPI *RealFindFirstFileA)(LPCSTR, LPWIN32_FIND_DATAA);
BOOL(WINAPI *RealFindClose)(HANDLE);
int(__cdecl *RealChdrive)(int);
int(__cdecl *RealChdir)(const char *);
BOOL(WINAPI *RealSetCurrentDirectoryA)(LPCSTR);

// Notes the drive that is current after a change, in upper case, so 'd' and 'D' count as one. A
// current directory without a drive letter, such as a network path, is left out.
void NoteCurrentDrive()
{
    char cwd[MAX_PATH];
    if (GetCurrentDirectoryA(MAX_PATH, cwd) && cwd[1] == ':')
        g_trace.currentDrives.insert(cwd[0] >= 'a' && cwd[0] <= 'z' ? cwd[0] - 'a' + 'A' : cwd[0]);
}

HANDLE WINAPI CountingFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    HANDLE h = RealFindFirstFileA(pattern, data);
    // A failed search yields no handle to close, so counting it would make open end above 0.
    if (h != INVALID_HANDLE_VALUE) {
        ++g_trace.opened;
        // The high-water mark tells how deep enumerations nest: a folder, its child and its
        // grandchild held open together give 3.
        if (++g_trace.open > g_trace.maxOpen)
            g_trace.maxOpen = g_trace.open;
    }
    return h;
}

BOOL WINAPI CountingFindClose(HANDLE h)
{
    --g_trace.open;
    return RealFindClose(h);
}

int __cdecl TracingChdrive(int drive)
{
    // The move comes first, so the drive noted is the one really current afterwards, even when the
    // call failed.
    int result = RealChdrive(drive);
    NoteCurrentDrive();
    return result;
}

int __cdecl TracingChdir(const char *path)
{
    int result = RealChdir(path);
    NoteCurrentDrive();
    return result;
}

BOOL WINAPI TracingSetCurrentDirectoryA(LPCSTR path)
{
    BOOL result = RealSetCurrentDirectoryA(path);
    NoteCurrentDrive();
    return result;
}

DWORD WINAPI UnnamedFinalPath(HANDLE, LPSTR, DWORD, DWORD)
{
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
}

// Windows names a place on a volume without a drive letter by the folder the volume is
// mounted into: \\?\G:\OUT becomes \\?\D:\MNT\VOL\OUT.
DWORD WINAPI MountedFinalPath(HANDLE h, LPSTR buffer, DWORD size, DWORD flags)
{
    char system[MAX_PATH + 16];
    // This is the test program's own import, not the library's patched lookup, so it reaches
    // Windows and does not come back here.
    DWORD n = GetFinalPathNameByHandleA(h, system, sizeof system, flags);
    if (n == 0 || n >= sizeof system)
        return n;
    std::string path = system;
    const std::string volume = "\\\\?\\G:\\";
    if (lstrcmpiA(path.substr(0, volume.size()).c_str(), volume.c_str()) == 0) {
        std::string rest = path.substr(volume.size());
        path = "\\\\?\\D:\\MNT\\VOL" + (rest.empty() ? "" : "\\" + rest);
    }
    // Keeps the Windows convention: a buffer too small gets the size needed with the terminator,
    // success gets the length without it. For the 14 characters of \\?\D:\MNT\VOL, size 14 returns
    // 15 and size 15 copies and returns 14.
    if (path.size() >= size)
        return (DWORD)path.size() + 1;
    lstrcpyA(buffer, path.c_str());
    return (DWORD)path.size();
}

BOOL WINAPI FailingFileInformationEx(HANDLE, int, LPVOID, DWORD)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Gives every file or folder whose last name begins with TWIN, in any case, the same file index,
// while the volume serial number stays real. Different twins on one volume thus look like one file
// to code that compares these numbers.
BOOL WINAPI TwinFileInformation(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info)
{
    BOOL ok = RealGetFileInformationByHandle(h, info);
    char path[MAX_PATH + 16];
    DWORD n = GetFinalPathNameByHandleA(h, path, sizeof path, 0);
    if (ok && g_twinsShareIndex && n > 0 && n < sizeof path) {
        const char *name = strrchr(path, '\\');
        if (name != nullptr && _strnicmp(name + 1, "TWIN", 4) == 0) {
            info->nFileIndexHigh = 0x00C0FFEE;
            info->nFileIndexLow = 0x0000BEEF;
        }
    }
    return ok;
}

FARPROC WINAPI SeamGetProcAddress(HMODULE module, LPCSTR name)
{
    // GetProcAddress also accepts an ordinal in place of the name pointer; comparing such a value
    // as a string would read an invalid address.
    bool byName = reinterpret_cast<ULONG_PTR>(name) > 0xFFFF;
    if (byName && g_fileIds != FileIds::System &&
        lstrcmpA(name, "GetFileInformationByHandleEx") == 0) {
        if (g_fileIds == FileIds::Failing)
            return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&FailingFileInformationEx));
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (g_finalPaths == FinalPaths::System || !byName ||
        lstrcmpA(name, "GetFinalPathNameByHandleA") != 0)
        return RealGetProcAddress(module, name);
    if (g_finalPaths == FinalPaths::Missing) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void *fn = g_finalPaths == FinalPaths::Unnamed ? reinterpret_cast<void *>(&UnnamedFinalPath)
                                                   : reinterpret_cast<void *>(&MountedFinalPath);
    return reinterpret_cast<FARPROC>(fn);
}

void InstallSeams()
{
    // Patching twice would store the replacements as the "real" functions, and each would then
    // call itself without end.
    static bool done = false;
    if (done || kit::Library() == nullptr)
        return;
    done = true;
    kit::Seam("KERNEL32.dll", "FindFirstFileA", &CountingFindFirstFileA, &RealFindFirstFileA);
    kit::Seam("KERNEL32.dll", "FindClose", &CountingFindClose, &RealFindClose);
    kit::Seam("KERNEL32.dll", "SetCurrentDirectoryA", &TracingSetCurrentDirectoryA,
              &RealSetCurrentDirectoryA);
    kit::Seam("msvcrt.dll", "_chdrive", &TracingChdrive, &RealChdrive);
    kit::Seam("msvcrt.dll", "_chdir", &TracingChdir, &RealChdir);
    kit::Seam("KERNEL32.dll", "GetProcAddress", &SeamGetProcAddress, &RealGetProcAddress);
    kit::Seam("KERNEL32.dll", "GetFileInformationByHandle", &TwinFileInformation,
              &RealGetFileInformationByHandle);
}

} // namespace

// ---- Fixtures --------------------------------------------------------------------------

std::string DriveDirectory(char letter)
{
    char drive[3] = {letter, ':', '\0'};
    char full[MAX_PATH];
    // A bare "D:" is a relative path, so Windows expands it to that drive's current directory.
    // Only a trailing backslash beyond the root is cut: "D:\" keeps its own.
    DWORD n = GetFullPathNameA(drive, MAX_PATH, full, NULL);
    std::string path(full, n);
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

// A null directory deletes the variable, after which the drive counts as being at its root.
void SetDriveDirectory(char letter, const char *directory)
{
    char name[4] = {'=', letter, ':', '\0'};
    SetEnvironmentVariableA(name, directory);
}

// An entry ending in a backslash is a folder, any other a file whose parent folders are made as
// needed. Letters after '|' set attributes: "D:\X\|h" is a hidden folder, "D:\X\A.DLL|hr" a hidden
// read-only file.
void Make(const std::string &entry)
{
    std::string path = entry.substr(0, entry.find('|'));
    std::string flags = entry.find('|') == std::string::npos ? "" : entry.substr(entry.find('|'));
    if (path.back() == '\\') {
        path.pop_back();
        ASSERT_TRUE(ferrotest::MakeDirs(path)) << path;
    } else {
        ASSERT_TRUE(ferrotest::MakeDirs(path.substr(0, path.find_last_of('\\')))) << path;
        ASSERT_TRUE(ferrotest::WriteBytes(path, "fixture")) << path;
    }
    DWORD attributes = 0;
    if (flags.find('h') != std::string::npos)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (flags.find('r') != std::string::npos)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (flags.find('s') != std::string::npos)
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (attributes != 0) {
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes | GetFileAttributesA(path.c_str())))
            << path;
    }
}

void MakeAll(const std::vector<std::string> &entries)
{
    for (const std::string &entry : entries)
        Make(entry);
}

FindResult Find()
{
    // Larger than the MAX_PATH (260) bytes an answer may fill: the last 40 keep the 0xA5 pattern
    // unless the library writes past its limit.
    char buffer[300];
    memset(buffer, 0xA5, sizeof buffer);
    g_trace = Trace();
    FindResult r;
    r.result = kit::FindTarnwell(buffer);
    EXPECT_EQ(g_trace.open, 0) << "enumerations left open";
    r.untouched = true;
    for (size_t i = 0; i < sizeof buffer; ++i)
        r.untouched = r.untouched && (BYTE)buffer[i] == 0xA5;
    r.stayedInside = true;
    for (size_t i = MAX_PATH; i < sizeof buffer; ++i)
        r.stayedInside = r.stayedInside && (BYTE)buffer[i] == 0xA5;
    r.text = r.untouched ? "<untouched>" : std::string(buffer, strnlen(buffer, MAX_PATH));
    // Once anything is written, byte 259 must be zero. A short answer copied without clearing the
    // rest would leave 0xA5 there and fail.
    EXPECT_TRUE(r.untouched || buffer[MAX_PATH - 1] == '\0');
    return r;
}

int IsIn(const char *directory)
{
    g_trace = Trace();
    int result = kit::IsTarnwellInDirectory(directory);
    EXPECT_EQ(g_trace.open, 0) << "enumerations left open";
    return result;
}

void Locator::SetUpTestSuite()
{
    InstallSeams();
    desktop::InstallSeams();
}

void Locator::SetUp()
{
    // Without these pointers the seams are not in place, and the open-enumeration checks would
    // pass without counting anything.
    ASSERT_NE(RealFindFirstFileA, nullptr);
    ASSERT_NE(RealFindClose, nullptr);
    Clean();
}

void Locator::TearDown()
{
    g_finalPaths = FinalPaths::System;
    g_fileIds = FileIds::System;
    g_twinsShareIndex = false;
    desktop::Use(desktop::Desktop::Real);
    Clean();
}

void Locator::Clean()
{
    // Moves away first, since Windows does not remove a folder that is a process's current
    // directory.
    SetCurrentDirectoryA("C:\\");
    for (char letter : {'C', 'D', 'E', 'F', 'G', 'H'}) {
        if (letter != 'C')
            ferrotest::ClearDrive(letter);
        SetDriveDirectory(letter, NULL);
    }
    for (const char *path : kCFixtures)
        ferrotest::RemoveTree(path);
    ferrotest::RemoveWindowsIni("TW300.INI");
    // Other tests would read it before the Windows directory's copy.
    ferrotest::RemoveVirtualStoreIni("TW300.INI");
    ferrotest::RemoveTree(ferrotest::VirtualStoreFile("TW300.INI"));
}
