// The launcher tests' shared fixtures (launcher_fixtures.h says what each is for).
#include "launcher_fixtures.h"

#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>

// Records how the batch was started, in its current directory.
const char kBatch[] = "@echo off\r\n"
                      "echo [%0] [%1] [%2] [%*]> BATCH.LOG\r\n"
                      "cd>> BATCH.LOG\r\n";

// The first line of BATCH.LOG when the batch got exactly its name and two arguments.
const char kBatchStartedAsSpecified[] =
    "[DISKSET.BAT] [Drive?] [Tarnwell32-DataServer] [Drive? Tarnwell32-DataServer]";

namespace
{

// The folder the launcher stages the install set into, below the source directory.
const char kStagingName[] = "DDEFULL";

size_t LongestSetName()
{
    size_t longest = 0;
    for (size_t i = 0; i < kInstallSetSize; ++i)
        longest = std::max(longest, strlen(kInstallSet[i].name));
    return longest;
}

} // namespace

// The longest path staging forms: source directory, the staging folder, a backslash and the
// longest name of the install set, which must fit in MAX_PATH bytes with its terminator.
const size_t kLongestSourceDir = MAX_PATH - 1 - (strlen(kStagingName) + 1 + LongestSetName()) - 1;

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

Names CallsStartingWith(const Names &calls, const std::string &start)
{
    Names found;
    for (const std::string &call : calls) {
        if (call.compare(0, start.size(), start) == 0)
            found.push_back(call);
    }
    return found;
}

Names FirstRows(size_t count, const Names &leaveOut)
{
    Names names;
    for (size_t i = 0; i < count; ++i) {
        if (!Contains(leaveOut, kInstallSet[i].name))
            names.push_back(kInstallSet[i].name);
    }
    return names;
}

size_t RowOf(const std::string &name)
{
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        if (name == kInstallSet[i].name)
            return i;
    }
    ADD_FAILURE() << name << " is not in the install set";
    return kInstallSetSize;
}

std::string Expected(const std::string &name)
{
    if (name == "SETUP.EXE")
        return ferrotest::ReadText(KitFile("gate_child.exe"));
    if (name == "DiskSet.bat")
        return kBatch;
    return "stand-in for " + name + "\r\n";
}

void WriteDistribution(const std::string &dir, const Names &leaveOut)
{
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        if (!Contains(leaveOut, kInstallSet[i].name)) {
            ASSERT_TRUE(WriteBytes(dir + "\\" + kInstallSet[i].name, Expected(kInstallSet[i].name)))
                << kInstallSet[i].name;
        }
    }
}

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
    std::string seen;
    for (const standin::Box &box : outcome.boxes)
        seen += "\n  \"" + box.caption + "\": \"" + box.text + "\"";
    ASSERT_EQ(outcome.boxes.size(), expected.size()) << "boxes seen:" << seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(outcome.boxes[i].caption, expected[i].caption) << "box " << i;
        EXPECT_EQ(outcome.boxes[i].text, expected[i].text) << "box " << i;
        EXPECT_EQ(outcome.boxes[i].hasIcon, expected[i].hasIcon) << "box " << i;
    }
}

void ExpectCleanEnd(const standin::Outcome &outcome)
{
    ASSERT_TRUE(outcome.ended) << "the launcher did not end by itself: " << outcome.problem;
    EXPECT_EQ(outcome.exitCode, 0u);
}

namespace
{

void ExpectWholeSetStaged(const standin::Outcome &outcome, const std::string &stagingDir)
{
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    ExpectSetMembers(stagingDir, FirstRows(kInstallSetSize));
}

} // namespace

void ExpectPlainInstall(const std::string &dir, const std::string &stagingDir)
{
    ChildEnvironment child(0, 0);
    ExpectWholeSetStaged(standin::Run(Gate(), "Ferrogate.exe", dir, standin::kClickInstall),
                         stagingDir);
}

void ExpectPlainInstall(const std::wstring &dir, const std::string &stagingDir)
{
    ChildEnvironment child(0, 0);
    ExpectWholeSetStaged(standin::Run(Gate(), "Ferrogate.exe", dir, standin::kClickInstall),
                         stagingDir);
}

namespace
{

// `format` (one %s) with `argument` in its place, as the launcher fills its texts.
std::string Filled(const char *format, const std::string &argument)
{
    std::string text = format;
    size_t at = text.find("%s");
    return text.replace(at, 2, argument);
}

standin::Box SetupError(const std::string &text)
{
    return {SETUP_ERROR_CAPTION, text, true};
}

} // namespace

const standin::Box kErrorBuilding = SetupError(Filled(BUILD_FAILED_FORMAT, kStagingName));
const standin::Box kPathTooLong = SetupError(PATH_TOO_LONG_TEXT);
const standin::Box kUnusableName = SetupError(UNUSABLE_NAME_TEXT);
const standin::Box kMediaChanged = SetupError(MEDIA_CHANGED_TEXT);
const standin::Box kUnableToLaunchSetup =
    SetupError(Filled(LAUNCH_FAILED_FORMAT, "SETUP.EXE /SMS"));
const standin::Box kUnableToLaunchDisks =
    SetupError(Filled(LAUNCH_FAILED_FORMAT, "DISKSET.BAT Drive? Tarnwell32-DataServer"));

standin::Box CopyErrorBox(const std::string &name)
{
    return {COPY_ERROR_CAPTION, Filled(COPY_ERROR_FORMAT, name), false};
}

const char kStartingOwner[] = "owner visible=yes launcher's thread=yes foreground=yes "
                              "caption=\"" SETUP_CAPTION "\" text=\"" STARTING_TEXT "\"";

ChildEnvironment::ChildEnvironment(DWORD sleepMs, DWORD exitCode)
{
    SetEnvironmentVariableA("FERRO_CHILD_SLEEP_MS", std::to_string(sleepMs).c_str());
    SetEnvironmentVariableA("FERRO_CHILD_EXIT", std::to_string(exitCode).c_str());
}

ChildEnvironment::~ChildEnvironment()
{
    SetEnvironmentVariableA("FERRO_CHILD_SLEEP_MS", NULL);
    SetEnvironmentVariableA("FERRO_CHILD_EXIT", NULL);
}

std::string Gate()
{
    return KitFile("Ferrogate.exe");
}

SeamRun::SeamRun(Elevation elevation, Consent consent)
{
    SetEnvironmentVariableA(kSeamLog, log.c_str());
    SetEnvironmentVariableA(kSeamElevationRequired, elevation == Elevation::Required ? "1" : NULL);
    SetEnvironmentVariableA(kSeamConsent, consent == Consent::Refused ? kConsentRefused : NULL);
}

SeamRun::~SeamRun()
{
    SetEnvironmentVariableA(kSeamLog, NULL);
    SetEnvironmentVariableA(kSeamElevationRequired, NULL);
    SetEnvironmentVariableA(kSeamConsent, NULL);
}

standin::Outcome SeamRun::Run(const std::string &dir, standin::Answer answer) const
{
    return standin::Run(Gate(), "Ferrogate.exe", dir, answer, KitFile("launch_seam.dll"));
}

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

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
