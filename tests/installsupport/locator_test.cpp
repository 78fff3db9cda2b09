// FindTarnwell and IsTarnwellInDirectory against fixture trees on the test drives:
// C: (the prefix), D: E: F: (fixed), G: (CD-ROM) and H: (network), with TW300.INI in the
// Windows directory. The library's imports of the enumeration and directory functions are
// routed through counters, so every test also sees that each enumeration was closed and
// which drives were made current; its look-ups of GetFinalPathNameByHandleA and
// GetFileInformationByHandleEx, and its GetFileInformationByHandle, can be answered by the
// tests, for what Wine cannot show. The user's VirtualStore copy of TW300.INI is made by hand
// where a test needs it, and removed after each test. Wine has one user: a user at the desktop
// other than the caller is made through the seams of desktop_user_seam.h.
#include "desktop_user_seam.h"
#include "kit_library.h"

#include <set>
#include <string.h>
#include <string>
#include <vector>

namespace
{

using ferrotest::CurrentDirectory;

const char kGoodIni[] = "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n";
const char *const kCFixtures[] = {"C:\\TARNWELL32", "C:\\TARNWL", "C:\\TWTEST"};

// ---- Seams on the library's imports ----------------------------------------------------

struct Trace {
    int open = 0;                 // enumerations open right now
    int opened = 0;               // enumerations started during the call
    int maxOpen = 0;              // most enumerations open at once
    std::set<char> currentDrives; // drives that were current after a directory change
};
Trace g_trace;

HANDLE(WINAPI *RealFindFirstFileA)(LPCSTR, LPWIN32_FIND_DATAA);
BOOL(WINAPI *RealFindClose)(HANDLE);
int(__cdecl *RealChdrive)(int);
int(__cdecl *RealChdir)(const char *);
BOOL(WINAPI *RealSetCurrentDirectoryA)(LPCSTR);

void NoteCurrentDrive()
{
    char cwd[MAX_PATH];
    if (GetCurrentDirectoryA(MAX_PATH, cwd) && cwd[1] == ':')
        g_trace.currentDrives.insert(cwd[0] >= 'a' && cwd[0] <= 'z' ? cwd[0] - 'a' + 'A' : cwd[0]);
}

HANDLE WINAPI CountingFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    HANDLE h = RealFindFirstFileA(pattern, data);
    if (h != INVALID_HANDLE_VALUE) {
        ++g_trace.opened;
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

// What the library's own look-up of GetFinalPathNameByHandleA gives it.
enum class FinalPaths {
    System,   // the system's function
    Missing,  // none, as on Windows XP
    Unnamed,  // one that cannot name the target's volume
    MountedG, // the system's, but naming G: as a volume mounted into the folder D:\MNT\VOL
};
FinalPaths g_finalPaths = FinalPaths::System;

FARPROC(WINAPI *RealGetProcAddress)(HMODULE, LPCSTR);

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
    DWORD n = GetFinalPathNameByHandleA(h, system, sizeof system, flags);
    if (n == 0 || n >= sizeof system)
        return n;
    std::string path = system;
    const std::string volume = "\\\\?\\G:\\";
    if (lstrcmpiA(path.substr(0, volume.size()).c_str(), volume.c_str()) == 0) {
        std::string rest = path.substr(volume.size());
        path = "\\\\?\\D:\\MNT\\VOL" + (rest.empty() ? "" : "\\" + rest);
    }
    if (path.size() >= size)
        return (DWORD)path.size() + 1;
    lstrcpyA(buffer, path.c_str());
    return (DWORD)path.size();
}

// What the library's own look-up of GetFileInformationByHandleEx gives it, and whether the
// 64-bit index of GetFileInformationByHandle is shared by every folder named TWIN*, as two
// folders of ReFS can share one while their 128-bit identities differ.
enum class FileIds {
    System,  // the system's function (Wine gives the 128-bit identity)
    Missing, // none, as on Windows XP and Vista and 7
    Failing, // one that gives no 128-bit identity, as for a FAT volume
};
FileIds g_fileIds = FileIds::System;
bool g_twinsShareIndex = false;

BOOL(WINAPI *RealGetFileInformationByHandle)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);

BOOL WINAPI FailingFileInformationEx(HANDLE, int, LPVOID, DWORD)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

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

// ---- Fixtures --------------------------------------------------------------------------

