// CanInstallToDirectory: refused only where BIN\PLANRUN.EXE carries file and product
// version 1.0; anything that cannot be examined stands in no one's way.
#include "kit_library.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using ferrotest::CurrentDirectory;

// The stand-in that the test build makes of a version pair of planrun_versions.h.
std::string StandInName(std::string file, std::string product)
{
    std::string name = "planrun_" + file + "_" + product;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// Copies a PLANRUN.EXE stand-in built by the test build to <dir>\BIN\PLANRUN.EXE.
void PutPlanrun(const std::string &dir, const char *fixture)
{
    ASSERT_TRUE(ferrotest::MakeDirs(dir + "\\BIN"));
    std::string from = ferrotest::KitFile(std::string(fixture) + ".exe");
    ASSERT_TRUE(CopyFileA(from.c_str(), (dir + "\\BIN\\PLANRUN.EXE").c_str(), FALSE)) << fixture;
}

class TargetCheck : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SetCurrentDirectoryA("C:\\");
        ferrotest::ClearDrive('D');
    }
    void TearDown() override
    {
        SetCurrentDirectoryA("C:\\");
        ferrotest::ClearDrive('D');
    }
};

TEST_F(TargetCheck, OnlyVersionOneOfBothFileAndProductRefuses)
{
    const struct {
        std::string fixture;
        int expected;
    } rows[] = {
#define PLANRUN(file, product, answer) {StandInName(#file, #product), answer},
#include "planrun_versions.h"
#undef PLANRUN
        {"planrun_none", 1},
    };
    for (const auto &row : rows) {
        ferrotest::ClearDrive('D');
        PutPlanrun("D:\\APP", row.fixture.c_str());
        EXPECT_EQ(kit::CanInstallToDirectory("D:\\APP"), row.expected) << row.fixture;
    }
}

TEST_F(TargetCheck, DirectoryFormsAndPlacesThatCannotBeExamined)
{
    ferrotest::TempDir tmp("target");
    PutPlanrun(tmp / "APP", "planrun_1_0_0_0_1_0_0_0");
    PutPlanrun("D:\\", "planrun_1_0_0_0_1_0_0_0");
    ASSERT_TRUE(ferrotest::MakeDirs("D:\\SUB"));
    ASSERT_TRUE(ferrotest::MakeDirs(tmp / "OTHER\\BIN\\PLANRUN.EXE")); // a folder, not a file
    ASSERT_TRUE(SetCurrentDirectoryA(tmp.path().c_str()));

    std::string lower = tmp / "app";
    CharLowerBuffA(&lower[0], (DWORD)lower.size());
    const struct {
        std::string cwd;
        std::string dir;
        int expected;
    } rows[] = {
        {tmp.path(), tmp / "APP", 0},
        {tmp.path(), tmp / "APP\\", 0},
        {tmp.path(), lower, 0},
        {tmp.path(), "APP", 0},        // relative to the current directory
        {"D:\\SUB", "", 0},            // empty: BIN\PLANRUN.EXE below the current drive's root
        {"D:\\SUB", "D:", 0},          // drive-relative: the current directory of D:
        {tmp.path(), tmp / "NONE", 1}, // no such directory
        {tmp.path(), tmp / "OTHER", 1},
        {tmp.path(), "Q:\\APP", 1}, // no such drive
        {tmp.path(), "H:\\APP", 1}, // network drive with nothing there
        {tmp.path(), "\\\\nohost\\share\\APP", 1},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(SetCurrentDirectoryA(row.cwd.c_str())) << row.cwd;
        EXPECT_EQ(kit::CanInstallToDirectory(row.dir.c_str()), row.expected) << row.dir;
        EXPECT_EQ(CurrentDirectory(), row.cwd) << row.dir << ": current directory moved";
    }
    SetCurrentDirectoryA("C:\\");
}

TEST_F(TargetCheck, ArgumentsBeyondTheBufferAreNotExamined)
{
    // The longest directory that fits: 243 characters, with "\BIN\PLANRUN.EXE" 259.
    std::string longest = "D:\\" + std::string(240, 'A');
    PutPlanrun(longest, "planrun_1_0_0_0_1_0_0_0");
    EXPECT_EQ(kit::CanInstallToDirectory(longest.c_str()), 0);

    // Beyond it nothing is cut to fit: the file above is not what such a path names.
    for (size_t extra : {1u, 10u, 300u, 5000u}) {
        std::string tooLong = longest + std::string(extra, 'B');
        EXPECT_EQ(kit::CanInstallToDirectory(tooLong.c_str()), 1) << tooLong.size();
    }
    EXPECT_EQ(kit::CanInstallToDirectory(nullptr), 1);
    EXPECT_EQ(CurrentDirectory(), "C:\\");
}

