// Launch: runs the staged installation engine, or the staged disk batch, in the
// staging directory and waits until that process has ended.
#include "ferrogate.h"
#include "librarysearch.h"
#include "resource.h"
#include "texts.h"

#include <direct.h>
#include <shellapi.h>
#include <string.h>
#include <winnetwk.h>

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif
#ifndef SEE_MASK_NOASYNC
#define SEE_MASK_NOASYNC 0x00000100
#endif

namespace
{

const char kSetupCommand[] = "SETUP.EXE /SMS";
const char kSetupParameters[] = "/SMS";
const char kDiskSetCommand[] = "DISKSET.BAT Drive? Tarnwell32-DataServer";

// The interpreter's own switches: /d runs no AutoRun command from the registry (one that
// changes directory would leave the staged batch behind), /v:off and /e:on fix delayed
// expansion and extensions whatever the registry says, so a folder's ! and ^ reach pushd as
// they are and pushd can lend a network folder a drive letter.
const char kInterpreter[] = "cmd.exe /d /v:off /e:on /c ";
const char kPushdOpen[] = "pushd \"";
const char kPushdClose[] = "\" && ";
const char kPopd[] = "& popd";
// The longest command line: the network form around the longest staging directory.
const size_t kCommandLineSize = sizeof kInterpreter + sizeof kPushdOpen + MAX_PATH +
                                sizeof kPushdClose + sizeof kDiskSetCommand + sizeof kPopd;

// Names the program to start by full path, so that only the staged engine runs and
// never a SETUP.EXE found in the launcher's folder, a system folder or the search
// path. A batch file needs the command interpreter; it is taken from the system
// directory, and with the staging directory current it finds the staged batch.
int ChildProgram(const char *stagingDir, char *program, size_t size)
{
    if (!g_makeDisks)
        return JoinPath(program, size, stagingDir, "SETUP.EXE");
    return SystemFilePath(program, size, "cmd.exe");
}

// The command interpreter refuses a network folder (\\server\share\...) as its current
// directory and falls back to the Windows directory, where the staged batch is not. Its
// pushd maps the folder to a free drive letter and makes that current; popd frees the
// letter once the batch has ended. The batch keeps its name and arguments exactly (no
// blank before the &). The interpreter expands %name% anywhere on its command line, so
// a folder holding a % cannot be named there: 0, as for a line that does not fit.
int ChildCommandLine(const char *stagingDir, char *line, size_t size)
{
    line[0] = '\0';
    if (!g_makeDisks)
        return AppendText(line, size, kSetupCommand);
    if (!IsNetworkPath(stagingDir))
        return AppendText(line, size, kInterpreter) && AppendText(line, size, kDiskSetCommand);
    if (FindCharacter(stagingDir, '%') != NULL)
        return 0;
    return AppendText(line, size, kInterpreter) && AppendText(line, size, kPushdOpen) &&
           AppendText(line, size, stagingDir) && AppendText(line, size, kPushdClose) &&
           AppendText(line, size, kDiskSetCommand) && AppendText(line, size, kPopd);
}

// The elevated engine runs in a logon session of its own, which has neither the user's
// network drive letters nor the drives made with subst: started from such a drive it finds
// no program and no directory. A subst drive stands for a path that QueryDosDeviceA names
// after "\??\" ("\??\C:\KITS", or "\??\UNC\server\share" for a network folder); an
// ordinary drive answers a device ("\Device\HarddiskVolume1"). That path, in `target`
// without a backslash at its end; 0 for any drive that is no subst.
int SubstTarget(char drive, char *target, size_t size)
{
    const char name[3] = {drive, ':', '\0'};
    char device[MAX_PATH + 8];
    if (QueryDosDeviceA(name, device, sizeof device) == 0 || strncmp(device, "\\??\\", 4) != 0)
        return 0;
    const char *named = device + 4;
    target[0] = '\0';
    if (_strnicmp(named, "UNC\\", 4) == 0) {
        if (!AppendText(target, size, "\\\\") || !AppendText(target, size, named + 4))
            return 0;
    } else if (!IsDrivePath(named) || !AppendText(target, size, named)) {
        return 0;
    }
    if (EndsInBackslash(target))
        target[strlen(target) - 1] = '\0';
    return 1;
}

// The network provider's \\server\share form of a path on a network drive letter; 0 on any
// failure, or when it does not fit.
int UniversalName(const char *path, char *name, size_t size)
{
    typedef DWORD(WINAPI * GetUniversalNameFn)(LPCSTR, DWORD, LPVOID, LPDWORD);
    HMODULE provider = LoadSystemLibrary("mpr.dll");
    if (provider == NULL)
        return 0;
    GetUniversalNameFn getName =
        LibraryFunction<GetUniversalNameFn>(provider, "WNetGetUniversalNameA");
    // The answer is the record followed by the name it points to: records enough for both.
    const size_t records =
        1 + (MAX_PATH + sizeof(UNIVERSAL_NAME_INFOA) - 1) / sizeof(UNIVERSAL_NAME_INFOA);
    UNIVERSAL_NAME_INFOA answer[records];
    DWORD answerSize = sizeof answer;
    int found = 0;
    if (getName != NULL &&
        getName(path, UNIVERSAL_NAME_INFO_LEVEL, answer, &answerSize) == NO_ERROR &&
        answer[0].lpUniversalName != NULL) {
        name[0] = '\0';
        found = AppendText(name, size, answer[0].lpUniversalName);
    }
    FreeLibrary(provider);
    return found;
}

// How many subst drives in a row are followed (one may stand for a path on another).
const int kMostDriveSteps = 4;

// The form of a drive path that the elevated engine reaches: what a subst drive stands for,
// and a network drive's \\server\share form. 0 where no other form can be had (an ordinary
// drive, any failure, a path that no longer fits): the caller goes on with the drive path.
int ReachableForm(const char *path, char *form, size_t size)
{
    char current[MAX_PATH] = "";
    if (!IsDrivePath(path) || !AppendText(current, sizeof current, path))
        return 0;
    int steps = 0;
    while (IsDrivePath(current)) {
        char next[MAX_PATH] = "";
        const char root[4] = {current[0], ':', '\\', '\0'};
        if (SubstTarget(current[0], next, sizeof next)) {
            // The rest of the path begins with its backslash.
            if (!AppendText(next, sizeof next, current + 2))
                return 0;
        } else if (GetDriveTypeA(root) == DRIVE_REMOTE) {
            if (!UniversalName(current, next, sizeof next))
                return 0;
        } else {
            break; // a drive of this machine, which every session has
        }
        if (++steps > kMostDriveSteps)
            return 0;
        lstrcpyA(current, next);
    }
    if (steps == 0)
        return 0;
    form[0] = '\0';
    return AppendText(form, size, current);
}

const char *ReachablePath(const char *path, char *buffer, size_t size)
{
    return ReachableForm(path, buffer, size) ? buffer : path;
}

INT_PTR CALLBACK StartingDlgProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Windows shows the consent prompt in front only for a program in the foreground; otherwise
// it may only flash a taskbar button, and the user sees nothing happen. This small window of
// the launcher, in the foreground, owns the prompt; NULL where it cannot be made (the start
// goes on without an owner).
HWND ShowStartingWindow(void)
{
    HWND window =
        CreateDialogParamA(g_instance, MAKEINTRESOURCEA(IDD_STARTING), NULL, StartingDlgProc, 0);
    if (window == NULL)
        return NULL;
    HICON icon = LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_FERROGATE));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    // No message loop runs while the shell works: paint it now.
    UpdateWindow(window);
    return window;
}

