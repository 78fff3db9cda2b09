// Demo driver: starts Ferrogate.exe in a distribution folder and plays the user, for
// `sample/demo` on a machine with no one to click. It talks to the demo script through
// small files in a signal folder, since it may run inside a Wine virtual desktop with
// no usable standard streams:
//   dialog.txt  written when the dialog is up: "left top right bottom" in screen pixels
//   go          created by the script once it has photographed the dialog
//   report.txt  what happened: the boxes read and dismissed, and the exit code
//   done        written last
// Usage: demo_driver <distribution folder> <signal folder> [install|disks]
#include "resource.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

namespace
{

const char kDialogTitle[] = "Setup Tarnwell32 - Data Server";
char g_signalDir[MAX_PATH];

void SignalPath(char *path, const char *name)
{
    snprintf(path, MAX_PATH, "%s\\%s", g_signalDir, name);
}

void WriteSignal(const char *name, const char *text, const char *mode)
{
    char path[MAX_PATH];
    SignalPath(path, name);
    FILE *file = fopen(path, mode);
    if (file) {
        fputs(text, file);
        fclose(file);
    }
}

void Report(const char *text)
{
    WriteSignal("report.txt", text, "a");
}

struct Search {
    DWORD processId;
    HWND found;
    bool wantSetupDialog;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param)
{
    Search *search = reinterpret_cast<Search *>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[32] = "";
    char title[256] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    if (owner != search->processId || !IsWindowVisible(window) || strcmp(className, "#32770"))
        return TRUE;
    if ((strcmp(title, kDialogTitle) == 0) == search->wantSetupDialog) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindLauncherWindow(DWORD processId, bool setupDialog)
{
    Search search = {processId, NULL, setupDialog};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4 ||
        (argc == 4 && strcmp(argv[3], "install") != 0 && strcmp(argv[3], "disks") != 0)) {
        fprintf(stderr,
                "usage: demo_driver <distribution folder> <signal folder> [install|disks]\n");
        return 2;
    }
    const bool makeDisks = argc == 4 && strcmp(argv[3], "disks") == 0;
    snprintf(g_signalDir, sizeof g_signalDir, "%s", argv[2]);
    char launcher[MAX_PATH];
    snprintf(launcher, sizeof launcher, "%s\\Ferrogate.exe", argv[1]);
    char commandLine[] = "Ferrogate.exe";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // Started as from the desktop, with no console: under Wine a windowed program would
    // otherwise carry ours, and the disk batch would get no console of its own to ask in.
    if (!CreateProcessA(launcher, commandLine, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, argv[1],
                        &startup, &process)) {
        char text[MAX_PATH + 64];
        snprintf(text, sizeof text, "Could not start %s (error %lu).\n", launcher, GetLastError());
        Report(text);
        WriteSignal("done", "", "w");
        return 1;
    }

    HWND dialog = NULL;
    for (int i = 0; i < 300 && !dialog; ++i) {
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
            break;
        dialog = FindLauncherWindow(process.dwProcessId, true);
    }
    if (!dialog) {
        Report("The setup dialog did not appear.\n");
    } else {
        SetForegroundWindow(dialog); // an active caption, as a user sees it
        Sleep(500);                  // let it paint
        RECT rect;
        GetWindowRect(dialog, &rect);
        char text[64];
        snprintf(text, sizeof text, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right,
                 rect.bottom);
        WriteSignal("dialog.txt", text, "w");
        char go[MAX_PATH];
        SignalPath(go, "go");
        for (int i = 0; i < 600 && GetFileAttributesA(go) == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(50);
        Report(makeDisks ? "Clicked Make Disks.\n" : "Clicked Install.\n");
        DWORD_PTR result;
        SendMessageTimeoutA(GetDlgItem(dialog, makeDisks ? IDC_MAKE_DISKS : IDOK), BM_CLICK, 0, 0,
                            SMTO_ABORTIFHUNG, 5000, &result);
    }

    // Read and dismiss any message box until the launcher has ended.
    while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
        HWND box = FindLauncherWindow(process.dwProcessId, false);
        if (!box)
            continue;
        char caption[256] = "";
        char message[1024] = "";
        GetWindowTextA(box, caption, sizeof caption);
        GetDlgItemTextA(box, 0xFFFF, message, sizeof message);
        char text[1400];
        snprintf(text, sizeof text, "Message box \"%s\": %s\n", caption, message);
        Report(text);
        DWORD_PTR result;
        SendMessageTimeoutA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        Sleep(200);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    char text[64];
    snprintf(text, sizeof text, "Ferrogate.exe ended with exit code %lu.\n", exitCode);
    Report(text);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    WriteSignal("done", "", "w");
    return 0;
}
