// Elevation: where Windows starts SETUP.EXE only elevated, the launcher asks the shell, with
// its own window owning the consent prompt, and gives the shell a form of a network or subst
// drive's path that the elevated engine reaches. The launcher of the bin folder is not sealed (a
// developer's build): it has the shell start the staged engine itself, as these tests show; a
// sealed one starts its own program instead (clean_room_test.cpp).
#include "launcher_fixtures.h"

#include <gtest/gtest.h>
#include <shellapi.h>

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
    // Windows refuses CreateProcessA of SETUP.EXE to a caller that is not elevated; Wine does not.
    SeamRun seam(Elevation::Required, Consent::Given);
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
    // Windows wants elevation, and the user refuses the consent prompt, which Wine never shows.
    SeamRun seam(Elevation::Required, Consent::Refused);
    ChildEnvironment child(0, 0);
    standin::Outcome outcome = seam.Run(dist.path(), standin::kClickInstall);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
    ExpectBoxes(outcome, {kUnableToLaunchSetup});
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

namespace
{

// The seam's stand-ins for the drives (seam_switches.h), set for the object's lifetime.
struct SeamStandIns {
    SeamStandIns(const std::string &universal, const std::string &subst)
    {
        // The provider's answer for a network drive: Wine's knows no connection behind H:.
        SetEnvironmentVariableA(kSeamUniversalName, universal.empty() ? NULL : universal.c_str());
        // What QueryDosDeviceA answers for a subst drive: Wine's drives are no subst.
        SetEnvironmentVariableA(kSeamSubstDrive, subst.empty() ? NULL : subst.c_str());
    }
    ~SeamStandIns()
    {
        SetEnvironmentVariableA(kSeamUniversalName, NULL);
        SetEnvironmentVariableA(kSeamSubstDrive, NULL);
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

    // One start of setup, with what the seam answers for the drives (nothing unless given).
    struct Row {
        const char *name;
        std::string dist;      // where setup starts
        std::string universal; // the provider's answer for H:\, kSeamFails, or "" for Wine's own
        std::string subst;     // "D:" and what QueryDosDeviceA answers for it, or ""
        std::string asked;     // the program's path the provider is asked about, or ""
        std::string reached;   // the staging directory the shell is given

        explicit Row(const char *name_) : name(name_) {}
        // clang-format off
        Row &StartedIn(const std::string &dir) { dist = dir; return *this; }
        Row &ProviderAnswers(const std::string &answer) { universal = answer; return *this; }
        Row &SubstDrive(const std::string &answer) { subst = answer; return *this; }
        Row &ProviderAskedAbout(const std::string &path) { asked = path; return *this; }
        Row &ShellGets(const std::string &dir) { reached = dir; return *this; }
        // clang-format on
    };
    // clang-format off
    const Row rows[] = {
        Row("network drive")                     .StartedIn("H:\\net").ProviderAnswers(uncH)                                                         .ProviderAskedAbout("H:\\net").ShellGets(uncH + "\\net"),
        Row("network drive, provider fails")     .StartedIn("H:\\net").ProviderAnswers(kSeamFails)                                                   .ProviderAskedAbout("H:\\net").ShellGets("H:\\net"),
        Row("network drive, Wine's own provider").StartedIn("H:\\net")                                                                                                             .ShellGets("H:\\net"),
        Row("network drive, name too long")      .StartedIn("H:\\net").ProviderAnswers(tooLong)                                                      .ProviderAskedAbout("H:\\net").ShellGets("H:\\net"),
        Row("subst drive")                       .StartedIn("D:\\kit")                            .SubstDrive("D:\\??\\" + cD)                                                     .ShellGets(cD + "\\kit"),
        Row("subst drive of a root")             .StartedIn("D:\\kit")                            .SubstDrive("D:\\??\\E:\\")                                                      .ShellGets("E:\\kit"),
        Row("subst drive of a network drive")    .StartedIn("D:\\kit").ProviderAnswers(uncH)      .SubstDrive("D:\\??\\H:\\")                        .ProviderAskedAbout("H:\\kit").ShellGets(uncH + "\\kit"),
        Row("subst drive of a network folder")   .StartedIn("D:\\kit")                            .SubstDrive("D:\\??\\UNC" + uncH.substr(1))                                      .ShellGets(uncH + "\\kit"),
        Row("subst drive, path too long")        .StartedIn("D:\\kit")                            .SubstDrive("D:\\??\\C:\\" + std::string(248, 'y'))                              .ShellGets("D:\\kit"),
        Row("ordinary drive")                    .StartedIn("D:\\kit")                                                                                                             .ShellGets("D:\\kit"),
    };
    // clang-format on
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(ferrotest::MakeDirs(row.dist));
        ferrotest::RemoveTree(row.dist + "\\DDEFULL");
        WriteDistribution(row.dist);
        // Windows wants elevation: the shell gets a path the elevated engine reaches.
        SeamRun seam(Elevation::Required, Consent::Given);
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
