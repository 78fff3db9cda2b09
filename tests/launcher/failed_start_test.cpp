// A start of the staged engine that fails: the install set is put back for the next run.
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

namespace
{

// Chooses Install in `dir`, where the start will fail, with the seam library `seam` in the
// launcher unless empty; `whileShown` runs while the box of the failed start is up, and the run
// is then finished (the box dismissed).
template <typename WhileShown>
standin::Outcome InstallUntilTheStartFails(const std::string &dir, const std::string &seam,
                                           WhileShown whileShown)
{
    standin::StartedProcess launcher = standin::Start(Gate(), "Ferrogate.exe", dir);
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
            // Windows wants elevation and the user refuses it, or the seam changes nothing.
            SeamRun seam(row.consentRefused ? Elevation::Required : Elevation::NotRequired,
                         row.consentRefused ? Consent::Refused : Consent::Given);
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
