// The clean room: where Windows starts the engine only elevated, a sealed launcher has the shell
// start its own program elevated, which runs the engine from a fresh folder under the system's
// Temp folder that only Administrators and SYSTEM can write, from copies checked against the
// seal and held against change. The tests seal a copy of the launcher in the distribution folder
// (the layout of launcher/seal.h), as the distribution's assembly does with tools/seal.
//
// What Wine cannot show: integrity levels and a second user (Wine has one user, and does not
// check a file's access list against its token), and the consent box with the signed launcher's
// publisher line (it shows no consent box). Nor does it apply a security descriptor given to
// CreateDirectoryA: it reports a default one, with the user as owner. The seam stands in where
// Windows and Wine differ (launch_seam.cpp): CreateProcessA of SETUP.EXE fails as on Windows;
// the shell's "runas" start of the launcher is the seam's, which loads itself into the elevated
// instance before it runs; there it records the descriptor each folder is made with and answers
// the launcher's read of a folder's security with that descriptor, as Windows would, and with
// Wine's own where a test asks. The elevated instance asks Wine's token whether it is elevated
// (Wine's says yes, unless the seam answers for a limited token), and checks every answer itself.
#include "launcher_fixtures.h"
#include "seal.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

#include <iostream>
#include <string.h>

namespace
{

std::string Sha256(const std::string &bytes)
{
    HCRYPTPROV provider;
    HCRYPTHASH hash;
    BYTE value[32] = {0};
    DWORD size = sizeof value;
    if (CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
            CryptHashData(hash, reinterpret_cast<const BYTE *>(bytes.data()), (DWORD)bytes.size(),
                          0);
            CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0);
            CryptDestroyHash(hash);
        }
        CryptReleaseContext(provider, 0);
    }
    return std::string(reinterpret_cast<const char *>(value), sizeof value);
}

const char kLibrary[] = "Ferrokit.dll";

std::string LibraryText()
{
    return "stand-in for Ferrokit.dll\r\n";
}

// A distribution folder with the install set, a stand-in library and a copy of the launcher
// sealed for them (or left unsealed).
void WriteSealedDistribution(const std::string &dir, bool sealed = true)
{
    WriteDistribution(dir);
    ASSERT_TRUE(WriteBytes(dir + "\\" + kLibrary, LibraryText()));
    std::string launcher;
    ASSERT_TRUE(ReadBytes(Gate(), &launcher));
    if (sealed) {
        const size_t at = launcher.find(SEAL_MARKER);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(launcher.find(SEAL_MARKER, at + 1), std::string::npos);
        std::string rows;
        DWORD count = 0;
        Names names = FirstRows(kInstallSetSize);
        names.push_back(kLibrary);
        for (const std::string &name : names) {
            std::string bytes;
            ASSERT_TRUE(ReadBytes(dir + "\\" + name, &bytes)) << name;
            std::string field = name;
            field.resize(SEAL_NAME_SIZE, '\0');
            rows += field + Sha256(bytes);
            ++count;
        }
        launcher.replace(at + 16, 4, reinterpret_cast<const char *>(&count), 4);
        launcher.replace(at + 20, rows.size(), rows);
    }
    ASSERT_TRUE(WriteBytes(dir + "\\Ferrogate.exe", launcher));
}

// The stand-in engine's environment for these tests: its log in the distribution folder (the
// clean room is gone after the run), what it reads, tries to change and swaps.
struct EngineChecks {
    EngineChecks(const std::string &log, const std::string &swap)
    {
        SetEnvironmentVariableA("FERRO_CHILD_LOG", log.c_str());
        SetEnvironmentVariableA("FERRO_CHILD_READ", "SETUP.INS|..\\Ferrokit.dll|");
        SetEnvironmentVariableA("FERRO_CHILD_WRITE", "SETUP.INS|..\\Ferrokit.dll|");
        SetEnvironmentVariableA("FERRO_CHILD_SECURITY", "1");
        SetEnvironmentVariableA("FERRO_CHILD_SWAP", swap.empty() ? NULL : swap.c_str());
    }
    ~EngineChecks()
    {
        for (const char *name : {"FERRO_CHILD_LOG", "FERRO_CHILD_READ", "FERRO_CHILD_WRITE",
                                 "FERRO_CHILD_SECURITY", "FERRO_CHILD_SWAP"})
            SetEnvironmentVariableA(name, NULL);
    }
};

