// The owner of a started process and all it starts; see started_process.h.
#include "started_process.h"

#include <utility>

namespace standin
{

StartedProcess::StartedProcess(const PROCESS_INFORMATION &suspended)
    : process(suspended), started(suspended.hProcess != NULL)
{
    if (!started)
        return;
    job_ = CreateJobObjectA(NULL, NULL);
    if (job_ != NULL) {
        // Should this process itself end without ending them, closing its handle to the job
        // still ends them.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits) ||
            !AssignProcessToJobObject(job_, process.hProcess)) {
            CloseHandle(job_);
            job_ = NULL;
        }
    }
    ResumeThread(process.hThread);
}

StartedProcess::StartedProcess(StartedProcess &&other)
    : process(other.process), started(other.started), startError(other.startError), job_(other.job_)
{
    other.process = PROCESS_INFORMATION();
    other.started = false;
    other.job_ = NULL;
}

StartedProcess &StartedProcess::operator=(StartedProcess &&other)
{
    if (this != &other) {
        End();
        std::swap(process, other.process);
        std::swap(started, other.started);
        std::swap(startError, other.startError);
        std::swap(job_, other.job_);
    }
    return *this;
}

StartedProcess::~StartedProcess()
{
    End();
}

int StartedProcess::End()
{
    int ended = 0;
    if (job_ != NULL) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
        if (QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting,
                                      sizeof accounting, NULL))
            ended = (int)accounting.ActiveProcesses;
        if (ended > 0 && TerminateJobObject(job_, 999)) {
            // Every process of the job is gone once the job counts none.
            for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(10)) {
                if (!QueryInformationJobObject(job_, JobObjectBasicAccountingInformation,
                                               &accounting, sizeof accounting, NULL) ||
                    accounting.ActiveProcesses == 0)
                    break;
            }
        }
        CloseHandle(job_);
        job_ = NULL;
    } else if (process.hProcess != NULL &&
               WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
               TerminateProcess(process.hProcess, 999)) {
        ended = 1;
    }
    if (process.hProcess != NULL) {
        // Ended from outside, a process is gone once its handle is signalled.
        if (ended > 0)
            WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    process = PROCESS_INFORMATION();
    started = false;
    return ended;
}

} // namespace standin
