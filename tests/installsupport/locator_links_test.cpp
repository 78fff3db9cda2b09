// FindTarnwell's walks through directory links: the whole-drive walk enters only a volume
// mounted into a folder, which it tells from the listing's reparse tag and the link's own
// reparse data without opening what any link names; the walks by name end at loops, by the
// file identities the system gives, and follow other links.
#include "locator_fixture.h"

#include <sstream>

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

// How often the library opened `link`, or anything through it, with CreateFileA during the
// last call; with `asItself`, only the opens that did not name it as itself.
int OpensOf(const std::string &link, bool otherwise = false)
{
    const DWORD asItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    int count = 0;
    for (const auto &open : g_trace.opens) {
        const std::string &path = open.first;
        bool through = path.size() >= link.size() &&
                       lstrcmpiA(path.substr(0, link.size()).c_str(), link.c_str()) == 0 &&
                       (path.size() == link.size() || path[link.size()] == '\\');
        if (through && (!otherwise || (open.second & asItself) != asItself))
            ++count;
    }
    return count;
}

// With `unopened`, also checks that the library opened none of the links, nor anything
// through them.
void CheckWholeDriveRow(const LinkRow &row, bool unopened = true)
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
    for (const auto &link : row.links) {
        if (unopened) {
            EXPECT_EQ(OpensOf(link.first), 0) << row.what << ": " << link.first << " opened";
        }
    }
    EXPECT_EQ(CurrentDirectory(), "C:\\") << row.what;
}

