// A copy or a start held for a moment by another program (a virus scanner) is tried again for
// a while before the launcher gives up.
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

// A virus scanner opens each new file for a moment, often without sharing: a copy over it or a
// start of it fails meanwhile with error 32, 33 or 5. Wine has no such scanner: the seam makes
// the staged copy of SETUP.EXE, or the start of the child, fail as it does. A hold that ends
// within about 3 s costs nothing but the wait; one that does not gets the box it always got,
// and any other error gets it at once.
TEST(LauncherMomentaryHold, CopyAndStartAreTriedAgainForAWhile)
{
    const standin::Box kCopyFailed = CopyErrorBox("SETUP.EXE");
    const standin::Box &kInstallFailed = kUnableToLaunchSetup;
    const standin::Box &kDisksFailed = kUnableToLaunchDisks;
    struct Row {
        const char *held; // kSeamHeld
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
        SeamRun seam(Elevation::NotRequired, Consent::Given);
        // A virus scanner holding SETUP.EXE just copied, which Wine has not.
        SetEnvironmentVariableA(kSeamHeld, row.held);
        ChildEnvironment child(0, 0);
        standin::Outcome outcome = seam.Run(dist.path(), row.answer);
        SetEnvironmentVariableA(kSeamHeld, NULL);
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
