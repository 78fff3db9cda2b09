// Ferrogate, the setup launcher: what its entry, staging and launch code share.
#ifndef FERROGATE_H
#define FERROGATE_H

#include "kitpaths.h"

#include <windows.h>
#include <stddef.h>

// Process-wide state. The instance handle is stored before the dialog opens; the
// make-disks flag is written only while the dialog is open and read after it closed.
extern HINSTANCE g_instance;
extern int g_makeDisks;

// The staging subdirectory below the source directory, and the caption of the
// launcher's own error boxes.
extern const char kStagingName[];
extern const char kSetupErrorCaption[];

// Entry and dialog.
INT_PTR CALLBACK SetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int BuildAndLaunch(char *sourceDir);

// Staging of the install set.
int StageInstallSet(const char *sourceDir, const char *stagingName);
DWORD CopySetFile(const char *fromDir, const char *toDir, const char *fileName);
int ShowCopyError(const char *fileName);
size_t LongestInstallSetName(void);

// Launch of the installation engine or the disk batch.
int LaunchSetup(const char *stagingName);

#endif
