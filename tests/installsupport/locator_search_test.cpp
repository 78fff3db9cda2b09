// FindTarnwell's search: which installation the search order reports, where the installation's
// root is cut, paths longer than the buffer, and one enumeration open per level of a walk.
#include "locator_fixture.h"

namespace
{

// A folder path of any length, made through the long-path form of the wide API.
void MakeLongFolder(const std::string &path)
{
    // The prefix lifts the MAX_PATH limit but also turns off the system's own tidying of paths, so
    // the path must be absolute and written with single backslashes.
    std::wstring wide = L"\\\\?\\";
    for (size_t i = 0; i < path.size(); ++i) {
        // Each byte becomes one wide character, with no code page conversion, so the path has to
        // be plain ASCII. The unsigned cast keeps a byte above 0x7F from being sign-extended.
        wide += (wchar_t)(unsigned char)path[i];
        // CreateDirectoryW makes one level at a time, so every parent is made on the way. The test
        // on i skips the backslash of the root at index 2: for D:\T\BIN the first folder made is
        // D:\T\, at index 4. Results are ignored because a parent may exist already.
        if (path[i] == '\\' && i > 2)
            CreateDirectoryW(wide.c_str(), NULL);
    }
    // No backslash follows the last folder, so the loop has not made it.
    CreateDirectoryW(wide.c_str(), NULL);
}

// Makes an empty file and the folders above it. A failed ASSERT leaves only this helper, and the
// calling test runs on with the failure recorded.
void MakeLongFile(const std::string &path)
{
    // The folders come first, since CreateFileW does not create missing ones.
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
        // Closed before the folder is removed, since an open enumeration keeps the folder in use.
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

// Each row sets up rival markers, and the reported path shows which one won. The rows together
// expect this order: the BIN beside the project folder, then the product folders drive by drive,
// with TARNWELL32 before TARNWL on each, then whole-drive walks in letter order.
TEST_F(Locator, SearchOrderDecidesWhichInstallationIsReported)
{
    const struct {
        const char *what;
        const char *projectPath;
        std::vector<std::string> entries;
        int result;
        // A null text means that the buffer must stay untouched. Result 0 with a text means that a
        // marker was found with no BIN folder above it: D:\Q\Rellib30.DLL ends the search and
        // comes back whole, although D:\Q\ZZZ\BIN holds another.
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
        // Some rows put folders on C: as well, so clearing the test drives alone would let one
        // row's marker answer for the next. It also removes TW300.INI, which is why the file is
        // written afterwards.
        Clean();
        ferrotest::PutWindowsIni("TW300.INI", std::string(kGoodIni) + "[PATHS]\r\nPROJECT PATH=" +
                                                  row.projectPath + "\r\n");
        MakeAll(row.entries);
        FindResult r = Find();
        EXPECT_EQ(r.result, row.result) << row.what;
        EXPECT_EQ(r.text, row.text ? row.text : "<untouched>") << row.what;
        EXPECT_TRUE(r.stayedInside) << row.what;
        // The row whose project folder names no drive counts on C: being current.
        EXPECT_EQ(CurrentDirectory(), "C:\\") << row.what;
        // The trace also catches a drive that was made current and left again, which the check of
        // the final directory cannot see.
        for (char letter : {'G', 'H', 'K'})
            EXPECT_EQ(g_trace.currentDrives.count(letter), 0u) << row.what << ": " << letter;
    }
}

// Only a whole folder name counts as BIN, in either case, and the first one from the left wins:
// D:\X\BIN.OLD\BINS\BIN\TOOLS\BIN is cut to D:\X\BIN.OLD\BINS\. With no such folder the result is
// 0 and the marker's full path is the text.
TEST_F(Locator, InstallationRootEndsBeforeTheFirstFolderNamedBin)
{
    const struct {
        const char *marker;
        int result;
        // The literals of the last row are split after \x5C because the B of BIN is a hexadecimal
        // digit and would be read as part of the escape.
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
        // The search ends at the first marker, so one left by an earlier row could answer for this
        // one.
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
    // The folder is 9 + 120 + 1 + 120 = 250 characters long, and the backslash and file name add
    // 13.
    MakeLongFile(folder + "\\Rellib30.DLL");
    std::string full = folder + "\\Rellib30.DLL";
    // Guards the case itself: at 259 characters or fewer nothing would be cut.
    ASSERT_EQ(full.size(), 263u);

    FindResult r = Find();
    EXPECT_EQ(r.result, 1);
    // BIN lies near the start, within the part that is kept, so the root is still found.
    EXPECT_EQ(r.text, "D:\\T\\");
    EXPECT_TRUE(r.stayedInside);

    // Without a BIN folder the cut path itself comes back.
    RemoveLongTree(L"\\\\?\\D:\\T");
    // Again 250 characters, 5 + 120 + 1 + 124, so the marker's path is 263 long here too.
    std::string plain = "D:\\U\\" + std::string(120, 'C') + "\\" + std::string(124, 'D');
    MakeLongFile(plain + "\\Rellib30.DLL");
    r = Find();
    EXPECT_EQ(r.result, 0);
    // 259 characters and the terminator fill the 260 bytes, so the text loses its last four
    // characters and ends in \Rellib30.
    EXPECT_EQ(r.text, (plain + "\\Rellib30.DLL").substr(0, MAX_PATH - 1));
    EXPECT_TRUE(r.stayedInside);

    RemoveLongTree(L"\\\\?\\D:\\DEEP");
    RemoveLongTree(L"\\\\?\\D:\\U");
}

TEST_F(Locator, OneEnumerationPerLevelAllClosed)
{
    // Eleven levels below a product folder, a side branch at each, the marker at the bottom.
    std::string deep = "D:\\TARNWELL32\\BIN";
    for (int level = 0; level < 10; ++level) {
        // A is listed before L, so each side branch is walked and must be closed before the walk
        // goes deeper.
        Make(deep + "\\A\\F.DAT");
        deep += "\\L";
    }
    Make(deep + "\\Rellib30.DLL");
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    FindResult r = Find();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.text, "D:\\TARNWELL32\\");
    EXPECT_EQ(g_trace.open, 0);
    // The deepest side branch also makes eleven: BIN, nine L and A. Side branches left open would
    // push the count above that.
    EXPECT_EQ(g_trace.maxOpen, 11) << "one per level: BIN and ten L";

    // Found at the top of a deep walk too: the levels above the find are closed as well.
    ferrotest::ClearDrive('D');
    Make("D:\\TARNWELL32\\BIN\\A\\B\\C\\Rellib30.DLL");
    r = Find();
    EXPECT_EQ(r.result, 1);
    // BIN, A, B and C are all being enumerated when the marker turns up, so ending the search
    // early must still close four.
    EXPECT_EQ(g_trace.open, 0);
}

} // namespace
