// Benchmark, not a test: the time DoUpdate takes on large earlier settings files, and how it
// grows with their size (`make bench-migrate`, sizes in MIGRATE_SIZES).
#include "kit_library.h"
#include "migration_steps.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

using ferrotest::Seconds;
using ferrotest::WindowsFile;

static const char *const kEarlierFiles[] = {"TW300.INI", "TW200.INI", "TARNWL.INI"};

// Sections read by DoUpdate, from the library's own table: every one in TW300.INI (but TWData,
// left out so that TWDDE is copied too), and in the older files those read down to TARNWL.INI.
static std::vector<const char *> NewestSections()
{
    std::vector<const char *> sections;
    for (const MigrationStep &step : kSteps) {
        if (strcmp(step.sectionRead, "TWData") != 0)
            sections.push_back(step.sectionRead);
    }
    return sections;
}

static std::vector<const char *> OlderSections()
{
    std::vector<const char *> sections;
    for (const MigrationStep &step : kSteps) {
        if (step.oldest == kTarnwl)
            sections.push_back(step.sectionRead);
    }
    return sections;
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
    size_t lines = 0;
    for (const std::string &line : ferrotest::Lines(path)) {
        if (!line.empty() && line[0] == 'K')
            ++lines;
    }
    return lines;
}

// The reading half of the work alone: list each section and read every value once.
static void ReadAll(const std::string &file, const std::vector<const char *> &sections)
{
    std::vector<char> names(1 << 20), value(150);
    for (size_t s = 0; s < sections.size(); ++s) {
        DWORD n = GetPrivateProfileStringA(sections[s], NULL, "", names.data(), (DWORD)names.size(),
                                           file.c_str());
        for (const char *k = names.data(); k < names.data() + n && *k; k += strlen(k) + 1)
            GetPrivateProfileStringA(sections[s], k, "", value.data(), (DWORD)value.size(),
                                     file.c_str());
    }
}

// By hand in the build's Wine prefix, after `make build-tests-<arch>`:
//   tests/harness/wine-run build/<arch> build/<arch>/bin/migrate_bench.exe [keys-per-section ...]
// Default sizes: 100 200 400 800 (about two minutes under Wine). Each size writes TW300.INI (every
// migrated section, N keys each) and TW200.INI / TARNWL.INI (the sections their ranges reach) as
// text in the Windows directory, runs DoUpdate into a fresh root, checks the key count and
// removes everything again. It refuses to run when one of those files is already there.
int main(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {100, 200, 400, 800};

    for (const char *name : kEarlierFiles) {
        if (ferrotest::FileExists(WindowsFile(name))) {
            fprintf(stderr, "%s already exists in the Windows directory; not touching it\n", name);
            return 2;
        }
    }
    if (kit::Export("DoUpdate") == NULL) {
        fprintf(stderr, "cannot load DoUpdate from %s\n",
                ferrotest::KitFile("Ferrokit.dll").c_str());
        return 2;
    }
    const std::string root = "C:\\migrate-bench";
    const std::string target = root + "\\TW300.INI";
    CreateDirectoryA(root.c_str(), NULL);

    const std::vector<const char *> newestSections = NewestSections();
    const std::vector<const char *> olderSections = OlderSections();
    const size_t newest = newestSections.size();
    const size_t older = olderSections.size();
    printf("keys/section  keys copied  target bytes  reads alone s  DoUpdate s  ms/key  "
           "growth of ms/key\n");
    double previousPerKey = 0;
    int failures = 0;
    for (int keys : sizes) {
        ferrotest::PutWindowsIni("TW300.INI",
                                 "[Install]\r\nInstalledBy=Bench\r\n" +
                                     Sections(newestSections.data(), newest, keys, "new"));
        ferrotest::PutWindowsIni("TW200.INI", Sections(olderSections.data(), older, keys, "older"));
        ferrotest::PutWindowsIni("TARNWL.INI",
                                 Sections(olderSections.data(), older, keys, "oldest"));
        ferrotest::RemoveIni(target);

        LARGE_INTEGER from, to;
        QueryPerformanceCounter(&from);
        ReadAll(WindowsFile("TW300.INI"), newestSections);
        QueryPerformanceCounter(&to);
        double readSeconds = Seconds(from, to);

        QueryPerformanceCounter(&from);
        kit::DoUpdate(root.c_str());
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

    ferrotest::RemoveIni(target);
    RemoveDirectoryA(root.c_str());
    for (const char *name : kEarlierFiles)
        ferrotest::RemoveWindowsIni(name);
    return failures ? 1 : 0;
}
