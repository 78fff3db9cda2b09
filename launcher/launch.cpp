// Launch: runs the staged installation engine, or the staged disk batch, in the
// staging directory and waits until that process has ended.
#include "ferrogate.h"
#include "librarysearch.h"

#include <direct.h>
#include <shellapi.h>
#include <string.h>

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif
#ifndef SEE_MASK_NOASYNC
#define SEE_MASK_NOASYNC 0x00000100
#endif

static const char kSetupCommand[] = "SETUP.EXE /SMS";
static const char kSetupParameters[] = "/SMS";
static const char kDiskSetCommand[] = "DISKSET.BAT Drive? Tarnwell32-DataServer";

// The interpreter's own switches: /d runs no AutoRun command from the registry (one that
// changes directory would leave the staged batch behind), /v:off and /e:on fix delayed
// expansion and extensions whatever the registry says, so a folder's ! and ^ reach pushd as
// they are and pushd can lend a network folder a drive letter.
static const char kInterpreter[] = "cmd.exe /d /v:off /e:on /c ";
static const char kPushdOpen[] = "pushd \"";
static const char kPushdClose[] = "\" && ";
static const char kPopd[] = "& popd";
// The longest command line: the network form around the longest staging directory.
static const size_t kCommandLineSize = sizeof kInterpreter + sizeof kPushdOpen + MAX_PATH +
                                       sizeof kPushdClose + sizeof kDiskSetCommand + sizeof kPopd;

// Names the program to start by full path, so that only the staged engine runs and
// never a SETUP.EXE found in the launcher's folder, a system folder or the search
// path. A batch file needs the command interpreter; it is taken from the system
// directory, and with the staging directory current it finds the staged batch.
static int ChildProgram(const char *stagingDir, char *program, size_t size)
{
    if (!g_makeDisks)
        return JoinPath(program, size, stagingDir, "SETUP.EXE");
    return SystemFilePath(program, size, "cmd.exe");
}

static int IsNetworkPath(const char *path)
{
    return path[0] == '\\' && path[1] == '\\';
}

// The command interpreter refuses a network folder (\\server\share\...) as its current
// directory and falls back to the Windows directory, where the staged batch is not. Its
// pushd maps the folder to a free drive letter and makes that current; popd frees the
// letter once the batch has ended. The batch keeps its name and arguments exactly (no
// blank before the &). The interpreter expands %name% anywhere on its command line, so
// a folder holding a % cannot be named there: 0, as for a line that does not fit.
static int ChildCommandLine(const char *stagingDir, char *line, size_t size)
{
    line[0] = '\0';
    if (!g_makeDisks)
        return AppendText(line, size, kSetupCommand);
    if (!IsNetworkPath(stagingDir))
        return AppendText(line, size, kInterpreter) && AppendText(line, size, kDiskSetCommand);
    if (strchr(stagingDir, '%') != NULL)
        return 0;
    return AppendText(line, size, kInterpreter) && AppendText(line, size, kPushdOpen) &&
           AppendText(line, size, stagingDir) && AppendText(line, size, kPushdClose) &&
           AppendText(line, size, kDiskSetCommand) && AppendText(line, size, kPopd);
}

// Windows starts a program that it takes for an installer (SETUP.EXE is one, by its name)
// only elevated, and CreateProcessA cannot ask the user for that: it fails with
// ERROR_ELEVATION_REQUIRED. The shell's start can: it shows the consent prompt and starts
// the same staged program. Its library comes from the system directory. The
// launcher's own box reports a failure, so the shell shows none. 0 when the program was not
// started (consent refused, or anything else); else its process handle, to wait on.
static HANDLE StartThroughShell(const char *program, const char *stagingDir)
{
    typedef BOOL(WINAPI * ShellExecuteExFn)(SHELLEXECUTEINFOA *);
    HMODULE shell = LoadSystemLibrary("shell32.dll");
    if (shell == NULL)
        return NULL;
    ShellExecuteExFn execute = reinterpret_cast<ShellExecuteExFn>(
        reinterpret_cast<void *>(GetProcAddress(shell, "ShellExecuteExA")));
    HANDLE process = NULL;
    if (execute != NULL) {
        SHELLEXECUTEINFOA info;
        ZeroMemory(&info, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpFile = program;
        info.lpParameters = kSetupParameters;
        info.lpDirectory = stagingDir;
        info.nShow = SW_SHOWNORMAL;
        if (execute(&info))
            process = info.hProcess;
    }
    FreeLibrary(shell);
    return process;
}

// Starts the child and answers its process handle, or NULL when it cannot be started.
static HANDLE StartChild(char *program, char *command, const char *stagingDir)
{
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (CreateProcessA(program, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        CloseHandle(process.hThread);
        return process.hProcess;
    }
    if (!g_makeDisks && GetLastError() == ERROR_ELEVATION_REQUIRED)
        return StartThroughShell(program, stagingDir);
    return NULL;
}

int LaunchSetup(const char *stagingName)
{
    char savedDir[MAX_PATH];
    char work[MAX_PATH];
    if (_getcwd(savedDir, MAX_PATH) == NULL)
        return 0;
    if (!FormStagingDirectory(work, MAX_PATH, savedDir, stagingName))
        return 0;
    if (_chdir(work) != 0)
        return 0;

    // The command line goes to CreateProcessA in a writable buffer, with room for the
    // interpreter's own words around the staging directory.
    char program[MAX_PATH];
    char command[kCommandLineSize];
    HANDLE child = NULL;
    if (ChildProgram(work, program, MAX_PATH) && ChildCommandLine(work, command, sizeof command))
        child = StartChild(program, command, work);
    if (child == NULL) {
        char text[MAX_PATH + 64];
        wsprintfA(text, "Unable to launch Tarnwell32 setup file: %s",
                  g_makeDisks ? kDiskSetCommand : kSetupCommand);
        ShowSetupError(text);
        return 0;
    }
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    _chdir(savedDir);
    return 1;
}
