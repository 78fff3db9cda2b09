// Starting the staged programs: a child that cannot start, that only the staged programs run,
// a distribution in a network folder, and the command interpreter's switches for Make Disks.
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

namespace
{

// A DISKSET.BAT in the Windows directory, where the command interpreter lands when it
// refuses a network folder as its current directory; it leaves a mark when it runs.
struct DecoyBatchInWindows {
    std::string batch = ferrotest::WindowsFile("DISKSET.BAT");
    std::string mark = "C:\\fttmp\\windows-diskset-ran.log";
    DecoyBatchInWindows()
    {
        DeleteFileA(mark.c_str());
        WriteBytes(batch, "@echo decoy> " + mark + "\r\n");
    }
    ~DecoyBatchInWindows()
    {
        DeleteFileA(batch.c_str());
        DeleteFileA(mark.c_str());
    }
    bool ran() const { return FileExists(mark); }
};

// Install clicked in a distribution at `dist` whose SETUP.EXE is no program.
standin::Outcome InstallWithEngineThatCannotStart(const TempDir &dist)
{
    WriteDistribution(dist.path());
    WriteBytes(dist / "SETUP.EXE", "this is not a program");
    return standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickInstall);
}

} // namespace

TEST(LauncherLaunch, ChildThatCannotStartIsReported)
{
    TempDir dist("gate-nostart");
    standin::Outcome outcome = InstallWithEngineThatCannotStart(dist);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {kUnableToLaunchSetup});
    EXPECT_TRUE(FileExists(dist / "DDEFULL\\SETUP.EXE"));
}

namespace
{

// A message box of a program other than the launcher (this process's own), up from construction
// to destruction.
class OtherProgramsBox
{
  public:
    static constexpr const char *kCaption = "Another program";

    OtherProgramsBox() : thread_(CreateThread(NULL, 0, Show, NULL, 0, NULL))
    {
        for (DWORD start = GetTickCount();
             thread_ != NULL && GetTickCount() - start < standin::kWindowLimitMs; Sleep(20)) {
            window_ = FindWindowA("#32770", kCaption);
            if (window_ != NULL)
                break;
        }
    }
    ~OtherProgramsBox()
    {
        if (window_ != NULL)
            PostMessageA(window_, WM_COMMAND, IDOK, 0);
        if (thread_ != NULL) {
            WaitForSingleObject(thread_, standin::kWindowLimitMs);
            CloseHandle(thread_);
        }
    }
    OtherProgramsBox(const OtherProgramsBox &) = delete;
    OtherProgramsBox &operator=(const OtherProgramsBox &) = delete;

    HWND window() const { return window_; }

  private:
    static DWORD WINAPI Show(LPVOID)
    {
        MessageBoxA(NULL, "Not the launcher's.", kCaption, MB_OK);
        return 0;
    }

    HANDLE thread_;
    HWND window_ = NULL;
};

} // namespace

// The stand-in answers the launcher's boxes and leaves another program's alone.
TEST(LauncherLaunch, BoxOfAnotherProgramIsLeftUp)
{
    OtherProgramsBox other;
    ASSERT_TRUE(other.window() != NULL);
    TempDir dist("gate-otherbox");
    standin::Outcome outcome = InstallWithEngineThatCannotStart(dist);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {kUnableToLaunchSetup});
    EXPECT_TRUE(IsWindowVisible(other.window()));
}

