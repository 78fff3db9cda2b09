// The road of an installation on the sample engine: Ferrogate stages the set and starts
// SETUP.EXE, whose script loads the library left in the distribution folder and calls
// its exports by name, one at a time.
#include "install_set_names.h"
#include "standin.h"
#include "ferrotest.h"

#include <gtest/gtest.h>

using ferrotest::KitFile;
using ferrotest::TempDir;

namespace
{

// The engine's files that must be there, but for the engine itself (SETUP.EXE), which is the
// sample engine.
std::vector<std::string> StandIns()
{
    std::vector<std::string> names;
    for (const SetMember &member : kInstallSet) {
        if (member.group == kEngineFile && std::string(member.name) != "SETUP.EXE")
            names.push_back(member.name);
    }
    return names;
}

} // namespace

TEST(SampleRoad, EngineRunsItsScriptAgainstTheLibrary)
{
    TempDir dist("road");
    for (const std::string &name : StandIns())
        ASSERT_TRUE(ferrotest::WriteBytes(dist / name, "stand-in " + name));
    // The sample engine takes the name SETUP.EXE, the one StandIns left out, so the launcher
    // starts it as it would the real engine.
    ASSERT_TRUE(
        CopyFileA(KitFile("sample_engine.exe").c_str(), (dist / "SETUP.EXE").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(KitFile("fake_kit.dll").c_str(), (dist / "Ferrokit.dll").c_str(), FALSE));
    // The order matters: FindTarnwell fills the buffer that $FOUND stands for in the two calls
    // after it. The last two lines fail on purpose, to show that the engine logs an unknown export
    // or command and still runs to its end.
    ASSERT_TRUE(ferrotest::WriteBytes(dist / "SETUP.INS",
                                      "; the road\r\n"
                                      "load ..\\Ferrokit.dll\r\n"
                                      "call FindTarnwell\r\n"
                                      "call IsTarnwellInDirectory $FOUND\r\n"
                                      "call CanInstallToDirectory $FOUND\r\n"
                                      "\r\n"
                                      "echo new target\r\n"
                                      "mkdir $SOURCE\\NEWROOT\r\n"
                                      "call CanInstallToDirectory $SOURCE\\NEWROOT\\\r\n"
                                      "call DoUpdate $SOURCE\\NEWROOT\\\r\n"
                                      "call NoSuchExport x\r\n"
                                      "jump somewhere\r\n"));

    // The launcher runs from the kit folder with the distribution only as its current directory,
    // so the set has to be found through that directory.
    standin::Outcome outcome = standin::Run(KitFile("Ferrogate.exe"), "Ferrogate.exe", dist.path(),
                                            standin::kClickInstall);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(outcome.boxes.empty());

    const std::string source = dist.path();
    const std::vector<std::string> expected = {
        "engine started",
        "command line: SETUP.EXE /SMS",
        "current directory: " + source + "\\DDEFULL",
        "program: " + source + "\\DDEFULL\\SETUP.EXE",
        "load " + source + "\\Ferrokit.dll: loaded",
        "call FindTarnwell -> 1, buffer \"D:\\TARNWELL32\\\"",
        "call IsTarnwellInDirectory(\"D:\\TARNWELL32\\\") -> 1",
        "call CanInstallToDirectory(\"D:\\TARNWELL32\\\") -> 0",
        "new target",
        "mkdir " + source + "\\NEWROOT: created",
        "call CanInstallToDirectory(\"" + source + "\\NEWROOT\\\") -> 1",
        "call DoUpdate(\"" + source + "\\NEWROOT\\\") -> 0",
        "call NoSuchExport: no such export",
        "SETUP.INS line 12 not understood: jump somewhere",
        "engine ended",
    };
    // Comparing the whole list also catches an extra, missing or misplaced line.
    EXPECT_EQ(ferrotest::Lines(dist / "DDEFULL\\ENGINE.LOG"), expected);
}
