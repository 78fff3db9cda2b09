// Ferrogate: the small window of its own that owns the consent prompt while the engine is
// started elevated.
#include "ferrogate.h"
#include "resource.h"

namespace
{

INT_PTR CALLBACK StartingDlgProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_DESTROY)
        ReleaseLauncherArt(window);
    return FALSE;
}

} // namespace

// Windows shows the consent prompt in front only for a program in the foreground; otherwise
// it may only flash a taskbar button, and the user sees nothing happen. This small window of
// the launcher, in the foreground, owns the prompt; NULL where it cannot be made (the start
// goes on without an owner).
HWND ShowStartingWindow()
{
    HWND window =
        CreateDialogParamA(g_instance, MAKEINTRESOURCEA(IDD_STARTING), NULL, StartingDlgProc, 0);
    if (window == NULL)
        return NULL;
    SetLauncherIcon(window);
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    // No message loop runs while the shell works: paint it now.
    UpdateWindow(window);
    return window;
}
