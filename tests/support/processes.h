// Test support: child processes run to their end, and a child's console to type into and read.
#ifndef FERROTEST_PROCESSES_H
#define FERROTEST_PROCESSES_H

#include <windows.h>
#include <string>

namespace ferrotest
{

// The console of a child process, which this process attaches to (leaving its own) for the
// object's lifetime: its input to write keys into and its screen to read back.
class ChildConsole
{
  public:
    ChildConsole() = default;
    ~ChildConsole();
    ChildConsole(const ChildConsole &) = delete;
    ChildConsole &operator=(const ChildConsole &) = delete;

    // Waits up to `timeoutMs` for the child's console; false when the child ends first or
    // the console's input and screen cannot be opened. A Ctrl+C written as a key may reach
    // every process of the console as a signal, so this one ignores Ctrl+C from then on.
    bool Attach(HANDLE process, DWORD processId, DWORD timeoutMs);
    HANDLE in() const { return in_; }
    HANDLE out() const { return out_; }
    // The screen's rows up to the cursor's, joined by "\n", trailing blanks removed and NUL
    // cells shown as blanks; "<no screen>" where it cannot be read.
    std::string Screen() const;

  private:
    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    bool attached_ = false;
};

// Result of a child process run to completion.
struct RunResult {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0;
    DWORD error = 0; // GetLastError when not started
};

// Starts `commandLine` (with `application` as lpApplicationName when not empty) in
// `directory` and waits up to `timeoutMs`; a child still running then is ended with every
// process it started (standin::StartedProcess owns it). A Unix program that Wine starts
// (\\?\unix\...) is not waited for: Wine gives it no process handle.
RunResult RunProcess(const std::string &application, const std::string &commandLine,
                     const std::string &directory, DWORD timeoutMs, DWORD creationFlags = 0);

} // namespace ferrotest

#endif
