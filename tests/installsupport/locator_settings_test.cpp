// The settings file TW300.INI as the locator reads it: the first [APPLETS] entry, read again on
// every call, and the VirtualStore copies of the caller and of another user at the desktop.
#include "locator_fixture.h"

namespace
{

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

} // namespace
