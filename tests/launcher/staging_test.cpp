// Staging: Ferrogate.exe moves the install set into DDEFULL below the distribution folder and
// starts the staged programs there; a failed copy, a second run, a source directory too long
// for the staged paths, and staged copies that are read-only or hidden.
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

namespace
{

const std::string kCabinets = standin::InstallSetNames(kFurtherCabinet);

} // namespace

TEST(LauncherInstall, MovesTheSetAndWaitsForTheEngine)
{
    // A run of Install clicked in a distribution with the whole install set, where the engine
    // ends with 0; each row names only what it changes.
    struct Row {
        const char *name;
        standin::Answer answer = standin::kClickInstall;
        const char *commandLine = "Ferrogate.exe";
        std::string missing;     // install-set members absent from the distribution
        DWORD childExit = 0;     // the engine's exit code
        bool oldStaging = false; // DDEFULL already holds older copies
        std::string readOnly;    // originals that cannot be deleted after the copy

        explicit Row(const char *name_) : name(name_) {}
        // clang-format off
        Row &PressingEnter() { answer = standin::kPressEnter; return *this; }
        Row &StartedAs(const char *line) { commandLine = line; return *this; }
        Row &Without(const std::string &names) { missing = names; return *this; }
        Row &EngineEndsWith(DWORD code) { childExit = code; return *this; }
        Row &OverOlderStagedCopies() { oldStaging = true; return *this; }
        Row &Undeletable(const std::string &names) { readOnly = names; return *this; }
        // clang-format on
    };
    // clang-format off
    const Row rows[] = {
        Row("Install clicked"),
        Row("Enter pressed, arguments").PressingEnter().StartedAs("Ferrogate.exe /x y"),
        Row("no further cabinets")     .Without(kCabinets),
        Row("only data5.cab missing")  .Without("data5.cab"),
        Row("engine fails")            .EngineEndsWith(7),
        Row("older staging copies")    .OverOlderStagedCopies(),
        // A deletion that fails leaves that original; the others go and the engine still runs.
        Row("undeletable originals")   .Undeletable("data3.cab SETUP.EXE"),
    };
    // clang-format on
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
    ASSERT_NO_FATAL_FAILURE(ExpectPlainInstall("D:\\", "D:\\DDEFULL"));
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
        const char *failing; // the rows of the set before it are copied
    };
    const std::string noScriptNorCabinets = "SETUP.INS " + kCabinets;
    const Row rows[] = {
        {"required file missing", "setup.lid", "", false, "setup.lid"},
        {"first file missing", "_INST32I.EX_", "", false, "_INST32I.EX_"},
        {"present cabinet unreadable", "", "data4.cab", false, "data4.cab"},
        {"script missing", "SETUP.INS", "", false, "SETUP.INS"},
        {"script missing, no cabinets", noScriptNorCabinets.c_str(), "", false, "SETUP.INS"},
        {"staging directory impossible", "", "", true, "_INST32I.EX_"},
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
            ExpectSetMembers(dist / "DDEFULL", FirstRows(RowOf(row.failing), missing));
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
            ExpectBoxes(outcome, {kPathTooLong});
            EXPECT_FALSE(FileExists(dir + "\\DDEFULL"));
            ExpectSetMembers(dir, FirstRows(kInstallSetSize));
        } else {
            ExpectBoxes(outcome, {});
            ExpectSetMembers(dir + "\\DDEFULL", FirstRows(kInstallSetSize));
            ExpectEngineRan(dir + "\\DDEFULL");
        }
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
    ASSERT_NO_FATAL_FAILURE(ExpectPlainInstall(dist.path(), dist / "DDEFULL"));
    for (const Row &row : rows) {
        DWORD now = GetFileAttributesA((dist / "DDEFULL\\" + row.name).c_str());
        EXPECT_EQ(now & kKept, 0u) << row.name << " keeps attributes 0x" << std::hex << now;
    }
    ExpectEngineRan(dist / "DDEFULL");
}
