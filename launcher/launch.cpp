// Launch: starts the staged installation engine, or the staged disk batch, in the staging
// directory (the command, child_command.*), through the shell where Windows asks for consent
// (for a sealed launcher, its own elevated start: clean_room.cpp), and waits until that process
// has ended.
#include "child_command.h"
#include "ferrogate.h"
#include "librarysearch.h"
#include "seal.h"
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
// `program` with `parameters` in `directory`, with `verb` (NULL: the program's default). Its
// library comes from the system directory. The launcher's own box reports a failure, so the
// shell shows none. 0 when the program was not started (consent refused, or anything else);
// else its process handle, to wait on, and in `shell` the shell's library: threads it started
// for the start may still run, so it is freed only once the wait has ended.
HANDLE StartThroughShell(const char *program, const char *parameters, const char *directory,
                         const char *verb, HMODULE *shell)
{
    typedef BOOL(WINAPI * ShellExecuteExFn)(SHELLEXECUTEINFOA *);
    HMODULE library = LoadSystemLibrary("shell32.dll");
    if (library == NULL)
        return NULL;
    ShellExecuteExFn execute = LibraryFunction<ShellExecuteExFn>(library, "ShellExecuteExA");
    HANDLE process = NULL;
    if (execute != NULL) {
        char file[MAX_PATH];
        char folder[MAX_PATH];
        SHELLEXECUTEINFOA info;
        ZeroMemory(&info, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = verb;
        info.lpFile = ReachablePath(program, file, sizeof file);
        info.lpParameters = parameters;
        info.lpDirectory = ReachablePath(directory, folder, sizeof folder);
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

// Where the engine needs elevation. A sealed launcher has the shell start its own signed
// program elevated (the consent box then names it and its publisher), which runs the engine
// from a clean room (clean_room.cpp); `ownStart` says so. An unsealed one, a developer's
// build, has the shell start the staged engine itself.
HANDLE StartElevated(ChildCommand *child, const char *stagingDir, HMODULE *shell, bool *ownStart)
{
    if (!IsSealed())
        return StartThroughShell(child->program, kSetupParameters, stagingDir, NULL, shell);
    char program[MAX_PATH];
    char parameters[MAX_PATH + 32];
    if (!FormElevatedStart(stagingDir, program, parameters, sizeof parameters))
        return NULL;
    *ownStart = true;
    return StartThroughShell(program, parameters, stagingDir, "runas", shell);
}

// Starts the child and answers its process handle, or NULL when it cannot be started; in
// `shell` the library to free once the wait has ended, or NULL; in `ownStart` whether the
// child is the launcher's own elevated start.
HANDLE StartChild(ChildCommand *child, const char *stagingDir, HMODULE *shell, bool *ownStart)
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
        return StartElevated(child, stagingDir, shell, ownStart);
    return NULL;
}

} // namespace

int LaunchSetup(const char *sourceDir, const char *stagingDir, bool makeDisks)
{
    if (_chdir(stagingDir) != 0)
        return 0;

    ChildCommand command;
    HANDLE child = NULL;
    HMODULE shell = NULL;
    bool ownStart = false;
    if (FormChildCommand(makeDisks, stagingDir, &command))
        child = StartChild(&command, stagingDir, &shell, &ownStart);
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
    _chdir(sourceDir);
    // The engine ran from the clean room, on copies: the set goes back where the user left it.
    if (ownStart)
        RestoreInstallSet(sourceDir, stagingDir);
    return 1;
}