// The directory that is current on a drive, as Windows resolves "X:".
std::string DriveDirectory(char letter)
{
    char drive[3] = {letter, ':', '\0'};
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(drive, MAX_PATH, full, NULL);
    std::string path(full, n);
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

void SetDriveDirectory(char letter, const char *directory)
{
    char name[4] = {'=', letter, ':', '\0'};
    SetEnvironmentVariableA(name, directory);
}

// Makes one fixture entry: "path" a file, "path\" a folder; attributes after '|':
// h hidden, r read-only, s system.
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

// A folder path of any length, made through the long-path form of the wide API.
void MakeLongFolder(const std::string &path)
{
    std::wstring wide = L"\\\\?\\";
    for (size_t i = 0; i < path.size(); ++i) {
        wide += (wchar_t)(unsigned char)path[i];
        if (path[i] == '\\' && i > 2)
            CreateDirectoryW(wide.c_str(), NULL);
    }
    CreateDirectoryW(wide.c_str(), NULL);
}

void MakeLongFile(const std::string &path)
{
    MakeLongFolder(path.substr(0, path.find_last_of('\\')));
    std::wstring wide = L"\\\\?\\" + std::wstring(path.begin(), path.end());
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    CloseHandle(h);
}

void RemoveLongTree(const std::wstring &path)
{
    WIN32_FIND_DATAW entry;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveLongTree(path + L"\\" + name);
            else
                DeleteFileW((path + L"\\" + name).c_str());
        } while (FindNextFileW(h, &entry));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

struct FindResult {
    int result;
    std::string text;  // the buffer's text
    bool untouched;    // all 300 bytes as they were
    bool stayedInside; // nothing written past the 260 bytes the caller promises
};

// Calls FindTarnwell with a 300-byte buffer filled with a pattern; checks that every
// enumeration was closed again.
FindResult Find()
{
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

class Locator : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        InstallSeams();
        desktop::InstallSeams();
    }
    void SetUp() override
    {
        ASSERT_NE(RealFindFirstFileA, nullptr);
        ASSERT_NE(RealFindClose, nullptr);
        Clean();
    }
    void TearDown() override
    {
        g_finalPaths = FinalPaths::System;
        g_fileIds = FileIds::System;
        g_twinsShareIndex = false;
        desktop::Use(desktop::Desktop::Real);
        Clean();
    }
    static void Clean()
    {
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
};

// ---- FindTarnwell ------------------------------------------------------------------------

TEST_F(Locator, SearchOrderDecidesWhichInstallationIsReported)
{
    const struct {
        const char *what;
        const char *projectPath;
        std::vector<std::string> entries;
        int result;
        const char *text;
    } rows[] = {
        {"project folder's BIN first",
         "E:\\TW\\PROJECTS",
         {"E:\\TW\\PROJECTS\\", "E:\\TW\\BIN\\SUB\\Rellib30.DLL",
          "C:\\TARNWELL32\\BIN\\Rellib30.DLL", "D:\\TARNWELL32\\BIN\\Rellib30.DLL"},
         1,
         "E:\\TW\\"},
        {"project folder without a drive: on the current drive",
         "\\TWTEST\\PRJ",
         {"C:\\TWTEST\\PRJ\\", "C:\\TWTEST\\BIN\\Rellib30.DLL",
          "D:\\TARNWELL32\\BIN\\Rellib30.DLL"},
         1,
         "C:\\TWTEST\\"},
        {"project folder without a sibling BIN falls through",
         "D:\\P\\WORK",
         {"D:\\P\\WORK\\Rellib30.DLL", "E:\\TARNWELL32\\BIN\\Rellib30.DLL"},
         1,
         "E:\\TARNWELL32\\"},
        {"missing project folder falls through",
         "F:\\GONE\\WORK",
         {"F:\\GONE\\BIN\\Rellib30.DLL", "E:\\TARNWL\\BIN\\Rellib30.DLL"},
         1,
         "E:\\TARNWL\\"},
        {"product folder on C: before the one on D:",
         "",
         {"D:\\TARNWELL32\\BIN\\Rellib30.DLL", "C:\\TARNWELL32\\BIN\\X\\Rellib30.DLL"},
         1,
         "C:\\TARNWELL32\\"},
        {"TARNWELL32 before TARNWL on one drive",
         "",
         {"D:\\TARNWL\\BIN\\Rellib30.DLL", "D:\\TARNWELL32\\BIN\\Rellib30.DLL"},
         1,
         "D:\\TARNWELL32\\"},
        {"drive order before folder order",
         "",
         {"E:\\TARNWELL32\\BIN\\Rellib30.DLL", "D:\\TARNWL\\BIN\\Rellib30.DLL"},
         1,
         "D:\\TARNWL\\"},
        {"product folder on D: before any other folder of C:",
         "",
         {"C:\\TWTEST\\BIN\\Rellib30.DLL", "D:\\TARNWL\\BIN\\Rellib30.DLL"},
         1,
         "D:\\TARNWL\\"},
        {"whole-drive walk of C: before D:",
         "",
         {"C:\\TWTEST\\BIN\\Rellib30.DLL", "D:\\A\\BIN\\Rellib30.DLL"},
         1,
         "C:\\TWTEST\\"},
        {"whole drives in letter order",
         "",
         {"F:\\A\\BIN\\Rellib30.DLL", "E:\\Z\\BIN\\Rellib30.DLL"},
         1,
         "E:\\Z\\"},
        {"drives that are not fixed are never searched",
         "",
         {"G:\\TARNWELL32\\BIN\\Rellib30.DLL", "G:\\A\\BIN\\Rellib30.DLL",
          "H:\\TARNWELL32\\BIN\\Rellib30.DLL", "H:\\A\\BIN\\Rellib30.DLL"},
         0,
         nullptr},
        {"listed order, without regard to case",
         "",
         {"D:\\b\\BIN\\Rellib30.DLL", "D:\\A\\BIN\\Rellib30.DLL"},
         1,
         "D:\\A\\"},
        {"depth first: a folder's whole tree before the entries after it",
         "",
         {"D:\\A\\DEEP\\ER\\BIN\\Rellib30.DLL", "D:\\B\\BIN\\Rellib30.DLL"},
         1,
         "D:\\A\\DEEP\\ER\\"},
        {"depth first: a folder listed before a file of its parent",
         "",
         {"D:\\P\\Rellib30.DLL", "D:\\P\\AAA\\BIN\\Rellib30.DLL"},
         1,
         "D:\\P\\AAA\\"},
        {"depth first: a file listed before a folder",
         "",
         {"D:\\Q\\Rellib30.DLL", "D:\\Q\\ZZZ\\BIN\\Rellib30.DLL"},
         0,
         "D:\\Q\\Rellib30.DLL"},
        {"hidden files and anything below hidden folders are passed over",
         "",
         {"D:\\TARNWELL32\\BIN\\Rellib30.DLL|h", "D:\\TARNWL\\BIN\\HID\\|h",
          "D:\\TARNWL\\BIN\\HID\\Rellib30.DLL", "D:\\A\\|h", "D:\\A\\BIN\\Rellib30.DLL",
          "D:\\.dot\\BIN\\Rellib30.DLL", "E:\\Z\\BIN\\Rellib30.DLL"},
         1,
         "E:\\Z\\"},
        {"a hidden product folder is still entered by name",
         "",
         {"D:\\TARNWL\\BIN\\|h", "D:\\TARNWL\\BIN\\Rellib30.DLL"},
         1,
         "D:\\TARNWL\\"},
        {"a folder named like the marker never matches; read-only system files do",
         "",
         {"D:\\TARNWELL32\\BIN\\Rellib30.DLL\\", "D:\\TARNWL\\BIN\\Rellib30.DLL|rs"},
         1,
         "D:\\TARNWL\\"},
        {"the marker's name matches without regard to case",
         "",
         {"E:\\TARNWL\\BIN\\rELLIB30.dll"},
         1,
         "E:\\TARNWL\\"},
        {"no marker anywhere", "", {"D:\\TARNWELL32\\BIN\\Rellib30.DL"}, 0, nullptr},
    };
    for (const auto &row : rows) {
        Clean();
        ferrotest::PutWindowsIni("TW300.INI", std::string(kGoodIni) + "[PATHS]\r\nPROJECT PATH=" +
                                                  row.projectPath + "\r\n");
        MakeAll(row.entries);
        FindResult r = Find();
        EXPECT_EQ(r.result, row.result) << row.what;
        EXPECT_EQ(r.text, row.text ? row.text : "<untouched>") << row.what;
        EXPECT_TRUE(r.stayedInside) << row.what;
        EXPECT_EQ(CurrentDirectory(), "C:\\") << row.what;
        for (char letter : {'G', 'H', 'K'})
            EXPECT_EQ(g_trace.currentDrives.count(letter), 0u) << row.what << ": " << letter;
    }
}

TEST_F(Locator, InstallationRootEndsBeforeTheFirstFolderNamedBin)
{
    const struct {
        const char *marker;
        int result;
        const char *text;
    } rows[] = {
        {"D:\\CABINET\\TARNWELL32\\BIN\\Rellib30.DLL", 1, "D:\\CABINET\\TARNWELL32\\"},
        {"D:\\ROBIN\\BIN\\Rellib30.DLL", 1, "D:\\ROBIN\\"},
        {"D:\\Apps\\Bin\\Rellib30.DLL", 1, "D:\\Apps\\"},
        {"D:\\X\\BIN.OLD\\BINS\\BIN\\TOOLS\\BIN\\Rellib30.DLL", 1, "D:\\X\\BIN.OLD\\BINS\\"},
        {"D:\\BIN\\Rellib30.DLL", 1, "D:\\"},
        {"D:\\BINARIES\\TW\\Rellib30.DLL", 0, "D:\\BINARIES\\TW\\Rellib30.DLL"},
        {"D:\\WINDOWS\\SYSTEM\\Rellib30.DLL", 0, "D:\\WINDOWS\\SYSTEM\\Rellib30.DLL"},
        // 0x95 0x5C: in Shift-JIS (code page 932) one character, whose second byte is the
        // backslash's code; in a Western code page a character and a backslash.
        {"D:\\DATA\\\x95\x5C"
         "BIN\\BIN\\Rellib30.DLL",
         1,
         IsDBCSLeadByte(0x95) ? "D:\\DATA\\\x95\x5C"
                                "BIN\\"
                              : "D:\\DATA\\\x95\\"},
    };
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    for (const auto &row : rows) {
        ferrotest::ClearDrive('D');
        Make(row.marker);
        FindResult r = Find();
        EXPECT_EQ(r.result, row.result) << row.marker;
        EXPECT_EQ(r.text, row.text) << row.marker;
        EXPECT_TRUE(r.stayedInside) << row.marker;
    }
}

TEST_F(Locator, LongPathsAreCutToTheBufferAndNeverOverrun)
{
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    // Too deep to enumerate: passed over as empty, without harm.
    MakeLongFile("D:\\DEEP\\" + std::string(200, 'A') + "\\" + std::string(100, 'B') +
                 "\\Rellib30.DLL");
    // Enumerable, but the marker's full path is 263 characters: cut to 259.
    std::string folder = "D:\\T\\BIN\\" + std::string(120, 'C') + "\\" + std::string(120, 'D');
    MakeLongFile(folder + "\\Rellib30.DLL");
    std::string full = folder + "\\Rellib30.DLL";
    ASSERT_EQ(full.size(), 263u);

    FindResult r = Find();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.text, "D:\\T\\");
    EXPECT_TRUE(r.stayedInside);

    // Without a BIN folder the cut path itself comes back.
    RemoveLongTree(L"\\\\?\\D:\\T");
    std::string plain = "D:\\U\\" + std::string(120, 'C') + "\\" + std::string(124, 'D');
    MakeLongFile(plain + "\\Rellib30.DLL");
    r = Find();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, (plain + "\\Rellib30.DLL").substr(0, MAX_PATH - 1));
    EXPECT_TRUE(r.stayedInside);

    RemoveLongTree(L"\\\\?\\D:\\DEEP");
    RemoveLongTree(L"\\\\?\\D:\\U");
}

