// DoUpdate of the real Ferrokit.dll: earlier INI files in the Windows directory and in the
// user's VirtualStore (made by hand: Wine redirects nothing there), the new TW300.INI under a
// scratch root, and the new file's text compared byte for byte. Wine has one user: a user at the
// desktop other than the caller is made through the seams of desktop_user_seam.h, with that
// user's profile folder in the registry's profile list.
#include "desktop_user_seam.h"
#include "kit_library.h"

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using ferrotest::DirectoryNames;
using ferrotest::FileExists;
using ferrotest::Repeat;
using ferrotest::TempDir;
using kit::DoUpdate;

namespace
{

const char *const kEarlierFiles[] = {"TW300.INI", "TW200.INI", "TARNWL.INI"};

// Test texts are written with "\n"; INI files on disk use CRLF.
std::string Crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Writes or removes a file behind the profile functions' back, dropping their cache.
void PutFile(const std::string &path, const std::optional<std::string> &text)
{
    if (text)
        ferrotest::PutIni(path, Crlf(*text));
    else
        ferrotest::RemoveIni(path);
}

// The file's text with CRLF turned back into "\n", or nullopt when it does not exist.
std::optional<std::string> FileText(const std::string &path)
{
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    std::string bytes;
    if (!ferrotest::ReadBytes(path, &bytes))
        return std::nullopt;
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    return text;
}

class MigrationTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(kit::Export("DoUpdate") != NULL) << "DoUpdate not exported by Ferrokit.dll";
        RemoveEarlierFiles();
    }
    void TearDown() override { RemoveEarlierFiles(); }

    // The VirtualStore copies too: any left behind would be read by later tests.
    static void RemoveEarlierFiles()
    {
        for (const char *name : kEarlierFiles) {
            ferrotest::RemoveWindowsIni(name);
            ferrotest::RemoveVirtualStoreIni(name);
        }
    }

    static void PutEarlier(const char *name, const std::optional<std::string> &text)
    {
        PutFile(ferrotest::WindowsFile(name), text);
    }
    static void PutInVirtualStore(const char *name, const std::optional<std::string> &text)
    {
        if (text)
            ferrotest::PutVirtualStoreIni(name, Crlf(*text));
        else
            ferrotest::RemoveVirtualStoreIni(name);
    }
    // The three earlier files in the Windows directory and the target before the call.
    static void PutFiles(const std::optional<std::string> &tw300,
                         const std::optional<std::string> &tw200,
                         const std::optional<std::string> &tarnwl, const std::string &target,
                         const std::optional<std::string> &targetBefore)
    {
        PutEarlier("TW300.INI", tw300);
        PutEarlier("TW200.INI", tw200);
        PutEarlier("TARNWL.INI", tarnwl);
        PutFile(target, targetBefore);
    }
};

// One migration: the three earlier files (nullopt: absent), the target before the call
// (nullopt: none) and the target expected after it (nullopt: not created); then the user's
// VirtualStore copies of the earlier files (nullopt: none).
struct MigrationCase {
    const char *name;
    std::optional<std::string> tw300, tw200, tarnwl, targetBefore, targetAfter;
    std::optional<std::string> storeTw300 = std::nullopt, storeTw200 = std::nullopt,
                               storeTarnwl = std::nullopt;
};

