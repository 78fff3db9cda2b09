// The fixture of the locator tests (locator_*_test.cpp), which call FindTarnwell and
// IsTarnwellInDirectory against fixture trees on the test drives: C: (the prefix), D: E: F:
// (fixed), G: (CD-ROM) and H: (network), with TW300.INI in the Windows directory.
#ifndef LOCATOR_FIXTURE_H
#define LOCATOR_FIXTURE_H

#include "desktop_user_seam.h"
#include "kit_library.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using ferrotest::CurrentDirectory;

const char kGoodIni[] = "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n";

// ---- Seams on the library's imports ----------------------------------------------------

// The library's enumeration and directory functions are routed through counters, so that every
// test also sees that each enumeration was closed, which drives were made current, and what the
// library opened with CreateFileA. What Wine cannot show (the look-up of
// GetFileInformationByHandleEx, GetFileInformationByHandle, the reparse tags listed, the reparse
// data read and the names of volumes) can be answered by the tests, below.
struct Trace {
    int open = 0;                 // enumerations open right now
    int opened = 0;               // enumerations started during the call
    int maxOpen = 0;              // most enumerations open at once
    std::set<char> currentDrives; // drives that were current after a directory change
    std::vector<std::pair<std::string, DWORD>> opens; // the library's CreateFileA: path, flags
    int linksOpen = 0; // links opened as themselves (see WindowsLink) and not closed yet
};
extern Trace g_trace;

// What Windows gives of a directory link and Wine does not: Wine lists its links with no
// reparse tag, fails FSCTL_GET_REPARSE_POINT on them (4390), and mounts no volume into a
// folder. A link named in g_windowsLinks (by its full path) is listed with `tag` in
// dwReserved0; once the library has opened it as itself (FILE_FLAG_OPEN_REPARSE_POINT with
// FILE_FLAG_BACKUP_SEMANTICS, as Windows needs for a directory), FSCTL_GET_REPARSE_POINT on
// that handle gives `data`, cut to the caller's buffer as Windows cuts it; an empty `data` is
// left to Wine, which fails. g_volumeNames gives GetVolumePathNamesForVolumeNameA's list for a
// volume GUID path; any other volume is left to Wine.
struct WindowsLink {
    DWORD tag;
    std::vector<BYTE> data;
};
// Paths and volume names compared without regard to case, as Windows compares them.
struct NoCase {
    bool operator()(const std::string &a, const std::string &b) const
    {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    }
};
extern std::map<std::string, WindowsLink, NoCase> g_windowsLinks;
extern std::map<std::string, std::vector<std::string>, NoCase> g_volumeNames;

// A mount point's reparse data as Windows gives it, naming `substitute` (its print name empty).
std::vector<BYTE> MountPointData(const std::wstring &substitute,
                                 DWORD tag = 0xA0000003 /* IO_REPARSE_TAG_MOUNT_POINT */);

// What the library's own look-up of GetFileInformationByHandleEx gives it, and whether the
// 64-bit index of GetFileInformationByHandle is shared by every folder named TWIN*, as two
// folders of ReFS can share one while their 128-bit identities differ.
enum class FileIds {
    System,  // the system's function (Wine gives the 128-bit identity)
    Missing, // none, as on Windows XP and Vista and 7
    Failing, // one that gives no 128-bit identity, as for a FAT volume
};
extern FileIds g_fileIds;
extern bool g_twinsShareIndex;

// The library's own imports, which the seams call on (set once the seams are installed).
extern FARPROC(WINAPI *RealGetProcAddress)(HMODULE, LPCSTR);
extern BOOL(WINAPI *RealGetFileInformationByHandle)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);

// ---- Fixtures --------------------------------------------------------------------------

// The directory that is current on a drive, as Windows resolves "X:".
std::string DriveDirectory(char letter);

void SetDriveDirectory(char letter, const char *directory);

// Makes one fixture entry: "path" a file, "path\" a folder; attributes after '|':
// h hidden, r read-only, s system.
void Make(const std::string &entry);

void MakeAll(const std::vector<std::string> &entries);

struct FindResult {
    int result;
    std::string text;  // the buffer's text
    bool untouched;    // all 300 bytes as they were
    bool stayedInside; // nothing written past the 260 bytes the caller promises
};

// Calls FindTarnwell with a 300-byte buffer filled with a pattern; checks that every
// enumeration was closed again.
FindResult Find();

int IsIn(const char *directory);

// Installs the seams once; clears the test drives, the fixture folders of C: and every copy of
// TW300.INI before and after each test. The user's VirtualStore copy of TW300.INI is made by hand
// where a test needs it; a user at the desktop other than the caller, through the seams of
// desktop_user_seam.h (Wine has one user).
class Locator : public ::testing::Test
{
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    static void Clean();
};

#endif