TEST(LauncherLaunch, OnlyTheStagedProgramsRun)
{
    // Decoys beside the launcher's own program file: a SETUP.EXE, a cmd.exe and a
    // DISKSET.BAT that would each run in place of the staged child if looked up by name.
    TempDir bin("gate-bin");
    ASSERT_TRUE(CopyFileA(Gate().c_str(), (bin / "Ferrogate.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(KitFile("gate_child.exe").c_str(), (bin / "SETUP.EXE").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(KitFile("gate_child.exe").c_str(), (bin / "cmd.exe").c_str(), FALSE));
    WriteBytes(bin / "DISKSET.BAT", "@echo decoy> DECOY.LOG\r\n");

    ChildEnvironment child(0, 0);
    for (standin::Answer answer : {standin::kClickInstall, standin::kClickMakeDisks}) {
        const bool install = answer == standin::kClickInstall;
        SCOPED_TRACE(install ? "Install" : "Make Disks");
        TempDir dist("gate-decoy");
        WriteDistribution(dist.path());
        standin::Outcome outcome =
            standin::Run(bin / "Ferrogate.exe", "Ferrogate.exe", dist.path(), answer);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        if (install) {
            ExpectEngineRan(dist / "DDEFULL");
        } else {
            EXPECT_EQ(Lines(dist / "DDEFULL\\BATCH.LOG").size(), 2u);
            EXPECT_FALSE(FileExists(dist / "DDEFULL\\CHILD.LOG")) << "a decoy ran";
        }
        EXPECT_FALSE(FileExists(dist / "DDEFULL\\DECOY.LOG")) << "the decoy batch ran";
    }
}

// Runs the launcher in a network folder (see standin::Start): the folder is made the test's own
// current directory, which a launcher started with no directory of its own inherits.
standin::Outcome RunInNetworkFolder(const std::string &dir, standin::Answer answer,
                                    const std::string &seam = std::string())
{
    ferrotest::ScopedCurrentDirectory current(dir);
    if (!current.entered())
        return standin::Outcome();
    return standin::Run(Gate(), "Ferrogate.exe", "", answer, seam);
}

// Setup started from a folder of a network share (\\server\share\...). Wine's command
// interpreter accepts such a current directory, which the Windows one refuses; so here
// these show that the staged programs run there, with their command lines intact, from
// folder names the interpreter would otherwise split or expand.
TEST(LauncherNetworkFolder, InstallRunsTheStagedEngineThere)
{
    ferrotest::NetworkFolder dist("gate-net-install");
    ASSERT_FALSE(dist.path().empty()) << "no network share can be made here";
    WriteDistribution(dist.path());
    ChildEnvironment child(300, 0);
    standin::Outcome outcome = RunInNetworkFolder(dist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    ExpectSetMembers(dist / "DDEFULL", FirstRows(kInstallSetSize));
    ExpectSetMembers(dist.path(), Names());
    ExpectEngineRan(dist / "DDEFULL");
}

TEST(LauncherNetworkFolder, MakeDisksRunsTheStagedBatchThere)
{
    const char *const folders[] = {
        "kit",
        "Tarnwell32 Data Server kit",
        "kit & (copy) ^1 ;2 ,3 =4 'x' !5! #6",
    };
    DecoyBatchInWindows decoy;
    for (const char *folder : folders) {
        SCOPED_TRACE(folder);
        ferrotest::NetworkFolder dist(folder);
        ASSERT_FALSE(dist.path().empty()) << "no network share can be made here";
        WriteDistribution(dist.path());
        standin::Outcome outcome = RunInNetworkFolder(dist.path(), standin::kClickMakeDisks);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        ExpectSetMembers(dist / "DDEFULL", FirstRows(kInstallSetSize));
        // The log is written to the batch's current directory: the staging directory,
        // whatever drive letter Windows lends it for the run.
        Names log = Lines(dist / "DDEFULL\\BATCH.LOG");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], kBatchStartedAsSpecified);
        EXPECT_FALSE(decoy.ran()) << "the batch in the Windows directory ran";
    }
}

TEST(LauncherNetworkFolder, PercentInTheFolderRefusesOnlyMakeDisks)
{
    // The interpreter would expand %PATH% in the folder's name and lose the folder.
    DecoyBatchInWindows decoy;
    ferrotest::NetworkFolder dist("kit %PATH% 100%");
    ASSERT_FALSE(dist.path().empty()) << "no network share can be made here";
    WriteDistribution(dist.path());
    standin::Outcome outcome = RunInNetworkFolder(dist.path(), standin::kClickMakeDisks);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {kUnableToLaunchDisks});
    EXPECT_FALSE(FileExists(dist / "DDEFULL\\BATCH.LOG")) << "a batch ran";
    EXPECT_FALSE(decoy.ran()) << "the batch in the Windows directory ran";

    // The engine is started without the interpreter, so Install works from there.
    SCOPED_TRACE("Install");
    ferrotest::NetworkFolder installDist("kit %PATH% 100% install");
    WriteDistribution(installDist.path());
    ChildEnvironment child(0, 0);
    outcome = RunInNetworkFolder(installDist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    ExpectEngineRan(installDist / "DDEFULL");
}

namespace
{

std::string SystemCmd()
{
    char dir[MAX_PATH] = "";
    GetSystemDirectoryA(dir, sizeof dir);
    return std::string(dir) + "\\cmd.exe";
}

} // namespace

// The interpreter's AutoRun and DelayedExpansion registry settings are the Windows
// interpreter's: Wine's runs no AutoRun command. So these check the command lines exactly,
// and that the batch still gets its name and two arguments through them.
TEST(LauncherInterpreter, MakeDisksStartsItWithItsOwnSwitches)
{
    const std::string switches = "cmd.exe /d /v:off /e:on /c ";
    const std::string batch = "DISKSET.BAT Drive? Tarnwell32-DataServer";
    {
        SCOPED_TRACE("local folder");
        TempDir dist("gate-cmd");
        WriteDistribution(dist.path());
        // The seam only records: Windows answers as Wine does here.
        SeamRun seam(Elevation::NotRequired, Consent::Given);
        standin::Outcome outcome = seam.Run(dist.path(), standin::kClickMakeDisks);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        Names calls = seam.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(Upper(calls[1]), Upper("CreateProcessA application=" + Quoted(SystemCmd()) +
                                         " command=" + Quoted(switches + batch)));
        Names log = Lines(dist / "DDEFULL\\BATCH.LOG");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], kBatchStartedAsSpecified);
    }
    // A network folder with the interpreter's special characters, and the longest one that
    // staging accepts: the command line is formed whole, never cut.
    ferrotest::NetworkFolder share("gate-cmd-net");
    ASSERT_FALSE(share.path().empty()) << "no network share can be made here";
    const std::string folders[] = {share / "kit ^1 !5! & (copy)",
                                   DirectoryOfLength(share.path(), kLongestSourceDir)};
    for (const std::string &dir : folders) {
        SCOPED_TRACE(dir);
        ASSERT_TRUE(ferrotest::MakeDirs(dir));
        WriteDistribution(dir);
        // The seam only records: Windows answers as Wine does here.
        SeamRun seam(Elevation::NotRequired, Consent::Given);
        standin::Outcome outcome =
            RunInNetworkFolder(dir, standin::kClickMakeDisks, KitFile("launch_seam.dll"));
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        Names calls = seam.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(Upper(calls[1]),
                  Upper("CreateProcessA application=" + Quoted(SystemCmd()) + " command=" +
                        Quoted(switches + "pushd " + Quoted(dir + "\\DDEFULL") + " && " + batch +
                               "& popd")));
        Names log = Lines(dir + "\\DDEFULL\\BATCH.LOG");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], kBatchStartedAsSpecified);
    }
}
