// The settings file TW300.INI as the locator reads it: the first [APPLETS] entry, read again on
// every call, and the VirtualStore copies of the caller and of another user at the desktop, whose
// folders are followed only where that user cannot lead the read off the machine.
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
// the current settings. The caller's own copy holds the administrator's, and is then never
// read: without the desktop user's copy, the Windows directory's is. The seams of
// desktop_user_seam.h say who is at the desktop; that user's profile folder is a profile-list
// entry made here. Where no other user can be told for sure, the caller's copy is read as
// before. Each export call finds the user once.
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
        {"none for the desktop user: never the caller's", nullptr, &callerCopy, kWindows, kCaller},
        {"a folder of that name for the desktop user", &aFolder, &callerCopy, kWindows, kCaller},
        {"the Windows directory's alone", nullptr, nullptr, kWindows, kWindows},
    };
    const struct {
        const char *what;
        desktop::Desktop desktop;
    } desktops[] = {
        {"another user", desktop::Desktop::Another},
        {"no shell window", desktop::Desktop::NoShell},
        {"no process list", desktop::Desktop::NoList},
        {"a list without the shell's user", desktop::Desktop::NoUser},
        {"the shell in another session", desktop::Desktop::OtherSession},
        {"the caller at the desktop", desktop::Desktop::Same},
    };
    ferrotest::TempDir profile("deskprofile");
    desktop::OtherProfile entry(desktop::FromSystemDrive(profile.path()));
    ASSERT_TRUE(entry.ok());
    const std::string desktopFile = desktop::StoreFile(profile / "AppData\\Local", "TW300.INI");
    ASSERT_TRUE(ferrotest::MakeDirs(desktopFile.substr(0, desktopFile.rfind('\\'))));
    ferrotest::PutWindowsIni("TW300.INI", windowsCopy);
    for (const auto &d : desktops) {
        const bool another = d.desktop == desktop::Desktop::Another;
        for (const auto &row : rows) {
            std::string what = std::string(d.what) + ": " + row.what;
            if (row.desktop == &aFolder)
                ASSERT_TRUE(ferrotest::MakeDirs(desktopFile));
            else if (row.desktop)
                ferrotest::PutIni(desktopFile, *row.desktop);
            if (row.caller)
                ferrotest::PutVirtualStoreIni("TW300.INI", *row.caller);
            desktop::Use(d.desktop);

            const auto &expected = answers[another ? row.read : row.readAsBefore];
            FindResult r = Find();
            EXPECT_EQ(r.result, expected.found) << what;
            EXPECT_EQ(r.text, expected.root) << what;
            EXPECT_EQ(IsIn("D:\\DESK"), expected.deskIsIn) << what;
            EXPECT_EQ(IsIn("D:\\STORE"), expected.storeIsIn) << what;
            EXPECT_EQ(IsIn("D:\\WIN"), expected.windowsIsIn) << what;
            EXPECT_EQ(desktop::g_shellAsked, 4) << what << ": once for each of the four calls";
            EXPECT_EQ(desktop::g_unfreed, 0) << what << ": process list not freed";
            SetCurrentDirectoryA("C:\\");

            desktop::Use(desktop::Desktop::Real);
            ferrotest::RemoveIni(desktopFile);
            ferrotest::RemoveTree(desktopFile);
            ferrotest::RemoveVirtualStoreIni("TW300.INI");
        }
    }
}

