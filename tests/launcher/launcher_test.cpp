// End-to-end tests of Ferrogate.exe: the real program runs in a temporary distribution
// folder and is driven from this process like a user would, through its windows.
#include "standin.h"
#include "ferrotest.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>

using ferrotest::FileExists;
using ferrotest::KitFile;
using ferrotest::Lines;
using ferrotest::ReadBytes;
using ferrotest::TempDir;
using ferrotest::WriteBytes;

namespace
{

const std::string kCabinets = standin::InstallSetNames(kFurtherCabinet);

// Records how the batch was started, in its current directory.
const char kBatch[] = "@echo off\r\n"
                      "echo [%0] [%1] [%2] [%*]> BATCH.LOG\r\n"
                      "cd>> BATCH.LOG\r\n";

// The first line of BATCH.LOG when the batch got exactly its name and two arguments.
const char kBatchStartedAsSpecified[] =
    "[DISKSET.BAT] [Drive?] [Tarnwell32-DataServer] [Drive? Tarnwell32-DataServer]";

using Names = std::vector<std::string>;

Names Split(const std::string &text)
{
    Names names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool Contains(const Names &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first `count` names of the install set, without `leaveOut`.
Names FirstRows(size_t count, const Names &leaveOut = Names())
{
    Names names;
    for (size_t i = 0; i < count; ++i) {
        if (!Contains(leaveOut, kInstallSet[i].name))
            names.push_back(kInstallSet[i].name);
    }
    return names;
}

std::string Expected(const std::string &name)
{
    if (name == "SETUP.EXE")
        return ferrotest::ReadText(KitFile("gate_child.exe"));
    if (name == "DiskSet.bat")
        return kBatch;
    return "stand-in for " + name + "\r\n";
}

// A distribution folder holding the install set, without `leaveOut`.
void WriteDistribution(const std::string &dir, const Names &leaveOut = Names())
{
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        if (!Contains(leaveOut, kInstallSet[i].name)) {
            ASSERT_TRUE(WriteBytes(dir + "\\" + kInstallSet[i].name, Expected(kInstallSet[i].name)))
                << kInstallSet[i].name;
        }
    }
}

// Every install-set member is in `dir` with its contents exactly when it is listed.
void ExpectSetMembers(const std::string &dir, const Names &present)
{
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        std::string path = dir + "\\" + kInstallSet[i].name;
        std::string bytes;
        if (Contains(present, kInstallSet[i].name)) {
            EXPECT_TRUE(ReadBytes(path, &bytes)) << path << " is missing";
            EXPECT_TRUE(bytes == Expected(kInstallSet[i].name)) << path << " has other contents";
        } else {
            EXPECT_FALSE(FileExists(path)) << path << " should not be there";
        }
    }
}

std::string Upper(std::string text)
{
    CharUpperA(&text[0]);
    return text;
}

// The stand-in SETUP.EXE ran once, as the staged program, in `stagingDir`, and had
// ended before the launcher did.
void ExpectEngineRan(const std::string &stagingDir)
{
    Names log = Lines(stagingDir + "\\CHILD.LOG");
    ASSERT_EQ(log.size(), 4u) << "the child should have run exactly once";
    EXPECT_EQ(log[0], "cmdline=SETUP.EXE /SMS");
    EXPECT_EQ(Upper(log[1]), Upper("cwd=" + stagingDir));
    // Wine 8 names a program started from \\server\share\... as UNC\server\share\...
    std::string module = log[2];
    if (module.compare(0, 11, "module=UNC\\") == 0)
        module.replace(7, 3, "\\");
    // Wine names a program started by a short path by its long name, which an ANSI program
    // sees with best fit; Windows keeps the path it was started by.
    const std::string program = stagingDir + "\\SETUP.EXE";
    char longName[MAX_PATH] = "";
    GetLongPathNameA(program.c_str(), longName, MAX_PATH);
    EXPECT_TRUE(Upper(module) == Upper("module=" + program) ||
                Upper(module) == Upper("module=" + std::string(longName)))
        << module << " is not " << program;
    EXPECT_EQ(log[3], "ended");
}

void ExpectBoxes(const standin::Outcome &outcome, const std::vector<standin::Box> &expected)
{
    ASSERT_EQ(outcome.boxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(outcome.boxes[i].caption, expected[i].caption) << "box " << i;
        EXPECT_EQ(outcome.boxes[i].text, expected[i].text) << "box " << i;
        EXPECT_EQ(outcome.boxes[i].hasIcon, expected[i].hasIcon) << "box " << i;
    }
}

// Fatal where the launcher did not end by itself (callers wrap it in ASSERT_NO_FATAL_FAILURE):
// a run that had to be ended says nothing of the rows after it.
void ExpectCleanEnd(const standin::Outcome &outcome)
{
    ASSERT_TRUE(outcome.ended) << "the launcher did not end by itself: " << outcome.problem;
    EXPECT_EQ(outcome.exitCode, 0u);
}

const standin::Box kErrorBuilding = {"Setup TWData Error", "\nError building DDEFULL.", true};

standin::Box CopyErrorBox(const std::string &name)
{
    return {"Copy error", "Error copying: " + name, false};
}

// The child's wait and exit code come from the environment the launcher passes on.
struct ChildEnvironment {
    ChildEnvironment(DWORD sleepMs, DWORD exitCode)
    {
        SetEnvironmentVariableA("FERRO_CHILD_SLEEP_MS", std::to_string(sleepMs).c_str());
        SetEnvironmentVariableA("FERRO_CHILD_EXIT", std::to_string(exitCode).c_str());
    }
    ~ChildEnvironment()
    {
        SetEnvironmentVariableA("FERRO_CHILD_SLEEP_MS", NULL);
        SetEnvironmentVariableA("FERRO_CHILD_EXIT", NULL);
    }
};

std::string Gate()
{
    return KitFile("Ferrogate.exe");
}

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

} // namespace

TEST(LauncherDialog, ShowsTheQuestionWithInstallFocused)
{
    TempDir dist("gate-dialog");
    standin::Launcher launcher = standin::Start(Gate(), "Ferrogate.exe", dist.path());
    ASSERT_TRUE(launcher.started);
    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
    ASSERT_TRUE(dialog != NULL);

    // The system adds WS_CLIPSIBLINGS and DS_3DLOOK to the template's style.
    EXPECT_EQ((DWORD)GetWindowLongA(dialog, GWL_STYLE) & ~(WS_CLIPSIBLINGS | DS_3DLOOK),
              (DWORD)(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                      DS_CENTER));
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(GetWindow(dialog, GW_OWNER) == NULL);
    EXPECT_TRUE(GetMenu(dialog) == NULL);

    // Its controls, as the template gives them: LauncherResources in resources_test.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    // Windows presses the focused button on Enter, so Install must have the focus.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, NULL), &info));
    EXPECT_EQ(info.hwndFocus, GetDlgItem(dialog, IDOK));

    standin::AnswerDialog(dialog, standin::kClickCancel);
    standin::Outcome outcome = standin::FinishRun(launcher, standin::kRunLimitMs);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
}

