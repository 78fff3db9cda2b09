// Launch: starts the staged installation engine, or the staged disk batch, in the staging
// directory (the command, child_command.*), through the shell where Windows asks for consent,
// and waits until that process has ended.
#include "child_command.h"
#include "ferrogate.h"
#include "librarysearch.h"
#include "texts.h"

#include <direct.h>
#include <shellapi.h>

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif
#ifndef SEE_MASK_NOASYNC
#define SEE_MASK_NOASYNC 0x00000100
#endif

namespace
{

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
HANDLE StartChild(ChildCommand *child, const char *stagingDir, HMODULE *shell)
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
        started = CreateProcessA(child->program, child->line, NULL, NULL, FALSE, 0, NULL, NULL,
                                 &startup, &process);
        error = GetLastError();
        KeepLibrarySearchInSystem();
    } while (!started && PauseAfterMomentaryHold(error, firstTry));
    if (started) {
        CloseHandle(process.hThread);
        return process.hProcess;
    }
    if (child->isEngine && error == ERROR_ELEVATION_REQUIRED)
        return StartThroughShell(child->program, stagingDir, shell);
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

    ChildCommand command;
    HANDLE child = NULL;
    HMODULE shell = NULL;
    if (FormChildCommand(g_makeDisks != 0, work, &command))
        child = StartChild(&command, work, &shell);
    if (child == NULL) {
        char text[MAX_PATH + 64];
        wsprintfA(text, LAUNCH_FAILED_FORMAT, command.shownName);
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
