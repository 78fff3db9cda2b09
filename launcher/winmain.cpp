// Ferrogate entry point and setup dialog: asks Install / Make Disks / Cancel once,
// then has the install set staged and the child program run (staging.cpp, launch.cpp).
#include "ferrogate.h"
#include "librarysearch.h"
#include "resource.h"

#include <direct.h>

HINSTANCE g_instance = NULL;
int g_makeDisks = 0;

const char kStagingName[] = "DDEFULL";

static const char kPathTooLongText[] =
    "\nThe path of the setup folder is too long.\n\n"
    "Copy the setup files into a folder with a shorter path and start setup from there.";

// Gives the dialog the application icon for its caption and taskbar button.
static void OnInitDialog(HWND dialog)
{
    HICON icon = LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_FERROGATE));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon);
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, (LPARAM)icon);
}

INT_PTR CALLBACK SetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        // Make Disks comes first in the tab order, and Windows presses the focused
        // button on Enter: Install must hold the focus so that Enter installs.
        SetFocus(GetDlgItem(dialog, IDOK));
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

int BuildAndLaunch(char *sourceDir)
{
    // Refuse before anything is created, copied, deleted or started.
    if (!StagingPathsFit(sourceDir, kStagingName)) {
        ShowSetupError(kPathTooLongText);
        return 0;
    }
    AppendBackslash(sourceDir, MAX_PATH);
    if (StageInstallSet(sourceDir, kStagingName)) {
        // The set has left the source: without it, a second run would fail at its first file.
        if (LaunchSetup(kStagingName))
            return 1;
        RestoreInstallSet(sourceDir, kStagingName);
        return 0;
    }

    char text[100];
    wsprintfA(text, "\nError building %s.", kStagingName);
    ShowSetupError(text);
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Before any window exists: the window code loads its libraries by name.
    KeepLibrarySearchInSystem();
    g_instance = instance;
    INT_PTR choice = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP), NULL, SetupDlgProc, 0);
    if (choice != IDOK && choice != IDC_MAKE_DISKS)
        return 0;

    char sourceDir[MAX_PATH];
    // _getcwd fails when the current directory does not fit the buffer.
    if (_getcwd(sourceDir, MAX_PATH) == NULL) {
        ShowSetupError(kPathTooLongText);
        return 0;
    }
    BuildAndLaunch(sourceDir);
    return 0;
}
