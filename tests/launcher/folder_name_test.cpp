// Distribution folders whose names the ANSI code page cannot hold, or holds only by best fit:
// the launcher runs there under the short name, or refuses before any change.
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

std::wstring Widen(const std::string &text)
{
    wchar_t wide[MAX_PATH] = L"";
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, MAX_PATH);
    return wide;
}

// A folder named in UTF-16, made for the object's lifetime. The test reaches it and its contents
// through its short name, which Wine makes for every name, with the ANSI helpers.
class WideFolder
{
  public:
    WideFolder(const std::string &parent, const std::wstring &name)
        : path_(Widen(parent) + L"\\" + name)
    {
        wchar_t shortName[MAX_PATH];
        DWORD length = 0;
        if (CreateDirectoryW(path_.c_str(), NULL))
            length = GetShortPathNameW(path_.c_str(), shortName, MAX_PATH);
        char ansi[MAX_PATH] = "";
        BOOL usedDefault = FALSE;
        if (length != 0 && length < MAX_PATH &&
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortName, -1, ansi, MAX_PATH, NULL,
                                &usedDefault) &&
            !usedDefault)
            shortPath_ = ansi;
    }
    ~WideFolder()
    {
        if (!shortPath_.empty())
            ferrotest::RemoveTree(shortPath_);
    }
    WideFolder(const WideFolder &) = delete;
    WideFolder &operator=(const WideFolder &) = delete;
    const std::wstring &path() const { return path_; }
    // Empty where the folder or its short name could not be made.
    const std::string &shortPath() const { return shortPath_; }
    std::string operator/(const std::string &name) const { return shortPath_ + "\\" + name; }

  private:
    std::wstring path_;
    std::string shortPath_;
};

// Folder names the ANSI code page may not hold: characters it does not have at all ("???",
// which names no folder), and ones it has only look-alikes for, so that best fit turns the name
// into that of `lookalike`, an ordinary folder made beside it. Each row counts only where the
// code page of the run cannot hold it (the Japanese name is an ordinary one under 932).
struct ForeignName {
    const char *name;
    const wchar_t *folder;
    const wchar_t *lookalike; // none where best fit gives no folder name
};
const ForeignName kForeignNames[] = {
    {"Japanese", L"\u65E5\u672C\u8A9E", NULL},
    {"Polish", L"\u0141\u00F3d\u017A", L"L\u00F3dz"},
};

// The folder beside `dist` that best fit would name instead: it must stay empty.
struct Lookalike {
    std::unique_ptr<WideFolder> folder;
    Lookalike(const std::string &parent, const ForeignName &name)
    {
        if (name.lookalike)
            folder.reset(new WideFolder(parent, name.lookalike));
    }
    bool made() const { return !folder || !folder->shortPath().empty(); }
    Names contents() const
    {
        return folder ? ferrotest::DirectoryNames(folder->shortPath()) : Names();
    }
};

// Whether the launcher sees `name` only with characters replaced (else these tests show nothing).
bool HoldsNoExactAnsiName(const std::wstring &name)
{
    char ansi[MAX_PATH * 3];
    BOOL usedDefault = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, ansi, sizeof ansi,
                               NULL, &usedDefault) == 0 ||
           usedDefault;
}

// The rows of kForeignNames that this run's ANSI code page cannot hold.
std::vector<ForeignName> ForeignHere()
{
    std::vector<ForeignName> rows;
    for (const ForeignName &row : kForeignNames) {
        if (HoldsNoExactAnsiName(row.folder))
            rows.push_back(row);
    }
    return rows;
}

} // namespace

// The launcher sees the name of a folder that the ANSI code page cannot hold with its characters
// replaced: "???" names no folder (the copy failed at the first file), and best fit turns
// Polish letters into an ordinary folder's name beside it, which got DDEFULL and would have had
// its own engine started. Under the folder's short name, setup runs in the folder itself.
TEST(LauncherFolderName, InstallRunsInAFolderTheCodePageCannotHold)
{
    ASSERT_FALSE(ForeignHere().empty()) << "code page " << GetACP() << " holds every name";
    for (const ForeignName &row : ForeignHere()) {
        SCOPED_TRACE(row.name);
        TempDir base("gate-name");
        Lookalike lookalike(base.path(), row);
        WideFolder dist(base.path(), row.folder);
        ASSERT_FALSE(dist.shortPath().empty()) << "no folder with a short name could be made";
        ASSERT_TRUE(lookalike.made());
        ASSERT_TRUE(HoldsNoExactAnsiName(dist.path()));
        WriteDistribution(dist.shortPath());
        ASSERT_NO_FATAL_FAILURE(ExpectPlainInstall(dist.path(), dist / "DDEFULL"));
        ExpectSetMembers(dist.shortPath(), Names());
        ExpectEngineRan(dist / "DDEFULL");
        EXPECT_EQ(lookalike.contents(), Names());
    }
}