// ---- Directory links ----------------------------------------------------------------------

// Directory links made for one case, removed again before the drives are cleared.
class ScopedLinks
{
  public:
    ScopedLinks() = default;
    ~ScopedLinks() { RemoveAll(); }
    ScopedLinks(const ScopedLinks &) = delete;
    ScopedLinks &operator=(const ScopedLinks &) = delete;

    bool Make(const std::string &link, const std::string &target)
    {
        if (!ferrotest::MakeDirectoryLink(link, target))
            return false;
        made_.push_back(link);
        return true;
    }
    void RemoveAll()
    {
        for (const std::string &link : made_)
            EXPECT_TRUE(ferrotest::RemoveDirectoryLink(link)) << link;
        made_.clear();
    }

  private:
    std::vector<std::string> made_;
};

// A whole-drive walk of C: and the test drives takes a few seconds on a quiet machine and
// several times that on a busy one; a loop never ends.
const DWORD kWalkLimitMs = 40000;

struct Watch {
    HANDLE done;
    ScopedLinks *links;
    bool expired;
};

DWORD WINAPI Watchdog(void *p)
{
    Watch *watch = static_cast<Watch *>(p);
    if (WaitForSingleObject(watch->done, kWalkLimitMs) == WAIT_TIMEOUT) {
        watch->expired = true;
        watch->links->RemoveAll();
    }
    return 0;
}

// Runs `search` through a tree with links. A search still going after kWalkLimitMs has the
// links removed under it, which ends any loop they made, so that a walk that loops fails
// here instead of hanging. True when the search ended in time.
template <typename Search> bool EndsInTime(ScopedLinks *links, Search search)
{
    Watch watch = {CreateEventA(NULL, TRUE, FALSE, NULL), links, false};
    HANDLE thread = CreateThread(NULL, 0, Watchdog, &watch, 0, NULL);
    search();
    SetEvent(watch.done);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(watch.done);
    return !watch.expired;
}

// A tree on the test drives and the links added to it, searched once without the links and
// once with them: `extra` is how many more enumerations the links may cost.
struct LinkRow {
    const char *what;
    std::vector<std::string> entries;
    std::vector<std::pair<std::string, std::string>> links; // link, target
    const char *root;                                       // FindTarnwell's answer
    int extra;                                              // -1: not compared
};

void CheckWholeDriveRow(const LinkRow &row)
{
    for (char letter : {'D', 'E', 'F', 'G', 'H'})
        ferrotest::ClearDrive(letter);
    MakeAll(row.entries);
    Find();
    int plainOpened = g_trace.opened;
    ScopedLinks links;
    for (const auto &link : row.links)
        ASSERT_TRUE(links.Make(link.first, link.second)) << row.what << ": " << link.first;

    FindResult r;
    EXPECT_TRUE(EndsInTime(&links, [&r] { r = Find(); })) << row.what;
    EXPECT_EQ(r.result, 1) << row.what;
    EXPECT_EQ(r.text, row.root) << row.what;
    if (row.extra >= 0) {
        EXPECT_EQ(g_trace.opened, plainOpened + row.extra) << row.what;
    }
    EXPECT_EQ(CurrentDirectory(), "C:\\") << row.what;
}

// The whole-drive walk enters a link only where the system names the target's final path as
// the link's own. Under Wine that is never so: a link's final path is its target's, by the
// letter of the drive it lies on (a CD-ROM or network drive here; a USB drive has a letter of
// its own too), and a share's is its Unix path (\\?\unix\..., where Windows names it
// \\?\UNC\...). Either is another path, so every such link is passed over.
TEST_F(Locator, WholeDriveWalkEntersOnlyLinksThatAreTheOnlyWayIn)
{
    ferrotest::NetworkFolder share("links");
    ASSERT_FALSE(share.path().empty());
    const LinkRow rows[] = {
        {"link back to its parent",
         {"D:\\LOOP\\Z\\BIN\\Rellib30.DLL"},
         {{"D:\\LOOP\\UP", "D:\\LOOP"}},
         "D:\\LOOP\\Z\\",
         0},
        {"two links back, deeper down (each repeats the other's tree)",
         {"D:\\LOOP\\A\\B\\", "D:\\LOOP\\Z\\BIN\\Rellib30.DLL"},
         {{"D:\\LOOP\\A\\B\\TOP", "D:\\"}, {"D:\\LOOP\\A\\B\\UP", "D:\\LOOP\\A"}},
         "D:\\LOOP\\Z\\",
         0},
        {"a link to a folder that the walk reaches by its own path",
         {"D:\\A\\", "D:\\B\\X\\Y\\", "F:\\BIN\\Rellib30.DLL"},
         {{"D:\\A\\L", "D:\\B"}},
         "F:\\",
         0},
        {"a link into another fixed drive, which is walked by its own letter",
         {"D:\\MNT\\", "F:\\DATA\\BIN\\Rellib30.DLL"},
         {{"D:\\MNT\\VOL", "F:\\"}},
         "F:\\DATA\\",
         0},
        {"a link to a CD-ROM drive, whose final path is the drive's own",
         {"D:\\MNT\\", "G:\\DATA\\BIN\\Rellib30.DLL", "F:\\BIN\\Rellib30.DLL"},
         {{"D:\\MNT\\VOL", "G:\\"}},
         "F:\\",
         0},
        {"a link to a network drive",
         {"D:\\A\\", "H:\\OUT\\BIN\\Rellib30.DLL", "F:\\BIN\\Rellib30.DLL"},
         {{"D:\\A\\L", "H:\\OUT"}},
         "F:\\",
         0},
        {"a link to a share",
         {"D:\\A\\", share / "OUT\\BIN\\Rellib30.DLL", "F:\\BIN\\Rellib30.DLL"},
         {{"D:\\A\\L", share / "OUT"}},
         "F:\\",
         0},
        {"product folders go by name, links or not",
         {"E:\\REAL\\BIN\\Rellib30.DLL"},
         {{"D:\\TARNWELL32", "E:\\REAL"}},
         "D:\\TARNWELL32\\",
         -1}, // found in the product folders instead of on E:
    };
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    for (const LinkRow &row : rows)
        CheckWholeDriveRow(row);
}

