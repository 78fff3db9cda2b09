// The stand-in user: drives a running Ferrogate.exe from outside, finds its dialog and message
// boxes by caption, presses buttons and keys, and collects every box it shows until it ends.
#ifndef STANDIN_H
#define STANDIN_H

#include "started_process.h"

#include <windows.h>
#include <string>
#include <vector>

namespace standin
{

// The setup dialog's caption, as the launcher has it.
extern const char kDialogTitle[];

// How long the stand-in waits, with room for a machine busy with other work: a window that
// appears in a fraction of a second on a quiet machine, and a whole run of the launcher.
const DWORD kWindowLimitMs = 30000;
const DWORD kRunLimitMs = 60000;

// Starts `exe` with `commandLine` and `directory` current, owned by the StartedProcess returned
// (a launcher still running when it goes away is ended, with every process it started). An empty
// `directory` passes on the caller's own current directory (under Wine the only way to start a
// program in a network folder: a \\server\share directory given to CreateProcessA is refused).
StartedProcess Start(const std::string &exe, const std::string &commandLine,
                     const std::string &directory);
// The same with `directory` named in UTF-16, for a folder whose name the ANSI code page
// cannot hold (an ANSI program cannot name it).
StartedProcess Start(const std::string &exe, const std::string &commandLine,
                     const std::wstring &directory);

// The launcher's visible top-level dialog window with this caption, waited for.
HWND WaitForWindow(const StartedProcess &launcher, const std::string &caption, DWORD timeoutMs);

// The ways of answering the setup dialog.
enum Answer { kClickInstall, kClickMakeDisks, kClickCancel, kPressEnter, kPressEscape, kCloseBox };
void AnswerDialog(HWND dialog, Answer answer);

// A message box as the user saw it.
struct Box {
    std::string caption;
    std::string text;
    bool hasIcon = false;
};

// What a run left behind once the launcher process has ended.
struct Outcome {
    std::vector<Box> boxes;
    bool ended = false;
    DWORD exitCode = 0xFFFFFFFF;
    // Where the launcher did not end by itself: what went wrong, or what was waited for.
    std::string problem;
};

// Reads and dismisses (OK, id 1) every box the launcher shows until it ends, its own elevated
// start's among them. A launcher still running after `timeoutMs` is ended with everything it
// started, `ended` stays false and `problem` says what was waited for.
Outcome FinishRun(StartedProcess &launcher, DWORD timeoutMs);

// Loads the library `dll` into the running launcher through `dialog`'s thread: a window hook
// with the library's exported procedure "StandinHook" makes the launcher's own thread load it,
// so that no thread of the test's runs in the launcher. The library pins itself there. False
// when it could not be loaded within `timeoutMs`.
bool LoadIntoLauncher(const StartedProcess &launcher, HWND dialog, const std::string &dll,
                      DWORD timeoutMs = kWindowLimitMs);

// Starts the launcher, answers the dialog and finishes the run. With a `seam` library, that
// is loaded into the launcher while its dialog is open, before the answer; a launcher that
// will not take it is ended (and the outcome says it did not end by itself).
Outcome Run(const std::string &exe, const std::string &commandLine, const std::string &directory,
            Answer answer, const std::string &seam = std::string());
Outcome Run(const std::string &exe, const std::string &commandLine, const std::wstring &directory,
            Answer answer, const std::string &seam = std::string());

} // namespace standin

#endif
