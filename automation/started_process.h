// The one owner of a process that the demo or a test started, and of every process it starts in
// turn: they end together when asked or when the owner goes, so a run that stops early leaves
// nothing behind.
#ifndef STARTED_PROCESS_H
#define STARTED_PROCESS_H

#include <windows.h>

namespace standin
{

class StartedProcess
{
  public:
    StartedProcess() = default;
    // Takes a process created with CREATE_SUSPENDED, so that nothing it starts runs outside
    // the job: puts it in a job of its own and lets it run. Where it cannot be put in a job (on
    // Windows before 8, a caller that is itself in one), only the process itself is ended.
    explicit StartedProcess(const PROCESS_INFORMATION &suspended);
    StartedProcess(StartedProcess &&other);
    StartedProcess &operator=(StartedProcess &&other);
    StartedProcess(const StartedProcess &) = delete;
    StartedProcess &operator=(const StartedProcess &) = delete;
    ~StartedProcess();

    // Ends whatever of the process and the processes it started still runs, and lets go of the
    // handles (`process` is cleared); the number of processes that had to be ended.
    int End();

    PROCESS_INFORMATION process = {};
    bool started = false;
    // Why it was not started (GetLastError of the start), or 0.
    DWORD startError = 0;

  private:
    // A job rather than a walk of parent ids: a process whose parent has ended has no parent left
    // to be found by (its id may name another process by then), but it stays in the job. Under
    // Wine 8 the job ends such orphaned grandchildren, which a walk from the first process missed.
    HANDLE job_ = NULL;
};

} // namespace standin

#endif
