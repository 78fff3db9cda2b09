// The libraries Ferrogate.exe and its children load: none planted beside the launcher, and
// the children started with the system's default library search.
#include "launcher_fixtures.h"

#include <gtest/gtest.h>
#include <string.h>

// Tells Wine to take a library of `library`'s name from the disk, as Windows would, rather than
// its own, for programs of the name `program`, for the object's lifetime. (Wine reads the
// WINEDLLOVERRIDES variable from its own start, not from a Windows parent's environment.)
struct NativeLibraryFor {
    std::string key;
    NativeLibraryFor(const std::string &program, const char *library)
        : key("Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides")
    {
        HKEY handle;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, NULL, 0, KEY_SET_VALUE, NULL,
                            &handle, NULL) == ERROR_SUCCESS) {
            RegSetValueExA(handle, library, 0, REG_SZ, (const BYTE *)"native,builtin", 15);
            RegCloseKey(handle);
        }
    }
    ~NativeLibraryFor() { RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str()); }
};

// Windows looks for a library loaded by name in the program's folder first, and the window
// code loads its theme library by name.
TEST(LauncherLibraries, ALibraryPlantedBesideTheLauncherIsNotLoaded)
{
    struct Row {
        const char *program;
        bool planted; // whether a program there loads the planted library
    };
    // The stand-in child opens a window without keeping the search to the system: it shows
    // that the planted library is taken where nothing prevents it.
    const Row rows[] = {{"Ferrogate.exe", false}, {"gate_child.exe", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.program);
        NativeLibraryFor nativeTheme(row.program, "uxtheme");
        TempDir bin("gate-planted");
        TempDir dist("gate-planted-dist");
        ASSERT_TRUE(CopyFileA(KitFile(row.program).c_str(), (bin / row.program).c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(KitFile("planted_uxtheme.dll").c_str(), (bin / "uxtheme.dll").c_str(),
                              FALSE));
        SetEnvironmentVariableA("FERRO_CHILD_WINDOW", "1");
        standin::StartedProcess launcher =
            standin::Start(bin / row.program, row.program, dist.path());
        SetEnvironmentVariableA("FERRO_CHILD_WINDOW", NULL);
        ASSERT_TRUE(launcher.started);
        if (row.planted) {
            EXPECT_EQ(WaitForSingleObject(launcher.process.hProcess, standin::kRunLimitMs),
                      WAIT_OBJECT_0);
        } else {
            HWND dialog =
                standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
            ASSERT_TRUE(dialog != NULL);
            standin::AnswerDialog(dialog, standin::kClickCancel);
            ASSERT_NO_FATAL_FAILURE(
                ExpectCleanEnd(standin::FinishRun(launcher, standin::kRunLimitMs)));
        }
        EXPECT_EQ(FileExists(bin / "PLANTED.LOG"), row.planted);
    }
}

// Where Windows lacks SetDefaultDllDirectories, the launcher keeps the current directory out
// of its library search with a DLL directory, which a child process would inherit. Wine has
// that function, and the launcher's DLL directory "" cannot be told from none: the seam takes
// the function away and sets a DLL directory of its own, and records the DLL directory at each
// start (what the child would inherit) and the launcher's own rule put back after it.
TEST(LauncherLibraries, ChildrenAreStartedWithTheDefaultDllSearch)
{
    struct Row {
        const char *name;
        standin::Answer answer;
        Elevation elevation; // Required: the start goes through the shell
        Names expected;      // the starts and the DLL directory calls, in order
    };
    const Names direct = {"SetDllDirectoryA (null)", "CreateProcessA", "dll directory=(default)",
                          "SetDllDirectoryA \"\"", "WaitForSingleObject"};
    const Row rows[] = {
        {"Install", standin::kClickInstall, Elevation::NotRequired, direct},
        {"Make Disks", standin::kClickMakeDisks, Elevation::NotRequired, direct},
        {"Install through the shell",
         standin::kClickInstall,
         Elevation::Required,
         {"SetDllDirectoryA (null)", "CreateProcessA", "dll directory=(default)",
          "SetDllDirectoryA \"\"", "SetDllDirectoryA (null)", "ShellExecuteExA",
          "dll directory=(default)", "SetDllDirectoryA \"\"", "WaitForSingleObject"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-dlldir");
        WriteDistribution(dist.path());
        // Windows wants elevation where the row starts through the shell.
        SeamRun seam(row.elevation, Consent::Given);
        // A Windows without SetDefaultDllDirectories, which Wine always has.
        SetEnvironmentVariableA(kSeamDllDirectory, seam.logDir.path().c_str());
        ChildEnvironment child(0, 0);
        standin::Outcome outcome = seam.Run(dist.path(), row.answer);
        SetEnvironmentVariableA(kSeamDllDirectory, NULL);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        // The DLL directory lines whole; of a start or the wait, the function's name.
        struct Kind {
            const char *start;
            bool whole;
        };
        const Kind kinds[] = {{"SetDllDirectoryA ", true},
                              {"dll directory=", true},
                              {"CreateProcessA ", false},
                              {"ShellExecuteExA ", false},
                              {"WaitForSingleObject ", false}};
        Names seen;
        for (const std::string &call : seam.Calls()) {
            for (const Kind &kind : kinds) {
                size_t n = strlen(kind.start);
                if (call.compare(0, n, kind.start) == 0)
                    seen.push_back(kind.whole ? call : call.substr(0, n - 1));
            }
        }
        EXPECT_EQ(seen, row.expected);
    }
}