// Install clicked in the sealed launcher of `dist`, with the seam loaded and `seamSwitch` set to
// `value` for this run alone (NULL: not set).
standin::Outcome InstallSealed(const TempDir &dist, const char *seamSwitch, const char *value)
{
    SetEnvironmentVariableA(seamSwitch, value);
    standin::Outcome outcome = standin::Run(dist / "Ferrogate.exe", "Ferrogate.exe", dist.path(),
                                            standin::kClickInstall, KitFile("launch_seam.dll"));
    SetEnvironmentVariableA(seamSwitch, NULL);
    return outcome;
}

// The shared Windows folder's Temp, where the launcher makes the room.
std::string TempFolder()
{
    char windows[MAX_PATH] = "";
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\Temp";
}

// Whether `cwd` is a clean room's staging directory: %SystemRoot%\Temp\FG and 16 hex digits.
bool IsCleanRoomStaging(const std::string &cwd)
{
    const std::string start = Upper(TempFolder() + "\\FG");
    const std::string end = "\\DDEFULL";
    if (cwd.size() != start.size() + 16 + end.size() || Upper(cwd).compare(0, start.size(), start))
        return false;
    for (size_t i = start.size(); i < start.size() + 16; ++i) {
        if (!strchr("0123456789ABCDEF", cwd[i]))
            return false;
    }
    return Upper(cwd.substr(start.size() + 16)) == end;
}

// The folder's security as Wine reports it to the engine, for the record: Wine applies no
// descriptor given at creation (see above), so it is not the one the launcher asked for.
void ReportWineSecurity(const std::string &line, const std::string &folder)
{
    const std::string key = "security " + folder + "=";
    ASSERT_EQ(line.compare(0, key.size(), key), 0) << line;
    std::cout << "[ Wine    ] the engine's " << folder
              << " as Wine reports it: " << line.substr(key.size()) << std::endl;
}

// Owned by Administrators, full control for SYSTEM and Administrators alone, protected from
// what the Temp folder would pass on.
const char kRoomSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The setup dialog of a process other than `launcher` (its elevated start's), waited for.
HWND OtherSetupDialog(DWORD launcher)
{
    const DWORD start = GetTickCount();
    do {
        HWND window = NULL;
        while ((window = FindWindowExA(NULL, window, "#32770", standin::kDialogTitle)) != NULL) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != launcher && IsWindowVisible(window))
                return window;
        }
        Sleep(20);
    } while (GetTickCount() - start < standin::kWindowLimitMs);
    return NULL;
}

} // namespace