TEST(LauncherDialog, DismissingItTouchesNothing)
{
    struct Row {
        const char *name;
        standin::Answer answer;
        const char *commandLine;
    };
    const Row rows[] = {
        {"Cancel", standin::kClickCancel, "Ferrogate.exe"},
        {"Escape", standin::kPressEscape, "Ferrogate.exe"},
        {"close box", standin::kCloseBox, "Ferrogate.exe"},
        {"Cancel with arguments", standin::kClickCancel, "Ferrogate.exe /SMS D:\\ anything"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-dismiss");
        WriteDistribution(dist.path());
        standin::Outcome outcome = standin::Run(Gate(), row.commandLine, dist.path(), row.answer);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        EXPECT_FALSE(FileExists(dist / "DDEFULL"));
        ExpectSetMembers(dist.path(), FirstRows(kInstallSetSize));
    }
}

TEST(LauncherInstall, MovesTheSetAndWaitsForTheEngine)
{
    struct Row {
        const char *name;
        standin::Answer answer;
        const char *commandLine;
        const char *missing; // install-set members absent from the distribution
        DWORD childExit;
        bool oldStaging;      // DDEFULL already holds older copies
        const char *readOnly; // originals that cannot be deleted after the copy
    };
    const Row rows[] = {
        {"Install clicked", standin::kClickInstall, "Ferrogate.exe", "", 0, false, ""},
        {"Enter pressed, arguments", standin::kPressEnter, "Ferrogate.exe /x y", "", 0, false, ""},
        {"no further cabinets", standin::kClickInstall, "Ferrogate.exe", kCabinets.c_str(), 0,
         false, ""},
        {"only data5.cab missing", standin::kClickInstall, "Ferrogate.exe", "data5.cab", 0, false,
         ""},
        {"engine fails", standin::kClickInstall, "Ferrogate.exe", "", 7, false, ""},
        {"older staging copies", standin::kClickInstall, "Ferrogate.exe", "", 0, true, ""},
        // A deletion that fails leaves that original; the others go and the engine still runs.
        {"undeletable originals", standin::kClickInstall, "Ferrogate.exe", "", 0, false,
         "data3.cab SETUP.EXE"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-install");
        Names missing = Split(row.missing);
        WriteDistribution(dist.path(), missing);
        Names readOnly = Split(row.readOnly);
        for (const std::string &name : readOnly)
            ASSERT_TRUE(SetFileAttributesA((dist / name).c_str(), FILE_ATTRIBUTE_READONLY));
        if (row.oldStaging) {
            ASSERT_TRUE(ferrotest::MakeDirs(dist / "DDEFULL"));
            WriteBytes(dist / "DDEFULL\\_INST32I.EX_", "older copy");
            WriteBytes(dist / "DDEFULL\\SETUP.INS", "older copy");
        }
        // The engine outlives the launcher's own work by far; the launcher must wait.
        ChildEnvironment child(800, row.childExit);
        standin::Outcome outcome = standin::Run(Gate(), row.commandLine, dist.path(), row.answer);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        ExpectSetMembers(dist / "DDEFULL", FirstRows(kInstallSetSize, missing));
        ExpectSetMembers(dist.path(), readOnly);
        ExpectEngineRan(dist / "DDEFULL");
    }
}

TEST(LauncherInstall, MakeDisksRunsTheStagedBatchWithItsArguments)
{
    TempDir dist("gate-disks");
    WriteDistribution(dist.path());
    standin::Outcome outcome =
        standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickMakeDisks);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    ExpectSetMembers(dist / "DDEFULL", FirstRows(kInstallSetSize));
    ExpectSetMembers(dist.path(), Names());
    Names log = Lines(dist / "DDEFULL\\BATCH.LOG");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], kBatchStartedAsSpecified);
    EXPECT_EQ(Upper(log[1]), Upper(dist / "DDEFULL"));
    EXPECT_FALSE(FileExists(dist / "DDEFULL\\CHILD.LOG"));
}

TEST(LauncherInstall, DriveRootStagesIntoDdefullAtTheRoot)
{
    ferrotest::ClearDrive('D');
    WriteDistribution("D:");
    standin::Outcome outcome =
        standin::Run(Gate(), "Ferrogate.exe", "D:\\", standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    ExpectSetMembers("D:\\DDEFULL", FirstRows(kInstallSetSize));
    ExpectSetMembers("D:", Names());
    ExpectEngineRan("D:\\DDEFULL");
    ferrotest::ClearDrive('D');
}

TEST(LauncherStaging, FailedCopyShowsTwoBoxesAndDeletesNothing)
{
    struct Row {
        const char *name;
        const char *missing;
        const char *locked; // held open without sharing while the launcher runs
        bool stagingIsAFile;
        const char *failing;
        size_t rowsStaged; // rows of the set copied before the failure
    };
    const Row rows[] = {
        {"required file missing", "setup.lid", "", false, "setup.lid", 15},
        {"first file missing", "_INST32I.EX_", "", false, "_INST32I.EX_", 0},
        {"present cabinet unreadable", "", "data4.cab", false, "data4.cab", 18},
        {"script missing", "SETUP.INS", "", false, "SETUP.INS", 24},
        {"script missing, no cabinets",
         "SETUP.INS data2.cab data3.cab data4.cab data5.cab "
         "data6.cab data7.cab data8.cab data9.cab",
         "", false, "SETUP.INS", 24},
        {"staging directory impossible", "", "", true, "_INST32I.EX_", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-copyfail");
        Names missing = Split(row.missing);
        WriteDistribution(dist.path(), missing);
        if (row.stagingIsAFile)
            WriteBytes(dist / "DDEFULL", "a file in the way");
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (*row.locked)
            lock = CreateFileA((dist / row.locked).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0,
                               NULL);
        ChildEnvironment child(0, 0);
        standin::Outcome outcome =
            standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickInstall);
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {CopyErrorBox(row.failing), kErrorBuilding});
        ExpectSetMembers(dist.path(), FirstRows(kInstallSetSize, missing));
        if (!row.stagingIsAFile)
            ExpectSetMembers(dist / "DDEFULL", FirstRows(row.rowsStaged, missing));
        EXPECT_FALSE(FileExists(dist / "DDEFULL\\CHILD.LOG"));
    }
}