// What Wine cannot show, through the library's look-up of GetFinalPathNameByHandleA: a
// volume mounted into a folder, whose final path is that folder (G: plays the volume, named
// as mounted into D:\MNT\VOL), and a system that names no final path, where the walk falls
// back on the folders it is inside and the targets it has entered. It tells them by their
// 128-bit identity, which Wine gives, and by the 64-bit index where the system gives none.
TEST_F(Locator, WholeDriveWalkByFinalPathsWineCannotGive)
{
    const LinkRow mounted[] = {
        {"a volume mounted into a folder is walked there",
         {"D:\\MNT\\", "G:\\DATA\\BIN\\Rellib30.DLL"},
         {{"D:\\MNT\\VOL", "G:\\"}},
         "D:\\MNT\\VOL\\DATA\\",
         -1}, // found only through the link
        {"and only there: another link into it is passed over",
         {"D:\\A\\", "D:\\MNT\\", "G:\\OUT\\BIN\\Rellib30.DLL"},
         {{"D:\\A\\L", "G:\\OUT"}, {"D:\\MNT\\VOL", "G:\\"}},
         "D:\\MNT\\VOL\\OUT\\",
         -1},
    };
    const LinkRow unnamed[] = {
        {"link back to its parent",
         {"D:\\LOOP\\Z\\BIN\\Rellib30.DLL"},
         {{"D:\\LOOP\\UP", "D:\\LOOP"}},
         "D:\\LOOP\\Z\\",
         0},
        {"two links back, deeper down",
         {"D:\\LOOP\\A\\B\\", "D:\\LOOP\\Z\\BIN\\Rellib30.DLL"},
         {{"D:\\LOOP\\A\\B\\TOP", "D:\\"}, {"D:\\LOOP\\A\\B\\UP", "D:\\LOOP\\A"}},
         "D:\\LOOP\\Z\\",
         0},
        {"two links to one target: walked once",
         {"D:\\A\\", "D:\\B\\", "G:\\OUT\\X\\Y\\", "F:\\BIN\\Rellib30.DLL"},
         {{"D:\\A\\L1", "G:\\OUT"}, {"D:\\B\\L2", "G:\\OUT"}},
         "F:\\",
         3}, // OUT, X and Y, once through L1
        {"a link to a place never walked by its letter: nothing says where it lies",
         {"D:\\MNT\\", "G:\\DATA\\BIN\\Rellib30.DLL"},
         {{"D:\\MNT\\VOL", "G:\\"}},
         "D:\\MNT\\VOL\\DATA\\",
         -1},
    };
    ASSERT_NE(RealGetProcAddress, nullptr);
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    g_finalPaths = FinalPaths::MountedG;
    for (const LinkRow &row : mounted)
        CheckWholeDriveRow(row);
    // The systems that name no final path, each with what it gives of a file's identity.
    const struct {
        const char *what;
        FinalPaths finalPaths;
        FileIds fileIds;
    } systems[] = {
        {"Windows XP: no final paths, no 128-bit identity", FinalPaths::Missing, FileIds::Missing},
        {"Vista and 7, a volume they cannot name: no 128-bit identity", FinalPaths::Unnamed,
         FileIds::Missing},
        {"Windows 8 on, a volume it cannot name: the 128-bit identity", FinalPaths::Unnamed,
         FileIds::System},
        {"the same, a FAT volume: no 128-bit identity given", FinalPaths::Unnamed,
         FileIds::Failing},
    };
    for (const auto &system : systems) {
        SCOPED_TRACE(system.what);
        g_finalPaths = system.finalPaths;
        g_fileIds = system.fileIds;
        for (const LinkRow &row : unnamed)
            CheckWholeDriveRow(row);
    }
}

// ReFS (Windows 11's Dev Drives) can give two folders one 64-bit file index, where only their
// 128-bit identities differ. Wine gives every folder an index of its own, so the library's
// GetFileInformationByHandle answers one index for every folder named TWIN*: a walk must still
// enter a link to each of two such folders, where the index alone would pass over the second.
TEST_F(Locator, LinkTargetsSharingA64BitIndexAreBothWalked)
{
    const LinkRow byName = {
        "a walk by name",
        {"D:\\TARNWELL32\\BIN\\", "E:\\TWIN1\\X\\", "E:\\TWIN2\\Rellib30.DLL"},
        {{"D:\\TARNWELL32\\BIN\\L1", "E:\\TWIN1"}, {"D:\\TARNWELL32\\BIN\\L2", "E:\\TWIN2"}},
        "D:\\TARNWELL32\\",
        -1}; // E:\TWIN2 alone has no BIN: found only through the link
    const LinkRow wholeDrive = {"the whole-drive walk where no final path is named",
                                {"D:\\A\\", "G:\\TWIN1\\X\\", "G:\\TWIN2\\BIN\\Rellib30.DLL"},
                                {{"D:\\A\\L1", "G:\\TWIN1"}, {"D:\\A\\L2", "G:\\TWIN2"}},
                                "D:\\A\\L2\\",
                                -1}; // the CD-ROM is reached only through the link
    ASSERT_NE(RealGetFileInformationByHandle, nullptr);
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    g_twinsShareIndex = true;
    CheckWholeDriveRow(byName);
    g_finalPaths = FinalPaths::Missing;
    CheckWholeDriveRow(wholeDrive);
}

