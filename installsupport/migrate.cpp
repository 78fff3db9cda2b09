// Carrying earlier settings into the new product settings file.
#include "ferrokit.h"

int WINAPI DoUpdate(const char *)
{
    return 0;
}