// The desktop user owns everything below that user's profile folder: a link there, or a profile
// folder off the machine, could send the administrator's read to any place, a network host
// included. Each way off is tried with the desktop user's copy waiting at its end and the
// caller's copy in place: the Windows directory's copy is read instead of either. The first row,
// with nothing in the way, shows that the copy would be read.
TEST_F(Locator, DesktopUsersCopyOnlyOnPlainFoldersOfAFixedDrive)
{
    ASSERT_TRUE(desktop::Installed());
    MakeAll({"D:\\DESK\\BIN\\DESK.EXE", "D:\\WIN\\BIN\\PLANRUN.EXE", "E:\\DESK\\WORK\\",
             "E:\\DESK\\BIN\\Rellib30.DLL", "E:\\NEW\\WORK\\", "E:\\NEW\\BIN\\Rellib30.DLL",
             "F:\\OLD\\WORK\\", "F:\\OLD\\BIN\\Rellib30.DLL"});
    ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n"
                                          "[PATHS]\r\nPROJECT PATH=E:\\NEW\\WORK\r\n");
    ferrotest::PutVirtualStoreIni("TW300.INI", "[APPLETS]\r\nSched=Scheduler,SCHED.EXE\r\n"
                                               "[PATHS]\r\nPROJECT PATH=F:\\OLD\\WORK\r\n");
    const std::string desktopCopy = "[APPLETS]\r\nDesk=Desk,DESK.EXE\r\n"
                                    "[PATHS]\r\nPROJECT PATH=E:\\DESK\\WORK\r\n";
    // The folders below a profile folder down to the copy, each a possible link.
    std::string windowsFolder = ferrotest::WindowsFile("TW300.INI").substr(3);
    windowsFolder = windowsFolder.substr(0, windowsFolder.rfind('\\'));
    const std::string parts[] = {"AppData", "AppData\\Local", "AppData\\Local\\VirtualStore",
                                 "AppData\\Local\\VirtualStore\\" + windowsFolder};
    const std::string copyBelow = parts[3] + "\\TW300.INI";

    // The desktop user's copy, reached by every row's links.
    ferrotest::TempDir elsewhere("elsewhere");
    ASSERT_TRUE(desktop::PutCopy(elsewhere / copyBelow, desktopCopy));
    ferrotest::TempDir profiles("deskprofile");
    // A profile folder on the network drive H:, with the copy below it.
    ASSERT_TRUE(desktop::PutCopy("H:\\PROFILE\\" + copyBelow, desktopCopy));

    const struct {
        const char *what;
        std::string folder; // the profile folder of the profile list
        int linkAt;         // the part of `parts` made a link into `elsewhere`; -1: none
        bool link;          // the profile folder itself a link to `elsewhere`
        bool read;          // the desktop user's copy is read
    } rows[] = {
        {"nothing in the way", elsewhere.path(), -1, false, true},
        {"AppData a link", profiles / "a", 0, false, false},
        {"Local a link", profiles / "b", 1, false, false},
        {"VirtualStore a link", profiles / "c", 2, false, false},
        {"the Windows directory's folder a link", profiles / "d", 3, false, false},
        {"the profile folder a link", profiles / "e", -1, true, false},
        {"the profile folder on a network drive", "H:\\PROFILE", -1, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> links;
        if (row.link) {
            ASSERT_TRUE(ferrotest::MakeDirectoryLink(row.folder, elsewhere.path()));
            links.push_back(row.folder);
        } else if (row.linkAt >= 0) {
            const std::string link = row.folder + "\\" + parts[row.linkAt];
            ASSERT_TRUE(ferrotest::MakeDirs(link.substr(0, link.rfind('\\'))));
            ASSERT_TRUE(ferrotest::MakeDirectoryLink(link, elsewhere / parts[row.linkAt]));
            links.push_back(link);
        }
        desktop::OtherProfile entry(row.folder.compare(0, 2, "C:") == 0
                                        ? desktop::FromSystemDrive(row.folder)
                                        : std::wstring(row.folder.begin(), row.folder.end()));
        ASSERT_TRUE(entry.ok());
        desktop::Use(desktop::Desktop::Another);
        FindResult r = Find();
        EXPECT_EQ(r.text, row.read ? "E:\\DESK\\" : "E:\\NEW\\");
        EXPECT_EQ(IsIn("D:\\DESK"), row.read ? 1 : 0);
        EXPECT_EQ(IsIn("D:\\WIN"), row.read ? 0 : 1);
        desktop::Use(desktop::Desktop::Real);
        SetCurrentDirectoryA("C:\\");
        for (const std::string &link : links)
            EXPECT_TRUE(ferrotest::RemoveDirectoryLink(link)) << link;
    }
    // Without the profile list's entry the user's folder is unknown: the Windows directory's.
    desktop::RemoveProfileEntry();
    desktop::Use(desktop::Desktop::Another);
    EXPECT_EQ(Find().text, "E:\\NEW\\");
}

// A profile folder named outside the ANSI code page is reached by its short name.
TEST_F(Locator, DesktopUsersProfileFolderOutsideTheAnsiCodePage)
{
    ASSERT_TRUE(desktop::Installed());
    MakeAll({"E:\\DESK\\WORK\\", "E:\\DESK\\BIN\\Rellib30.DLL", "E:\\NEW\\WORK\\",
             "E:\\NEW\\BIN\\Rellib30.DLL"});
    ferrotest::PutWindowsIni("TW300.INI", "[APPLETS]\r\nPlan=Planner,PLANRUN.EXE\r\n"
                                          "[PATHS]\r\nPROJECT PATH=E:\\NEW\\WORK\r\n");
    ferrotest::TempDir profiles("deskprofile");
    // Hebrew letters: in neither code page 1252 nor 932.
    const std::wstring folder =
        std::wstring(profiles.path().begin(), profiles.path().end()) + L"\\\u05D0\u05D1 user";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL));
    wchar_t shortName[MAX_PATH];
    DWORD n = GetShortPathNameW(folder.c_str(), shortName, MAX_PATH);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    for (DWORD i = 0; i < n; ++i) {
        if (shortName[i] >= 0x80)
            GTEST_SKIP() << "this volume gives the folder no short name of its own";
    }
    const std::string ansiFolder(shortName, shortName + n);
    ASSERT_TRUE(desktop::PutCopy(
        desktop::StoreFile(ansiFolder + "\\AppData\\Local", "TW300.INI"),
        "[APPLETS]\r\nDesk=Desk,DESK.EXE\r\n[PATHS]\r\nPROJECT PATH=E:\\DESK\\WORK\r\n"));
    desktop::OtherProfile entry(L"%SystemDrive%" + folder.substr(2));
    ASSERT_TRUE(entry.ok());
    desktop::Use(desktop::Desktop::Another);
    EXPECT_EQ(Find().text, "E:\\DESK\\");
}

} // namespace
