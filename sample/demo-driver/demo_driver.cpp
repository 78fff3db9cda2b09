// Demo driver: starts Ferrogate.exe in a distribution folder and plays the user, for
// `sample/demo` on a machine with no one to click.
#include "standin.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

namespace
{

// It talks to the demo script through small files in this folder, since it may run inside a Wine
// virtual desktop with no usable standard streams:
//   dialog.txt  written when the dialog is up: "left top right bottom" in screen pixels
//   go          created by the script once it has photographed the dialog
//   report.txt  what happened: the boxes read and dismissed, and the exit code
//   done        written last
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4 ||
        (argc == 4 && strcmp(argv[3], "install") != 0 && strcmp(argv[3], "disks") != 0 &&
         strcmp(argv[3], "cancel") != 0)) {
        fprintf(stderr, "usage: demo_driver <distribution folder> <signal folder> "
                        "[install|disks|cancel]\n");
        return 2;
    }
    const char *button = argc == 4 ? argv[3] : "install";
    standin::Answer answer = strcmp(button, "disks") == 0    ? standin::kClickMakeDisks
                             : strcmp(button, "cancel") == 0 ? standin::kClickCancel
                                                             : standin::kClickInstall;
    snprintf(g_signalDir, sizeof g_signalDir, "%s", argv[2]);
    std::string launcherFile = std::string(argv[1]) + "\\Ferrogate.exe";
    standin::StartedProcess launcher = standin::Start(launcherFile, "Ferrogate.exe", argv[1]);
    if (!launcher.started) {
        char text[MAX_PATH + 64];
        snprintf(text, sizeof text, "Could not start %s (error %lu).\n", launcherFile.c_str(),
                 GetLastError());
        Report(text);
        WriteSignal("done", "", "w");
        return 1;
    }

    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, 15000);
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
        Report(answer == standin::kClickMakeDisks ? "Clicked Make Disks.\n"
               : answer == standin::kClickCancel  ? "Clicked Cancel.\n"
                                                  : "Clicked Install.\n");
        standin::AnswerDialog(dialog, answer);
    }

    // Every message box is read and dismissed until the launcher has ended; the engine or the
    // disk batch may take its time.
    standin::Outcome outcome = standin::FinishRun(launcher, 10 * 60 * 1000);
    for (const standin::Box &box : outcome.boxes) {
        std::string text = "Message box \"" + box.caption + "\": " + box.text + "\n";
        Report(text.c_str());
    }
    char text[80];
    if (outcome.ended)
        snprintf(text, sizeof text, "Ferrogate.exe ended with exit code %lu.\n", outcome.exitCode);
    else
        snprintf(text, sizeof text, "Ferrogate.exe did not end in time.\n");
    Report(text);
    WriteSignal("done", "", "w");
    return 0;
}