TEST(LauncherCleanRoom, SealedLauncherRunsTheEngineFromAProtectedFolder)
{
    TempDir dist("gate-clean");
    WriteSealedDistribution(dist.path());
    const std::string staging = dist / "DDEFULL";
    // Windows wants elevation: the sealed launcher has the shell start its own program elevated.
    SeamRun seam(Elevation::Required, Consent::Given);
    ChildEnvironment child(300, 0);
    EngineChecks checks(dist / "CHILD.LOG", "");
    // A virus scanner holds each new copy of SETUP.EXE for a moment, staging's and the room's.
    standin::Outcome outcome = InstallSealed(dist, kSeamHeld, "copy:32:2");
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});

    // The shell is asked to start the launcher's own program elevated, for its staging folder,
    // once staging's copy was held twice; the room's copy was waited for just as long.
    Names calls = seam.Calls();
    EXPECT_EQ(CallsStartingWith(calls, "held: copy SETUP.EXE ").size(), 2u);
    EXPECT_EQ(CallsStartingWith(calls, "elevated: held: copy SETUP.EXE ").size(), 2u);
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[4], "refused: elevation required");
    EXPECT_NE(calls[5].find(" verb=\"runas\" file=" + Quoted(dist / "Ferrogate.exe") +
                            " parameters=" + Quoted("/elevated-engine " + Quoted(staging)) +
                            " directory=" + Quoted(staging) + " "),
              std::string::npos)
        << calls[5];
    EXPECT_TRUE(Contains(calls, "seam loaded into the elevated start"));

    // The engine ran from the clean room, read the sealed files and could change neither
    // (ERROR_SHARING_VIOLATION: the launcher holds them), and the room was protected.
    Names log = Lines(dist / "CHILD.LOG");
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[0], "cmdline=SETUP.EXE /SMS");
    ASSERT_EQ(log[1].compare(0, 4, "cwd="), 0);
    const std::string room = log[1].substr(4);
    EXPECT_TRUE(IsCleanRoomStaging(room)) << room;
    EXPECT_EQ(Upper(log[2]), Upper("module=" + room + "\\SETUP.EXE"));
    ReportWineSecurity(log[3], ".");
    ReportWineSecurity(log[4], "..");
    const std::string roomFolder = room.substr(0, room.size() - 8);
    // The room and its staging folder were made with that descriptor, and read back.
    Names elevated = CallsStartingWith(calls, "elevated: ");
    EXPECT_EQ(
        CallsStartingWith(elevated, "elevated: CreateDirectoryA "),
        (Names{"elevated: CreateDirectoryA " + Quoted(roomFolder) + " security=" + kRoomSecurity,
               "elevated: CreateDirectoryA " + Quoted(room) + " security=" + kRoomSecurity}));
    EXPECT_EQ(CallsStartingWith(elevated, "elevated: GetFileSecurityA "),
              (Names{"elevated: GetFileSecurityA " + Quoted(roomFolder) + " answered as made",
                     "elevated: GetFileSecurityA " + Quoted(room) + " answered as made"}));
    EXPECT_EQ(CallsStartingWith(elevated, "elevated: CreateProcessA "),
              Names{"elevated: CreateProcessA application=" + Quoted(room + "\\SETUP.EXE") +
                    " command=\"SETUP.EXE /SMS\""});
    EXPECT_EQ(log[5], "read SETUP.INS=stand-in for SETUP.INS");
    EXPECT_EQ(log[6], "read ..\\Ferrokit.dll=stand-in for Ferrokit.dll");
    EXPECT_EQ(log[7], "write SETUP.INS error=32");
    EXPECT_EQ(log[8], "delete SETUP.INS error=32");
    EXPECT_EQ(log[9], "write ..\\Ferrokit.dll error=32");
    EXPECT_EQ(log[10], "delete ..\\Ferrokit.dll error=32");
    EXPECT_EQ(log[11], "ended");

    // The room is gone; the set is back where the user left it, its copies staged as before.
    EXPECT_EQ(GetFileAttributesA(room.substr(0, room.size() - 8).c_str()), INVALID_FILE_ATTRIBUTES);
    ExpectSetMembers(dist.path(), FirstRows(kInstallSetSize));
    ExpectSetMembers(staging, FirstRows(kInstallSetSize));
}

// The user at the desktop replaces (or deletes) the library or the script on the medium: right
// after the consent (the seam does, before the shell's start), or while the engine runs (the
// stand-in engine does, before it reads). The engine runs the sealed bytes, or it does not run.
TEST(LauncherCleanRoom, FilesChangedOnTheMediumNeverRunElevated)
{
    struct Row {
        const char *name;
        bool atConsent;      // else while the engine runs
        const char *changed; // the file replaced: the library or the staged script
        bool deleted;        // rather than replaced
    };
    const Row rows[] = {
        {"library at the consent", true, "Ferrokit.dll", false},
        {"script at the consent", true, "DDEFULL\\SETUP.INS", false},
        {"library deleted at the consent", true, "Ferrokit.dll", true},
        {"both while the engine runs", false, "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-swap");
        WriteSealedDistribution(dist.path());
        ASSERT_TRUE(WriteBytes(dist / "EVIL.TXT", "planted by the user\r\n"));
        const std::string evil = dist / "EVIL.TXT";
        // Windows wants elevation: the sealed launcher has the shell start its own program
        // elevated.
        SeamRun seam(Elevation::Required, Consent::Given);
        ChildEnvironment child(0, 0);
        EngineChecks checks(dist / "CHILD.LOG",
                            row.atConsent ? ""
                                          : evil + ">" + (dist / "Ferrokit.dll") + "|" + evil +
                                                ">" + (dist / "DDEFULL\\SETUP.INS") + "|");
        // At the consent: the user at the desktop changes the medium while the prompt is up.
        const std::string pair = (row.deleted ? "" : evil) + ">" + (dist / row.changed) + "|";
        standin::Outcome outcome =
            InstallSealed(dist, kSeamSwapAtConsent, row.atConsent ? pair.c_str() : NULL);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        Names log = Lines(dist / "CHILD.LOG");
        if (row.atConsent) {
            ExpectBoxes(outcome, {kMediaChanged});
            EXPECT_TRUE(log.empty()) << "the engine ran";
            EXPECT_TRUE(Contains(seam.Calls(), "swapped at the consent")) << "no swap was made";
        } else {
            ExpectBoxes(outcome, {});
            ASSERT_GE(log.size(), 9u);
            EXPECT_EQ(log[3], "swapped error=0");
            EXPECT_EQ(log[4], "swapped error=0");
            EXPECT_EQ(log[7], "read SETUP.INS=stand-in for SETUP.INS");
            EXPECT_EQ(log[8], "read ..\\Ferrokit.dll=stand-in for Ferrokit.dll");
        }
    }
}

