// The drives' places: the caller's drive and every drive's directory that FindTarnwell puts
// back, and IsTarnwellInDirectory, which examines a directory and leaves its drive current.
#include "locator_fixture.h"

namespace
{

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