// The walks that go by name follow links wherever they lead, but none enters a link back to a
// folder it is inside or to a target it has entered before. Each case is laid out below the
// folder of each such walk ("$"), and searched without its links and with them: `extra` is
// how many more enumerations the links may cost each search through the tree.
TEST_F(Locator, WalksByNameEndAtLoopsAndFollowOtherLinks)
{
    const struct {
        const char *name;
        std::string folder;
        const char *paths; // [PATHS] of TW300.INI
        bool isIn;         // IsTarnwellInDirectory(folder), else FindTarnwell
        int searches;      // through the tree when nothing is found
    } walks[] = {
        {"the BIN beside the project folder", "D:\\PRJ", "PROJECT PATH=D:\\PRJ\\WORK", false, 1},
        {"a product folder", "D:\\TARNWELL32", "", false, 1},
        {"IsTarnwellInDirectory", "D:\\APP", "", true, 2}, // the marker, then PLANRUN.EXE
    };
    const struct {
        const char *what;
        std::vector<std::string> entries;
        std::vector<std::pair<std::string, std::string>> links; // link, target
        bool found;
        int extra; // -1: not compared
    } rows[] = {
        {"loops back to BIN and above it, listed before the marker",
         {"$\\WORK\\", "$\\BIN\\Z\\Rellib30.DLL"},
         {{"$\\BIN\\SUB", "$\\BIN"}, {"$\\BIN\\UP", "$"}},
         true,
         0},
        {"the same loops and no marker",
         {"$\\WORK\\", "$\\BIN\\Z\\"},
         {{"$\\BIN\\SUB", "$\\BIN"}, {"$\\BIN\\UP", "$"}},
         false,
         0},
        {"a link to a folder elsewhere is followed there",
         {"$\\WORK\\", "$\\BIN\\", "E:\\SHARED\\Rellib30.DLL"},
         {{"$\\BIN\\LIB", "E:\\SHARED"}},
         true,
         -1}, // found there instead of by the whole-drive walk
        {"two links to one folder: walked through the first only",
         {"$\\WORK\\", "$\\BIN\\", "E:\\SHARED\\SUB\\"},
         {{"$\\BIN\\L1", "E:\\SHARED"}, {"$\\BIN\\L2", "E:\\SHARED"}},
         false,
         2}, // SHARED and SUB
    };
    for (const auto &walk : walks) {
        ferrotest::PutWindowsIni("TW300.INI",
                                 std::string(kGoodIni) + "[PATHS]\r\n" + walk.paths + "\r\n");
        auto at = [&walk](const std::string &path) {
            return path[0] == '$' ? walk.folder + path.substr(1) : path;
        };
        auto search = [&walk]() {
            SetCurrentDirectoryA("C:\\");
            if (!walk.isIn)
                return Find();
            FindResult r = {IsIn(walk.folder.c_str()), "", false, true};
            SetCurrentDirectoryA("C:\\");
            return r;
        };
        for (const auto &row : rows) {
            std::string what = std::string(walk.name) + ": " + row.what;
            for (char letter : {'D', 'E'})
                ferrotest::ClearDrive(letter);
            for (const std::string &entry : row.entries)
                Make(at(entry));
            search();
            int plainOpened = g_trace.opened;
            ScopedLinks links;
            for (const auto &link : row.links)
                ASSERT_TRUE(links.Make(at(link.first), at(link.second))) << what;

            FindResult r;
            EXPECT_TRUE(EndsInTime(&links, [&] { r = search(); })) << what;
            EXPECT_EQ(r.result, row.found ? 1 : 0) << what;
            if (!walk.isIn) {
                EXPECT_EQ(r.text, row.found ? walk.folder + "\\" : "<untouched>") << what;
            }
            if (row.extra >= 0) {
                EXPECT_EQ(g_trace.opened, plainOpened + row.extra * (row.found ? 1 : walk.searches))
                    << what;
            }
        }
    }
}

TEST_F(Locator, FirstAppletEntryMustNameAnExecutable)
{
    const struct {
        const char *ini; // nullptr: no TW300.INI at all
        int result;
    } rows[] = {
        {nullptr, 0},
        {"[OTHER]\r\nPlan=Planner,PLANRUN.EXE\r\n", 0},
        {"[APPLETS]\r\n[OTHER]\r\nPlan=Planner,PLANRUN.EXE\r\n", 0},
        {"[APPLETS]\r\nempty=Planner,PLANRUN.EXE\r\n", 0},
        {"[APPLETS]\r\nPlan=EMPTY\r\n", 0},
        {"[APPLETS]\r\nPlan=Empty\r\nSched=Sched,SCHED.EXE\r\n", 0},
        {"[APPLETS]\r\nPlan=\r\n", 0},
        {"[APPLETS]\r\nPlan=Planner\r\n", 0},
        {"[APPLETS]\r\nPlan=PLANRUN.EXE\r\n", 0},
        {"[APPLETS]\r\nPlan=Planner;PLANRUN.EXE,x\r\n", 0},
        {"[APPLETS]\r\nPlan=PLANRUN.EXE\r\nSched=Sched,SCHED.EXE\r\n", 0},
        {"[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\nSched=EMPTY\r\n", 1},
        {"[applets]\r\nplan=planner,planrun.exe\r\n", 1},
        {"[APPLETS]\r\nPlan=Planner,PLANRUN.EXE /x ,y\r\n", 1},
        {"[APPLETS]\r\nPlan=Planner, NOT THERE.EXE\r\n", 1}, // the search is for the marker
    };
    Make("D:\\TARNWELL32\\BIN\\Rellib30.DLL");
    ASSERT_TRUE(ferrotest::MakeDirs("C:\\TWTEST\\HERE"));
    for (const auto &row : rows) {
        const char *what = row.ini ? row.ini : "no TW300.INI";
        if (row.ini)
            ferrotest::PutWindowsIni("TW300.INI", row.ini);
        else
            ferrotest::RemoveWindowsIni("TW300.INI");
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\TWTEST\\HERE"));
        FindResult r = Find();
        EXPECT_EQ(r.result, row.result) << what;
        if (row.result == 0) {
            EXPECT_TRUE(r.untouched) << what;
            EXPECT_EQ(g_trace.opened, 0) << what << ": searched";
            EXPECT_TRUE(g_trace.currentDrives.empty()) << what << ": moved";
        } else {
            EXPECT_EQ(r.text, "D:\\TARNWELL32\\") << what;
        }
        EXPECT_EQ(CurrentDirectory(), "C:\\TWTEST\\HERE") << what;
    }
    // A first value whose ".EXE" lies beyond the 99 characters read does not name one.
    ferrotest::PutWindowsIni("TW300.INI",
                             "[APPLETS]\r\nPlan=" + std::string(95, 'x') + ",P.EXE\r\n");
    EXPECT_EQ(Find().result, 0);
    ferrotest::PutWindowsIni("TW300.INI",
                             "[APPLETS]\r\nPlan=" + std::string(92, 'x') + ",P.EXE\r\n");
    EXPECT_EQ(Find().result, 1);
}

TEST_F(Locator, SettingsFileIsReadAgainOnEveryCall)
{
    Make("E:\\TARNWL\\BIN\\Rellib30.DLL");
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    FindResult first = Find();
    FindResult second = Find();
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.text, second.text);
    ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\nPlan=Planner\r\n");
    EXPECT_EQ(Find().result, 0);
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    EXPECT_EQ(Find().result, 1);
    EXPECT_EQ(kit::FindTarnwell(nullptr), 0);
}