TEST(LauncherStaging, SecondRunAfterSuccessFailsAtTheFirstFile)
{
    TempDir dist("gate-twice");
    WriteDistribution(dist.path());
    ChildEnvironment child(0, 0);
    ExpectBoxes(standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickInstall), {});
    standin::Outcome second =
        standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(second));
    ExpectBoxes(second, {CopyErrorBox("_INST32I.EX_"), kErrorBuilding});
    ExpectSetMembers(dist / "DDEFULL", FirstRows(kInstallSetSize));
    EXPECT_EQ(Lines(dist / "DDEFULL\\CHILD.LOG").size(), 4u) << "the engine ran a second time";
}

TEST(LauncherLaunch, ChildThatCannotStartIsReported)
{
    TempDir dist("gate-nostart");
    WriteDistribution(dist.path());
    WriteBytes(dist / "SETUP.EXE", "this is not a program");
    standin::Outcome outcome =
        standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {{"Setup TWData Error",
                           "Unable to launch Tarnwell32 setup file: SETUP.EXE /SMS", true}});
    EXPECT_TRUE(FileExists(dist / "DDEFULL\\SETUP.EXE"));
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

namespace
{

// The longest path staging forms: source directory, DDEFULL, a backslash and Ferropick.exe,
// which must fit in MAX_PATH bytes with its terminator.
const size_t kLongestSourceDir = MAX_PATH - 1 - (7 + 1 + 13) - 1; // without its backslash

// A directory below `dir` whose path has exactly `length` characters, made with its parents.
std::string DirectoryOfLength(std::string dir, size_t length)
{
    while (dir.size() < length) {
        size_t segment = std::min<size_t>(40, length - dir.size() - 1);
        if (segment == 0) {
            dir += "x"; // lengthen the last name by one
            continue;
        }
        dir += "\\" + std::string(segment, 'L');
    }
    return ferrotest::MakeDirs(dir) ? dir : std::string();
}

} // namespace

TEST(LauncherPaths, SourceDirectoryTooLongIsRefusedBeforeAnyChange)
{
    struct Row {
        const char *name;
        size_t length;
        bool refused;
    };
    const Row rows[] = {
        {"longest that fits", kLongestSourceDir, false},
        {"one character more", kLongestSourceDir + 1, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir base("gate-long");
        std::string dir = DirectoryOfLength(base.path(), row.length);
        ASSERT_EQ(dir.size(), row.length);
        WriteDistribution(dir);
        ChildEnvironment child(0, 0);
        standin::Outcome outcome =
            standin::Run(Gate(), "Ferrogate.exe", dir, standin::kClickInstall);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        if (row.refused) {
            ASSERT_EQ(outcome.boxes.size(), 1u);
            EXPECT_EQ(outcome.boxes[0].caption, "Setup TWData Error");
            EXPECT_NE(outcome.boxes[0].text.find("too long"), std::string::npos)
                << outcome.boxes[0].text;
            EXPECT_TRUE(outcome.boxes[0].hasIcon);
            EXPECT_FALSE(FileExists(dir + "\\DDEFULL"));
            ExpectSetMembers(dir, FirstRows(kInstallSetSize));
        } else {
            ExpectBoxes(outcome, {});
            ExpectSetMembers(dir + "\\DDEFULL", FirstRows(kInstallSetSize));
            ExpectEngineRan(dir + "\\DDEFULL");
        }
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
    ExpectBoxes(outcome, {{"Setup TWData Error",
                           "Unable to launch Tarnwell32 setup file: "
                           "DISKSET.BAT Drive? Tarnwell32-DataServer",
                           true}});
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

// A run with the seam library in the launcher (launch_seam.cpp): its record of the calls, and
// the behaviour of Windows it stands in for, through the launcher's environment.
struct SeamRun {
    TempDir logDir{"gate-seam"};
    std::string log = logDir / "SEAM.LOG";
    SeamRun(bool elevationRequired, bool consentRefused)
    {
        SetEnvironmentVariableA("FERRO_SEAM_LOG", log.c_str());
        SetEnvironmentVariableA("FERRO_SEAM_ELEVATION", elevationRequired ? "1" : NULL);
        SetEnvironmentVariableA("FERRO_SEAM_CONSENT", consentRefused ? "refused" : NULL);
    }
    ~SeamRun()
    {
        SetEnvironmentVariableA("FERRO_SEAM_LOG", NULL);
        SetEnvironmentVariableA("FERRO_SEAM_ELEVATION", NULL);
        SetEnvironmentVariableA("FERRO_SEAM_CONSENT", NULL);
    }
    standin::Outcome Run(const std::string &dir, standin::Answer answer) const
    {
        return standin::Run(Gate(), "Ferrogate.exe", dir, answer, KitFile("launch_seam.dll"));
    }
    Names Calls() const { return Lines(log); }
};

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// The window that owns the consent prompt, as the seam saw it when the shell was called: shown
// in front by the launcher's own thread, with the setup dialog's caption.
const char kStartingOwner[] = "owner visible=yes launcher's thread=yes foreground=yes "
                              "caption=\"Setup Tarnwell32 - Data Server\" "
                              "text=\"Starting setup...\"";

std::string SystemCmd()
{
    char dir[MAX_PATH] = "";
    GetSystemDirectoryA(dir, sizeof dir);
    return std::string(dir) + "\\cmd.exe";
}

} // namespace

// Windows starts SETUP.EXE only elevated, and CreateProcessA from a launcher that is not
// elevated fails with ERROR_ELEVATION_REQUIRED; Wine starts it as any program. The seam makes
// CreateProcessA answer as Windows does; the shell's start that follows is Wine's own, which
// shows no consent prompt (the refusal is the seam's too). Wine cannot show that Windows puts
// the prompt in front only for a program in the foreground: the seam shows the owner the
// launcher gives it, as the user would see it at that moment.
TEST(LauncherElevation, InstallAsksTheShellWhenWindowsWantsElevation)
{
    TempDir dist("gate-elevate");
    WriteDistribution(dist.path());
    const std::string staging = dist / "DDEFULL";
    const std::string stagedSetup = staging + "\\SETUP.EXE";
    SeamRun seam(true, false);
    // The engine outlives the launcher's own work by far; the launcher must wait.
    ChildEnvironment child(800, 0);
    standin::Outcome outcome = seam.Run(dist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    ExpectSetMembers(staging, FirstRows(kInstallSetSize));

    Names calls = seam.Calls();
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0], "seam loaded");
    EXPECT_EQ(calls[1],
              "CreateProcessA application=" + Quoted(stagedSetup) + " command=\"SETUP.EXE /SMS\"");
    EXPECT_EQ(calls[2], "refused: elevation required");
    // SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI, the default verb.
    EXPECT_EQ(calls[3], "ShellExecuteExA size=" + std::to_string(sizeof(SHELLEXECUTEINFOA)) +
                            " mask=0x540 window=set verb=(null) file=" + Quoted(stagedSetup) +
                            " parameters=\"/SMS\" directory=" + Quoted(staging) + " show=1");
    EXPECT_EQ(calls[4], kStartingOwner);
    ASSERT_EQ(calls[5].compare(0, 12, "started pid="), 0) << calls[5];
    const std::string pid = calls[5].substr(12);
    EXPECT_EQ(calls[6], "WaitForSingleObject pid=" + pid);
    // The owner went as soon as the shell returned: no window while the engine runs.
    EXPECT_EQ(calls[7], "windows=none");
    EXPECT_EQ(calls[8], "CloseHandle pid=" + pid);
    // The shell's library stays loaded until the wait has ended.
    EXPECT_EQ(calls[9], "FreeLibrary shell32.dll");
    EXPECT_EQ(Upper(calls[10]), Upper("ended in " + dist.path()));

    // The staged engine ran in the staging directory with its switch, and had ended first.
    Names log = Lines(staging + "\\CHILD.LOG");
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[0].find("/SMS"), std::string::npos) << log[0];
    EXPECT_EQ(Upper(log[1]), Upper("cwd=" + staging));
    EXPECT_EQ(Upper(log[2]), Upper("module=" + stagedSetup));
    EXPECT_EQ(log[3], "ended");
}