// A start by a person with the switch on the command line: the setup dialog, as for any other
// command line, unless it is the launcher's own elevated start. (A process that is not elevated:
// SwitchRefusedWhereTheProcessIsNotElevated.)
TEST(LauncherCleanRoom, SwitchFromAPersonIsNotConsulted)
{
    struct Row {
        const char *name;
        bool sealed;
        std::string arguments;
    };
    TempDir dist("gate-switch");
    const std::string own = dist / "DDEFULL";
    TempDir other("gate-other");
    const Row rows[] = {
        {"an unsealed launcher, its own staging folder", false, "/elevated-engine \"" + own + "\""},
        {"another folder's staging folder", true,
         "/elevated-engine \"" + (other / "DDEFULL") + "\""},
        {"a relative folder", true, "/elevated-engine \"DDEFULL\""},
        {"more after the folder", true, "/elevated-engine \"" + own + "\" x"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ferrotest::RemoveTree(own);
        WriteSealedDistribution(dist.path(), row.sealed);
        ASSERT_TRUE(ferrotest::MakeDirs(own));
        standin::Outcome outcome =
            standin::Run(dist / "Ferrogate.exe", "Ferrogate.exe " + row.arguments, dist.path(),
                         standin::kClickCancel);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        ExpectSetMembers(dist.path(), FirstRows(kInstallSetSize));
    }
}

// A folder whose security, as the system reports it, is not what the launcher asked for (here
// Wine's own report: the user owns it, nothing protected) is not used: the engine does not run,
// the user sees that it could not be started, and the folder is removed again.
TEST(LauncherCleanRoom, FolderNotProtectedAsReportedIsNotUsed)
{
    TempDir dist("gate-unprotected");
    WriteSealedDistribution(dist.path());
    // Windows wants elevation: the sealed launcher has the shell start its own program elevated.
    SeamRun seam(Elevation::Required, Consent::Given);
    ChildEnvironment child(0, 0);
    EngineChecks checks(dist / "CHILD.LOG", "");
    // Wine's own report of the folder's security, where the seam would answer as Windows does.
    standin::Outcome outcome = InstallSealed(dist, kSeamRoomSecurity, kWineRoomSecurity);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {kUnableToLaunchSetup});
    EXPECT_TRUE(Lines(dist / "CHILD.LOG").empty()) << "the engine ran";
    Names made = CallsStartingWith(seam.Calls(), "elevated: CreateDirectoryA ");
    ASSERT_EQ(made.size(), 1u);
    const std::string room = made[0].substr(28, made[0].find("\" security=") - 28);
    EXPECT_EQ(GetFileAttributesA(room.c_str()), INVALID_FILE_ATTRIBUTES) << room;
    ExpectSetMembers(dist.path(), FirstRows(kInstallSetSize));
}

