// What the launcher's end-to-end tests share: a distribution folder of stand-in files, the
// checks of what was staged and what ran, and the environment that steers the stand-in child
// and the seam library. The files of launcher_test (CMakeLists.txt) each test one subject.
#ifndef LAUNCHER_FIXTURES_H
#define LAUNCHER_FIXTURES_H

#include "install_set_names.h"
#include "seam_switches.h"
#include "standin.h"
#include "ferrotest.h"

#include <windows.h>

#include <string>
#include <vector>

using ferrotest::FileExists;
using ferrotest::KitFile;
using ferrotest::Lines;
using ferrotest::ReadBytes;
using ferrotest::TempDir;
using ferrotest::WriteBytes;

// Records how the batch was started, in its current directory.
extern const char kBatch[];

// The first line of BATCH.LOG when the batch got exactly its name and two arguments.
extern const char kBatchStartedAsSpecified[];

// The longest source directory (without its backslash) whose longest staged path, with its
// terminator, fits in MAX_PATH bytes.
extern const size_t kLongestSourceDir;

using Names = std::vector<std::string>;

// The words of `text`, split at spaces.
Names Split(const std::string &text);

bool Contains(const Names &names, const std::string &name);

// The calls of `calls` (as the seam library notes them) that begin with `start`.
Names CallsStartingWith(const Names &calls, const std::string &start);

// The first `count` names of the install set, without `leaveOut`.
Names FirstRows(size_t count, const Names &leaveOut = Names());

// The position of `name` in the install set: how many rows are copied before it.
size_t RowOf(const std::string &name);

// What the distribution's stand-in for `name` holds.
std::string Expected(const std::string &name);

// A distribution folder holding the install set, without `leaveOut`.
void WriteDistribution(const std::string &dir, const Names &leaveOut = Names());

// Every install-set member is in `dir` with its contents exactly when it is listed.
void ExpectSetMembers(const std::string &dir, const Names &present);

std::string Upper(std::string text);

// The stand-in SETUP.EXE ran once, as the staged program, in `stagingDir`, and had
// ended before the launcher did.
void ExpectEngineRan(const std::string &stagingDir);

void ExpectBoxes(const standin::Outcome &outcome, const std::vector<standin::Box> &expected);

// Fatal where the launcher did not end by itself (callers wrap it in ASSERT_NO_FATAL_FAILURE):
// a run that had to be ended says nothing of the rows after it.
void ExpectCleanEnd(const standin::Outcome &outcome);

// Install clicked in `dir` (the wide form: a folder the ANSI code page cannot name), with an
// engine that ends at once: the launcher ends by itself (fatal otherwise, as ExpectCleanEnd),
// shows no box and leaves the whole install set in `stagingDir`.
void ExpectPlainInstall(const std::string &dir, const std::string &stagingDir);
void ExpectPlainInstall(const std::wstring &dir, const std::string &stagingDir);

// The boxes the launcher shows, built from its own texts (texts.h), so that a test names the
// box it expects and a changed text is changed in one place.
extern const standin::Box kErrorBuilding;       // the staging folder could not be made
extern const standin::Box kPathTooLong;         // the source folder's path is too long
extern const standin::Box kUnusableName;        // the source folder's name has no usable form
extern const standin::Box kMediaChanged;        // a file no longer matches the seal
extern const standin::Box kUnableToLaunchSetup; // Install: the engine could not be started
extern const standin::Box kUnableToLaunchDisks; // Make Disks: the batch could not be started

standin::Box CopyErrorBox(const std::string &name);

// The window that owns the consent prompt, as the seam notes it when the shell is called: shown
// in front by the launcher's own thread, with the setup dialog's caption and its starting text.
extern const char kStartingOwner[];

std::string Gate();

std::string Quoted(const std::string &text);

// A directory below `dir` whose path has exactly `length` characters, made with its parents.
std::string DirectoryOfLength(std::string dir, size_t length);

// The child's wait and exit code come from the environment the launcher passes on.
struct ChildEnvironment {
    ChildEnvironment(DWORD sleepMs, DWORD exitCode);
    ~ChildEnvironment();
};

// What Windows answers the launcher's start of the staged engine, where the seam stands in.
// Required: CreateProcessA fails with ERROR_ELEVATION_REQUIRED, as Windows answers a caller that
// is not elevated for a program it takes for an installer (kSeamElevationRequired).
enum class Elevation { NotRequired, Required };
// Refused: the shell's start fails with ERROR_CANCELLED, as when the user refuses the consent
// prompt (kSeamConsent); Given: Wine's own shell starts it, with no prompt.
enum class Consent { Given, Refused };

// A run with the seam library in the launcher (launch_seam.cpp): its record of the calls, and
// the behaviour of Windows it stands in for, through the launcher's environment
// (seam_switches.h).
struct SeamRun {
    TempDir logDir{"gate-seam"};
    std::string log = logDir / "SEAM.LOG";
    SeamRun(Elevation elevation, Consent consent);
    ~SeamRun();
    standin::Outcome Run(const std::string &dir, standin::Answer answer) const;
    Names Calls() const { return Lines(log); }
};

#endif