void PrintTo(const MigrationCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::optional<std::string> kNone;

// [Install] lines that give starting index 2 and 1.
const std::string kStartTwo = "[Install]\nInstalledBy=Setup 5.1\n";
const std::string kStartOne = "[Install]\nInstalledBy=Diruvov\n";

// Earlier files that tell the starting index apart: PATHS only starts at TW300.INI,
// Fonts is taken from TW300.INI with starting index 2 and from TW200.INI with 1.
const std::string kProbe300 = "[PATHS]\nA=300\n[Fonts]\nF=300\n";
const std::string kProbe200 = "[PATHS]\nA=200\n[Fonts]\nF=200\n";
const std::string kFromStartTwo = "[PATHS]\nA=300\n[Fonts]\nF=300\n";
const std::string kFromStartOne = "[Fonts]\nF=200\n";

// A section of `count` keys with names of about `width` characters.
std::string ManyKeys(const char *section, int count, size_t width)
{
    std::string text = std::string("[") + section + "]\n";
    for (int i = 0; i < count; ++i) {
        char head[16];
        snprintf(head, sizeof head, "K%04d", i);
        text += head + Repeat('n', width - 5) + "=v" + std::to_string(i) + "\n";
    }
    return text;
}

// A section whose key names, each with its ending zero, take `total` bytes.
std::string KeysOfSize(const char *section, size_t total)
{
    std::string text = std::string("[") + section + "]\n";
    for (int i = 0; total > 0; ++i) {
        size_t width = total >= 202 ? 100 : total - 1;
        char head[16];
        snprintf(head, sizeof head, "K%04d", i);
        text += head + Repeat('n', width - 5) + "=" + std::to_string(i) + "\n";
        total -= width + 1;
    }
    return text;
}

// Values around the first buffer sizes tried.
std::string ValuesAround()
{
    std::string text = "[PATHS]\n";
    for (size_t length : {148, 149, 150, 151, 298, 299, 300, 301}) {
        text += "V" + std::to_string(length) + "=" + Repeat('v', length - 1) + "!\n";
    }
    return text;
}

std::vector<MigrationCase> AllMigrationCases()
{
    const std::string longValue = Repeat('x', 4990) + "0123456789";
    const std::string longList = ManyKeys("Fonts", 300, 80); // about 25,000 bytes of names
    const std::string longName = Repeat('k', 30000);
    return {
        // Starting index from [Install] InstalledBy of the Windows-directory TW300.INI.
        {"InstalledByNamed", kStartTwo + kProbe300, kProbe200, kNone, kNone, kFromStartTwo},
        {"InstalledByNearMiss", "[Install]\nInstalledBy=Diruvov2\n" + kProbe300, kProbe200, kNone,
         kNone, kFromStartTwo},
        {"InstalledByDiruvov", kStartOne + kProbe300, kProbe200, kNone, kNone, kFromStartOne},
        {"InstalledByUpperCase", "[Install]\nInstalledBy=DIRUVOV\n" + kProbe300, kProbe200, kNone,
         kNone, kFromStartOne},
        {"InstalledByMixedCase", "[Install]\nInstalledBy=dIrUvOv\n" + kProbe300, kProbe200, kNone,
         kNone, kFromStartOne},
        {"InstalledByEmpty", "[Install]\nInstalledBy=\n" + kProbe300, kProbe200, kNone, kNone,
         kFromStartOne},
        {"InstalledByMissingKey", "[Install]\nBy=Setup\n" + kProbe300, kProbe200, kNone, kNone,
         kFromStartOne},
        {"InstalledByMissingSection", kProbe300, kProbe200, kNone, kNone, kFromStartOne},
        {"NewestFileMissing", kNone, kProbe200, kNone, kNone, kFromStartOne},

        // Each kind of range, with starting index 2 and 1.
        {"AllRangesStartTwo",
         kStartTwo + "[PATHS]\nP=300\n[COMMON]\nC=300\n[Comm Server]\nS=300\n"
                     "[portserl.dll]\nD=300\n[SETUP]\nU=300\n[TWData]\nT=300\n",
         "[PATHS]\nP=200\n[portserl.dll]\nD=200\n[portnet.dll]\nN=200\n[SETUP]\nU=200\n",
         "[portnet.dll]\nN=0\n[Data Sets]\nZ=0\n", kNone,
         "[PATHS]\nP=300\n[Comm Server]\nS=300\n[portserl.dll]\nD=300\n[portnet.dll]\nN=200\n"
         "[SETUP]\nU=300\n[Data Sets]\nZ=0\n[COMMON]\nC=300\n[TWData]\nT=300\n"},
        {"AllRangesStartOne",
         kStartOne + "[PATHS]\nP=300\n[COMMON]\nC=300\n[Comm Server]\nS=300\n"
                     "[portserl.dll]\nD=300\n[SETUP]\nU=300\n[TWData]\nT=300\n",
         "[PATHS]\nP=200\n[portserl.dll]\nD=200\n[portnet.dll]\nN=200\n[SETUP]\nU=200\n"
         "[TWDDE]\nE=200\n",
         "[portnet.dll]\nN=0\n[Data Sets]\nZ=0\n", kNone,
         "[Comm Server]\nS=300\n[portserl.dll]\nD=300\n[portnet.dll]\nN=200\n[SETUP]\nU=200\n"
         "[Data Sets]\nZ=0\n"},
        {"CommServerOnlyFromNewest", kStartTwo, "[Comm Server]\nS=200\n", "[Comm Server]\nS=0\n",
         kNone, kNone},
        {"OldestFileOnly", kNone, kNone,
         "[portserl.dll]\nD=0\n[Fonts]\nF=0\n[TWP Setup]\nW=0\n[PATHS]\nP=0\n", kNone,
         "[portserl.dll]\nD=0\n[Fonts]\nF=0\n[TWP Setup]\nW=0\n"},
        {"EveryCopiedSection",
         kStartTwo + "[PATHS]\na=1\n[Recent File List]\nb=2\n[PROJECTS]\nc=3\n[MODULES]\nd=4\n"
                     "[APPLETS]\ne=5\n[UTILITIES]\nf=6\n[ENGLISH]\ng=7\n[Comm Server]\nh=8\n"
                     "[portserl.dll]\ni=9\n[portnet.dll]\nj=10\n[Fonts]\nk=11\n"
                     "[PROGRAM COLORS]\nl=12\n[SETUP]\nm=13\n[Program Print]\nn=14\n"
                     "[Data Sets]\no=15\n[ProjectInfoUser]\np=16\n[TWP Setup]\nq=17\n"
                     "[COMMON]\nr=18\n[TWDDE]\nt=20\n[Other]\nu=0\n",
         kNone, kNone, kNone,
         "[PATHS]\na=1\n[Recent File List]\nb=2\n[PROJECTS]\nc=3\n[MODULES]\nd=4\n"
         "[APPLETS]\ne=5\n[UTILITIES]\nf=6\n[ENGLISH]\ng=7\n[Comm Server]\nh=8\n"
         "[portserl.dll]\ni=9\n[portnet.dll]\nj=10\n[Fonts]\nk=11\n"
         "[PROGRAM COLORS]\nl=12\n[SETUP]\nm=13\n[Program Print]\nn=14\n"
         "[Data Sets]\no=15\n[ProjectInfoUser]\np=16\n[TWP Setup]\nq=17\n"
         "[COMMON]\nr=18\n[TWData]\nt=20\n"},

        // A section present without keys is passed over; the range decides what comes next.
        {"EmptySectionPassedOver", kStartTwo + "[PATHS]\n[Fonts]\n",
         "[PATHS]\nP=200\n[Fonts]\nF=200\n", kNone, kNone, "[Fonts]\nF=200\n"},
        // The first source with the section is the only one: nothing is merged.
        {"OneSourcePerStep", kStartTwo + "[Fonts]\nF1=300\n",
         "[Fonts]\nF1=200\nF2=200\nF3=200\nF4=200\nF5=200\nF6=200\nF7=200\nF8=200\nF9=200\n"
         "F10=200\n",
         "[Fonts]\nF11=0\n", kNone, "[Fonts]\nF1=300\n"},
        {"EmptyValues", kStartTwo + "[PATHS]\nA=\nB=2\nC=\n", kNone, kNone, kNone,
         "[PATHS]\nA=\nB=2\nC=\n"},
        // The target section is never cleared: same-named keys are replaced, others kept.
        {"ExistingTargetKeys", kStartTwo + "[PATHS]\nShared=new\nAdded=a\n", kNone, kNone,
         "[Mine]\nM=1\n[PATHS]\nOwn=kept\nshared=old\nLast=kept\n",
         "[Mine]\nM=1\n[PATHS]\nOwn=kept\nshared=new\nLast=kept\nAdded=a\n"},
        {"ExistingTargetUntouchedWhenNothingApplies", kStartOne + "[PATHS]\nA=1\n", kNone, kNone,
         "[PATHS]\nA=0\n", "[PATHS]\nA=0\n"},

        // TWDDE goes into TWData when the Windows-directory TW300.INI has no TWData key.
        {"TwddeFallbackStartOne", kStartOne, "[TWDDE]\nE=200\n", "[TWDDE]\nE=0\n", kNone,
         "[TWData]\nE=200\n"},
        {"TwddeFallbackStartTwo", kStartTwo + "[TWDDE]\nE=300\n", "[TWDDE]\nE=200\n", kNone, kNone,
         "[TWData]\nE=300\n"},
        {"TwddeFallbackEmptyTwData", kStartTwo + "[TWData]\n", "[TWDDE]\nE=200\n", kNone, kNone,
         "[TWData]\nE=200\n"},
        {"TwDataInNewestStopsFallback", kStartTwo + "[TWData]\nT=300\n[TWDDE]\nE=300\n",
         "[TWDDE]\nE=200\n", kNone, kNone, "[TWData]\nT=300\n"},
        {"TwDataInNewestStopsFallbackStartOne", kStartOne + "[TWData]\nT=300\n", "[TWDDE]\nE=200\n",
         kNone, kNone, kNone},
        {"TargetTwDataDoesNotStopFallback", kStartOne, "[TWDDE]\nE=200\n", kNone,
         "[TWData]\nOld=1\n", "[TWData]\nOld=1\nE=200\n"},

        // Nothing to copy: no target file appears.
        {"NoEarlierFiles", kNone, kNone, kNone, kNone, kNone},
        {"NoMigratedSection", kStartTwo + "[Other]\nA=1\n", "[Another]\nB=2\n", "[PATHS]\nC=3\n",
         kNone, kNone},

        // Nothing is cut: long values, long key names and key lists over 20,000 bytes.
        {"LongValue", kStartTwo + "[PATHS]\nLong=" + longValue + "\nNext=1\n", kNone, kNone, kNone,
         "[PATHS]\nLong=" + longValue + "\nNext=1\n"},
        {"LongKeyList", kStartTwo, longList, kNone, kNone, longList},
        {"ValuesAroundBufferSizes", kStartTwo + ValuesAround(), kNone, kNone, kNone,
         ValuesAround()},
        {"KeyList19997", kStartTwo, KeysOfSize("Fonts", 19997), kNone, kNone,
         KeysOfSize("Fonts", 19997)},
        {"KeyList19998", kStartTwo, KeysOfSize("Fonts", 19998), kNone, kNone,
         KeysOfSize("Fonts", 19998)},
        {"KeyList19999", kStartTwo, KeysOfSize("Fonts", 19999), kNone, kNone,
         KeysOfSize("Fonts", 19999)},
        {"KeyList20000", kStartTwo, KeysOfSize("Fonts", 20000), kNone, kNone,
         KeysOfSize("Fonts", 20000)},
        {"LongKeyName", kStartTwo + "[PATHS]\nA=1\n" + longName + "=whole\nZ=2\n", kNone, kNone,
         kNone, "[PATHS]\nA=1\n" + longName + "=whole\nZ=2\n"},
        {"LongTwDataListStopsFallback", kStartOne + ManyKeys("TWData", 300, 80), "[TWDDE]\nE=200\n",
         kNone, kNone, kNone},

        // The user's VirtualStore copy of a file is read where it exists, for every read of
        // that file (InstalledBy, sections, the TWData listing); each file is chosen on its own.
        {"StoreOnly", kNone, kNone, kNone, kNone, kFromStartTwo, kStartTwo + kProbe300, kProbe200},
        {"StoreTw300OverWindows", kStartOne + "[PATHS]\nA=win\n[Fonts]\nF=win\n", kProbe200, kNone,
         kNone, "[PATHS]\nA=store\n[Fonts]\nF=store\n",
         kStartTwo + "[PATHS]\nA=store\n[Fonts]\nF=store\n"},
        {"StoreInstalledByDiruvov", kStartTwo + kProbe300, kProbe200, kNone, kNone, kFromStartOne,
         kStartOne + kProbe300},
        {"WindowsTw300StoreTw200AndTarnwl", kStartOne, kProbe200, "[portnet.dll]\nN=0\n", kNone,
         "[portnet.dll]\nN=store\n[Fonts]\nF=store\n", kNone, "[Fonts]\nF=store\n",
         "[portnet.dll]\nN=store\n"},
        {"StoreTw300DecidesTheTwDataFallback", kStartTwo + "[TWData]\nT=win\n", "[TWDDE]\nE=200\n",
         kNone, kNone, "[TWData]\nE=200\n", kStartTwo + "[COMMON]\n"},
    };
}

class MigrationCases : public MigrationTest, public testing::WithParamInterface<MigrationCase>
{
};

TEST_P(MigrationCases, TargetText)
{
    const MigrationCase &c = GetParam();
    TempDir root("migrate");
    const std::string target = root / "TW300.INI";
    PutFiles(c.tw300, c.tw200, c.tarnwl, target, c.targetBefore);
    PutInVirtualStore("TW300.INI", c.storeTw300);
    PutInVirtualStore("TW200.INI", c.storeTw200);
    PutInVirtualStore("TARNWL.INI", c.storeTarnwl);

    EXPECT_EQ(DoUpdate(root.path().c_str()), 0);

    std::optional<std::string> after = FileText(target);
    EXPECT_EQ(after.has_value(), c.targetAfter.has_value());
    if (after && c.targetAfter) {
        EXPECT_EQ(*after, *c.targetAfter);
    }
    // The earlier files are only read.
    EXPECT_EQ(FileText(ferrotest::WindowsFile("TW300.INI")), c.tw300);
    EXPECT_EQ(FileText(ferrotest::WindowsFile("TW200.INI")), c.tw200);
    EXPECT_EQ(FileText(ferrotest::WindowsFile("TARNWL.INI")), c.tarnwl);
    EXPECT_EQ(FileText(ferrotest::VirtualStoreFile("TW300.INI")), c.storeTw300);
    EXPECT_EQ(FileText(ferrotest::VirtualStoreFile("TW200.INI")), c.storeTw200);
    EXPECT_EQ(FileText(ferrotest::VirtualStoreFile("TARNWL.INI")), c.storeTarnwl);
}

INSTANTIATE_TEST_SUITE_P(Table, MigrationCases, testing::ValuesIn(AllMigrationCases()),
                         ferrotest::ByRowName());

// Earlier files used by the tests of the root argument.
void PutRootFixture()
{
    PutFile(ferrotest::WindowsFile("TW300.INI"), kStartTwo + "[PATHS]\nA=1\n");
}

TEST_F(MigrationTest, RootWithOrWithoutBackslash)
{
    PutRootFixture();
    TempDir root("migrate");
    for (const std::string &arg : {root.path(), root.path() + "\\"}) {
        SCOPED_TRACE(arg);
        PutFile(root / "TW300.INI", kNone);
        EXPECT_EQ(DoUpdate(arg.c_str()), 0);
        EXPECT_EQ(FileText(root / "TW300.INI"), std::optional<std::string>("[PATHS]\nA=1\n"));
        EXPECT_EQ(DirectoryNames(root.path()), std::vector<std::string>{"TW300.INI"});
    }
}

TEST_F(MigrationTest, MissingRootCreatesNothing)
{
    PutRootFixture();
    TempDir parent("migrate");
    const std::string root = parent / "missing";
    EXPECT_EQ(DoUpdate(root.c_str()), 0);
    EXPECT_FALSE(FileExists(root));
    EXPECT_TRUE(DirectoryNames(parent.path()).empty());
}

TEST_F(MigrationTest, NullRootWritesNothing)
{
    PutRootFixture();
    EXPECT_EQ(DoUpdate(NULL), 0);
    EXPECT_EQ(FileText(ferrotest::WindowsFile("TW300.INI")),
              std::optional<std::string>(kStartTwo + "[PATHS]\nA=1\n"));
}

// The target path holds 149 characters: a longer one is never shortened into another name.
TEST_F(MigrationTest, RootTooLongWritesNothing)
{
    PutRootFixture();
    TempDir parent("migrate");
    struct {
        size_t length; // of the root, a final backslash included
        bool backslash;
        bool written;
    } rows[] = {
        {139, false, true}, {140, false, false}, {140, true, true},
        {141, true, false}, {200, false, false},
    };
    for (const auto &row : rows) {
        size_t dirLength = row.length - (row.backslash ? 1 : 0);
        const std::string dir =
            parent.path() + "\\" + Repeat('d', dirLength - parent.path().size() - 1);
        ASSERT_EQ(dir.size(), dirLength);
        ASSERT_TRUE(ferrotest::MakeDirs(dir));
        const std::string arg = dir + (row.backslash ? "\\" : "");
        SCOPED_TRACE(arg.size());

        EXPECT_EQ(DoUpdate(arg.c_str()), 0);

        EXPECT_EQ(DirectoryNames(dir),
                  row.written ? std::vector<std::string>{"TW300.INI"} : std::vector<std::string>{});
        EXPECT_EQ(DirectoryNames(parent.path()),
                  std::vector<std::string>{dir.substr(parent.path().size() + 1)});
        ferrotest::RemoveTree(dir);
    }
}

// An empty root, or the Windows directory itself, names the earlier TW300.INI: its own
// sections are written back onto it whole, and sections of older files are added.
TEST_F(MigrationTest, WindowsDirectoryRootKeepsValuesWhole)
{
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string longValue = Repeat('w', 5000);
    const std::string before = kStartTwo + "[PATHS]\nLong=" + longValue + "\n";
    for (const std::string &root : {std::string(), std::string(windows, n)}) {
        SCOPED_TRACE("root \"" + root + "\"");
        PutEarlier("TW300.INI", before);
        PutEarlier("TW200.INI", std::string("[Fonts]\nF=200\n"));
        EXPECT_EQ(DoUpdate(root.c_str()), 0);
        EXPECT_EQ(FileText(ferrotest::WindowsFile("TW300.INI")),
                  std::optional<std::string>(before + "[Fonts]\nF=200\n"));
    }
}

// With the Windows directory as the root, the sources come from the VirtualStore copies and the
// target is still the Windows directory's file: the user's settings are carried into it, and
// the copies are left as they were.
TEST_F(MigrationTest, WindowsDirectoryRootTakesTheVirtualStoreCopies)
{
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string store300 = kStartTwo + "[PATHS]\nA=store\n";
    const std::string store200 = "[Fonts]\nF=store\n";
    for (const std::string &root : {std::string(), std::string(windows, n)}) {
        SCOPED_TRACE("root \"" + root + "\"");
        PutEarlier("TW300.INI", kStartOne + "[PATHS]\nA=win\nB=win\n");
        PutEarlier("TW200.INI", std::string("[Fonts]\nF=200\n"));
        PutInVirtualStore("TW300.INI", store300);
        PutInVirtualStore("TW200.INI", store200);
        EXPECT_EQ(DoUpdate(root.c_str()), 0);
        EXPECT_EQ(
            FileText(ferrotest::WindowsFile("TW300.INI")),
            std::optional<std::string>(kStartOne + "[PATHS]\nA=store\nB=win\n[Fonts]\nF=store\n"));
        EXPECT_EQ(FileText(ferrotest::VirtualStoreFile("TW300.INI")), store300);
        EXPECT_EQ(FileText(ferrotest::VirtualStoreFile("TW200.INI")), store200);
    }
}

// Where setup runs as another user than the one at the desktop (an administrator's name given
// to a standard user's consent prompt), the desktop user's VirtualStore copies hold the current
// settings: each earlier file is read from there, else from the Windows directory, and never
// from the caller's VirtualStore, which holds the administrator's. The seams of
// desktop_user_seam.h say who is at the desktop; that user's profile folder is a profile-list
// entry made here. Where no other user can be told for sure, the caller's copies are read as
// before.
class MigrationDesktopUser : public MigrationTest
{
  protected:
    static void SetUpTestSuite() { desktop::InstallSeams(); }
    void SetUp() override
    {
        MigrationTest::SetUp();
        ASSERT_TRUE(desktop::Installed());
        // Starting index 2: PATHS comes from TW300.INI, portnet.dll from the first of TW300.INI
        // and TW200.INI that has it, Data Sets from TARNWL.INI.
        PutEarlier("TW300.INI", kStartTwo + "[PATHS]\nP=win\n");
        PutEarlier("TW200.INI", std::string("[portnet.dll]\nN=win\n"));
        PutEarlier("TARNWL.INI", std::string("[Data Sets]\nZ=win\n"));
        PutInVirtualStore("TW300.INI", kStartTwo + "[PATHS]\nP=caller\n");
        PutInVirtualStore("TW200.INI", std::string("[portnet.dll]\nN=caller\n"));
    }
    void TearDown() override
    {
        desktop::Use(desktop::Desktop::Real);
        MigrationTest::TearDown();
    }
    // The desktop user's copy of `name` below the profile folder `profile`.
    static std::string DesktopCopy(const TempDir &profile, const char *name)
    {
        return desktop::StoreFile(profile / "AppData\\Local", name);
    }
    const std::string asCaller_ =
        "[PATHS]\nP=caller\n[portnet.dll]\nN=caller\n[Data Sets]\nZ=win\n";
    const std::string asWindows_ = "[PATHS]\nP=win\n[portnet.dll]\nN=win\n[Data Sets]\nZ=win\n";
};

TEST_F(MigrationDesktopUser, EachFileFromTheDesktopUserElseWindows)
{
    TempDir profile("deskprofile");
    desktop::OtherProfile entry(desktop::FromSystemDrive(profile.path()));
    ASSERT_TRUE(entry.ok());
    const std::string desk300 = DesktopCopy(profile, "TW300.INI");
    // A folder of that name is passed over; making it also makes the VirtualStore's folders.
    ASSERT_TRUE(ferrotest::MakeDirs(DesktopCopy(profile, "TARNWL.INI")));
    PutFile(desk300, kStartTwo + "[PATHS]\nP=desk\n");

    // TW200.INI: none for the desktop user, so the Windows directory's, never the caller's.
    const std::string asDesktop = "[PATHS]\nP=desk\n[portnet.dll]\nN=win\n[Data Sets]\nZ=win\n";
    const struct {
        const char *what;
        desktop::Desktop desktop;
        const std::string *expected;
    } rows[] = {
        {"another user at the desktop", desktop::Desktop::Another, &asDesktop},
        {"no shell window", desktop::Desktop::NoShell, &asCaller_},
        {"no process list", desktop::Desktop::NoList, &asCaller_},
        {"a list without the shell's user", desktop::Desktop::NoUser, &asCaller_},
        {"the shell in another session", desktop::Desktop::OtherSession, &asCaller_},
        {"the caller at the desktop", desktop::Desktop::Same, &asCaller_},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TempDir root("migrate");
        desktop::Use(row.desktop);
        EXPECT_EQ(DoUpdate(root.path().c_str()), 0);
        EXPECT_EQ(FileText(root / "TW300.INI"), std::optional<std::string>(*row.expected));
        // Found once for the call's three files.
        EXPECT_EQ(desktop::g_shellAsked, 1);
        EXPECT_EQ(desktop::g_unfreed, 0) << "process list not freed";
        EXPECT_EQ(FileText(desk300), std::optional<std::string>(kStartTwo + "[PATHS]\nP=desk\n"));
    }
}

// A link below the desktop user's profile folder is not followed: the Windows directory's files
// are read, and still not the caller's.
TEST_F(MigrationDesktopUser, LinkBelowTheDesktopUsersFolderIsNotFollowed)
{
    TempDir profile("deskprofile");
    TempDir elsewhere("elsewhere");
    desktop::OtherProfile entry(desktop::FromSystemDrive(profile.path()));
    ASSERT_TRUE(entry.ok());
    ASSERT_TRUE(desktop::PutCopy(DesktopCopy(elsewhere, "TW300.INI"),
                                 Crlf(kStartTwo + "[PATHS]\nP=desk\n")));
    ASSERT_TRUE(
        desktop::PutCopy(DesktopCopy(elsewhere, "TW200.INI"), Crlf("[portnet.dll]\nN=desk\n")));
    ASSERT_TRUE(ferrotest::MakeDirs(profile / "AppData\\Local"));
    const std::string link = profile / "AppData\\Local\\VirtualStore";
    ASSERT_TRUE(ferrotest::MakeDirectoryLink(link, elsewhere / "AppData\\Local\\VirtualStore"));
    TempDir root("migrate");
    desktop::Use(desktop::Desktop::Another);
    EXPECT_EQ(DoUpdate(root.path().c_str()), 0);
    EXPECT_EQ(FileText(root / "TW300.INI"), std::optional<std::string>(asWindows_));
    EXPECT_TRUE(ferrotest::RemoveDirectoryLink(link));
}

// Watches the cursor of the thread that calls DoUpdate: a second thread attached to its
// input state sees the same cursor.
struct CursorWatch {
    DWORD callerThread;
    HCURSOR looked;
    volatile LONG attached;
    volatile LONG stop;
    volatile LONG seen;
};

DWORD WINAPI WatchCursor(void *arg)
{
    CursorWatch *watch = (CursorWatch *)arg;
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE); // gives this thread its input queue
    if (AttachThreadInput(GetCurrentThreadId(), watch->callerThread, TRUE))
        InterlockedExchange(&watch->attached, 1);
    else
        InterlockedExchange(&watch->attached, -1);
    while (!watch->stop) {
        if (GetCursor() == watch->looked)
            InterlockedExchange(&watch->seen, 1);
    }
    AttachThreadInput(GetCurrentThreadId(), watch->callerThread, FALSE);
    return 0;
}

