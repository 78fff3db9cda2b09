// Helpers shared by the Win32 test programs that run under the private Wine prefix, by
// subject: files.h (fixture files and folders), drives.h (test drives, links, the network
// share), ini_files.h (settings files), processes.h (child processes and consoles), seams.h
// (import seams, the error mode); the small helpers of many tests stand here.
#ifndef FERROTEST_H
#define FERROTEST_H

#include "drives.h"
#include "files.h"
#include "ini_files.h"
#include "processes.h"
#include "seams.h"

#include <windows.h>
#include <string>

namespace ferrotest
{

// `n` times the character `c`.
std::string Repeat(char c, size_t n);

// Names each case of a table test by its row's `name` (a name generator for
// INSTANTIATE_TEST_SUITE_P).
struct ByRowName {
    template <typename Info> std::string operator()(const Info &info) const
    {
        return info.param.name;
    }
};

// Seconds between two QueryPerformanceCounter readings.
double Seconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to);

} // namespace ferrotest

#endif