// Where UAC redirects an old program's writes to the Windows directory, the user's current
// TW300.INI is the VirtualStore copy, and the elevated engine would see only the stale one or
// none: the locator reads that copy wherever it exists, for each of its reads. Wine redirects
// nothing, so the tests put the copy there themselves. The copies name different project
// folders and applet executables, so the answers show which one was read.
TEST_F(Locator, EarlierSettingsFileFromTheUsersVirtualStore)
{
    MakeAll({"D:\\STORE\\BIN\\TOOLS\\SCHED.EXE", "D:\\WIN\\BIN\\PLANRUN.EXE", "E:\\NEW\\WORK\\",
             "E:\\NEW\\BIN\\Rellib30.DLL", "F:\\OLD\\WORK\\", "F:\\OLD\\BIN\\Rellib30.DLL"});
    const std::string windowsCopy = "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n"
                                    "[PATHS]\r\nPROJECT PATH=E:\\NEW\\WORK\r\n";
    const std::string storeCopy = "[APPLETS]\r\nSched=Scheduler,SCHED.EXE\r\n"
                                  "[PATHS]\r\nPROJECT PATH=F:\\OLD\\WORK\r\n";
    const std::string storeWithoutApplets = "[PATHS]\r\nPROJECT PATH=F:\\OLD\\WORK\r\n";
    const std::string aFolder = "<a folder of that name>";

    // What each copy, once read, makes of the fixture.
    enum Read { kWindows, kStore, kStoreWithoutApplets, kNeither };
    const struct {
        int found;
        const char *root;
        int storeIsIn, windowsIsIn; // IsTarnwellInDirectory of D:\STORE and of D:\WIN
    } answers[] = {
        {1, "E:\\NEW\\", 0, 1},
        {1, "F:\\OLD\\", 1, 0},
        {0, "<untouched>", 0, 0},
        {0, "<untouched>", 0, 0},
    };
    const struct {
        const char *what;
        const std::string *windows; // the Windows directory's TW300.INI; nullptr: none
        const std::string *store;   // the VirtualStore's; nullptr: none
        Read read;                  // where the user's VirtualStore is found
        Read readWithoutStore;      // where it is not
    } rows[] = {
        {"only in the VirtualStore", nullptr, &storeCopy, kStore, kNeither},
        {"in both: the VirtualStore's", &windowsCopy, &storeCopy, kStore, kWindows},
        {"only in the Windows directory", &windowsCopy, nullptr, kWindows, kWindows},
        {"a folder of that name in the VirtualStore", &windowsCopy, &aFolder, kWindows, kWindows},
        {"in both, the VirtualStore's without applets: still the one read", &windowsCopy,
         &storeWithoutApplets, kStoreWithoutApplets, kWindows},
    };
    char localAppData[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", localAppData, MAX_PATH);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    ferrotest::TempDir elsewhere("appdata");
    const struct {
        const char *what;
        const char *localAppData;
        bool storeFound;
    } users[] = {
        {"LOCALAPPDATA", localAppData, true},
        {"no LOCALAPPDATA: the shell's folder", nullptr, true},
        {"LOCALAPPDATA without a VirtualStore", elsewhere.path().c_str(), false},
    };
    for (const auto &user : users) {
        for (const auto &row : rows) {
            std::string what = std::string(user.what) + ": " + row.what;
            if (row.windows)
                ferrotest::PutWindowsIni("TW300.INI", *row.windows);
            else
                ferrotest::RemoveWindowsIni("TW300.INI");
            if (row.store == &aFolder)
                ASSERT_TRUE(ferrotest::MakeDirs(ferrotest::VirtualStoreFile("TW300.INI")));
            else if (row.store)
                ferrotest::PutVirtualStoreIni("TW300.INI", *row.store);
            SetEnvironmentVariableA("LOCALAPPDATA", user.localAppData);

            const auto &expected = answers[user.storeFound ? row.read : row.readWithoutStore];
            FindResult r = Find();
            EXPECT_EQ(r.result, expected.found) << what;
            EXPECT_EQ(r.text, expected.root) << what;
            EXPECT_EQ(IsIn("D:\\STORE"), expected.storeIsIn) << what;
            EXPECT_EQ(IsIn("D:\\WIN"), expected.windowsIsIn) << what;
            SetCurrentDirectoryA("C:\\");

            SetEnvironmentVariableA("LOCALAPPDATA", localAppData);
            ferrotest::RemoveVirtualStoreIni("TW300.INI");
            ferrotest::RemoveTree(ferrotest::VirtualStoreFile("TW300.INI"));
        }
    }
}

// Where setup runs as another user than the one at the desktop (an administrator's name given
// to a standard user's consent prompt), the desktop user's VirtualStore copy of TW300.INI holds
// the current settings and is read first, then the caller's, then the Windows directory's.
// Wine has one user and no elevation: the seams of desktop_user_seam.h make the shell another
// user's and answer a folder made here. Where there is no shell, its process cannot be opened,
// or its user is the caller, the caller's copy is read as before.
TEST_F(Locator, EarlierSettingsFileOfTheUserAtTheDesktop)
{
    ASSERT_TRUE(desktop::Installed());
    MakeAll({"D:\\DESK\\BIN\\DESK.EXE", "D:\\STORE\\BIN\\SCHED.EXE", "D:\\WIN\\BIN\\PLANRUN.EXE",
             "E:\\DESK\\WORK\\", "E:\\DESK\\BIN\\Rellib30.DLL", "E:\\NEW\\WORK\\",
             "E:\\NEW\\BIN\\Rellib30.DLL", "F:\\OLD\\WORK\\", "F:\\OLD\\BIN\\Rellib30.DLL"});
    const std::string windowsCopy = "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n"
                                    "[PATHS]\r\nPROJECT PATH=E:\\NEW\\WORK\r\n";
    const std::string callerCopy = "[APPLETS]\r\nSched=Scheduler,SCHED.EXE\r\n"
                                   "[PATHS]\r\nPROJECT PATH=F:\\OLD\\WORK\r\n";
    const std::string desktopCopy = "[APPLETS]\r\nDesk=Desk,DESK.EXE\r\n"
                                    "[PATHS]\r\nPROJECT PATH=E:\\DESK\\WORK\r\n";
    const std::string aFolder = "<a folder of that name>";

    // What each copy, once read, makes of the fixture: FindTarnwell's answer, and
    // IsTarnwellInDirectory of D:\DESK, D:\STORE and D:\WIN.
    enum Read { kDesktop, kCaller, kWindows };
    const struct {
        int found;
        const char *root;
        int deskIsIn, storeIsIn, windowsIsIn;
    } answers[] = {
        {1, "E:\\DESK\\", 1, 0, 0},
        {1, "F:\\OLD\\", 0, 1, 0},
        {1, "E:\\NEW\\", 0, 0, 1},
    };
    const struct {
        const char *what;
        const std::string *desktop; // the desktop user's copy; nullptr: none
        const std::string *caller;  // the caller's copy; nullptr: none
        Read read;                  // with another user at the desktop
        Read readAsBefore;          // otherwise
    } rows[] = {
        {"in all three: the desktop user's", &desktopCopy, &callerCopy, kDesktop, kCaller},
        {"the desktop user's and the Windows directory's", &desktopCopy, nullptr, kDesktop,
         kWindows},
        {"none for the desktop user: the caller's", nullptr, &callerCopy, kCaller, kCaller},
        {"a folder of that name for the desktop user", &aFolder, &callerCopy, kCaller, kCaller},
        {"the Windows directory's alone", nullptr, nullptr, kWindows, kWindows},
    };
    const struct {
        const char *what;
        desktop::Desktop desktop;
        bool another;
    } desktops[] = {
        {"another user", desktop::Desktop::Another, true},
        {"another user, limited query refused (XP)", desktop::Desktop::AnotherXp, true},
        {"no shell window", desktop::Desktop::NoShell, false},
        {"the shell's process cannot be opened", desktop::Desktop::Unopenable, false},
        {"the caller at the desktop", desktop::Desktop::Same, false},
    };
    ferrotest::TempDir other("desktopuser");
    const std::string desktopFile = desktop::StoreFile(other.path(), "TW300.INI");
    ASSERT_TRUE(ferrotest::MakeDirs(desktopFile.substr(0, desktopFile.rfind('\\'))));
    ferrotest::PutWindowsIni("TW300.INI", windowsCopy);
    for (const auto &d : desktops) {
        for (const auto &row : rows) {
            std::string what = std::string(d.what) + ": " + row.what;
            if (row.desktop == &aFolder)
                ASSERT_TRUE(ferrotest::MakeDirs(desktopFile));
            else if (row.desktop)
                ferrotest::PutIni(desktopFile, *row.desktop);
            if (row.caller)
                ferrotest::PutVirtualStoreIni("TW300.INI", *row.caller);
            desktop::Use(d.desktop, other.path());

            const auto &expected = answers[d.another ? row.read : row.readAsBefore];
            FindResult r = Find();
            EXPECT_EQ(r.result, expected.found) << what;
            EXPECT_EQ(r.text, expected.root) << what;
            EXPECT_EQ(IsIn("D:\\DESK"), expected.deskIsIn) << what;
            EXPECT_EQ(IsIn("D:\\STORE"), expected.storeIsIn) << what;
            EXPECT_EQ(IsIn("D:\\WIN"), expected.windowsIsIn) << what;
            EXPECT_TRUE(desktop::g_open.empty()) << what << ": process or token handles left open";
            SetCurrentDirectoryA("C:\\");

            desktop::Use(desktop::Desktop::Real);
            ferrotest::RemoveIni(desktopFile);
            ferrotest::RemoveTree(desktopFile);
            ferrotest::RemoveVirtualStoreIni("TW300.INI");
        }
    }
}

TEST_F(Locator, CallersDriveAndEveryDrivesDirectoryArePutBack)
{
    ferrotest::TempDir caller("caller");
    MakeAll({"D:\\DCUR\\IN\\", "E:\\ECUR\\", "F:\\FCUR\\"});
    const struct {
        const char *what;
        const char *projectPath;
        std::vector<std::string> entries;
        int result;
    } scenarios[] = {
        {"nothing found: every fixed drive walked", "", {}, 0},
        {"found in a product folder of E:", "", {"E:\\TARNWL\\BIN\\Rellib30.DLL"}, 1},
        {"found by the whole-drive walk of E:", "", {"E:\\X\\BIN\\Rellib30.DLL"}, 1},
        {"found beside a project folder on E:",
         "E:\\PRJ\\WORK",
         {"E:\\PRJ\\WORK\\", "E:\\PRJ\\BIN\\Rellib30.DLL"},
         1},
        {"project folder on E: without a BIN",
         "E:\\ECUR",
         {"F:\\TARNWELL32\\BIN\\Rellib30.DLL"},
         1},
    };
    // Where the caller's own drive has no remembered directory (a directory set without the
    // runtime), the library still leaves one behind: the caller can come back to it later.
    const struct {
        const char *cwd;
        const char *c;
        const char *d;      // "=D:" before the call, nullptr for none
        const char *dAfter; // D:'s directory once the caller has moved to C:
    } callers[] = {
        {caller.path().c_str(), caller.path().c_str(), "D:\\DCUR", "D:\\DCUR"},
        {"D:\\DCUR\\IN", caller.path().c_str(), "D:\\DCUR\\IN", "D:\\DCUR\\IN"},
        {"D:\\DCUR\\IN", caller.path().c_str(), nullptr, "D:\\DCUR\\IN"},
    };
    for (const auto &from : callers) {
        for (const auto &row : scenarios) {
            ferrotest::PutWindowsIni("TW300.INI", std::string(kGoodIni) +
                                                      "[PATHS]\r\nPROJECT PATH=" + row.projectPath +
                                                      "\r\n");
            MakeAll(row.entries);
            SetDriveDirectory('C', from.c);
            SetDriveDirectory('D', from.d);
            SetDriveDirectory('E', "E:\\ECUR");
            SetDriveDirectory('F', NULL);
            ASSERT_TRUE(SetCurrentDirectoryA(from.cwd));

            std::string what =
                std::string(row.what) + " (from " + from.cwd + (from.d ? "" : ", no =D:") + ")";
            EXPECT_EQ(Find().result, row.result) << what;
            EXPECT_EQ(CurrentDirectory(), from.cwd) << what;
            EXPECT_EQ(DriveDirectory('C'), from.c) << what;
            EXPECT_EQ(DriveDirectory('E'), "E:\\ECUR") << what;
            EXPECT_EQ(DriveDirectory('F'), "F:\\") << what;
            ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
            EXPECT_EQ(DriveDirectory('D'), from.dAfter) << what;
            SetCurrentDirectoryA("C:\\");
            for (const std::string &entry : row.entries)
                ferrotest::RemoveTree(entry.substr(0, entry.find('\\', 3)));
        }
    }
}

TEST_F(Locator, OneEnumerationPerLevelAllClosed)
{
    // Eleven levels below a product folder, a side branch at each, the marker at the bottom.
    std::string deep = "D:\\TARNWELL32\\BIN";
    for (int level = 0; level < 10; ++level) {
        Make(deep + "\\A\\F.DAT");
        deep += "\\L";
    }
    Make(deep + "\\Rellib30.DLL");
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    FindResult r = Find();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.text, "D:\\TARNWELL32\\");
    EXPECT_EQ(g_trace.open, 0);
    EXPECT_EQ(g_trace.maxOpen, 11) << "one per level: BIN and ten L";

    // Found at the top of a deep walk too: the levels above the find are closed as well.
    ferrotest::ClearDrive('D');
    Make("D:\\TARNWELL32\\BIN\\A\\B\\C\\Rellib30.DLL");
    r = Find();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(g_trace.open, 0);
}