TEST_F(MigrationTest, WaitCursorShownThenPutBack)
{
    // Enough keys that the call lasts a while.
    PutFile(ferrotest::WindowsFile("TW300.INI"), kStartTwo + ManyKeys("PATHS", 300, 20));
    TempDir root("migrate");
    HCURSOR cross = LoadCursorA(NULL, IDC_CROSS);
    for (HCURSOR before : {cross, (HCURSOR)NULL}) {
        PutFile(root / "TW300.INI", kNone);
        SetCursor(before);
        CursorWatch watch = {GetCurrentThreadId(), LoadCursorA(NULL, IDC_WAIT), 0, 0, 0};
        HANDLE thread = CreateThread(NULL, 0, WatchCursor, &watch, 0, NULL);
        ASSERT_TRUE(thread != NULL);
        for (DWORD start = GetTickCount(); !watch.attached && GetTickCount() - start < 30000;)
            Sleep(1);
        ASSERT_TRUE(watch.attached) << "the cursor watch did not start within 30 s";

        EXPECT_EQ(DoUpdate(root.path().c_str()), 0);

        InterlockedExchange(&watch.stop, 1);
        EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0) << "the cursor watch";
        CloseHandle(thread);
        EXPECT_EQ(watch.attached, 1);
        EXPECT_EQ(watch.seen, 1) << "the wait cursor was never shown";
        EXPECT_EQ(GetCursor(), before);
    }
}

