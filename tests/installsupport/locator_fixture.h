// The fixture of the locator tests (locator_*_test.cpp), which call FindTarnwell and
// IsTarnwellInDirectory against fixture trees on the test drives: C: (the prefix), D: E: F:
// (fixed), G: (CD-ROM) and H: (network), with TW300.INI in the Windows directory. The library's
// imports of the enumeration and directory functions are routed through counters, so every test
// also sees that each enumeration was closed and which drives were made current; its look-ups
// of GetFinalPathNameByHandleA and GetFileInformationByHandleEx, and its
// GetFileInformationByHandle, can be answered by the tests, for what Wine cannot show. The
// user's VirtualStore copy of TW300.INI is made by hand where a test needs it, and removed after
// each test. Wine has one user: a user at the desktop other than the caller is made through the
// seams of desktop_user_seam.h.
#ifndef LOCATOR_FIXTURE_H
#define LOCATOR_FIXTURE_H

#include "desktop_user_seam.h"
#include "kit_library.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using ferrotest::CurrentDirectory;

const char kGoodIni[] = "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n";

// ---- Seams on the library's imports ----------------------------------------------------

struct Trace {
    int open = 0;                 // enumerations open right now
    int opened = 0;               // enumerations started during the call
    int maxOpen = 0;              // most enumerations open at once
    std::set<char> currentDrives; // drives that were current after a directory change
};
extern Trace g_trace;

// What the library's own look-up of GetFinalPathNameByHandleA gives it.
enum class FinalPaths {
    System,   // the system's function
    Missing,  // none, as on Windows XP
    Unnamed,  // one that cannot name the target's volume
    MountedG, // the system's, but naming G: as a volume mounted into the folder D:\MNT\VOL
};
extern FinalPaths g_finalPaths;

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
// TW300.INI before and after each test.
class Locator : public ::testing::Test
{
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    static void Clean();
};

#endif