// The whole-drive walk enters a link only where it is the only way in, and tells that without
// opening what the link names. Wine lists its links with FILE_ATTRIBUTE_REPARSE_POINT but
// without a reparse tag: a kind the walk does not know, so it neither enters nor opens one. A
// link into the share and one to a folder on another drive are passed over unopened alike,
// and the installation is found elsewhere, as before. (The links of Windows, each with its
// tag, are the next test's.)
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
        {"a link to a CD-ROM drive",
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

// What Wine cannot show, through seams on the library's listing, its reparse read and its
// question for a volume's names: Windows lists each link with its reparse tag, gives a mount
// point's target through the link opened as itself, and names the folders a volume is mounted
// into. The link D:\MNT\VOL (a Wine link to the CD-ROM drive G:, which the walk never visits
// by its letter) plays each kind of link in turn. Entered, it leads to the marker on G:;
// passed over, the walk finds the one on F: instead. Only a mount point is opened, and only as
// itself (FILE_FLAG_OPEN_REPARSE_POINT): under Wine that flag still opens the target, which
// Windows does not, so the seam checks the flags the library asks for.
TEST_F(Locator, WholeDriveWalkDecidesLinksByTheirReparseData)
{
    const std::string link = "D:\\MNT\\VOL";
    const std::string entered = "D:\\MNT\\VOL\\DATA\\";
    const std::string volume = "\\\\?\\Volume{0b1e55ed-7a2c-4f00-9d3e-5ca1ab1e0042}\\";
    const std::wstring mounted = L"\\??\\Volume{0b1e55ed-7a2c-4f00-9d3e-5ca1ab1e0042}\\";
    const DWORD mountPoint = IO_REPARSE_TAG_MOUNT_POINT;
    // A volume's names, separated by '|'.
    std::string many = "D:\\MNT\\VOL\\";
    for (int i = 0; i < 20; ++i)
        many += "|E:\\A FOLDER WITH A LONG NAME, NUMBER " + std::to_string(i) + "\\";
    many += "|G:\\"; // beyond the first 520 characters
    const std::vector<BYTE> toVolume = MountPointData(mounted);
    std::vector<BYTE> cut = toVolume;
    cut.resize(40);
    const char *const onlyHere = "D:\\MNT\\VOL\\";
    const std::string elsewhere = "F:\\";
    const struct {
        const char *what;
        DWORD tag;
        std::vector<BYTE> data; // empty: none that can be read
        const char *names;      // the volume's; NULL: they cannot be read
        std::string root;       // FindTarnwell's answer
    } rows[] = {
        {"a volume mounted there only", mountPoint, toVolume, onlyHere, entered},
        {"the same named in other letter case", mountPoint, toVolume, "d:\\mnt\\vol\\", entered},
        {"a volume that has a drive letter too", mountPoint, toVolume, "D:\\MNT\\VOL\\|G:\\",
         elsewhere},
        {"a volume mounted into two folders, this one listed first", mountPoint, toVolume,
         "D:\\MNT\\VOL\\|E:\\SEE\\", entered},
        {"the same, this one listed second", mountPoint, toVolume, "E:\\SEE\\|D:\\MNT\\VOL\\",
         elsewhere},
        {"a drive letter among more names than a first try holds", mountPoint, toVolume,
         many.c_str(), elsewhere},
        {"a volume whose names cannot be read", mountPoint, toVolume, NULL, elsewhere},
        {"a junction to a folder", mountPoint, MountPointData(L"\\??\\G:\\"), NULL, elsewhere},
        {"a junction to a folder of a volume", mountPoint, MountPointData(mounted + L"DATA"),
         onlyHere, elsewhere},
        {"a junction naming a share", mountPoint, MountPointData(L"\\??\\UNC\\ferro\\share\\links"),
         NULL, elsewhere},
        {"a junction naming a relative path", mountPoint, MountPointData(L"..\\..\\ELSEWHERE"),
         NULL, elsewhere},
        {"a volume's name in data of another tag", mountPoint,
         MountPointData(mounted, IO_REPARSE_TAG_SYMLINK), onlyHere, elsewhere},
        {"data cut before the name ends", mountPoint, cut, onlyHere, elsewhere},
        {"reparse data that cannot be read", mountPoint, {}, onlyHere, elsewhere},
        {"a symbolic link (to a share, say)", IO_REPARSE_TAG_SYMLINK, {}, NULL, elsewhere},
        {"a tag of some other kind (a cloud file's)", 0x9000001A, toVolume, onlyHere, elsewhere},
    };
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    MakeAll({"D:\\MNT\\", "G:\\DATA\\BIN\\Rellib30.DLL", "F:\\BIN\\Rellib30.DLL"});
    ScopedLinks links;
    ASSERT_TRUE(links.Make(link, "G:\\"));
    for (const auto &row : rows) {
        g_windowsLinks = {{link, {row.tag, row.data}}};
        g_volumeNames.clear();
        if (row.names != NULL) {
            std::istringstream list(row.names);
            for (std::string name; std::getline(list, name, '|');)
                g_volumeNames[volume].push_back(name);
        }
        FindResult r = Find();
        EXPECT_EQ(r.result, 1) << row.what;
        EXPECT_EQ(r.text, row.root) << row.what;
        EXPECT_EQ(OpensOf(link), row.tag == mountPoint ? 1 : 0) << row.what;
        EXPECT_EQ(OpensOf(link, true), 0) << row.what << ": opened otherwise than as itself";
        EXPECT_EQ(CurrentDirectory(), "C:\\") << row.what;
    }
}

// ReFS (Windows 11's Dev Drives) can give two folders one 64-bit file index, where only their
// 128-bit identities differ. Wine gives every folder an index of its own, so the library's
// GetFileInformationByHandle answers one index for every folder named TWIN*: a walk by name
// must still enter a link to each of two such folders, where the index alone would pass over
// the second.
TEST_F(Locator, LinkTargetsSharingA64BitIndexAreBothWalked)
{
    const LinkRow byName = {
        "a walk by name",
        {"D:\\TARNWELL32\\BIN\\", "E:\\TWIN1\\X\\", "E:\\TWIN2\\Rellib30.DLL"},
        {{"D:\\TARNWELL32\\BIN\\L1", "E:\\TWIN1"}, {"D:\\TARNWELL32\\BIN\\L2", "E:\\TWIN2"}},
        "D:\\TARNWELL32\\",
        -1}; // E:\TWIN2 alone has no BIN: found only through the link
    ASSERT_NE(RealGetFileInformationByHandle, nullptr);
    ferrotest::PutWindowsIni("TW300.INI", kGoodIni);
    g_twinsShareIndex = true;
    CheckWholeDriveRow(byName, false);
}

// The walks that go by name follow links wherever they lead, but none enters a link back to a
// folder it is inside or to a target it has entered before. Each case is laid out below the
// folder of each such walk ("$"), and searched without its links and with them: `extra` is
// how many more enumerations the links may cost each search through the tree. The walks tell
// folders apart by their 128-bit identity, which Wine gives, and by the 64-bit index where the
// system gives none: both are run.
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
    // What each system gives of a folder's identity.
    const struct {
        const char *what;
        FileIds fileIds;
    } systems[] = {
        {"", FileIds::System},
        {" (no 128-bit identity: Windows XP to 7)", FileIds::Missing},
        {" (none given: a FAT volume)", FileIds::Failing},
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

            for (const auto &system : systems) {
                g_fileIds = system.fileIds;
                FindResult r;
                EXPECT_TRUE(EndsInTime(&links, [&] { r = search(); })) << what << system.what;
                EXPECT_EQ(r.result, row.found ? 1 : 0) << what << system.what;
                if (!walk.isIn) {
                    EXPECT_EQ(r.text, row.found ? walk.folder + "\\" : "<untouched>")
                        << what << system.what;
                }
                if (row.extra >= 0) {
                    EXPECT_EQ(g_trace.opened,
                              plainOpened + row.extra * (row.found ? 1 : walk.searches))
                        << what << system.what;
                }
            }
            g_fileIds = FileIds::System;
        }
    }
}

} // namespace
