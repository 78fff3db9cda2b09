// Ferrogate entry point and setup dialog: asks Install / Make Disks / Cancel once,
// then has the install set staged and the child program run (staging.cpp, launch.cpp).
#include "ferrogate.h"
#include "librarysearch.h"
#include "resource.h"
#include "texts.h"

#include <direct.h>

HINSTANCE g_instance = NULL;

namespace
{

// Set by the Make Disks button while the dialog is open; nothing resets it. Only WinMain reads
// it, once the dialog has closed.
int g_makeDisks = 0;

// The launcher works with ANSI paths, and the system hands it a folder name that the ANSI
// code page cannot hold with those characters replaced: such a path names no folder, or
// another one. Where the current directory's name does not convert exactly, its short name is
// made current instead, so that staging and the engine work under that. 0 when the folder has
// no exact ANSI name (short names can be turned off for a volume).
int EnterAnsiCurrentDirectory(void)
{
    wchar_t current[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    // One that cannot be read or is too long for the buffers is refused as too long later.
    if (length == 0 || length >= MAX_PATH || ConvertsExactly(current))
        return 1;
    wchar_t shortName[MAX_PATH];
    length = GetShortPathNameW(current, shortName, MAX_PATH);
    return length != 0 && length < MAX_PATH && ConvertsExactly(shortName) &&
           SetCurrentDirectoryW(shortName) != FALSE;
}

INT_PTR CALLBACK SetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetLauncherIcon(dialog);
        ScaleSetupArt(dialog);
        // Make Disks comes first in the tab order, and Windows presses the focused
        // button on Enter: Install must hold the focus so that Enter installs.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    case WM_DESTROY:
        ReleaseLauncherArt(dialog);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDC_MAKE_DISKS:
            g_makeDisks = 1;
            EndDialog(dialog, IDC_MAKE_DISKS);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// The road runs one way: the dialog's choice and the source directory come down from WinMain,
// the staging directory is formed here once, and each step is handed what it works on.
int BuildAndLaunch(char *sourceDir, bool makeDisks)
{
    char stagingDir[MAX_PATH];
    // Refuse before anything is created, copied, deleted or started.
    if (!FormStagingDirectory(stagingDir, MAX_PATH, sourceDir) || !StagingPathsFit(stagingDir)) {
        ShowSetupError(PATH_TOO_LONG_TEXT);
        return 0;
    }
    AppendBackslash(sourceDir, MAX_PATH);
    if (StageInstallSet(sourceDir, stagingDir)) {
        // The set has left the source: without it, a second run would fail at its first file.
        if (LaunchSetup(sourceDir, stagingDir, makeDisks))
            return 1;
        RestoreInstallSet(sourceDir, stagingDir);
        return 0;
    }

    char text[100];
    wsprintfA(text, BUILD_FAILED_FORMAT, kStagingName);
    ShowSetupError(text);
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    // Before any window exists: the window code loads its libraries by name.
    KeepLibrarySearchInSystem();
    g_instance = instance;
    // The launcher's own elevated start runs the engine and ends; any other start is a person's.
    if (RunElevatedStart(commandLine))
        return 0;
    INT_PTR choice = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP), NULL, SetupDlgProc, 0);
    if (choice != IDOK && choice != IDC_MAKE_DISKS)
        return 0;

    // Before anything is created, copied or deleted.
    if (!EnterAnsiCurrentDirectory()) {
        ShowSetupError(UNUSABLE_NAME_TEXT);
        return 0;
    }
    char sourceDir[MAX_PATH];
    // _getcwd fails when the current directory does not fit the buffer.
    if (_getcwd(sourceDir, MAX_PATH) == NULL) {
        ShowSetupError(PATH_TOO_LONG_TEXT);
        return 0;
    }
    // The flag that the Make Disks button set, read once now that the dialog has closed.
    BuildAndLaunch(sourceDir, g_makeDisks != 0);
    return 0;
}
