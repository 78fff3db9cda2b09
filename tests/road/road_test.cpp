// The whole road on the sample: Ferrogate.exe in a copy of the sample distribution, with an
// earlier installation on D: and its settings files in C:\windows. Install runs the sample
// engine, whose script calls every export of the real Ferrokit.dll; Make Disks runs the
// disk batch, which asks through the real Ferropick.exe. Checked: the files and the
// engine's log.
#include "ferrotest.h"
#include "install_set_names.h"
#include "standin.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using ferrotest::KitFile;
using ferrotest::ReadText;

const char *const kEarlierFiles[] = {"TW300.INI", "TW200.INI", "TARNWL.INI"};

std::string EarlierFile(const std::string &name)
{
    return KitFile("road\\earlier\\WINDOWS\\" + name);
}

class Road : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ferrotest::ClearDrive('D');
        ASSERT_TRUE(ferrotest::CopyTree(KitFile("road\\earlier\\D"), "D:"));
        for (const char *name : kEarlierFiles)
            ferrotest::PutWindowsIni(name, ReadText(EarlierFile(name)));
        ASSERT_TRUE(ferrotest::CopyTree(KitFile("road\\distribution"), dist_.path()));
    }

    void TearDown() override
    {
        for (const char *name : kEarlierFiles)
            ferrotest::RemoveWindowsIni(name);
        ferrotest::ClearDrive('D');
    }

    ferrotest::TempDir dist_{"road"};
};

TEST_F(Road, InstallCallsTheLibraryAndMigratesTheSettings)
{
    const std::string &dist = dist_.path();
    standin::Outcome outcome =
        standin::Run(dist + "\\Ferrogate.exe", "Ferrogate.exe", dist, standin::kClickInstall);
    ASSERT_TRUE(outcome.ended) << outcome.problem;
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());

    for (const SetMember &member : kInstallSet) {
        const char *name = member.name;
        EXPECT_TRUE(ferrotest::FileExists(dist + "\\DDEFULL\\" + name)) << name;
        EXPECT_FALSE(ferrotest::FileExists(dist + "\\" + name)) << name;
    }

    // The engine found the earlier installation on D: through its project folder, was
    // kept out of it by its PLANRUN.EXE 1.0, and migrated into the new root.
    const std::string newRoot = dist + "\\NEWROOT\\";
    EXPECT_EQ("engine started\r\n"
              "command line: SETUP.EXE /SMS\r\n"
              "current directory: " +
                  dist + "\\DDEFULL\r\n" + "program: " + dist + "\\DDEFULL\\SETUP.EXE\r\n" +
                  "load " + dist + "\\Ferrokit.dll: loaded\r\n" +
                  "Looking for an earlier installation\r\n"
                  "call FindTarnwell -> 1, buffer \"D:\\TARNWELL32\\\"\r\n"
                  "call IsTarnwellInDirectory(\"D:\\TARNWELL32\\\") -> 1\r\n"
                  "call CanInstallToDirectory(\"D:\\TARNWELL32\\\") -> 0\r\n"
                  "Checking the new target\r\n"
                  "mkdir " +
                  dist + "\\NEWROOT: created\r\n" + "call IsTarnwellInDirectory(\"" + newRoot +
                  "\") -> 0\r\n" + "call CanInstallToDirectory(\"" + newRoot + "\") -> 1\r\n" +
                  "call DoUpdate(\"" + newRoot + "\") -> 0\r\n" + "engine ended\r\n",
              ReadText(dist + "\\DDEFULL\\ENGINE.LOG"));

    // Each section from the first earlier file that has it within the step's range;
    // Fonts from TW300.INI alone, TWDDE unused since TW300.INI has keys in TWData.
    EXPECT_EQ("[PATHS]\r\n"
              "PROJECT PATH=D:\\TARNWELL32\\PROJECTS\r\n"
              "DATA PATH=D:\\TARNWELL32\\DATA\r\n"
              "[Recent File List]\r\n"
              "File1=D:\\TARNWELL32\\PROJECTS\\PLANT1.TWP\r\n"
              "File2=D:\\TARNWELL32\\PROJECTS\\PLANT2.TWP\r\n"
              "[APPLETS]\r\n"
              "Planner=Tarnwell Planner,TWPLAN.EXE\r\n"
              "Reports=Tarnwell Reports,TWREPORT.EXE /quiet\r\n"
              "[Comm Server]\r\n"
              "Port=COM1\r\n"
              "Baud=9600\r\n"
              "[portserl.dll]\r\n"
              "Port=COM2\r\n"
              "[portnet.dll]\r\n"
              "Node=12\r\n"
              "[Fonts]\r\n"
              "Listing=Courier New,10\r\n"
              "[PROGRAM COLORS]\r\n"
              "Background=0,0,128\r\n"
              "Text=255,255,255\r\n"
              "[SETUP]\r\n"
              "Language=ENGLISH\r\n"
              "Units=metric\r\n"
              "[TWData]\r\n"
              "Server=PLANT1\r\n"
              "Timeout=30\r\n",
              ReadText(newRoot + "TW300.INI"));

    for (const char *name : kEarlierFiles)
        EXPECT_EQ(ReadText(EarlierFile(name)), ReadText(ferrotest::WindowsFile(name))) << name;
}

TEST_F(Road, MakeDisksAsksThroughTheChoicePrompt)
{
    const std::string &dist = dist_.path();
    standin::StartedProcess launcher =
        standin::Start(dist + "\\Ferrogate.exe", "Ferrogate.exe", dist);
    ASSERT_TRUE(launcher.started);
    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
    ASSERT_TRUE(dialog != NULL);
    standin::AnswerDialog(dialog, standin::kClickMakeDisks);
    // The batch now waits for its first answer, and the launcher waits for the batch.
    Sleep(1500);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(launcher.process.hProcess, 0));

    // The batch asks for a drive (X is no choice, B is the second) and then for Yes.
    ferrotest::RunResult keys = ferrotest::RunProcess(
        KitFile("presskeys.exe"), "presskeys.exe Ferropick.exe x b y", "", 90000);
    EXPECT_TRUE(keys.started);
    EXPECT_EQ(0u, keys.exitCode);

    standin::Outcome outcome = standin::FinishRun(launcher, standin::kRunLimitMs);
    ASSERT_TRUE(outcome.ended) << outcome.problem;
    EXPECT_EQ(0u, outcome.exitCode);
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ("Tarnwell32-DataServer disk 1 of 1 written to B:\r\n",
              ReadText(dist + "\\DDEFULL\\DISKSET.LOG"));
    EXPECT_FALSE(ferrotest::FileExists(dist + "\\DDEFULL\\ENGINE.LOG"));
}

} // namespace