// ---- Busy files: another program holds a settings file open for a while ----------------

// One hold on a file, taken when the library first reads a given key (or lists a section, with
// no key) and let go from a second thread after `ms`, or sooner when the test says so.
struct Hold {
    std::string path;
    DWORD share = 0;
    const char *section = nullptr;
    const char *key = nullptr;
    DWORD ms = 0;
    bool letGoAfterRead =
        false; // let go as the read that took it returns, before the library looks
    bool armed = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE letGoNow = NULL;
    HANDLE thread = NULL;
    volatile LONG released = 0;
};
Hold g_hold;
// Whether the profile read clears the last error after the real call: Windows documents no
// error code for a file that another program holds, and may give none, where Wine gives 32.
bool g_readClearsError = false;

DWORD(WINAPI *RealGetPrivateProfileStringA)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR);

DWORD WINAPI LetGo(void *)
{
    WaitForSingleObject(g_hold.letGoNow, g_hold.ms);
    CloseHandle(g_hold.file);
    InterlockedExchange(&g_hold.released, 1);
    return 0;
}

bool SameName(const char *a, const char *b)
{
    return a == nullptr || b == nullptr ? a == b : lstrcmpiA(a, b) == 0;
}

DWORD WINAPI HoldingGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out,
                                             DWORD size, LPCSTR file)
{
    if (g_hold.armed && SameName(section, g_hold.section) && SameName(key, g_hold.key)) {
        DWORD error = GetLastError(); // the library's read must see only its own call's code
        g_hold.armed = false;
        g_hold.file = CreateFileA(g_hold.path.c_str(), GENERIC_READ | GENERIC_WRITE, g_hold.share,
                                  NULL, OPEN_EXISTING, 0, NULL);
        if (g_hold.file != INVALID_HANDLE_VALUE && !g_hold.letGoAfterRead)
            g_hold.thread = CreateThread(NULL, 0, LetGo, NULL, 0, NULL);
        SetLastError(error);
    }
    DWORD n = RealGetPrivateProfileStringA(section, key, def, out, size, file);
    if (g_hold.letGoAfterRead && g_hold.file != INVALID_HANDLE_VALUE && !g_hold.released) {
        DWORD error = GetLastError();
        CloseHandle(g_hold.file);
        InterlockedExchange(&g_hold.released, 1);
        SetLastError(error);
    }
    if (g_readClearsError)
        SetLastError(ERROR_SUCCESS);
    return n;
}

