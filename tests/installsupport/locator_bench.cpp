// Benchmark, not a test: FindTarnwell's whole-drive search against a bare
// FindFirstFileA/FindNextFileA walk of the same directories, in one process under one Wine.
#include "kit_library.h"
#include <psapi.h>

#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

using ferrotest::Seconds;

namespace
{

struct WalkCount {
    long files = 0;
    long folders = 0;
};

// The bare walk: enumerate, recurse into non-hidden folders, close; a fixed path buffer per
// level as in the search, and no name comparison. `dir` ends in a backslash.
void BareWalk(const char *dir, WalkCount *count)
{
    char path[MAX_PATH];
    int length = lstrlenA(dir);
    if (length + 3 >= MAX_PATH)
        return;
    lstrcpyA(path, dir);
    lstrcpyA(path + length, "*.*");
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(path, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    ++count->folders;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ||
                lstrcmpA(entry.cFileName, ".") == 0 || lstrcmpA(entry.cFileName, "..") == 0)
                continue;
            int nameLength = lstrlenA(entry.cFileName);
            if (length + nameLength + 1 >= MAX_PATH)
                continue;
            lstrcpyA(path + length, entry.cFileName);
            lstrcpyA(path + length + nameLength, "\\");
            BareWalk(path, count);
        } else if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
            ++count->files;
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

PROCESS_MEMORY_COUNTERS Memory()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

} // namespace

// Run by tests/installsupport/bench-locator, which first builds the tree on the test drive D:
// (the marker D:\T99\BIN\Rellib30.DLL last in walk order). With no marker on C: and nothing in
// the product folders, FindTarnwell walks the whole of C: and then the whole of D:; the bare walk
// covers exactly those two drives, passing over hidden folders as the search does, so both read
// the same directories.
int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (rounds < 1)
        rounds = 1;
    if (GetFileAttributesA("D:\\T99\\BIN\\Rellib30.DLL") == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "no benchmark tree on D: (run tests/installsupport/bench-locator)\n");
        return 2;
    }
    if (kit::Export("FindTarnwell") == NULL) {
        fprintf(stderr, "cannot bind FindTarnwell in Ferrokit.dll\n");
        return 2;
    }

    std::string ini = ferrotest::WindowsFile("TW300.INI");
    if (ferrotest::FileExists(ini)) {
        fprintf(stderr, "%s exists already; the benchmark writes its own\n", ini.c_str());
        return 2;
    }
    WritePrivateProfileStringA("APPLETS", "Plan", "Planner,PLANRUN.EXE", ini.c_str());
    WritePrivateProfileStringA(NULL, NULL, NULL, ini.c_str());

    // The fixed drives up to and including D:, in letter order: what the search walks.
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'D'; ++letter) {
        std::string root = std::string(1, letter) + ":\\";
        if (GetDriveTypeA(root.c_str()) == DRIVE_FIXED)
            roots.push_back(root);
    }
    WalkCount count;
    for (const std::string &root : roots)
        BareWalk(root.c_str(), &count);
    printf("walked: %s", roots.empty() ? "" : roots[0].c_str());
    for (size_t i = 1; i < roots.size(); ++i)
        printf(" + %s", roots[i].c_str());
    printf("  (%ld folders, %ld files)\n", count.folders, count.files);

    // Memory of the search itself, before any timed round.
    PROCESS_MEMORY_COUNTERS before = Memory();
    char buffer[MAX_PATH];
    int found = kit::FindTarnwell(buffer);
    PROCESS_MEMORY_COUNTERS after = Memory();
    if (!found || lstrcmpA(buffer, "D:\\T99\\") != 0) {
        fprintf(stderr, "FindTarnwell answered %d, \"%s\": not the benchmark's marker\n", found,
                found ? buffer : "");
        DeleteFileA(ini.c_str());
        return 1;
    }
    printf("FindTarnwell -> %d \"%s\"\n", found, buffer);
    printf("memory during one search: peak working set %+ld KiB, private bytes %+ld KiB\n",
           (long)(after.PeakWorkingSetSize - before.PeakWorkingSetSize) / 1024,
           (long)(after.PagefileUsage - before.PagefileUsage) / 1024);

    std::vector<double> bare;
    std::vector<double> search;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so neither always meets the warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            LARGE_INTEGER t0, t1;
            if ((round + turn) % 2 == 0) {
                WalkCount c;
                QueryPerformanceCounter(&t0);
                for (const std::string &root : roots)
                    BareWalk(root.c_str(), &c);
                QueryPerformanceCounter(&t1);
                bare.push_back(Seconds(t0, t1));
            } else {
                QueryPerformanceCounter(&t0);
                kit::FindTarnwell(buffer);
                QueryPerformanceCounter(&t1);
                search.push_back(Seconds(t0, t1));
            }
        }
        printf("round %d: bare walk %.3f s, FindTarnwell %.3f s\n", round + 1, bare.back(),
               search.back());
    }
    double bareMedian = Median(bare);
    double searchMedian = Median(search);
    printf("median of %d: bare walk %.3f s, FindTarnwell %.3f s, ratio %.3f\n", rounds, bareMedian,
           searchMedian, searchMedian / bareMedian);
    printf("best of %d:   bare walk %.3f s, FindTarnwell %.3f s, ratio %.3f\n", rounds,
           *std::min_element(bare.begin(), bare.end()),
           *std::min_element(search.begin(), search.end()),
           *std::min_element(search.begin(), search.end()) /
               *std::min_element(bare.begin(), bare.end()));

    WritePrivateProfileStringA(NULL, NULL, NULL, ini.c_str());
    DeleteFileA(ini.c_str());
    return 0;
}
