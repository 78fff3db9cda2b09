// Ferrogate, the setup launcher: what its files share. What one file alone uses stays in that
// file.
#ifndef FERROGATE_H
#define FERROGATE_H

#include "kitpaths.h"

#include <windows.h>
#include <stddef.h>

// The instance handle, stored before the dialog opens. The launcher's one other process-wide
// value, the make-disks flag, stays in winmain.cpp: WinMain reads it once the dialog has closed
// and hands the choice down.
extern HINSTANCE g_instance;

// The staging subdirectory below the source directory, and below the clean room.
const char kStagingName[] = "DDEFULL";

// The staging directory below `sourceDir` (with or without its backslash), without a
// backslash of its own; 0 when it does not fit. Formed once per run and handed down the road:
// staging, launch, and the putting back after a failed start.
int FormStagingDirectory(char *buffer, size_t size, const char *sourceDir);
// Whether every path that staging forms in `stagingDir` fits in MAX_PATH.
int StagingPathsFit(const char *stagingDir);
// Moves the install set from `sourceDir` (with its backslash) into `stagingDir`.
int StageInstallSet(const char *sourceDir, const char *stagingDir);
// After a start that failed: copies each member of the install set back from `stagingDir`
// into `sourceDir` where that no longer has it, so that setup can be run again from there.
// The staged copies stay.
void RestoreInstallSet(const char *sourceDir, const char *stagingDir);

// A file just copied is often held for a moment by a virus scanner, without sharing: a copy over
// it or a start of it then fails with a sharing or lock violation or with access denied. After
// such an error this pauses briefly and answers true, until `startTick` (GetTickCount when the
// first try was made) lies about 3 s back; for any other error it answers false at once
// (momentary_hold.cpp, used by staging, launch and the clean room).
bool PauseAfterMomentaryHold(DWORD error, DWORD startTick);

// Runs the installation engine, or with `makeDisks` the disk batch, in `stagingDir` and waits
// for it; then makes `sourceDir` current again.
int LaunchSetup(const char *sourceDir, const char *stagingDir, bool makeDisks);

// The engine's elevated start from a clean room (clean_room.cpp), for a sealed launcher.
// FormElevatedStart: the program (the launcher's own file) and the parameters with which the
// shell starts it elevated for `stagingDir`; 0 when that is not the staging directory below the
// launcher's own folder (a launcher started from elsewhere has no sealed set there) or a path
// does not fit. `program` holds MAX_PATH bytes, `parameters` `size`.
int FormElevatedStart(const char *stagingDir, char *program, char *parameters, size_t size);
// With the command line after the program's name: 1 when it is the launcher's own elevated start
// (the switch, a sealed launcher, an elevated process, its own staging directory), which then
// has run the engine from the clean room; else 0, and the start is a person's, for which the
// command line means nothing.
int RunElevatedStart(const char *commandLine);

// The form of the drive path `path` that the elevated engine reaches (what a subst drive stands
// for, a network drive's \\server\share form), in `buffer`; else `path` itself.
const char *ReachablePath(const char *path, char *buffer, size_t size);

// Shows the launcher's small window that owns the consent prompt, in the foreground; NULL
// where it cannot be made.
HWND ShowStartingWindow();

// The pictures at the screen's DPI (dpi_art.cpp). SetLauncherIcon gives a window of the
// launcher the application icon for its caption and taskbar button, in the sizes the system
// asks for; ScaleSetupArt scales the setup dialog's picture and logo to the DPI, and spreads
// the dialog where its font grew by less (at 96 it leaves everything alone); ReleaseLauncherArt,
// called as the window is destroyed, frees the icons and pictures.
void SetLauncherIcon(HWND window);
void ScaleSetupArt(HWND dialog);
void ReleaseLauncherArt(HWND window);

// The launcher's boxes (texts.h): the setup error with `text`, a stop icon and OK; and the
// copy error for one file of the install set (OK only), which answers 0.
void ShowSetupError(const char *text);
int ShowCopyError(const char *fileName);

#endif
