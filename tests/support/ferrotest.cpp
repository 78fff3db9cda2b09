// The small helpers of many tests; see ferrotest.h.
#include "ferrotest.h"

namespace ferrotest
{

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

double Seconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)(to.QuadPart - from.QuadPart) / (double)frequency.QuadPart;
}

} // namespace ferrotest
