// Automation of the launcher from a second process, as a user would see it; see standin.h.
#include "standin.h"
#include "resource.h"
#include "texts.h"

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <set>
#include <string.h>

namespace standin
{

const char kDialogTitle[] = SETUP_CAPTION;

namespace
{

// A visible dialog window, and the process that made it.
struct Dialog {
    HWND window;
    DWORD owner;
};

BOOL CALLBACK CollectDialogs(HWND window, LPARAM param)
{
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (IsWindowVisible(window) && strcmp(className, "#32770") == 0) {
        Dialog dialog = {window, 0};
        GetWindowThreadProcessId(window, &dialog.owner);
        reinterpret_cast<std::vector<Dialog> *>(param)->push_back(dialog);
    }
    return TRUE;
}

// Every visible top-level dialog, in the order of the windows on the screen.
std::vector<Dialog> VisibleDialogs()
{
    std::vector<Dialog> found;
    EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The launcher and the instances of its own program that it started (its elevated start, which
// the user sees as the same setup). Under Wine a process snapshot costs more than all else a
// round of waiting does, so one is taken only when a dialog turns up whose process is not yet
// known to be an instance or not.
class LauncherInstances
{
  public:
    explicit LauncherInstances(DWORD launcherId) : instances_(1, launcherId) {}
    LauncherInstances(const LauncherInstances &) = delete;
    LauncherInstances &operator=(const LauncherInstances &) = delete;
    ~LauncherInstances();

    // The visible dialogs of the launcher and of its instances: the launcher's first, then each
    // instance's in the order of the process list.
    std::vector<HWND> Dialogs();

  private:
    bool IsKnown(DWORD processId) const;
    void LearnAbout(const std::vector<DWORD> &owners);

    // The launcher first (its id is held by whoever started it), then the instances in the last
    // snapshot's order. An id there that is not held counts only in the round of that snapshot:
    // a dialog of a process not held brings a new one.
    std::vector<DWORD> instances_;
    // Every process looked up, instance or not, held open: an id names the same process for as
    // long as a handle to it is open, and may name another one as soon as none is.
    std::map<DWORD, HANDLE> known_;
};

LauncherInstances::~LauncherInstances()
{
    for (const auto &process : known_)
        CloseHandle(process.second);
}

std::vector<HWND> LauncherInstances::Dialogs()
{
    std::vector<Dialog> dialogs = VisibleDialogs();
    std::vector<DWORD> unknown;
    for (const Dialog &dialog : dialogs) {
        if (!IsKnown(dialog.owner) &&
            std::find(unknown.begin(), unknown.end(), dialog.owner) == unknown.end())
            unknown.push_back(dialog.owner);
    }
    if (!unknown.empty())
        LearnAbout(unknown);
    std::vector<HWND> found;
    for (DWORD instance : instances_) {
        for (const Dialog &dialog : dialogs) {
            if (dialog.owner == instance)
                found.push_back(dialog.window);
        }
    }
    return found;
}

bool LauncherInstances::IsKnown(DWORD processId) const
{
    return processId == instances_[0] || known_.count(processId) != 0;
}

// Holds `owners` and takes the instances afresh from a snapshot, in its order.
void LauncherInstances::LearnAbout(const std::vector<DWORD> &owners)
{
    // Opened before the snapshot, so that what it lists under each id is the process held. One
    // that cannot be opened counts from this snapshot alone, and is looked up again at each
    // round it shows a dialog.
    std::map<DWORD, HANDLE> opened;
    for (DWORD owner : owners) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner);
        if (process != NULL)
            opened[owner] = process;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        // Nothing learnt: they are looked up again at the next round.
        for (const auto &process : opened)
            CloseHandle(process.second);
        return;
    }
    known_.insert(opened.begin(), opened.end());
    DWORD launcherId = instances_[0];
    instances_.resize(1);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID == launcherId &&
            _stricmp(entry.szExeFile, "Ferrogate.exe") == 0)
            instances_.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
}

std::string WindowText(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK FindIconStatic(HWND child, LPARAM param)
{
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    // A box without an icon may still hold a hidden, empty icon static.
    if (_stricmp(className, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child) && SendMessageA(child, STM_GETICON, 0, 0) != 0) {
        *reinterpret_cast<bool *>(param) = true;
        return FALSE;
    }
    return TRUE;
}

void PostKey(HWND dialog, WPARAM key)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    HWND target = dialog;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, NULL), &info) && info.hwndFocus)
        target = info.hwndFocus;
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

std::wstring Widen(const std::string &text)
{
    wchar_t wide[1024] = L"";
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 1024);
    return wide;
}

void Click(HWND dialog, int id)
{
    DWORD_PTR result;
    SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

} // namespace

StartedProcess Start(const std::string &exe, const std::string &commandLine,
                     const std::string &directory)
{
    return Start(exe, commandLine, Widen(directory));
}

StartedProcess Start(const std::string &exe, const std::string &commandLine,
                     const std::wstring &directory)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring wideExe = Widen(exe);
    std::wstring wideCommand = Widen(commandLine);
    std::vector<wchar_t> command(wideCommand.begin(), wideCommand.end());
    command.push_back(L'\0');
    // Started as from the desktop, with no console: under Wine a windowed program would
    // otherwise carry the test's, and a disk batch would get no console of its own. Suspended
    // until its owner has it in its job.
    PROCESS_INFORMATION process = {};
    DWORD error = 0;
    if (!CreateProcessW(wideExe.c_str(), command.data(), NULL, NULL, FALSE,
                        DETACHED_PROCESS | CREATE_SUSPENDED, NULL,
                        directory.empty() ? NULL : directory.c_str(), &startup, &process)) {
        error = GetLastError();
        process = PROCESS_INFORMATION();
    }
    StartedProcess started(process);
    started.startError = error;
    return started;
}

