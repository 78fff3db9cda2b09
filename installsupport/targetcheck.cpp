// Whether the product may be installed into a directory.
#include "ferrokit.h"

int WINAPI CanInstallToDirectory(const char *)
{
    return 1;
}