TEST(LauncherElevation, RefusedConsentIsReportedAsAStartThatFailed)
{
    TempDir dist("gate-refused");
    WriteDistribution(dist.path());
    SeamRun seam(true, true);
    ChildEnvironment child(0, 0);
    standin::Outcome outcome = seam.Run(dist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {{"Setup TWData Error",
                           "Unable to launch Tarnwell32 setup file: SETUP.EXE /SMS", true}});
    Names calls = seam.Calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[2], "refused: elevation required");
    EXPECT_EQ(calls[3].compare(0, 16, "ShellExecuteExA "), 0) << calls[3];
    EXPECT_EQ(calls[4], kStartingOwner);
    EXPECT_EQ(calls[5], "refused: consent");
    EXPECT_EQ(calls[6], "FreeLibrary shell32.dll");
    // Nothing to wait for; the staging directory stays current until the launcher ends.
    EXPECT_EQ(Upper(calls[7]), Upper("ended in " + dist / "DDEFULL"));
    EXPECT_FALSE(FileExists(dist / "DDEFULL\\CHILD.LOG"));
}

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
        SeamRun seam(false, false);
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
        SeamRun seam(false, false);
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

// Tells Wine to take a library of `library`'s name from the disk, as Windows would, rather than
// its own, for programs of the name `program`, for the object's lifetime. (Wine reads the
// WINEDLLOVERRIDES variable from its own start, not from a Windows parent's environment.)
struct NativeLibraryFor {
    std::string key;
    NativeLibraryFor(const std::string &program, const char *library)
        : key("Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides")
    {
        HKEY handle;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, NULL, 0, KEY_SET_VALUE, NULL,
                            &handle, NULL) == ERROR_SUCCESS) {
            RegSetValueExA(handle, library, 0, REG_SZ, (const BYTE *)"native,builtin", 15);
            RegCloseKey(handle);
        }
    }
    ~NativeLibraryFor() { RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str()); }
};