// A file held while DoUpdate runs. `held` names an earlier file, or is null for the target;
// the hold starts at the library's first read of `key` in `section` (key null: the section's
// key list). `whole` is the target after an undisturbed migration, `kept` after a hold that
// outlasts the library's patience.
struct BusyCase {
    const char *name;
    const char *held;
    DWORD share;
    const char *section, *key;
    std::optional<std::string> tw300, tw200, tarnwl;
    std::string targetBefore, whole, kept;
};

void PrintTo(const BusyCase &c, std::ostream *os)
{
    *os << c.name;
}

const DWORD kNoReadSharing = 0;
const DWORD kNoWriteSharing = FILE_SHARE_READ;

// clang-format off
const BusyCase kBusyCases[] = {
    // The starting index cannot be known: nothing at all is written.
    {"EarlierTw300FromTheStart", "TW300.INI", kNoReadSharing, "Install", "InstalledBy",
     kStartTwo + "[PATHS]\nA=300\n[Fonts]\nF=300\n", std::string("[Fonts]\nF=200\n"), kNone,
     "[PATHS]\nA=old\n[Fonts]\nF=old\n",
     "[PATHS]\nA=300\n[Fonts]\nF=300\n",
     "[PATHS]\nA=old\n[Fonts]\nF=old\n"},
    // A key list that cannot be read does not hand the section to an older file.
    {"EarlierTw200KeyList", "TW200.INI", kNoReadSharing, "Install", "InstalledBy",
     kStartTwo, std::string("[Fonts]\nF=200\n"), std::string("[Fonts]\nF=0\n"),
     "[Fonts]\nF=old\n",
     "[Fonts]\nF=200\n",
     "[Fonts]\nF=old\n"},
    // A value that cannot be read is not written empty.
    {"EarlierTw300Value", "TW300.INI", kNoReadSharing, "PATHS", "B",
     kStartTwo + "[PATHS]\nA=300\nB=300\n", kNone, kNone,
     "[PATHS]\nA=old\nB=old\n",
     "[PATHS]\nA=300\nB=300\n",
     "[PATHS]\nA=300\nB=old\n"},
    // Whether TWDDE stands in for TWData cannot be known: it is not copied.
    {"EarlierTw300TwDataList", "TW300.INI", kNoReadSharing, "TWData", nullptr,
     kStartTwo + "[TWDDE]\nE=300\n", std::string("[TWDDE]\nE=200\n"), kNone,
     "[TWData]\nT=old\n",
     "[TWData]\nT=old\nE=300\n",
     "[TWData]\nT=old\n"},
    // Writes wait for the target; past the bound they are lost, and nothing else happens.
    {"Target", nullptr, kNoWriteSharing, "Install", "InstalledBy",
     kStartTwo + "[PATHS]\nA=300\nB=300\n", kNone, kNone,
     "[PATHS]\nA=old\n",
     "[PATHS]\nA=300\nB=300\n",
     "[PATHS]\nA=old\n"},
};
// clang-format on