// Windows starts a program that it takes for an installer (SETUP.EXE is one, by its name)
// only elevated, and CreateProcessA cannot ask the user for that: it fails with
// ERROR_ELEVATION_REQUIRED. The shell's start can: it shows the consent prompt and starts
// the same staged program. Its library comes from the system directory. The
// launcher's own box reports a failure, so the shell shows none. 0 when the program was not
// started (consent refused, or anything else); else its process handle, to wait on, and in
// `shell` the shell's library: threads it started for the start may still run, so it is
// freed only once the wait has ended.
HANDLE StartThroughShell(const char *program, const char *stagingDir, HMODULE *shell)
{
    typedef BOOL(WINAPI * ShellExecuteExFn)(SHELLEXECUTEINFOA *);
    HMODULE library = LoadSystemLibrary("shell32.dll");
    if (library == NULL)
        return NULL;
    ShellExecuteExFn execute = LibraryFunction<ShellExecuteExFn>(library, "ShellExecuteExA");
    HANDLE process = NULL;
    if (execute != NULL) {
        char file[MAX_PATH];
        char directory[MAX_PATH];
        SHELLEXECUTEINFOA info;
        ZeroMemory(&info, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpFile = ReachablePath(program, file, sizeof file);
        info.lpParameters = kSetupParameters;
        info.lpDirectory = ReachablePath(stagingDir, directory, sizeof directory);
        info.nShow = SW_SHOWNORMAL;
        info.hwnd = ShowStartingWindow();
        LetChildSearchAsUsual();
        BOOL started = execute(&info);
        KeepLibrarySearchInSystem();
        // No window of the launcher stays while the engine runs.
        if (info.hwnd != NULL)
            DestroyWindow(info.hwnd);
        if (started)
            process = info.hProcess;
    }
    if (process != NULL)
        *shell = library;
    else
        FreeLibrary(library);
    return process;
}

// Starts the child and answers its process handle, or NULL when it cannot be started; in
// `shell` the library to free once the wait has ended, or NULL.
HANDLE StartChild(char *program, char *command, const char *stagingDir, HMODULE *shell)
{
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    *shell = NULL;
    // The program was copied a moment ago, and a scanner may still hold it: such a start is
    // tried again for a while.
    const DWORD firstTry = GetTickCount();
    BOOL started;
    DWORD error;
    do {
        // The child searches for its libraries as Windows normally does; the launcher's own
        // later loads keep to the system directory again.
        LetChildSearchAsUsual();
        started =
            CreateProcessA(program, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
        error = GetLastError();
        KeepLibrarySearchInSystem();
    } while (!started && PauseAfterMomentaryHold(error, firstTry));
    if (started) {
        CloseHandle(process.hThread);
        return process.hProcess;
    }
    if (!g_makeDisks && error == ERROR_ELEVATION_REQUIRED)
        return StartThroughShell(program, stagingDir, shell);
    return NULL;
}

} // namespace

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
    HMODULE shell = NULL;
    if (ChildProgram(work, program, MAX_PATH) && ChildCommandLine(work, command, sizeof command))
        child = StartChild(program, command, work, &shell);
    if (child == NULL) {
        char text[MAX_PATH + 64];
        wsprintfA(text, LAUNCH_FAILED_FORMAT, g_makeDisks ? kDiskSetCommand : kSetupCommand);
        ShowSetupError(text);
        return 0;
    }
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    if (shell != NULL)
        FreeLibrary(shell);
    _chdir(savedDir);
    return 1;
}