// Windows looks for a library loaded by name in the program's folder first, and the window
// code loads its theme library by name.
TEST(LauncherLibraries, ALibraryPlantedBesideTheLauncherIsNotLoaded)
{
    struct Row {
        const char *program;
        bool planted; // whether a program there loads the planted library
    };
    // The stand-in child opens a window without keeping the search to the system: it shows
    // that the planted library is taken where nothing prevents it.
    const Row rows[] = {{"Ferrogate.exe", false}, {"gate_child.exe", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.program);
        NativeLibraryFor nativeTheme(row.program, "uxtheme");
        TempDir bin("gate-planted");
        TempDir dist("gate-planted-dist");
        ASSERT_TRUE(CopyFileA(KitFile(row.program).c_str(), (bin / row.program).c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(KitFile("planted_uxtheme.dll").c_str(), (bin / "uxtheme.dll").c_str(),
                              FALSE));
        SetEnvironmentVariableA("FERRO_CHILD_WINDOW", "1");
        standin::Launcher launcher = standin::Start(bin / row.program, row.program, dist.path());
        SetEnvironmentVariableA("FERRO_CHILD_WINDOW", NULL);
        ASSERT_TRUE(launcher.started);
        if (row.planted) {
            EXPECT_EQ(WaitForSingleObject(launcher.process.hProcess, standin::kRunLimitMs),
                      WAIT_OBJECT_0);
        } else {
            HWND dialog =
                standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
            ASSERT_TRUE(dialog != NULL);
            standin::AnswerDialog(dialog, standin::kClickCancel);
            ASSERT_NO_FATAL_FAILURE(
                ExpectCleanEnd(standin::FinishRun(launcher, standin::kRunLimitMs)));
        }
        EXPECT_EQ(FileExists(bin / "PLANTED.LOG"), row.planted);
    }
}

namespace
{

// The seam's further stand-ins (launch_seam.cpp), set for the object's lifetime.
struct SeamStandIns {
    SeamStandIns(const std::string &universal, const std::string &subst)
    {
        SetEnvironmentVariableA("FERRO_SEAM_UNIVERSAL",
                                universal.empty() ? NULL : universal.c_str());
        SetEnvironmentVariableA("FERRO_SEAM_SUBST", subst.empty() ? NULL : subst.c_str());
    }
    ~SeamStandIns()
    {
        SetEnvironmentVariableA("FERRO_SEAM_UNIVERSAL", NULL);
        SetEnvironmentVariableA("FERRO_SEAM_SUBST", NULL);
    }
};

// A directory link, removed again when the object goes (before any tree around it).
struct ScopedLink {
    std::string link;
    bool made;
    ScopedLink(const std::string &at, const std::string &target)
        : link(at), made(ferrotest::MakeDirectoryLink(at, target))
    {
    }
    ~ScopedLink()
    {
        if (made)
            ferrotest::RemoveDirectoryLink(link);
    }
};

// The test drives D:, E: and H:, empty before and after.
struct ClearedDrives {
    ClearedDrives() { Clear(); }
    ~ClearedDrives() { Clear(); }
    static void Clear()
    {
        for (char letter : {'D', 'E', 'H'})
            ferrotest::ClearDrive(letter);
    }
};

Names CallsStartingWith(const Names &calls, const std::string &start)
{
    Names found;
    for (const std::string &call : calls) {
        if (call.compare(0, start.size(), start) == 0)
            found.push_back(call);
    }
    return found;
}

} // namespace

// The elevated engine runs in a logon session of its own, without the user's network drive
// letters and subst drives. Wine has one session, its network drive is a local folder whose
// provider knows no connection, and its subst drives cannot be used for files: the seam
// answers the provider's WNetGetUniversalNameA and QueryDosDeviceA as Windows would for such
// drives, and links lead each form back to the real folder, so that the shell really starts the
// staged engine from the path it was given. CreateProcessA still gets the drive path first.
TEST(LauncherElevation, NetworkAndSubstDrivesGiveTheShellAFormTheEngineReaches)
{
    ClearedDrives drives;
    ferrotest::NetworkFolder share("gate-reach");
    ASSERT_FALSE(share.path().empty()) << "no network share can be made here";
    TempDir substBase("gate-subst");
    // \\ferro\share\...\h is H:\, C:\fttmp\...\d is D:\; E:\kit and H:\kit are D:\kit.
    const std::string uncH = share / "h";
    const std::string cD = substBase / "d";
    ASSERT_TRUE(ferrotest::MakeDirs("D:\\kit"));
    ScopedLink shareToH(uncH, "H:\\");
    ScopedLink cToD(cD, "D:\\");
    ScopedLink eKit("E:\\kit", "D:\\kit");
    ScopedLink hKit("H:\\kit", "D:\\kit");
    ASSERT_TRUE(shareToH.made && cToD.made && eKit.made && hKit.made);
    const std::string tooLong = "\\\\ferro\\share\\" + std::string(240, 'x');

    struct Row {
        const char *name;
        std::string dist;      // where setup starts
        std::string universal; // the provider's answer for H:\, "fail", or "" for Wine's own
        std::string subst;     // "D:" and what QueryDosDeviceA answers for it, or ""
        std::string asked;     // the program's path the provider is asked about, or ""
        std::string reached;   // the staging directory the shell is given
    };
    const Row rows[] = {
        {"network drive", "H:\\net", uncH, "", "H:\\net", uncH + "\\net"},
        {"network drive, provider fails", "H:\\net", "fail", "", "H:\\net", "H:\\net"},
        {"network drive, Wine's own provider", "H:\\net", "", "", "", "H:\\net"},
        {"network drive, name too long", "H:\\net", tooLong, "", "H:\\net", "H:\\net"},
        {"subst drive", "D:\\kit", "", "D:\\??\\" + cD, "", cD + "\\kit"},
        {"subst drive of a root", "D:\\kit", "", "D:\\??\\E:\\", "", "E:\\kit"},
        {"subst drive of a network drive", "D:\\kit", uncH, "D:\\??\\H:\\", "H:\\kit",
         uncH + "\\kit"},
        {"subst drive of a network folder", "D:\\kit", "", "D:\\??\\UNC" + uncH.substr(1), "",
         uncH + "\\kit"},
        {"subst drive, path too long", "D:\\kit", "", "D:\\??\\C:\\" + std::string(248, 'y'), "",
         "D:\\kit"},
        {"ordinary drive", "D:\\kit", "", "", "", "D:\\kit"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(ferrotest::MakeDirs(row.dist));
        ferrotest::RemoveTree(row.dist + "\\DDEFULL");
        WriteDistribution(row.dist);
        SeamRun seam(true, false);
        SeamStandIns standIns(row.universal, row.subst);
        ChildEnvironment child(0, 0);
        standin::Outcome outcome = seam.Run(row.dist, standin::kClickInstall);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});

        Names calls = seam.Calls();
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(Upper(calls[1]),
                  Upper("CreateProcessA application=" + Quoted(row.dist + "\\DDEFULL\\SETUP.EXE") +
                        " command=\"SETUP.EXE /SMS\""));
        Names provider = CallsStartingWith(calls, "WNetGetUniversalNameA ");
        if (row.asked.empty()) {
            EXPECT_EQ(provider, Names());
        } else {
            // UNIVERSAL_NAME_INFO_LEVEL, for the program and for its directory.
            EXPECT_EQ(provider, (Names{"WNetGetUniversalNameA " +
                                           Quoted(row.asked + "\\DDEFULL\\SETUP.EXE") + " level=1",
                                       "WNetGetUniversalNameA " + Quoted(row.asked + "\\DDEFULL") +
                                           " level=1"}));
        }
        const std::string reachedStaging = row.reached + "\\DDEFULL";
        Names shell = CallsStartingWith(calls, "ShellExecuteExA ");
        ASSERT_EQ(shell.size(), 1u);
        EXPECT_NE(shell[0].find(" file=" + Quoted(reachedStaging + "\\SETUP.EXE") +
                                " parameters=\"/SMS\" directory=" + Quoted(reachedStaging) + " "),
                  std::string::npos)
            << shell[0];

        // The engine ran from the form given, in the staging directory of that form.
        Names log = Lines(row.dist + "\\DDEFULL\\CHILD.LOG");
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(Upper(log[1]), Upper("cwd=" + reachedStaging));
        std::string module = log[2];
        if (module.compare(0, 11, "module=UNC\\") == 0)
            module.replace(7, 3, "\\");
        EXPECT_EQ(Upper(module), Upper("module=" + reachedStaging + "\\SETUP.EXE"));
        EXPECT_EQ(log[3], "ended");
    }
}

