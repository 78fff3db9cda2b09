// Ending what the automation or a test started; see process_tree.h.
#include "process_tree.h"

#include <tlhelp32.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace standin
{

int EndProcess(PROCESS_INFORMATION &process)
{
    int ended = 0;
    if (process.hProcess != NULL) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            ended = EndProcessTree(process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    process = PROCESS_INFORMATION();
    return ended;
}

int EndProcessTree(DWORD processId)
{
    std::vector<std::pair<DWORD, DWORD>> all; // id, parent
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more;
             more = Process32Next(snapshot, &entry))
            all.push_back(std::make_pair(entry.th32ProcessID, entry.th32ParentProcessID));
        CloseHandle(snapshot);
    }
    std::vector<DWORD> tree(1, processId);
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto &process : all) {
            if (process.second == tree[i] && process.first != GetCurrentProcessId() &&
                std::find(tree.begin(), tree.end(), process.first) == tree.end())
                tree.push_back(process.first);
        }
    }
    int ended = 0;
    for (DWORD id : tree) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (process == NULL)
            continue;
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && TerminateProcess(process, 999)) {
            WaitForSingleObject(process, 5000);
            ++ended;
        }
        CloseHandle(process);
    }
    return ended;
}

} // namespace standin