HWND WaitForWindow(const StartedProcess &launcher, const std::string &caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        for (const Dialog &dialog : VisibleDialogs()) {
            if (dialog.owner == launcher.process.dwProcessId &&
                WindowText(dialog.window) == caption)
                return dialog.window;
        }
        if (WaitForSingleObject(launcher.process.hProcess, 20) == WAIT_OBJECT_0)
            return NULL;
    } while (GetTickCount() - start < timeoutMs);
    return NULL;
}

void AnswerDialog(HWND dialog, Answer answer)
{
    switch (answer) {
    case kClickInstall:
        Click(dialog, IDOK);
        break;
    case kClickMakeDisks:
        Click(dialog, IDC_MAKE_DISKS);
        break;
    case kClickCancel:
        Click(dialog, IDCANCEL);
        break;
    case kPressEnter:
        PostKey(dialog, VK_RETURN);
        break;
    case kPressEscape:
        PostKey(dialog, VK_ESCAPE);
        break;
    case kCloseBox:
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

Outcome FinishRun(StartedProcess &launcher, DWORD timeoutMs)
{
    Outcome outcome;
    LauncherInstances instances(launcher.process.dwProcessId);
    std::set<HWND> answered;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (WaitForSingleObject(launcher.process.hProcess, 20) == WAIT_OBJECT_0) {
            outcome.ended = true;
            break;
        }
        for (HWND window : instances.Dialogs()) {
            std::string caption = WindowText(window);
            // Every box has a caption; a dialog without one yet is still being made (seen
            // under load) and is looked at again on the next round.
            if (caption.empty() || caption == kDialogTitle || answered.count(window))
                continue;
            Box box;
            box.caption = caption;
            char text[1024] = "";
            GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
            box.text = text;
            EnumChildWindows(window, FindIconStatic, reinterpret_cast<LPARAM>(&box.hasIcon));
            outcome.boxes.push_back(box);
            answered.insert(window);
            Click(window, IDOK);
        }
    }
    if (outcome.ended) {
        GetExitCodeProcess(launcher.process.hProcess, &outcome.exitCode);
    } else {
        int ended = launcher.End();
        outcome.problem = "waited " + std::to_string(timeoutMs / 1000) +
                          " s for the launcher to end; ended it and what it started (" +
                          std::to_string(ended) + " processes)";
    }
    launcher.End();
    return outcome;
}

bool LoadIntoLauncher(const StartedProcess &launcher, HWND dialog, const std::string &dll,
                      DWORD timeoutMs)
{
    // A thread made in the launcher from outside (CreateRemoteThread) would be a second thread
    // there; Wine 8 still counts it once it has ended, and then ends a launcher that is
    // terminated later from a signal handler through pthread_exit, which can hang for good
    // inside the C library's allocator. A hook runs the library's code on the dialog's own
    // thread. Here the library is only mapped, so that its start-up code does not run in the
    // test.
    HMODULE library = LoadLibraryExA(dll.c_str(), NULL, DONT_RESOLVE_DLL_REFERENCES);
    if (library == NULL)
        return false;
    HOOKPROC procedure = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void *>(GetProcAddress(library, "StandinHook")));
    DWORD launcherId = launcher.process.dwProcessId;
    std::string eventName = "Local\\FerroStandinHook-" + std::to_string(launcherId);
    HANDLE loaded = CreateEventA(NULL, TRUE, FALSE, eventName.c_str());
    DWORD owner = 0;
    DWORD thread = GetWindowThreadProcessId(dialog, &owner);
    bool done = false;
    if (procedure != NULL && loaded != NULL && owner == launcherId) {
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, procedure, library, thread);
        if (hook != NULL) {
            // The hook runs in the dialog's thread before the message reaches the dialog.
            DWORD_PTR result;
            SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result);
            done = WaitForSingleObject(loaded, 0) == WAIT_OBJECT_0;
            UnhookWindowsHookEx(hook);
        }
    }
    if (loaded != NULL)
        CloseHandle(loaded);
    FreeLibrary(library);
    return done;
}

namespace
{

// Answers the dialog of a started launcher, with `seam` loaded first, and finishes the run.
Outcome AnswerAndFinish(StartedProcess &launcher, Answer answer, const std::string &seam)
{
    Outcome failed;
    if (!launcher.started) {
        failed.problem =
            "the launcher was not started (error " + std::to_string(launcher.startError) + ")";
        return failed;
    }
    HWND dialog = WaitForWindow(launcher, kDialogTitle, kWindowLimitMs);
    if (dialog == NULL) {
        launcher.End();
        failed.problem = "the setup dialog did not appear within " +
                         std::to_string(kWindowLimitMs / 1000) + " s";
        return failed;
    }
    if (!seam.empty() && !LoadIntoLauncher(launcher, dialog, seam)) {
        launcher.End();
        failed.problem = "the launcher did not load " + seam;
        return failed;
    }
    AnswerDialog(dialog, answer);
    return FinishRun(launcher, kRunLimitMs);
}

} // namespace

Outcome Run(const std::string &exe, const std::string &commandLine, const std::string &directory,
            Answer answer, const std::string &seam)
{
    StartedProcess launcher = Start(exe, commandLine, directory);
    return AnswerAndFinish(launcher, answer, seam);
}

Outcome Run(const std::string &exe, const std::string &commandLine, const std::wstring &directory,
            Answer answer, const std::string &seam)
{
    StartedProcess launcher = Start(exe, commandLine, directory);
    return AnswerAndFinish(launcher, answer, seam);
}

} // namespace standin