// Where Windows lacks SetDefaultDllDirectories, the launcher keeps the current directory out
// of its library search with a DLL directory, which a child process would inherit. Wine has
// that function, and the launcher's DLL directory "" cannot be told from none: the seam takes
// the function away and sets a DLL directory of its own, and records the DLL directory at each
// start (what the child would inherit) and the launcher's own rule put back after it.
TEST(LauncherLibraries, ChildrenAreStartedWithTheDefaultDllSearch)
{
    struct Row {
        const char *name;
        standin::Answer answer;
        bool elevationRequired;
        Names expected; // the starts and the DLL directory calls, in order
    };
    const Names direct = {"SetDllDirectoryA (null)", "CreateProcessA", "dll directory=(default)",
                          "SetDllDirectoryA \"\"", "WaitForSingleObject"};
    const Row rows[] = {
        {"Install", standin::kClickInstall, false, direct},
        {"Make Disks", standin::kClickMakeDisks, false, direct},
        {"Install through the shell",
         standin::kClickInstall,
         true,
         {"SetDllDirectoryA (null)", "CreateProcessA", "dll directory=(default)",
          "SetDllDirectoryA \"\"", "SetDllDirectoryA (null)", "ShellExecuteExA",
          "dll directory=(default)", "SetDllDirectoryA \"\"", "WaitForSingleObject"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-dlldir");
        WriteDistribution(dist.path());
        SeamRun seam(row.elevationRequired, false);
        SetEnvironmentVariableA("FERRO_SEAM_DLL_DIRECTORY", seam.logDir.path().c_str());
        ChildEnvironment child(0, 0);
        standin::Outcome outcome = seam.Run(dist.path(), row.answer);
        SetEnvironmentVariableA("FERRO_SEAM_DLL_DIRECTORY", NULL);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        // The DLL directory lines whole; of a start or the wait, the function's name.
        struct Kind {
            const char *start;
            bool whole;
        };
        const Kind kinds[] = {{"SetDllDirectoryA ", true},
                              {"dll directory=", true},
                              {"CreateProcessA ", false},
                              {"ShellExecuteExA ", false},
                              {"WaitForSingleObject ", false}};
        Names seen;
        for (const std::string &call : seam.Calls()) {
            for (const Kind &kind : kinds) {
                size_t n = strlen(kind.start);
                if (call.compare(0, n, kind.start) == 0)
                    seen.push_back(kind.whole ? call : call.substr(0, n - 1));
            }
        }
        EXPECT_EQ(seen, row.expected);
    }
}

// Windows' CopyFileA refuses to replace a read-only or hidden file (access denied), and a copy
// takes its source's read-only flag: a distribution from read-only media, staged once, would
// stop the next staging at its first file. Wine run as root replaces such files anyway, but it
// keeps their attributes: so this shows what the launcher does to the staged copies' attributes
// before it copies over them.
TEST(LauncherStagingAttributes, ReadOnlyOrHiddenStagedCopiesAreReplaced)
{
    struct Row {
        const char *name;
        DWORD attributes;
    };
    const DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    const Row rows[] = {
        {"_INST32I.EX_", FILE_ATTRIBUTE_READONLY},
        {"data5.cab", FILE_ATTRIBUTE_HIDDEN},
        {"SETUP.EXE", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {"SETUP.INS", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
    };
    TempDir dist("gate-attributes");
    WriteDistribution(dist.path());
    ASSERT_TRUE(ferrotest::MakeDirs(dist / "DDEFULL"));
    for (const Row &row : rows) {
        const std::string staged = dist / "DDEFULL\\" + row.name;
        ASSERT_TRUE(WriteBytes(staged, "older copy"));
        ASSERT_TRUE(SetFileAttributesA(staged.c_str(), row.attributes));
        // Otherwise the test shows nothing: Wine would have dropped what Windows refuses on.
        ASSERT_EQ(GetFileAttributesA(staged.c_str()) & kKept, row.attributes & kKept) << row.name;
    }
    ChildEnvironment child(0, 0);
    standin::Outcome outcome =
        standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    ExpectSetMembers(dist / "DDEFULL", FirstRows(kInstallSetSize));
    for (const Row &row : rows) {
        DWORD now = GetFileAttributesA((dist / "DDEFULL\\" + row.name).c_str());
        EXPECT_EQ(now & kKept, 0u) << row.name << " keeps attributes 0x" << std::hex << now;
    }
    ExpectEngineRan(dist / "DDEFULL");
}

namespace
{

const standin::Box kUnableToLaunchSetup = {
    "Setup TWData Error", "Unable to launch Tarnwell32 setup file: SETUP.EXE /SMS", true};

// Chooses Install in `dir`, where the start will fail, with the seam library `seam` in the
// launcher unless empty; `whileShown` runs while the box of the failed start is up, and the run
// is then finished (the box dismissed).
template <typename WhileShown>
standin::Outcome InstallUntilTheStartFails(const std::string &dir, const std::string &seam,
                                           WhileShown whileShown)
{
    standin::Launcher launcher = standin::Start(Gate(), "Ferrogate.exe", dir);
    if (!launcher.started)
        return standin::Outcome();
    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
    standin::Outcome failed;
    if (dialog == NULL) {
        failed.problem = "the setup dialog did not appear";
        return failed;
    }
    if (!seam.empty() && !standin::LoadIntoLauncher(launcher, dialog, seam)) {
        failed.problem = "the launcher did not load " + seam;
        return failed;
    }
    standin::AnswerDialog(dialog, standin::kClickInstall);
    if (standin::WaitForWindow(launcher, kUnableToLaunchSetup.caption, standin::kWindowLimitMs))
        whileShown();
    return standin::FinishRun(launcher, standin::kRunLimitMs);
}

} // namespace

// A failed start leaves the install set moved into DDEFULL; unless it is put back, every later
// run fails at the first file and the distribution must be copied afresh. The refused consent
// is the seam's (see LauncherElevation): Wine never asks for it.
TEST(LauncherFailedStart, PutsTheInstallSetBackForTheNextRun)
{
    struct Row {
        const char *name;
        bool notAProgram;        // the distribution's SETUP.EXE cannot be started
        bool consentRefused;     // Windows wants elevation and the user refuses it
        const char *reappearing; // written into the source while the box is up
    };
    const Row rows[] = {
        {"SETUP.EXE is no program", true, false, ""},
        {"consent refused", false, true, ""},
        {"a file back meanwhile", true, false, "setup.lid"},
    };
    const Names missing = {"data5.cab"}; // a cabinet never staged is not made up
    const std::string kNotAProgram = "this is not a program";
    const std::string kBackMeanwhile = "put back while the box was up";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-putback");
        WriteDistribution(dist.path(), missing);
        if (row.notAProgram) {
            ASSERT_TRUE(WriteBytes(dist / "SETUP.EXE", kNotAProgram));
        }
        ChildEnvironment child(0, 0);
        // The second run stages again over the copies left in DDEFULL and fails the same way.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            SeamRun seam(row.consentRefused, row.consentRefused);
            Names whileShown;
            standin::Outcome outcome = InstallUntilTheStartFails(
                dist.path(), row.consentRefused ? KitFile("launch_seam.dll") : std::string(), [&] {
                    whileShown = ferrotest::DirectoryNames(dist.path());
                    if (*row.reappearing)
                        WriteBytes(dist / row.reappearing, kBackMeanwhile);
                });
            ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
            ExpectBoxes(outcome, {kUnableToLaunchSetup});
            // Moved while the box was up; put back only once it was dismissed.
            EXPECT_EQ(whileShown, Names({"DDEFULL"}));
            for (size_t i = 0; i < kInstallSetSize; ++i) {
                const std::string name = kInstallSet[i].name;
                const bool present = !Contains(missing, name);
                std::string contents = Expected(name);
                if (row.notAProgram && name == "SETUP.EXE")
                    contents = kNotAProgram;
                if (name == row.reappearing)
                    contents = kBackMeanwhile;
                std::string bytes;
                EXPECT_EQ(ReadBytes(dist / name, &bytes), present) << name;
                EXPECT_TRUE(!present || bytes == contents) << name << " has other contents";
                EXPECT_EQ(FileExists(dist / "DDEFULL\\" + name), present) << name;
            }
            EXPECT_FALSE(FileExists(dist / "DDEFULL\\CHILD.LOG"));
        }
    }
}

namespace
{

std::wstring Widen(const std::string &text)
{
    wchar_t wide[MAX_PATH] = L"";
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, MAX_PATH);
    return wide;
}

// A folder named in UTF-16, made for the object's lifetime. The test reaches it and its contents
// through its short name, which Wine makes for every name, with the ANSI helpers.
class WideFolder
{
  public:
    WideFolder(const std::string &parent, const std::wstring &name)
        : path_(Widen(parent) + L"\\" + name)
    {
        wchar_t shortName[MAX_PATH];
        DWORD length = 0;
        if (CreateDirectoryW(path_.c_str(), NULL))
            length = GetShortPathNameW(path_.c_str(), shortName, MAX_PATH);
        char ansi[MAX_PATH] = "";
        BOOL usedDefault = FALSE;
        if (length != 0 && length < MAX_PATH &&
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortName, -1, ansi, MAX_PATH, NULL,
                                &usedDefault) &&
            !usedDefault)
            shortPath_ = ansi;
    }
    ~WideFolder()
    {
        if (!shortPath_.empty())
            ferrotest::RemoveTree(shortPath_);
    }
    WideFolder(const WideFolder &) = delete;
    WideFolder &operator=(const WideFolder &) = delete;
    const std::wstring &path() const { return path_; }
    // Empty where the folder or its short name could not be made.
    const std::string &shortPath() const { return shortPath_; }
    std::string operator/(const std::string &name) const { return shortPath_ + "\\" + name; }

  private:
    std::wstring path_;
    std::string shortPath_;
};

// Folder names the ANSI code page may not hold: characters it does not have at all ("???",
// which names no folder), and ones it has only look-alikes for, so that best fit turns the name
// into that of `lookalike`, an ordinary folder made beside it. Each row counts only where the
// code page of the run cannot hold it (the Japanese name is an ordinary one under 932).
struct ForeignName {
    const char *name;
    const wchar_t *folder;
    const wchar_t *lookalike; // none where best fit gives no folder name
};
const ForeignName kForeignNames[] = {
    {"Japanese", L"\u65E5\u672C\u8A9E", NULL},
    {"Polish", L"\u0141\u00F3d\u017A", L"L\u00F3dz"},
};

// The folder beside `dist` that best fit would name instead: it must stay empty.
struct Lookalike {
    std::unique_ptr<WideFolder> folder;
    Lookalike(const std::string &parent, const ForeignName &name)
    {
        if (name.lookalike)
            folder.reset(new WideFolder(parent, name.lookalike));
    }
    bool made() const { return !folder || !folder->shortPath().empty(); }
    Names contents() const
    {
        return folder ? ferrotest::DirectoryNames(folder->shortPath()) : Names();
    }
};

// Whether the launcher sees `name` only with characters replaced (else these tests show nothing).
bool HoldsNoExactAnsiName(const std::wstring &name)
{
    char ansi[MAX_PATH * 3];
    BOOL usedDefault = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, ansi, sizeof ansi,
                               NULL, &usedDefault) == 0 ||
           usedDefault;
}