class MigrationBusyFiles : public MigrationTest, public testing::WithParamInterface<BusyCase>
{
  protected:
    static void SetUpTestSuite()
    {
        if (RealGetPrivateProfileStringA == nullptr)
            kit::Seam("KERNEL32.dll", "GetPrivateProfileStringA", &HoldingGetPrivateProfileStringA,
                      &RealGetPrivateProfileStringA);
    }
};

TEST_P(MigrationBusyFiles, SettingsArriveWholeOrStayAsTheyWere)
{
    ASSERT_NE(RealGetPrivateProfileStringA, nullptr);
    const BusyCase &c = GetParam();
    // DoUpdate waits about 2 s in all for busy files; a hold of 6 s outlasts that, and the
    // call must end well before the file is let go.
    const double kEndsWithin = 5.0;
    // A hold let go just as the read it spoiled returns is gone before the library asks the
    // file itself: that read's default must not be taken for the value.
    const struct {
        const char *name;
        DWORD ms;
        bool outlasts; // the library's patience
        bool letGoAfterRead;
    } holds[] = {{"no hold", 0, false, false},
                 {"short hold", 500, false, false},
                 {"hold let go as the read returns", 1, false, true},
                 {"long hold", 6000, true, false}};
    // A held earlier file is read: busy with Wine's error 32, and with no error code at all,
    // which only the file itself then tells. A held target is only written, which gives 32.
    for (bool clearsError : {false, true}) {
        if (clearsError && c.held == nullptr)
            continue;
        SCOPED_TRACE(clearsError ? "a read that gives no error code" : "a read that gives 32");
        g_readClearsError = clearsError;
        for (const auto &hold : holds) {
            SCOPED_TRACE(hold.name);
            TempDir root("busy");
            const std::string target = root / "TW300.INI";
            PutFiles(c.tw300, c.tw200, c.tarnwl, target, c.targetBefore);

            g_hold = Hold();
            g_hold.path = c.held ? ferrotest::WindowsFile(c.held) : target;
            g_hold.share = c.share;
            g_hold.section = c.section;
            g_hold.key = c.key;
            g_hold.ms = hold.ms;
            g_hold.letGoAfterRead = hold.letGoAfterRead;
            g_hold.armed = hold.ms > 0;
            g_hold.letGoNow = CreateEventA(NULL, TRUE, FALSE, NULL);

            LARGE_INTEGER from, to;
            QueryPerformanceCounter(&from);
            EXPECT_EQ(DoUpdate(root.path().c_str()), 0);
            QueryPerformanceCounter(&to);
            const bool stillHeld = g_hold.thread != NULL && !g_hold.released;

            SetEvent(g_hold.letGoNow);
            if (g_hold.thread != NULL) {
                EXPECT_EQ(WaitForSingleObject(g_hold.thread, 30000), WAIT_OBJECT_0)
                    << "the hold was not let go within 30 s";
                CloseHandle(g_hold.thread);
            }
            CloseHandle(g_hold.letGoNow);

            const double seconds = ferrotest::Seconds(from, to);
            EXPECT_LT(seconds, kEndsWithin);
            if (hold.ms > 0) {
                EXPECT_FALSE(g_hold.armed) << "the library never read what starts the hold";
                EXPECT_NE(g_hold.file, INVALID_HANDLE_VALUE) << "the file could not be held";
                EXPECT_EQ(stillHeld, hold.outlasts) << "after " << seconds << " s";
            }
            EXPECT_EQ(FileText(target),
                      std::optional<std::string>(hold.outlasts ? c.kept : c.whole));
        }
    }
    g_readClearsError = false;
}

INSTANTIATE_TEST_SUITE_P(Holds, MigrationBusyFiles, testing::ValuesIn(kBusyCases),
                         ferrotest::ByRowName());

} // namespace