// Windows can turn short names off for a volume; Wine always makes them. The seam answers the
// launcher's GetShortPathNameW as such a volume does: the long name again, or nothing.
TEST(LauncherFolderName, NoExactNameIsRefusedBeforeAnyChange)
{
    struct Row {
        const char *name;
        const char *shortNames; // kSeamNoShortNames
        standin::Answer answer;
        bool refused;
    };
    const Row rows[] = {
        {"Install, the long name back", "long", standin::kClickInstall, true},
        {"Make Disks, no short name", kSeamFails, standin::kClickMakeDisks, true},
        {"Cancel", "long", standin::kClickCancel, false},
    };
    ASSERT_FALSE(ForeignHere().empty()) << "code page " << GetACP() << " holds every name";
    for (const ForeignName &name : ForeignHere()) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(name.name) + ", " + row.name);
            TempDir base("gate-noshort");
            Lookalike lookalike(base.path(), name);
            WideFolder dist(base.path(), name.folder);
            ASSERT_FALSE(dist.shortPath().empty()) << "no folder with a short name could be made";
            ASSERT_TRUE(lookalike.made());
            WriteDistribution(dist.shortPath());
            // A volume with short names turned off: Wine makes a short name for every name.
            SetEnvironmentVariableA(kSeamNoShortNames, row.shortNames);
            ChildEnvironment child(0, 0);
            standin::Outcome outcome = standin::Run(Gate(), "Ferrogate.exe", dist.path(),
                                                    row.answer, KitFile("launch_seam.dll"));
            SetEnvironmentVariableA(kSeamNoShortNames, NULL);
            ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
            if (row.refused)
                ExpectBoxes(outcome, {kUnusableName});
            else
                ExpectBoxes(outcome, {});
            EXPECT_EQ(ferrotest::DirectoryNames(dist.shortPath()).size(), kInstallSetSize);
            ExpectSetMembers(dist.shortPath(), FirstRows(kInstallSetSize));
            EXPECT_EQ(lookalike.contents(), Names());
        }
    }
}

// A folder name that the code page holds is used as it is, with no short name: under Shift-JIS
// (932) a Japanese name whose last character ends in the backslash's code (0x95 0x5C, 0x83
// 0x5C) still gets its backslash before DDEFULL and each file. The seam answers the launcher's
// GetShortPathNameW as a volume without short names does. Each row runs where the code page
// holds its name.
TEST(LauncherFolderName, AFolderNameTheCodePageHoldsNeedsNoShortName)
{
    const struct {
        const char *name;
        const wchar_t *folder;
    } rows[] = {
        {"Japanese ending in 0x5C", L"\u30BB\u30C3\u30C8\u8868\u30BD"},
        {"Western", L"Caf\u00E9"},
    };
    int run = 0;
    for (const auto &row : rows) {
        if (HoldsNoExactAnsiName(row.folder))
            continue;
        ++run;
        for (standin::Answer answer : {standin::kClickInstall, standin::kClickMakeDisks}) {
            SCOPED_TRACE(std::string(row.name) +
                         (answer == standin::kClickInstall ? ", Install" : ", Make Disks"));
            TempDir base("gate-ansiname");
            WideFolder dist(base.path(), row.folder);
            ASSERT_FALSE(dist.shortPath().empty()) << "the folder could not be made";
            // The folder by its own name, as the launcher and the engine see it.
            char name[MAX_PATH] = "";
            ASSERT_NE(0,
                      WideCharToMultiByte(CP_ACP, 0, row.folder, -1, name, MAX_PATH, NULL, NULL));
            const std::string staging = base / name + "\\DDEFULL";
            WriteDistribution(dist.shortPath());
            // A volume with short names turned off: Wine makes a short name for every name.
            SetEnvironmentVariableA(kSeamNoShortNames, kSeamFails);
            ChildEnvironment child(0, 0);
            standin::Outcome outcome = standin::Run(Gate(), "Ferrogate.exe", dist.path(), answer,
                                                    KitFile("launch_seam.dll"));
            SetEnvironmentVariableA(kSeamNoShortNames, NULL);
            ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
            ExpectBoxes(outcome, {});
            ExpectSetMembers(staging, FirstRows(kInstallSetSize));
            ExpectSetMembers(dist.shortPath(), Names());
            if (answer == standin::kClickInstall) {
                ExpectEngineRan(staging);
            } else {
                Names log = Lines(staging + "\\BATCH.LOG");
                ASSERT_FALSE(log.empty());
                EXPECT_EQ(log[0], kBatchStartedAsSpecified);
            }
        }
    }
    EXPECT_GT(run, 0) << "code page " << GetACP() << " holds none of the names";
}