// The rows of kForeignNames that this run's ANSI code page cannot hold.
std::vector<ForeignName> ForeignHere()
{
    std::vector<ForeignName> rows;
    for (const ForeignName &row : kForeignNames) {
        if (HoldsNoExactAnsiName(row.folder))
            rows.push_back(row);
    }
    return rows;
}

} // namespace

// The launcher sees the name of a folder that the ANSI code page cannot hold with its characters
// replaced: "???" names no folder (the copy failed at the first file), and best fit turns
// Polish letters into an ordinary folder's name beside it, which got DDEFULL and would have had
// its own engine started. Under the folder's short name, setup runs in the folder itself.
TEST(LauncherFolderName, InstallRunsInAFolderTheCodePageCannotHold)
{
    ASSERT_FALSE(ForeignHere().empty()) << "code page " << GetACP() << " holds every name";
    for (const ForeignName &row : ForeignHere()) {
        SCOPED_TRACE(row.name);
        TempDir base("gate-name");
        Lookalike lookalike(base.path(), row);
        WideFolder dist(base.path(), row.folder);
        ASSERT_FALSE(dist.shortPath().empty()) << "no folder with a short name could be made";
        ASSERT_TRUE(lookalike.made());
        ASSERT_TRUE(HoldsNoExactAnsiName(dist.path()));
        WriteDistribution(dist.shortPath());
        ChildEnvironment child(0, 0);
        standin::Outcome outcome =
            standin::Run(Gate(), "Ferrogate.exe", dist.path(), standin::kClickInstall);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        ExpectSetMembers(dist / "DDEFULL", FirstRows(kInstallSetSize));
        ExpectSetMembers(dist.shortPath(), Names());
        ExpectEngineRan(dist / "DDEFULL");
        EXPECT_EQ(lookalike.contents(), Names());
    }
}

// Windows can turn short names off for a volume; Wine always makes them. The seam answers the
// launcher's GetShortPathNameW as such a volume does: the long name again, or nothing.
TEST(LauncherFolderName, NoExactNameIsRefusedBeforeAnyChange)
{
    struct Row {
        const char *name;
        const char *shortNames; // FERRO_SEAM_NO_SHORT_NAMES
        standin::Answer answer;
        bool refused;
    };
    const Row rows[] = {
        {"Install, the long name back", "long", standin::kClickInstall, true},
        {"Make Disks, no short name", "fail", standin::kClickMakeDisks, true},
        {"Cancel", "long", standin::kClickCancel, false},
    };
    const standin::Box kUnusableName = {
        "Setup TWData Error",
        "\nThe name of the setup folder holds characters that setup cannot use.\n\n"
        "Copy the setup files into a folder with a plain name and start setup from there.",
        true};
    ASSERT_FALSE(ForeignHere().empty()) << "code page " << GetACP() << " holds every name";
    for (const ForeignName &name : ForeignHere()) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(name.name) + ", " + row.name);
            TempDir base("gate-noshort");
            Lookalike lookalike(base.path(), name);
            WideFolder dist(base.path(), name.folder);
            ASSERT_FALSE(dist.shortPath().empty()) << "no folder with a short name could be made";
            ASSERT_TRUE(lookalike.made());
            WriteDistribution(dist.shortPath());
            SetEnvironmentVariableA("FERRO_SEAM_NO_SHORT_NAMES", row.shortNames);
            ChildEnvironment child(0, 0);
            standin::Outcome outcome = standin::Run(Gate(), "Ferrogate.exe", dist.path(),
                                                    row.answer, KitFile("launch_seam.dll"));
            SetEnvironmentVariableA("FERRO_SEAM_NO_SHORT_NAMES", NULL);
            ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
            if (row.refused)
                ExpectBoxes(outcome, {kUnusableName});
            else
                ExpectBoxes(outcome, {});
            EXPECT_EQ(ferrotest::DirectoryNames(dist.shortPath()).size(), kInstallSetSize);
            ExpectSetMembers(dist.shortPath(), FirstRows(kInstallSetSize));
            EXPECT_EQ(lookalike.contents(), Names());
        }
    }
}

