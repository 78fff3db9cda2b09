// A stand-in installation engine for the planted-library test: it loads Ferrokit.dll by plain
// name, so from its own folder, and asks CanInstallToDirectory about each argument.
// Exit code: bit i is the answer for argument i; kPlantedRan is added when a VERSION.dll
// planted beside it ran its code in this process; kNoKit when the library cannot be used.
#include <windows.h>

static const int kPlantedRan = 256;
static const int kNoKit = 1000;

int main(int argc, char **argv)
{
    HMODULE kit = LoadLibraryA("Ferrokit.dll");
    if (kit == NULL)
        return kNoKit;
    typedef int(WINAPI * CheckFn)(const char *);
    CheckFn check = reinterpret_cast<CheckFn>(
        reinterpret_cast<void *>(GetProcAddress(kit, "CanInstallToDirectory")));
    if (check == NULL)
        return kNoKit;
    int code = 0;
    for (int i = 1; i < argc && i <= 8; ++i)
        code |= (check(argv[i]) & 1) << (i - 1);
    char ran[4];
    if (GetEnvironmentVariableA("FERRO_PLANTED_VERSION_RAN", ran, sizeof ran) > 0)
        code += kPlantedRan;
    return code;
}
