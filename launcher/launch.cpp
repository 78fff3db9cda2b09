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
    char systemDir[MAX_PATH];
    UINT length = GetSystemDirectoryA(systemDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    return JoinPath(program, size, systemDir, "cmd.exe");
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

    const char *modeCommand = g_makeDisks ? kDiskSetCommand : kSetupCommand;
    char program[MAX_PATH];
    int haveProgram = ChildProgram(work, program, MAX_PATH);

    // The command line goes to CreateProcessA in a writable buffer; the batch still
    // receives its own name and the two arguments unchanged.
    strcpy(work, g_makeDisks ? "cmd.exe /c " : "");
    strcat(work, modeCommand);

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!haveProgram ||
        !CreateProcessA(program, work, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        char text[MAX_PATH + 64];
        wsprintfA(text, "Unable to launch Tarnwell32 setup file: %s", modeCommand);
        MessageBoxA(NULL, text, kSetupErrorCaption, MB_OK | MB_ICONERROR);
        return 0;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    _chdir(savedDir);
    return 1;
}
