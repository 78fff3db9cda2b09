// The locator tests' fixture: the seams on the library's imports and the fixture helpers
// (locator_fixture.h says what each is for).
#include "locator_fixture.h"

#include <winioctl.h>

#include <algorithm>
#include <string.h>

// Find and IsIn each replace this with a fresh Trace before calling the library, so a test reads
// the counts of its latest call only.
Trace g_trace;
std::map<std::string, WindowsLink, NoCase> g_windowsLinks;
std::map<std::string, std::vector<std::string>, NoCase> g_volumeNames;
FileIds g_fileIds = FileIds::System;
bool g_twinsShareIndex = false;
FARPROC(WINAPI *RealGetProcAddress)(HMODULE, LPCSTR);
BOOL(WINAPI *RealGetFileInformationByHandle)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);

namespace
{

// Clean removes just these trees from C:, which is never cleared as a whole. A test that makes
// another top-level folder on C: has to add it here, or it stays behind for the next test.
const char *const kCFixtures[] = {"C:\\TARNWELL32", "C:\\TARNWL", "C:\\TWTEST"};

// ---- Seams on the library's imports ----------------------------------------------------

HANDLE(WINAPI *RealFindFirstFileA)(LPCSTR, LPWIN32_FIND_DATAA);
BOOL(WINAPI *RealFindNextFileA)(HANDLE, LPWIN32_FIND_DATAA);
BOOL(WINAPI *RealFindClose)(HANDLE);
HANDLE(WINAPI *RealCreateFileA)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
BOOL(WINAPI *RealCloseHandle)(HANDLE);
BOOL(WINAPI *RealDeviceIoControl)
(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
BOOL(WINAPI *RealGetVolumePathNamesForVolumeNameA)(LPCSTR, LPCH, DWORD, PDWORD);
int(__cdecl *RealChdrive)(int);
int(__cdecl *RealChdir)(const char *);
BOOL(WINAPI *RealSetCurrentDirectoryA)(LPCSTR);

// Runs after every directory change, failed ones included, so a failed change records the drive
// that is still current. Letters are upper-cased so that "d:" and "D:" count as one drive, and a
// current directory on a share, which has no colon in second place, is not recorded.
void NoteCurrentDrive()
{
    char cwd[MAX_PATH];
    if (GetCurrentDirectoryA(MAX_PATH, cwd) && cwd[1] == ':')
        g_trace.currentDrives.insert(cwd[0] >= 'a' && cwd[0] <= 'z' ? cwd[0] - 'a' + 'A' : cwd[0]);
}

// The folder of each open enumeration (with its backslash), to name the entries it lists.
std::map<HANDLE, std::string> g_listed;
// The links opened as themselves, by handle: the key of each in g_windowsLinks.
std::map<HANDLE, std::string> g_openLinks;

// Gives a listed link the tag that Windows would list it with.
void ListAsWindows(HANDLE find, LPWIN32_FIND_DATAA data)
{
    // The count comes before g_listed[find] is read, since operator[] would add an empty folder
    // for an unknown handle.
    if (!(data->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || g_listed.count(find) == 0)
        return;
    // For the entry VOL in an enumeration of "D:\MNT\*" the key is "D:\MNT\" + "VOL". The map
    // ignores letter case, so the listing's spelling need not match the test's.
    auto link = g_windowsLinks.find(g_listed[find] + data->cFileName);
    if (link != g_windowsLinks.end())
        data->dwReserved0 = link->second.tag;
}

HANDLE WINAPI CountingFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    HANDLE h = RealFindFirstFileA(pattern, data);
    if (h != INVALID_HANDLE_VALUE) {
        ++g_trace.opened;
        // Raised before the comparison, so the peak includes the enumeration just opened. Failed
        // searches count nowhere, as they leave nothing to close.
        if (++g_trace.open > g_trace.maxOpen)
            g_trace.maxOpen = g_trace.open;
        const char *end = strrchr(pattern, '\\');
        // Keeps the backslash: "D:\MNT\*" is remembered as "D:\MNT\". The first entry is already
        // in data here, so it gets its tag at once; later ones get theirs in ListingFindNextFileA.
        g_listed[h] = end == nullptr ? "" : std::string(pattern, end + 1);
        ListAsWindows(h, data);
    }
    return h;
}

BOOL WINAPI ListingFindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data)
{
    BOOL ok = RealFindNextFileA(h, data);
    if (ok)
        ListAsWindows(h, data);
    return ok;
}

BOOL WINAPI CountingFindClose(HANDLE h)
{
    // Lowered on every call, whatever the real function answers, so closing one enumeration twice
    // leaves -1 and fails the check for 0 in Find and IsIn.
    --g_trace.open;
    // Forgotten before the real close, because the system may give the same handle value to the
    // next enumeration.
    g_listed.erase(h);
    return RealFindClose(h);
}

HANDLE WINAPI NotingCreateFileA(LPCSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model)
{
    // Noted before the real call, so an open that fails is still seen by tests that expect no open
    // at all.
    g_trace.opens.emplace_back(path, flags);
    HANDLE h = RealCreateFileA(path, access, share, security, disposition, flags, model);
    const DWORD asItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    // Both flags must be set. An open with only one of them is still in g_trace.opens, but its
    // handle gets no reparse data from ReparseDeviceIoControl and is not counted in linksOpen.
    if (h != INVALID_HANDLE_VALUE && (flags & asItself) == asItself &&
        g_windowsLinks.count(path) != 0) {
        g_openLinks[h] = path;
        ++g_trace.linksOpen;
    }
    return h;
}

BOOL WINAPI NotingCloseHandle(HANDLE h)
{
    // erase returns 0 for any handle that is not a noted link, so other closes leave the count
    // alone.
    if (g_openLinks.erase(h) != 0)
        --g_trace.linksOpen;
    return RealCloseHandle(h);
}

// FSCTL_GET_REPARSE_POINT on a link opened as itself: its data, as much as fits. Windows fails
// a buffer too small for the header with ERROR_INSUFFICIENT_BUFFER, and gives what fits of
// longer data with ERROR_MORE_DATA.
BOOL WINAPI ReparseDeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                   DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped)
{
    auto open = g_openLinks.find(h);
    // The end check has to stand before open->second is used. Other control codes and other
    // handles go straight to the system.
    if (code != FSCTL_GET_REPARSE_POINT || open == g_openLinks.end() ||
        g_windowsLinks[open->second].data.empty())
        return RealDeviceIoControl(h, code, in, inSize, out, outSize, returned, overlapped);
    const std::vector<BYTE> &data = g_windowsLinks[open->second].data;
    // 16 bytes are the header that MountPointData writes: a 4-byte tag, two words for length and
    // reserved, and four words of offsets and lengths.
    if (outSize < 16) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // With 40 bytes of data and a 16-byte buffer, 16 bytes are copied, the returned size is 16 and
    // the call fails with ERROR_MORE_DATA, so the caller has the header even though the call
    // failed.
    DWORD size = std::min<DWORD>(outSize, static_cast<DWORD>(data.size()));
    memcpy(out, data.data(), size);
    *returned = size;
    if (size < data.size()) {
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI NamingGetVolumePathNamesForVolumeNameA(LPCSTR volume, LPCH names, DWORD size,
                                                   PDWORD length)
{
    auto known = g_volumeNames.find(volume);
    if (known == g_volumeNames.end())
        return RealGetVolumePathNamesForVolumeNameA(volume, names, size, length);
    // Each name ends in a NUL and one more NUL ends the list: "D:\MNT\VOL\" and "G:\" take 11 + 1
    // + 3 + 1 + 1 = 17 bytes. That length is reported even when the buffer is too small, so the
    // caller can retry with enough room.
    std::string list;
    for (const std::string &name : known->second)
        list += name + '\0';
    list += '\0';
    *length = static_cast<DWORD>(list.size());
    if (list.size() > size) {
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    memcpy(names, list.data(), list.size());
    return TRUE;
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

BOOL WINAPI FailingFileInformationEx(HANDLE, int, LPVOID, DWORD)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL WINAPI TwinFileInformation(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info)
{
    BOOL ok = RealGetFileInformationByHandle(h, info);
    char path[MAX_PATH + 16];
    // The path is that of the folder the handle really refers to, so a folder reached through a
    // link is judged by its own name, not the link's. A result of sizeof path or more would mean
    // that the path did not fit.
    DWORD n = GetFinalPathNameByHandleA(h, path, sizeof path, 0);
    if (ok && g_twinsShareIndex && n > 0 && n < sizeof path) {
        const char *name = strrchr(path, '\\');
        if (name != nullptr && _strnicmp(name + 1, "TWIN", 4) == 0) {
            // Only the index is overwritten. The volume serial number stays, so folders on
            // different volumes can still be told apart.
            info->nFileIndexHigh = 0x00C0FFEE;
            info->nFileIndexLow = 0x0000BEEF;
        }
    }
    return ok;
}

FARPROC WINAPI SeamGetProcAddress(HMODULE module, LPCSTR name)
{
    // GetProcAddress also accepts an ordinal in place of the name pointer, with a value up to
    // 0xFFFF; comparing that as a string would read an invalid address.
    bool byName = reinterpret_cast<ULONG_PTR>(name) > 0xFFFF;
    if (!byName || g_fileIds == FileIds::System ||
        lstrcmpA(name, "GetFileInformationByHandleEx") != 0)
        return RealGetProcAddress(module, name);
    if (g_fileIds == FileIds::Failing)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&FailingFileInformationEx));
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

void InstallSeams()
{
    static bool done = false;
    // Without the library nothing is installed and done stays false. The Real pointers then stay
    // null, and SetUp fails each test instead of letting it call through them.
    if (done || kit::Library() == nullptr)
        return;
    done = true;
    kit::Seam("KERNEL32.dll", "FindFirstFileA", &CountingFindFirstFileA, &RealFindFirstFileA);
    kit::Seam("KERNEL32.dll", "FindNextFileA", &ListingFindNextFileA, &RealFindNextFileA);
    kit::Seam("KERNEL32.dll", "FindClose", &CountingFindClose, &RealFindClose);
    kit::Seam("KERNEL32.dll", "CreateFileA", &NotingCreateFileA, &RealCreateFileA);
    kit::Seam("KERNEL32.dll", "CloseHandle", &NotingCloseHandle, &RealCloseHandle);
    kit::Seam("KERNEL32.dll", "DeviceIoControl", &ReparseDeviceIoControl, &RealDeviceIoControl);
    kit::Seam("KERNEL32.dll", "GetVolumePathNamesForVolumeNameA",
              &NamingGetVolumePathNamesForVolumeNameA, &RealGetVolumePathNamesForVolumeNameA);
    kit::Seam("KERNEL32.dll", "SetCurrentDirectoryA", &TracingSetCurrentDirectoryA,
              &RealSetCurrentDirectoryA);
    // The seams see only calls made through the library's own imports, so changes made inside the
    // C runtime need these two besides SetCurrentDirectoryA.
    kit::Seam("msvcrt.dll", "_chdrive", &TracingChdrive, &RealChdrive);
    kit::Seam("msvcrt.dll", "_chdir", &TracingChdir, &RealChdir);
    kit::Seam("KERNEL32.dll", "GetProcAddress", &SeamGetProcAddress, &RealGetProcAddress);
    kit::Seam("KERNEL32.dll", "GetFileInformationByHandle", &TwinFileInformation,
              &RealGetFileInformationByHandle);
}

} // namespace

// ---- Fixtures --------------------------------------------------------------------------

std::vector<BYTE> MountPointData(const std::wstring &substitute, DWORD tag)
{
    // The tag, the length of what follows it, a reserved word, then the offsets and lengths
    // of the substitute and print names (bytes, in the path buffer), then that buffer: the
    // substitute name and its NUL, and an empty print name and its NUL.
    WORD nameSize = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    WORD pathsSize = static_cast<WORD>(nameSize + 2 * sizeof(WCHAR));
    WORD words[] = {static_cast<WORD>(8 + pathsSize),
                    0,
                    0,
                    nameSize,
                    static_cast<WORD>(nameSize + sizeof(WCHAR)),
                    0};
    // The zero fill supplies both NULs, so only the name itself is copied below.
    std::vector<BYTE> data(16 + pathsSize, 0);
    memcpy(&data[0], &tag, sizeof tag);
    memcpy(&data[4], words, sizeof words);
    memcpy(&data[16], substitute.data(), nameSize);
    return data;
}

std::string DriveDirectory(char letter)
{
    char drive[3] = {letter, ':', '\0'};
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(drive, MAX_PATH, full, NULL);
    std::string path(full, n);
    // A root such as "F:\" is 3 characters long and keeps its backslash.
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

void SetDriveDirectory(char letter, const char *directory)
{
    // Windows remembers a drive's directory in an environment variable named like "=D:". A null
    // directory deletes it, after which "D:" resolves to the root.
    char name[4] = {'=', letter, ':', '\0'};
    SetEnvironmentVariableA(name, directory);
}

void Make(const std::string &entry)
{
    // "D:\APP\BIN\X\|h" splits into the folder "D:\APP\BIN\X\" and the flags "|h". The path must
    // not be empty and needs a backslash, from which a file's parent folder is taken.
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
    // A failed assertion inside Make ends that call only; the loop goes on with the next entry and
    // the test is marked as failed.
    for (const std::string &entry : entries)
        Make(entry);
}

FindResult Find()
{
    char buffer[300];
    // The pattern shows which bytes were written, and the 40 bytes past MAX_PATH catch an overrun
    // without harming the stack.
    memset(buffer, 0xA5, sizeof buffer);
    g_trace = Trace();
    FindResult r;
    r.result = kit::FindTarnwell(buffer);
    EXPECT_EQ(g_trace.open, 0) << "enumerations left open";
    EXPECT_EQ(g_trace.linksOpen, 0) << "links left open";
    r.untouched = true;
    for (size_t i = 0; i < sizeof buffer; ++i)
        r.untouched = r.untouched && (BYTE)buffer[i] == 0xA5;
    r.stayedInside = true;
    for (size_t i = MAX_PATH; i < sizeof buffer; ++i)
        r.stayedInside = r.stayedInside && (BYTE)buffer[i] == 0xA5;
    // strnlen stops at 260, so text without a NUL cannot run on into the guard bytes.
    r.text = r.untouched ? "<untouched>" : std::string(buffer, strnlen(buffer, MAX_PATH));
    // Byte 259 started as 0xA5, so a call that writes anything must itself set the last promised
    // byte to zero, even for a short answer.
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
    ASSERT_NE(RealFindFirstFileA, nullptr);
    ASSERT_NE(RealFindNextFileA, nullptr);
    ASSERT_NE(RealFindClose, nullptr);
    ASSERT_NE(RealCreateFileA, nullptr);
    ASSERT_NE(RealCloseHandle, nullptr);
    ASSERT_NE(RealDeviceIoControl, nullptr);
    ASSERT_NE(RealGetVolumePathNamesForVolumeNameA, nullptr);
    Clean();
}

void Locator::TearDown()
{
    // The simulated links, names and identities are global, so they are dropped here, or they
    // would answer the next test's calls too.
    g_windowsLinks.clear();
    g_volumeNames.clear();
    g_fileIds = FileIds::System;
    g_twinsShareIndex = false;
    desktop::Use(desktop::Desktop::Real);
    Clean();
}

void Locator::Clean()
{
    // Done first, because Windows does not remove a folder that is a process's current directory.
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
