// Automation of the launcher from a second process, as a user would see it; see standin.h.
#include "standin.h"
#include "resource.h"
#include "texts.h"

#include <set>
#include <string.h>

namespace standin
{

// WaitForWindow finds the setup dialog by this caption, and FinishRun uses it to tell that dialog
// from the message boxes it has to answer.
const char kDialogTitle[] = SETUP_CAPTION;

std::string InstallSetNames(SetGroup group)
{
    std::string names;
    for (const SetMember &member : kInstallSet) {
        if (member.group == group)
            names += std::string(member.name) + " ";
    }
    return names;
}

namespace
{

// Carries the wanted process id into the EnumWindows callback and the matching windows back out,
// through the one LPARAM that the callback gets.
struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialogs(HWND window, LPARAM param)
{
    WindowSearch *search = reinterpret_cast<WindowSearch *>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    // Windows gives dialogs and message boxes alike the class #32770, so both are collected here
    // and the callers tell them apart by caption.
    if (owner == search->processId && IsWindowVisible(window) && strcmp(className, "#32770") == 0)
        search->found.push_back(window);
    // TRUE keeps the enumeration going; a process may show several dialogs at once.
    return TRUE;
}

std::vector<HWND> LauncherDialogs(DWORD processId)
{
    WindowSearch search = {processId, {}};
    EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&search));
    return search.found;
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
        // One visible icon settles the question, so the enumeration of the children stops here.
        return FALSE;
    }
    return TRUE;
}

// Posts the key to the control with the focus, as a keyboard would, and to the dialog itself when
// no focus is known. Posted messages pass through the dialog's message loop, where Enter and
// Escape are turned into commands; a sent message would bypass that loop.
void PostKey(HWND dialog, WPARAM key)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    HWND target = dialog;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, NULL), &info) && info.hwndFocus)
        target = info.hwndFocus;
    PostMessageA(target, WM_KEYDOWN, key, 1);
    // The low word is a repeat count of 1; the two top bits say that the key was down before and
    // is now being released.
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

std::wstring Widen(const std::string &text)
{
    wchar_t wide[1024] = L"";
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 1024);
    return wide;
}

// BM_CLICK returns only when the button's handler does, and a handler that shows a modal box waits
// for its answer. The limit of 5 seconds gives control back so that FinishRun can answer such a
// box.
void Click(HWND dialog, int id)
{
    DWORD_PTR result;
    SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

} // namespace

Launcher Start(const std::string &exe, const std::string &commandLine, const std::string &directory)
{
    return Start(exe, commandLine, Widen(directory));
}

// Takes a wide directory so that a path outside the ANSI code page can be given too. An empty one
// lets the launcher inherit the caller's current directory.
Launcher Start(const std::string &exe, const std::string &commandLine,
               const std::wstring &directory)
{
    Launcher launcher;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring wideExe = Widen(exe);
    std::wstring wideCommand = Widen(commandLine);
    // CreateProcessW may write into its command line, so it gets a modifiable copy with its own
    // terminator.
    std::vector<wchar_t> command(wideCommand.begin(), wideCommand.end());
    command.push_back(L'\0');
    // Started as from the desktop, with no console: under Wine a windowed program would
    // otherwise carry the test's, and a disk batch would get no console of its own.
    launcher.started =
        CreateProcessW(wideExe.c_str(), command.data(), NULL, NULL, FALSE, DETACHED_PROCESS, NULL,
                       directory.empty() ? NULL : directory.c_str(), &startup,
                       &launcher.process) != FALSE;
    return launcher;
}

// Looks at least once, even with a limit of 0. Returns NULL on a timeout and also as soon as the
// launcher has exited, since no window can come after that.
HWND WaitForWindow(const Launcher &launcher, const std::string &caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        for (HWND window : LauncherDialogs(launcher.process.dwProcessId)) {
            if (WindowText(window) == caption)
                return window;
        }
        // This wait is also the pause of 20 ms between two looks.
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
        // SC_CLOSE is the command that the close box in the title bar sends.
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

Outcome FinishRun(Launcher &launcher, DWORD timeoutMs)
{
    Outcome outcome;
    std::set<HWND> answered;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (WaitForSingleObject(launcher.process.hProcess, 20) == WAIT_OBJECT_0) {
            outcome.ended = true;
            break;
        }
        for (HWND window : LauncherDialogs(launcher.process.dwProcessId)) {
            std::string caption = WindowText(window);
            if (caption == kDialogTitle || answered.count(window))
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
    if (!outcome.ended) {
        TerminateProcess(launcher.process.hProcess, 999);
        WaitForSingleObject(launcher.process.hProcess, 5000);
    }
    GetExitCodeProcess(launcher.process.hProcess, &outcome.exitCode);
    CloseHandle(launcher.process.hThread);
    CloseHandle(launcher.process.hProcess);
    launcher.started = false;
    return outcome;
}

bool LoadIntoLauncher(const Launcher &launcher, const std::string &dll)
{
    // Kernel32 lies at the same address in every process of one boot, so this process's
    // LoadLibraryA is the launcher's too.
    HANDLE process = launcher.process.hProcess;
    void *remote =
        VirtualAllocEx(process, NULL, dll.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == NULL)
        return false;
    bool loaded = false;
    FARPROC load = GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA");
    if (WriteProcessMemory(process, remote, dll.c_str(), dll.size() + 1, NULL)) {
        HANDLE thread = CreateRemoteThread(
            process, NULL, 0,
            reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void *>(load)), remote, 0,
            NULL);
        DWORD module = 0;
        if (thread != NULL) {
            loaded = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0 &&
                     GetExitCodeThread(thread, &module) && module != 0;
            CloseHandle(thread);
        }
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return loaded;
}

namespace
{

// Answers the dialog of a started launcher, with `seam` loaded first, and finishes the run.
Outcome AnswerAndFinish(Launcher &launcher, Answer answer, const std::string &seam)
{
    if (!launcher.started)
        return Outcome();
    HWND dialog = WaitForWindow(launcher, kDialogTitle, 10000);
    if (dialog && !seam.empty() && !LoadIntoLauncher(launcher, seam)) {
        TerminateProcess(launcher.process.hProcess, 999);
        return FinishRun(launcher, 0);
    }
    if (dialog)
        AnswerDialog(dialog, answer);
    return FinishRun(launcher, 20000);
}

} // namespace

Outcome Run(const std::string &exe, const std::string &commandLine, const std::string &directory,
            Answer answer, const std::string &seam)
{
    Launcher launcher = Start(exe, commandLine, directory);
    return AnswerAndFinish(launcher, answer, seam);
}

Outcome Run(const std::string &exe, const std::string &commandLine, const std::wstring &directory,
            Answer answer, const std::string &seam)
{
    Launcher launcher = Start(exe, commandLine, directory);
    return AnswerAndFinish(launcher, answer, seam);
}

} // namespace standin