// ---- IsTarnwellInDirectory ----------------------------------------------------------------

TEST_F(Locator, IsInDirectoryExaminesTheBinFolderOfEachDirectoryForm)
{
    ferrotest::TempDir tmp("isin");
    // 0x95 0x5C ends in the backslash's code: in a double-byte code page (932) a folder's last
    // character, which still needs its backslash; in a Western one a character and a backslash.
    const std::string trail = "\x95\x5C";
    const std::string trailFolder = tmp / (trail + (IsDBCSLeadByte(0x95) ? "\\" : ""));
    MakeAll({"D:\\BIN\\Rellib30.DLL", tmp / "APP\\BIN\\SUB\\Rellib30.DLL", tmp / "EMPTY\\BIN\\",
             tmp / "NOBIN\\Rellib30.DLL", "E:\\HERE\\BIN\\Rellib30.DLL",
             trailFolder + "BIN\\Rellib30.DLL"});
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    std::string lower = tmp / "app";
    CharLowerBuffA(&lower[0], (DWORD)lower.size());
    const struct {
        std::string cwd;
        std::string dir;
        int result;
    } rows[] = {
        {tmp.path(), "D:", 1},
        {tmp.path(), "D:\\", 1},
        {tmp.path(), "d:\\", 1},
        {tmp.path(), tmp / "APP", 1},
        {tmp.path(), tmp / "APP\\", 1},
        {tmp.path(), lower, 1},
        {tmp.path(), "APP", 1},
        {tmp.path(), tmp / "EMPTY", 0},
        {tmp.path(), tmp / "NOBIN", 0},
        {tmp.path(), tmp / "NONE", 0},
        {tmp.path(), tmp / trail, 1}, // its last character's second byte is 0x5C
        {"E:\\HERE", "", 1},
        {"E:\\HERE\\BIN", "", 0},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(SetCurrentDirectoryA(row.cwd.c_str()));
        EXPECT_EQ(IsIn(row.dir.c_str()), row.result) << row.dir << " from " << row.cwd;
    }
    SetCurrentDirectoryA("C:\\");
}