// VERSION.dll is not a known DLL: the loader looks for it beside the program first. A copy
// planted beside the engine must neither run nor answer; the system directory's is used.
// Under Wine this cannot fail: Wine's own USER32 imports VERSION.dll and has the system's
// copy loaded before the library's imports are bound. On Windows it shows the hole.
TEST_F(TargetCheck, VersionLibraryComesFromTheSystemDirectoryOnly)
{
    ferrotest::TempDir engine("engine");
    for (const char *name : {"kit_engine.exe", "Ferrokit.dll"}) {
        ASSERT_TRUE(CopyFileA(ferrotest::KitFile(name).c_str(), (engine / name).c_str(), FALSE))
            << name;
    }
    PutPlanrun("D:\\ONE", "planrun_1_0_0_0_1_0_0_0");
    ASSERT_TRUE(ferrotest::MakeDirs("D:\\NONE"));

    const struct {
        const char *what;
        bool planted;
        const char *overrides; // Wine's load order for the engine's run
        int answerOne, answerNone;
    } rows[] = {
        // Wine prefers its built-in DLLs; Windows would take the planted one: so must Wine here.
        {"VERSION.dll planted beside the engine", true, "version=n,b", 0, 1},
    };
    char harness[1024] = "";
    DWORD had = GetEnvironmentVariableA("WINEDLLOVERRIDES", harness, sizeof harness);
    for (const auto &row : rows) {
        DeleteFileA((engine / "VERSION.dll").c_str());
        if (row.planted) {
            ASSERT_TRUE(CopyFileA(ferrotest::KitFile("planted_version.dll").c_str(),
                                  (engine / "VERSION.dll").c_str(), FALSE));
        }
        std::string overrides = had ? std::string(harness) + ";" + row.overrides : row.overrides;
        SetEnvironmentVariableA("WINEDLLOVERRIDES", overrides.c_str());
        ferrotest::RunResult run = ferrotest::RunProcess(
            engine / "kit_engine.exe", "kit_engine.exe D:\\ONE D:\\NONE", engine.path(), 30000);
        SetEnvironmentVariableA("WINEDLLOVERRIDES", had ? harness : NULL);

        ASSERT_TRUE(run.started && !run.timedOut) << row.what;
        ASSERT_NE(run.exitCode, 1000u) << row.what << ": the engine could not load Ferrokit.dll";
        EXPECT_EQ(run.exitCode & 256, 0u) << row.what << ": the planted VERSION.dll ran";
        EXPECT_EQ((int)(run.exitCode & 1), row.answerOne) << row.what << ": D:\\ONE";
        EXPECT_EQ((int)((run.exitCode >> 1) & 1), row.answerNone) << row.what << ": D:\\NONE";
    }
}

std::vector<std::string> g_loads;

HMODULE WINAPI FailingLoadLibraryEx(LPCSTR name, HANDLE file, DWORD flags)
{
    g_loads.push_back(std::string(name ? name : "<null>") + (file ? " file" : "") + " flags " +
                      std::to_string(flags));
    SetLastError(ERROR_MOD_NOT_FOUND);
    return NULL;
}

// Wine's own USER32 imports VERSION.dll, so Wine cannot run a process without it: the
// library's load is made to fail in-process instead. Which libraries VERSION.dll itself loads
// is Windows' business, and Wine's VERSION.dll loads none that could be planted: the flag that
// sends those to the system directory too is checked as asked for.
TEST_F(TargetCheck, VersionLibraryIsAskedForByFullPathAndWithoutItNothingIsRefused)
{
    PutPlanrun("D:\\ONE", "planrun_1_0_0_0_1_0_0_0");
    ASSERT_NE(kit::Library(), nullptr);
    void *real = ferrotest::PatchImport(kit::Library(), "KERNEL32.dll", "LoadLibraryExA",
                                        reinterpret_cast<void *>(&FailingLoadLibraryEx));
    ASSERT_NE(real, nullptr) << "Ferrokit.dll does not load the version library itself";
    g_loads.clear();
    int answer = kit::CanInstallToDirectory("D:\\ONE");
    ferrotest::PatchImport(kit::Library(), "KERNEL32.dll", "LoadLibraryExA", real);

    EXPECT_EQ(answer, 1);
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_EQ(g_loads.size(), 1u);
    // LOAD_WITH_ALTERED_SEARCH_PATH, and nothing else.
    EXPECT_EQ(lstrcmpiA(g_loads[0].c_str(), (std::string(system, length) + "\\VERSION.dll flags " +
                                             std::to_string(LOAD_WITH_ALTERED_SEARCH_PATH))
                                                .c_str()),
              0)
        << g_loads[0];
    // With the library back, the same directory is refused again: nothing was kept.
    EXPECT_EQ(kit::CanInstallToDirectory("D:\\ONE"), 0);
}

} // namespace