// The launcher's own elevated start in a process that is not elevated (the seam answers for a
// limited token, which Wine's one user cannot be given): the switch is not consulted. That
// instance shows the setup dialog, as to a person, makes no room and runs nothing; cancelled, it
// ends, and the first launcher puts the set back.
TEST(LauncherCleanRoom, SwitchRefusedWhereTheProcessIsNotElevated)
{
    TempDir dist("gate-limited");
    WriteSealedDistribution(dist.path());
    // Windows wants elevation: the sealed launcher has the shell start its own program elevated.
    SeamRun seam(Elevation::Required, Consent::Given);
    ChildEnvironment child(0, 0);
    EngineChecks checks(dist / "CHILD.LOG", "");
    // The instance the shell starts has a limited token, as Windows may give it.
    SetEnvironmentVariableA(kSeamNotElevated, "1");
    standin::StartedProcess launcher =
        standin::Start(dist / "Ferrogate.exe", "Ferrogate.exe", dist.path());
    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
    ASSERT_NE(dialog, (HWND)NULL);
    ASSERT_TRUE(standin::LoadIntoLauncher(launcher, dialog, KitFile("launch_seam.dll")));
    standin::AnswerDialog(dialog, standin::kClickInstall);
    HWND refused = OtherSetupDialog(launcher.process.dwProcessId);
    SetEnvironmentVariableA(kSeamNotElevated, NULL);
    ASSERT_NE(refused, (HWND)NULL) << "the elevated start showed no setup dialog";
    standin::AnswerDialog(refused, standin::kClickCancel);
    standin::Outcome outcome = standin::FinishRun(launcher, standin::kRunLimitMs);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    Names calls = seam.Calls();
    EXPECT_TRUE(Contains(calls, "elevated: GetTokenInformation TokenElevation answered 0"));
    EXPECT_EQ(CallsStartingWith(calls, "elevated: CreateDirectoryA "), Names());
    EXPECT_TRUE(Lines(dist / "CHILD.LOG").empty()) << "the engine ran";
    ExpectSetMembers(dist.path(), FirstRows(kInstallSetSize));
}

// A folder that exists at the name drawn for the room (here made beforehand, with files planted
// in the layout of the room) is not used, nor changed: another name is drawn, and the engine
// runs from that room on the sealed copies.
TEST(LauncherCleanRoom, FolderAtTheDrawnNameIsNotUsed)
{
    struct Planted {
        std::string path = TempFolder() + "\\FG0123456789ABCDEF";
        ~Planted() { ferrotest::RemoveTree(path); }
    } planted;
    const std::string kPlantedText = "planted by the user\r\n";
    ferrotest::RemoveTree(planted.path);
    ASSERT_TRUE(ferrotest::MakeDirs(planted.path + "\\DDEFULL"));
    ASSERT_TRUE(WriteBytes(planted.path + "\\Ferrokit.dll", kPlantedText));
    ASSERT_TRUE(WriteBytes(planted.path + "\\DDEFULL\\SETUP.INS", kPlantedText));
    TempDir dist("gate-taken");
    WriteSealedDistribution(dist.path());
    // Windows wants elevation: the sealed launcher has the shell start its own program elevated.
    SeamRun seam(Elevation::Required, Consent::Given);
    ChildEnvironment child(0, 0);
    EngineChecks checks(dist / "CHILD.LOG", "");
    // The first draw falls on the planted folder's name.
    standin::Outcome outcome = InstallSealed(dist, kSeamFirstRandom, "0123456789ABCDEF");
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {});
    Names made = CallsStartingWith(seam.Calls(), "elevated: CreateDirectoryA ");
    std::string calls;
    for (const std::string &call : seam.Calls())
        calls += "\n  " + call;
    ASSERT_EQ(made.size(), 3u) << "the seam's notes:" << calls;
    EXPECT_EQ(made[0], "elevated: CreateDirectoryA " + Quoted(planted.path) +
                           " security=" + kRoomSecurity + " failed=183");
    Names log = Lines(dist / "CHILD.LOG");
    ASSERT_GE(log.size(), 7u);
    const std::string room = log[1].substr(4);
    EXPECT_TRUE(IsCleanRoomStaging(room)) << room;
    EXPECT_NE(Upper(room), Upper(planted.path + "\\DDEFULL"));
    EXPECT_EQ(log[5], "read SETUP.INS=stand-in for SETUP.INS");
    EXPECT_EQ(log[6], "read ..\\Ferrokit.dll=stand-in for Ferrokit.dll");
    std::string bytes;
    EXPECT_TRUE(ReadBytes(planted.path + "\\Ferrokit.dll", &bytes) && bytes == kPlantedText);
    EXPECT_TRUE(ReadBytes(planted.path + "\\DDEFULL\\SETUP.INS", &bytes) && bytes == kPlantedText);
}
