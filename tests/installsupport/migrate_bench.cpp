// Time taken by DoUpdate on large earlier settings files, and how it grows with their size.
//
// Run in the build's Wine prefix after `make test` (or `make build-tests`):
//   tests/harness/wine-run build build/bin/migrate_bench.exe [keys-per-section ...]
// Default sizes: 100 200 400 800 (about two minutes under Wine). Each size writes TW300.INI (every
// migrated section, N keys each) and TW200.INI / TARNWL.INI (the sections their ranges reach) as
// text in the Windows directory, runs DoUpdate into a fresh root, checks the key count and removes
// everything again. It refuses to run when one of those files is already there.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

typedef int(WINAPI *DoUpdateFn)(const char *);

static const char *const kEarlierFiles[] = {"TW300.INI", "TW200.INI", "TARNWL.INI"};

// Sections read by DoUpdate; TWData is left out of TW300.INI so that TWDDE is copied too.
static const char *const kNewestSections[] = {
    "PATHS",           "Recent File List", "PROJECTS",    "MODULES",       "APPLETS",
    "UTILITIES",       "ENGLISH",          "Comm Server", "portserl.dll",  "portnet.dll",
    "Fonts",           "PROGRAM COLORS",   "SETUP",       "Program Print", "Data Sets",
    "ProjectInfoUser", "TWP Setup",        "COMMON",      "TWDDE"};
static const char *const kOlderSections[] = {
    "portserl.dll",  "portnet.dll", "Fonts",           "PROGRAM COLORS", "SETUP",
    "Program Print", "Data Sets",   "ProjectInfoUser", "TWP Setup",      "TWDDE"};

static std::string WindowsFile(const char *name)
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    std::string path(dir, n);
    if (path.empty() || path[path.size() - 1] != '\\')
        path += '\\';
    return path + name;
}

static bool WriteText(const std::string &path, const std::string &text)
{
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, text.data(), (DWORD)text.size(), &written, NULL);
    CloseHandle(h);
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    return ok && written == text.size();
}

static void RemoveFile(const std::string &path)
{
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    DeleteFileA(path.c_str());
}

static std::string Sections(const char *const *sections, size_t count, int keys, const char *tag)
{
    std::string text;
    char line[128];
    for (size_t s = 0; s < count; ++s) {
        text += std::string("[") + sections[s] + "]\r\n";
        for (int k = 0; k < keys; ++k) {
            snprintf(line, sizeof line, "Key%05d=%s value %d of section %u\r\n", k, tag, k,
                     (unsigned)s);
            text += line;
        }
    }
    return text;
}

static size_t CountKeyLines(const std::string &path)
{
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    size_t lines = 0;
    char buf[65536];
    DWORD got = 0;
    bool atLineStart = true;
    while (ReadFile(h, buf, sizeof buf, &got, NULL) && got > 0) {
        for (DWORD i = 0; i < got; ++i) {
            if (atLineStart && buf[i] == 'K')
                ++lines;
            atLineStart = buf[i] == '\n';
        }
    }
    CloseHandle(h);
    return lines;
}

// The reading half of the work alone: list each section and read every value once.
static void ReadAll(const std::string &file, size_t sections)
{
    std::vector<char> names(1 << 20), value(150);
    for (size_t s = 0; s < sections; ++s) {
        DWORD n = GetPrivateProfileStringA(kNewestSections[s], NULL, "", names.data(),
                                           (DWORD)names.size(), file.c_str());
        for (const char *k = names.data(); k < names.data() + n && *k; k += strlen(k) + 1)
            GetPrivateProfileStringA(kNewestSections[s], k, "", value.data(), (DWORD)value.size(),
                                     file.c_str());
    }
}

static double Seconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)(to.QuadPart - from.QuadPart) / (double)frequency.QuadPart;
}

int main(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {100, 200, 400, 800};

    for (const char *name : kEarlierFiles) {
        if (GetFileAttributesA(WindowsFile(name).c_str()) != INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "%s already exists in the Windows directory; not touching it\n", name);
            return 2;
        }
    }
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string dll(self, n);
    dll = dll.substr(0, dll.find_last_of('\\') + 1) + "Ferrokit.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    DoUpdateFn doUpdate = module ? (DoUpdateFn)(void *)GetProcAddress(module, "DoUpdate") : NULL;
    if (!doUpdate) {
        fprintf(stderr, "cannot load DoUpdate from %s\n", dll.c_str());
        return 2;
    }
    const std::string root = "C:\\migrate-bench";
    const std::string target = root + "\\TW300.INI";
    CreateDirectoryA(root.c_str(), NULL);

    const size_t newest = sizeof kNewestSections / sizeof kNewestSections[0];
    const size_t older = sizeof kOlderSections / sizeof kOlderSections[0];
    printf("keys/section  keys copied  target bytes  reads alone s  DoUpdate s  ms/key  "
           "growth of ms/key\n");
    double previousPerKey = 0;
    int failures = 0;
    for (int keys : sizes) {
        WriteText(WindowsFile("TW300.INI"), "[Install]\r\nInstalledBy=Bench\r\n" +
                                                Sections(kNewestSections, newest, keys, "new"));
        WriteText(WindowsFile("TW200.INI"), Sections(kOlderSections, older, keys, "older"));
        WriteText(WindowsFile("TARNWL.INI"), Sections(kOlderSections, older, keys, "oldest"));
        RemoveFile(target);

        LARGE_INTEGER from, to;
        QueryPerformanceCounter(&from);
        ReadAll(WindowsFile("TW300.INI"), newest);
        QueryPerformanceCounter(&to);
        double readSeconds = Seconds(from, to);

        QueryPerformanceCounter(&from);
        doUpdate(root.c_str());
        QueryPerformanceCounter(&to);

        WritePrivateProfileStringA(NULL, NULL, NULL, target.c_str());
        size_t expected = newest * (size_t)keys;
        size_t copied = CountKeyLines(target);
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &data);
        double seconds = Seconds(from, to);
        double perKey = seconds * 1000.0 / (double)expected;
        printf("%12d  %11u  %12lu  %13.2f  %10.2f  %6.3f", keys, (unsigned)copied,
               (unsigned long)data.nFileSizeLow, readSeconds, seconds, perKey);
        if (previousPerKey > 0)
            printf("   x%.2f", perKey / previousPerKey);
        if (copied != expected) {
            printf("   WRONG: expected %u keys", (unsigned)expected);
            ++failures;
        }
        printf("\n");
        fflush(stdout);
        previousPerKey = perKey;
    }

    RemoveFile(target);
    RemoveDirectoryA(root.c_str());
    for (const char *name : kEarlierFiles)
        RemoveFile(WindowsFile(name));
    FreeLibrary(module);
    return failures ? 1 : 0;
}
