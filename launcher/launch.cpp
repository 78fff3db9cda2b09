// Launch: runs the staged installation engine, or the staged disk batch, in the
// staging directory and waits until that process has ended.
#include "ferrogate.h"

#include <direct.h>
#include <string.h>

static const char kSetupCommand[] = "SETUP.EXE /SMS";
static const char kDiskSetCommand[] = "DISKSET.BAT Drive? Tarnwell32-DataServer";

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
        return AppendText(line, size, "cmd.exe /c ") && AppendText(line, size, kDiskSetCommand);
    if (strchr(stagingDir, '%') != NULL)
        return 0;
    return AppendText(line, size, "cmd.exe /c pushd \"") && AppendText(line, size, stagingDir) &&
           AppendText(line, size, "\" && ") && AppendText(line, size, kDiskSetCommand) &&
           AppendText(line, size, "& popd");
}

int LaunchSetup(const char *stagingName)
{
    char savedDir[MAX_PATH];
    char work[MAX_PATH];
    if (_getcwd(savedDir, MAX_PATH) == NULL)
        return 0;
    strcpy(work, savedDir);
    if (!AppendBackslash(work, MAX_PATH) || !AppendText(work, MAX_PATH, stagingName))
        return 0;
    if (_chdir(work) != 0)
        return 0;

    // The command line goes to CreateProcessA in a writable buffer, with room for the
    // interpreter's own words around the staging directory.
    char program[MAX_PATH];
    char command[MAX_PATH + 80];
    int haveChild =
        ChildProgram(work, program, MAX_PATH) && ChildCommandLine(work, command, sizeof command);

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!haveChild ||
        !CreateProcessA(program, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        char text[MAX_PATH + 64];
        wsprintfA(text, "Unable to launch Tarnwell32 setup file: %s",
                  g_makeDisks ? kDiskSetCommand : kSetupCommand);
        MessageBoxA(NULL, text, kSetupErrorCaption, MB_OK | MB_ICONERROR);
        return 0;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    _chdir(savedDir);
    return 1;
}
