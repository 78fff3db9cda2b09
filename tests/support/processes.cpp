// Child processes and their consoles for the tests; see processes.h.
#include "processes.h"
#include "started_process.h"

#include <vector>

namespace ferrotest
{

ChildConsole::~ChildConsole()
{
    if (in_ != INVALID_HANDLE_VALUE)
        CloseHandle(in_);
    if (out_ != INVALID_HANDLE_VALUE)
        CloseHandle(out_);
    if (attached_)
        FreeConsole();
}

bool ChildConsole::Attach(HANDLE process, DWORD processId, DWORD timeoutMs)
{
    FreeConsole();
    DWORD start = GetTickCount();
    while (!AttachConsole(processId)) {
        if (GetTickCount() - start > timeoutMs || WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return false;
        Sleep(20);
    }
    attached_ = true;
    SetConsoleCtrlHandler(NULL, TRUE);
    in_ = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      NULL, OPEN_EXISTING, 0, NULL);
    out_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       NULL, OPEN_EXISTING, 0, NULL);
    return in_ != INVALID_HANDLE_VALUE && out_ != INVALID_HANDLE_VALUE;
}

std::string ChildConsole::Screen() const
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info))
        return "<no screen>";
    std::string text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::vector<char> cells(info.dwSize.X);
        DWORD got = 0;
        COORD at = {0, row};
        ReadConsoleOutputCharacterA(out_, cells.data(), info.dwSize.X, at, &got);
        std::string line(cells.data(), got);
        for (char &c : line) {
            if (c == '\0')
                c = ' ';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (row > 0)
            text += '\n';
        text += line;
    }
    return text;
}

RunResult RunProcess(const std::string &application, const std::string &commandLine,
                     const std::string &directory, DWORD timeoutMs, DWORD creationFlags)
{
    RunResult result;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    if (!CreateProcessA(application.empty() ? NULL : application.c_str(), cmd.data(), NULL, NULL,
                        FALSE, creationFlags | CREATE_SUSPENDED, NULL,
                        directory.empty() ? NULL : directory.c_str(), &si, &pi)) {
        result.error = GetLastError();
        return result;
    }
    result.started = true;
    // Wine 8 starts a Unix program without a Windows process: it gives no process handle and
    // leaves the thread handle and the ids as whatever lay on its stack. Closing that "handle"
    // could close any handle of this process (seen: a test's event, whose waiter then waited
    // out its limit), so nothing of it is touched.
    if (pi.hProcess == NULL)
        return result;
    standin::StartedProcess child(pi);
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_TIMEOUT) {
        result.timedOut = true;
        child.End();
    }
    // After an end from here, the code the tree was ended with (never 0).
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    return result;
}

} // namespace ferrotest
