// FindTarnwell's walks through directory links: the whole-drive walk enters only links that are
// the only way in, by the final paths and file identities the system gives, and the walks by
// name end at loops and follow other links.
#include "locator_fixture.h"

namespace
{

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

} // namespace
