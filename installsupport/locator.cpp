// Finding an existing installation of the product family.
#include "ferrokit.h"

int WINAPI FindTarnwell(char *)
{
    return 0;
}

int WINAPI IsTarnwellInDirectory(const char *)
{
    return 0;
}