TEST_F(Locator, IsInDirectoryCountsListedAppletExecutables)
{
    const struct {
        std::string applets;
        int result;
    } rows[] = {
        {"A=EMPTY\r\nB=No executable\r\nC=Plan;PLANRUN.EXE\r\nD=Gone,MISSING.EXE\r\n"
         "E=Scheduler,sched.exe -q\r\n",
         1},
        {"A=Scheduler, SCHED.EXE\r\n", 0},
        {"A=Scheduler,SCHED.EXEC.EXE\r\n", 1},
        {"A=a,b,SCHED.EXE\r\n", 1},
        {"A=Scheduler,SCHED.EX\r\n", 0},
        {"A=Folder,TOOLS.EXE\r\n", 0},  // a folder of that name is no executable
        {"A=Hidden,HIDDEN.EXE\r\n", 0}, // a hidden one is passed over
        {"EMPTY=Scheduler,SCHED.EXE\r\n", 0},
        {"A=" + std::string(95, 'x') + ",SCHED.EXE\r\n", 0}, // cut at 99 before its ".EXE"
        // In Shift-JIS (932) 0x83 0x61 is one character whose second byte is the code of a:
        // upper-casing it byte by byte would name another file.
        {"A=Planner,\x83\x61.EXE\r\n", 1},
    };
    MakeAll({"D:\\APP\\BIN\\TOOLS\\SCHED.EXE", "D:\\APP\\BIN\\TOOLS.EXE\\",
             "D:\\APP\\BIN\\HIDDEN.EXE|h", "D:\\APP\\BIN\\\x83\x61.EXE"});
    for (const auto &row : rows) {
        ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\n" + row.applets);
        EXPECT_EQ(IsIn("D:\\APP"), row.result) << row.applets;
    }
    // The marker file counts on its own, hidden or below a hidden folder it does not.
    ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\nA=EMPTY\r\n");
    Make("D:\\APP\\BIN\\X\\|h");
    Make("D:\\APP\\BIN\\X\\Rellib30.DLL");
    Make("D:\\APP\\BIN\\Rellib30.DLL|h");
    EXPECT_EQ(IsIn("D:\\APP"), 0);
    Make("D:\\APP\\BIN\\TOOLS\\rellib30.dll");
    EXPECT_EQ(IsIn("D:\\APP"), 1);
}

TEST_F(Locator, IsInDirectoryLeavesTheArgumentsDriveCurrent)
{
    ferrotest::TempDir caller("isindrive");
    MakeAll({"D:\\DCUR\\", "D:\\APP\\BIN\\Rellib30.DLL", "D:\\NOBIN\\", caller / "APP\\BIN\\"});
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    const std::string tooLong = "D:\\" + std::string(300, 'L');
    const std::string justTooLong = "D:\\" + std::string(253, 'L');
    const std::string longest = "D:\\" + std::string(252, 'L'); // 255 characters: accepted
    const struct {
        const char *dir;
        int result;
        const char *cwdAfter; // nullptr: the caller's directory
    } rows[] = {
        {"D:\\APP", 1, "D:\\DCUR"},
        {"d:\\app\\", 1, "D:\\DCUR"},
        {"D:\\NOBIN", 0, "D:\\DCUR"}, // the drive stays current even when BIN is missing
        {"D:\\NOWHERE", 0, "D:\\DCUR"},
        {"APP", 0, nullptr},     // no drive: the current directory stays
        {"Q:\\APP", 0, nullptr}, // no such drive: nothing moves
        {"1:\\APP", 0, nullptr},
        {tooLong.c_str(), 0, nullptr}, // refused before anything moves
        {justTooLong.c_str(), 0, nullptr},
        {longest.c_str(), 0, "D:\\DCUR"}, // examined: its drive becomes current
        {nullptr, 0, nullptr},
    };
    for (const auto &row : rows) {
        std::string what = row.dir ? std::string(row.dir).substr(0, 40) : "null";
        SetDriveDirectory('D', "D:\\DCUR");
        SetDriveDirectory('C', caller.path().c_str());
        ASSERT_TRUE(SetCurrentDirectoryA(caller.path().c_str()));
        EXPECT_EQ(IsIn(row.dir), row.result) << what;
        std::string expected = row.cwdAfter ? row.cwdAfter : caller.path();
        EXPECT_EQ(CurrentDirectory(), expected) << what;
        EXPECT_EQ(DriveDirectory('D'), "D:\\DCUR") << what;
        EXPECT_EQ(DriveDirectory('C'), caller.path()) << what;
    }
    // With no applets listed nothing at all is done, not even the drive change.
    ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\n");
    ASSERT_TRUE(SetCurrentDirectoryA(caller.path().c_str()));
    EXPECT_EQ(IsIn("D:\\APP"), 0);
    EXPECT_EQ(CurrentDirectory(), caller.path());
    EXPECT_TRUE(g_trace.currentDrives.empty());
    ferrotest::RemoveWindowsIni("TW300.INI");
    EXPECT_EQ(IsIn("D:\\APP"), 0);
    EXPECT_EQ(CurrentDirectory(), caller.path());
    SetCurrentDirectoryA("C:\\");
}

// The sequence the engine's script goes through: IsTarnwellInDirectory moves to the drive of
// its argument, FindTarnwell puts back whatever it finds current.
TEST_F(Locator, EngineSequenceFromASetupDirectory)
{
    MakeAll({"C:\\TWTEST\\SETUP\\", "D:\\DCUR\\", "D:\\TARNWELL32\\BIN\\Rellib30.DLL"});
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    SetDriveDirectory('D', "D:\\DCUR");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\TWTEST\\SETUP"));
    EXPECT_EQ(IsIn("D:\\TARNWELL32"), 1);
    EXPECT_EQ(CurrentDirectory(), "D:\\DCUR");
    EXPECT_EQ(DriveDirectory('C'), "C:\\TWTEST\\SETUP");

    ASSERT_TRUE(SetCurrentDirectoryA("C:\\TWTEST\\SETUP"));
    FindResult r = Find();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.text, "D:\\TARNWELL32\\");
    EXPECT_EQ(CurrentDirectory(), "C:\\TWTEST\\SETUP");
    EXPECT_EQ(DriveDirectory('D'), "D:\\DCUR");
    SetCurrentDirectoryA("C:\\");
}

} // namespace