// A folder name that the code page holds is used as it is, with no short name: under Shift-JIS
// (932) a Japanese name whose last character ends in the backslash's code (0x95 0x5C, 0x83
// 0x5C) still gets its backslash before DDEFULL and each file. The seam answers the launcher's
// GetShortPathNameW as a volume without short names does. Each row runs where the code page
// holds its name.
TEST(LauncherFolderName, AFolderNameTheCodePageHoldsNeedsNoShortName)
{
    const struct {
        const char *name;
        const wchar_t *folder;
    } rows[] = {
        {"Japanese ending in 0x5C", L"\u30BB\u30C3\u30C8\u8868\u30BD"},
        {"Western", L"Caf\u00E9"},
    };
    int run = 0;
    for (const auto &row : rows) {
        if (HoldsNoExactAnsiName(row.folder))
            continue;
        ++run;
        for (standin::Answer answer : {standin::kClickInstall, standin::kClickMakeDisks}) {
            SCOPED_TRACE(std::string(row.name) +
                         (answer == standin::kClickInstall ? ", Install" : ", Make Disks"));
            TempDir base("gate-ansiname");
            WideFolder dist(base.path(), row.folder);
            ASSERT_FALSE(dist.shortPath().empty()) << "the folder could not be made";
            // The folder by its own name, as the launcher and the engine see it.
            char name[MAX_PATH] = "";
            ASSERT_NE(0,
                      WideCharToMultiByte(CP_ACP, 0, row.folder, -1, name, MAX_PATH, NULL, NULL));
            const std::string staging = base / name + "\\DDEFULL";
            WriteDistribution(dist.shortPath());
            SetEnvironmentVariableA("FERRO_SEAM_NO_SHORT_NAMES", "fail");
            ChildEnvironment child(0, 0);
            standin::Outcome outcome = standin::Run(Gate(), "Ferrogate.exe", dist.path(), answer,
                                                    KitFile("launch_seam.dll"));
            SetEnvironmentVariableA("FERRO_SEAM_NO_SHORT_NAMES", NULL);
            ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
            ExpectBoxes(outcome, {});
            ExpectSetMembers(staging, FirstRows(kInstallSetSize));
            ExpectSetMembers(dist.shortPath(), Names());
            if (answer == standin::kClickInstall) {
                ExpectEngineRan(staging);
            } else {
                Names log = Lines(staging + "\\BATCH.LOG");
                ASSERT_FALSE(log.empty());
                EXPECT_EQ(log[0], kBatchStartedAsSpecified);
            }
        }
    }
    EXPECT_GT(run, 0) << "code page " << GetACP() << " holds none of the names";
}

// A virus scanner opens each new file for a moment, often without sharing: a copy over it or a
// start of it fails meanwhile with error 32, 33 or 5. Wine has no such scanner: the seam makes
// the staged copy of SETUP.EXE, or the start of the child, fail as it does. A hold that ends
// within about 3 s costs nothing but the wait; one that does not gets the box it always got,
// and any other error gets it at once.
TEST(LauncherMomentaryHold, CopyAndStartAreTriedAgainForAWhile)
{
    const standin::Box kCopyFailed = CopyErrorBox("SETUP.EXE");
    const standin::Box kInstallFailed = {
        "Setup TWData Error", "Unable to launch Tarnwell32 setup file: SETUP.EXE /SMS", true};
    const standin::Box kDisksFailed = {
        "Setup TWData Error",
        "Unable to launch Tarnwell32 setup file: DISKSET.BAT Drive? Tarnwell32-DataServer", true};
    struct Row {
        const char *held; // FERRO_SEAM_HELD
        standin::Answer answer;
        size_t refusedTries;             // "always": at least this many
        std::vector<standin::Box> boxes; // none: the child ran
    };
    const Row rows[] = {
        {"copy:32:3", standin::kClickInstall, 3, {}},
        {"copy:33:3", standin::kClickInstall, 3, {}},
        {"copy:5:3", standin::kClickMakeDisks, 3, {}},
        {"start:32:3", standin::kClickInstall, 3, {}},
        {"start:33:3", standin::kClickMakeDisks, 3, {}},
        {"start:5:3", standin::kClickInstall, 3, {}},
        {"copy:32:always", standin::kClickInstall, 2, {kCopyFailed, kErrorBuilding}},
        {"start:5:always", standin::kClickInstall, 2, {kInstallFailed}},
        {"start:33:always", standin::kClickMakeDisks, 2, {kDisksFailed}},
        // Any other error is no hold: reported at the first try.
        {"copy:112:always", standin::kClickInstall, 1, {kCopyFailed, kErrorBuilding}},
        {"start:2:always", standin::kClickInstall, 1, {kInstallFailed}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.held);
        const bool always = strstr(row.held, "always") != NULL;
        const bool other = !strncmp(row.held, "copy:112", 8) || !strncmp(row.held, "start:2:", 8);
        TempDir dist("gate-held");
        WriteDistribution(dist.path());
        SeamRun seam(false, false);
        SetEnvironmentVariableA("FERRO_SEAM_HELD", row.held);
        ChildEnvironment child(0, 0);
        standin::Outcome outcome = seam.Run(dist.path(), row.answer);
        SetEnvironmentVariableA("FERRO_SEAM_HELD", NULL);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, row.boxes);
        Names held;
        for (const std::string &call : seam.Calls()) {
            if (call.compare(0, 6, "held: ") == 0)
                held.push_back(call);
        }
        if (!always || other)
            EXPECT_EQ(held.size(), row.refusedTries);
        else
            EXPECT_GE(held.size(), row.refusedTries);
        ASSERT_FALSE(held.empty());
        const long lastMs = atol(held.back().substr(held.back().rfind("ms=") + 3).c_str());
        if (always && !other) {
            // Given up after about 3 s, not sooner, and not much later.
            EXPECT_GE(lastMs, 2500) << held.back();
            EXPECT_LE(lastMs, 6000) << held.back();
        }
        if (row.boxes.empty()) {
            if (row.answer == standin::kClickInstall)
                ExpectEngineRan(dist / "DDEFULL");
            else
                EXPECT_EQ(Lines(dist / "DDEFULL\\BATCH.LOG").size(), 2u);
        } else {
            EXPECT_FALSE(FileExists(dist / "DDEFULL\\CHILD.LOG"));
        }
    }
}
