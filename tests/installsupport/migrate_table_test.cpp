// The migration table: which sections and keys of the earlier files reach the new TW300.INI, by
// the starting index the newest file gives; the root argument; and the Windows directory as the
// root, where the user's VirtualStore copies are the sources.
#include "migrate_fixture.h"

#include <ostream>
#include <vector>

using ferrotest::DirectoryNames;
using ferrotest::FileExists;
using ferrotest::Repeat;

namespace
{

// One migration, a row that names only what it puts in place: the earlier files in the Windows
// directory and the user's VirtualStore copies of them (each absent unless given), the target
// before the call (none unless given), and the target the call gives (none: no file appears).
struct MigrationCase {
    const char *name;
    std::optional<std::string> tw300, tw200, tarnwl, targetBefore, targetAfter;
    std::optional<std::string> storeTw300, storeTw200, storeTarnwl;

    explicit MigrationCase(const char *name_) : name(name_) {}
    // clang-format off
    MigrationCase &Tw300(const std::string &text) { tw300 = text; return *this; }
    MigrationCase &Tw200(const std::string &text) { tw200 = text; return *this; }
    MigrationCase &Tarnwl(const std::string &text) { tarnwl = text; return *this; }
    MigrationCase &StoreTw300(const std::string &text) { storeTw300 = text; return *this; }
    MigrationCase &StoreTw200(const std::string &text) { storeTw200 = text; return *this; }
    MigrationCase &StoreTarnwl(const std::string &text) { storeTarnwl = text; return *this; }
    MigrationCase &Over(const std::string &target) { targetBefore = target; return *this; }
    MigrationCase &Gives(const std::string &target) { targetAfter = target; return *this; }
    MigrationCase &GivesNoTarget() { targetAfter = std::nullopt; return *this; }
    // clang-format on
};

void PrintTo(const MigrationCase &c, std::ostream *os)
{
    *os << c.name;
}

// Earlier files that tell the starting index apart: PATHS only starts at TW300.INI,
// Fonts is taken from TW300.INI with starting index 2 and from TW200.INI with 1.
const std::string kProbe300 = "[PATHS]\nA=300\n[Fonts]\nF=300\n";
const std::string kProbe200 = "[PATHS]\nA=200\n[Fonts]\nF=200\n";
const std::string kFromStartTwo = "[PATHS]\nA=300\n[Fonts]\nF=300\n";
const std::string kFromStartOne = "[Fonts]\nF=200\n";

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
    using Case = MigrationCase;
    const std::string longValue = Repeat('x', 4990) + "0123456789";
    const std::string longList = ManyKeys("Fonts", 300, 80); // about 25,000 bytes of names
    const std::string longName = Repeat('k', 30000);
    // A section of each kind of range in each earlier file, and what starting index 2 and 1
    // carry over of them.
    const std::string ranges300 = "[PATHS]\nP=300\n[COMMON]\nC=300\n[Comm Server]\nS=300\n"
                                  "[portserl.dll]\nD=300\n[SETUP]\nU=300\n[TWData]\nT=300\n";
    const std::string ranges200 =
        "[PATHS]\nP=200\n[portserl.dll]\nD=200\n[portnet.dll]\nN=200\n[SETUP]\nU=200\n";
    const std::string rangesTarnwl = "[portnet.dll]\nN=0\n[Data Sets]\nZ=0\n";
    const std::string rangesFromTwo =
        "[PATHS]\nP=300\n[Comm Server]\nS=300\n[portserl.dll]\nD=300\n[portnet.dll]\nN=200\n"
        "[SETUP]\nU=300\n[Data Sets]\nZ=0\n[COMMON]\nC=300\n[TWData]\nT=300\n";
    const std::string rangesFromOne = "[Comm Server]\nS=300\n[portserl.dll]\nD=300\n"
                                      "[portnet.dll]\nN=200\n[SETUP]\nU=200\n[Data Sets]\nZ=0\n";
    // Every section that is copied, in the order they are written.
    const std::string everySection =
        "[PATHS]\na=1\n[Recent File List]\nb=2\n[PROJECTS]\nc=3\n[MODULES]\nd=4\n"
        "[APPLETS]\ne=5\n[UTILITIES]\nf=6\n[ENGLISH]\ng=7\n[Comm Server]\nh=8\n"
        "[portserl.dll]\ni=9\n[portnet.dll]\nj=10\n[Fonts]\nk=11\n"
        "[PROGRAM COLORS]\nl=12\n[SETUP]\nm=13\n[Program Print]\nn=14\n"
        "[Data Sets]\no=15\n[ProjectInfoUser]\np=16\n[TWP Setup]\nq=17\n"
        "[COMMON]\nr=18\n";
    const std::string tenFonts200 = "[Fonts]\nF1=200\nF2=200\nF3=200\nF4=200\nF5=200\nF6=200\n"
                                    "F7=200\nF8=200\nF9=200\nF10=200\n";
    // clang-format off
    return {
        // Starting index from [Install] InstalledBy of the Windows-directory TW300.INI.
        Case("InstalledByNamed")         .Tw300(kStartTwo + kProbe300)                          .Tw200(kProbe200).Gives(kFromStartTwo),
        Case("InstalledByNearMiss")      .Tw300("[Install]\nInstalledBy=Diruvov2\n" + kProbe300).Tw200(kProbe200).Gives(kFromStartTwo),
        Case("InstalledByDiruvov")       .Tw300(kStartOne + kProbe300)                          .Tw200(kProbe200).Gives(kFromStartOne),
        Case("InstalledByUpperCase")     .Tw300("[Install]\nInstalledBy=DIRUVOV\n" + kProbe300) .Tw200(kProbe200).Gives(kFromStartOne),
        Case("InstalledByMixedCase")     .Tw300("[Install]\nInstalledBy=dIrUvOv\n" + kProbe300) .Tw200(kProbe200).Gives(kFromStartOne),
        Case("InstalledByEmpty")         .Tw300("[Install]\nInstalledBy=\n" + kProbe300)        .Tw200(kProbe200).Gives(kFromStartOne),
        Case("InstalledByMissingKey")    .Tw300("[Install]\nBy=Setup\n" + kProbe300)            .Tw200(kProbe200).Gives(kFromStartOne),
        Case("InstalledByMissingSection").Tw300(kProbe300)                                      .Tw200(kProbe200).Gives(kFromStartOne),
        Case("NewestFileMissing")                                                               .Tw200(kProbe200).Gives(kFromStartOne),

        // Each kind of range, with starting index 2 and 1.
        Case("AllRangesStartTwo")       .Tw300(kStartTwo + ranges300)                                     .Tw200(ranges200)                     .Tarnwl(rangesTarnwl)                                                         .Gives(rangesFromTwo),
        Case("AllRangesStartOne")       .Tw300(kStartOne + ranges300)                                     .Tw200(ranges200 + "[TWDDE]\nE=200\n").Tarnwl(rangesTarnwl)                                                         .Gives(rangesFromOne),
        Case("CommServerOnlyFromNewest").Tw300(kStartTwo)                                                 .Tw200("[Comm Server]\nS=200\n")      .Tarnwl("[Comm Server]\nS=0\n")                                               .GivesNoTarget(),
        Case("OldestFileOnly")                                                                                                                  .Tarnwl("[portserl.dll]\nD=0\n[Fonts]\nF=0\n[TWP Setup]\nW=0\n[PATHS]\nP=0\n").Gives("[portserl.dll]\nD=0\n[Fonts]\nF=0\n[TWP Setup]\nW=0\n"),
        Case("EveryCopiedSection")      .Tw300(kStartTwo + everySection + "[TWDDE]\nt=20\n[Other]\nu=0\n")                                                                                                                    .Gives(everySection + "[TWData]\nt=20\n"),

        // A section present without keys is passed over; the range decides what comes next.
        Case("EmptySectionPassedOver").Tw300(kStartTwo + "[PATHS]\n[Fonts]\n").Tw200("[PATHS]\nP=200\n[Fonts]\nF=200\n").Gives("[Fonts]\nF=200\n"),
        // The first source with the section is the only one: nothing is merged.
        Case("OneSourcePerStep").Tw300(kStartTwo + "[Fonts]\nF1=300\n")     .Tw200(tenFonts200).Tarnwl("[Fonts]\nF11=0\n").Gives("[Fonts]\nF1=300\n"),
        Case("EmptyValues")     .Tw300(kStartTwo + "[PATHS]\nA=\nB=2\nC=\n")                                              .Gives("[PATHS]\nA=\nB=2\nC=\n"),
        // The target section is never cleared: same-named keys are replaced, others kept.
        Case("ExistingTargetKeys")                       .Tw300(kStartTwo + "[PATHS]\nShared=new\nAdded=a\n").Over("[Mine]\nM=1\n[PATHS]\nOwn=kept\nshared=old\nLast=kept\n").Gives("[Mine]\nM=1\n[PATHS]\nOwn=kept\nshared=new\nLast=kept\nAdded=a\n"),
        Case("ExistingTargetUntouchedWhenNothingApplies").Tw300(kStartOne + "[PATHS]\nA=1\n")                .Over("[PATHS]\nA=0\n")                                         .Gives("[PATHS]\nA=0\n"),

        // TWDDE goes into TWData when the Windows-directory TW300.INI has no TWData key.
        Case("TwddeFallbackStartOne")              .Tw300(kStartOne)                                      .Tw200("[TWDDE]\nE=200\n").Tarnwl("[TWDDE]\nE=0\n")                          .Gives("[TWData]\nE=200\n"),
        Case("TwddeFallbackStartTwo")              .Tw300(kStartTwo + "[TWDDE]\nE=300\n")                 .Tw200("[TWDDE]\nE=200\n")                                                   .Gives("[TWData]\nE=300\n"),
        Case("TwddeFallbackEmptyTwData")           .Tw300(kStartTwo + "[TWData]\n")                       .Tw200("[TWDDE]\nE=200\n")                                                   .Gives("[TWData]\nE=200\n"),
        Case("TwDataInNewestStopsFallback")        .Tw300(kStartTwo + "[TWData]\nT=300\n[TWDDE]\nE=300\n").Tw200("[TWDDE]\nE=200\n")                                                   .Gives("[TWData]\nT=300\n"),
        Case("TwDataInNewestStopsFallbackStartOne").Tw300(kStartOne + "[TWData]\nT=300\n")                .Tw200("[TWDDE]\nE=200\n")                                                   .GivesNoTarget(),
        Case("TargetTwDataDoesNotStopFallback")    .Tw300(kStartOne)                                      .Tw200("[TWDDE]\nE=200\n")                         .Over("[TWData]\nOld=1\n").Gives("[TWData]\nOld=1\nE=200\n"),

        // Nothing to copy: no target file appears.
        Case("NoEarlierFiles")                                                                                          .GivesNoTarget(),
        Case("NoMigratedSection").Tw300(kStartTwo + "[Other]\nA=1\n").Tw200("[Another]\nB=2\n").Tarnwl("[PATHS]\nC=3\n").GivesNoTarget(),

        // Nothing is cut: long values, long key names and key lists over 20,000 bytes.
        Case("LongValue")                  .Tw300(kStartTwo + "[PATHS]\nLong=" + longValue + "\nNext=1\n")                                    .Gives("[PATHS]\nLong=" + longValue + "\nNext=1\n"),
        Case("LongKeyList")                .Tw300(kStartTwo)                                                .Tw200(longList)                  .Gives(longList),
        Case("ValuesAroundBufferSizes")    .Tw300(kStartTwo + ValuesAround())                                                                 .Gives(ValuesAround()),
        Case("KeyList19997")               .Tw300(kStartTwo)                                                .Tw200(KeysOfSize("Fonts", 19997)).Gives(KeysOfSize("Fonts", 19997)),
        Case("KeyList19998")               .Tw300(kStartTwo)                                                .Tw200(KeysOfSize("Fonts", 19998)).Gives(KeysOfSize("Fonts", 19998)),
        Case("KeyList19999")               .Tw300(kStartTwo)                                                .Tw200(KeysOfSize("Fonts", 19999)).Gives(KeysOfSize("Fonts", 19999)),
        Case("KeyList20000")               .Tw300(kStartTwo)                                                .Tw200(KeysOfSize("Fonts", 20000)).Gives(KeysOfSize("Fonts", 20000)),
        Case("LongKeyName")                .Tw300(kStartTwo + "[PATHS]\nA=1\n" + longName + "=whole\nZ=2\n")                                  .Gives("[PATHS]\nA=1\n" + longName + "=whole\nZ=2\n"),
        Case("LongTwDataListStopsFallback").Tw300(kStartOne + ManyKeys("TWData", 300, 80))                  .Tw200("[TWDDE]\nE=200\n")        .GivesNoTarget(),

        // The user's VirtualStore copy of a file is read where it exists, for every read of
        // that file (InstalledBy, sections, the TWData listing); each file is chosen on its own.
        Case("StoreOnly")                                                                                                                                        .StoreTw300(kStartTwo + kProbe300)                             .StoreTw200(kProbe200)                                                   .Gives(kFromStartTwo),
        Case("StoreTw300OverWindows")             .Tw300(kStartOne + "[PATHS]\nA=win\n[Fonts]\nF=win\n").Tw200(kProbe200)                                        .StoreTw300(kStartTwo + "[PATHS]\nA=store\n[Fonts]\nF=store\n")                                                                         .Gives("[PATHS]\nA=store\n[Fonts]\nF=store\n"),
        Case("StoreInstalledByDiruvov")           .Tw300(kStartTwo + kProbe300)                         .Tw200(kProbe200)                                        .StoreTw300(kStartOne + kProbe300)                                                                                                      .Gives(kFromStartOne),
        Case("WindowsTw300StoreTw200AndTarnwl")   .Tw300(kStartOne)                                     .Tw200(kProbe200)         .Tarnwl("[portnet.dll]\nN=0\n")                                                               .StoreTw200("[Fonts]\nF=store\n").StoreTarnwl("[portnet.dll]\nN=store\n").Gives("[portnet.dll]\nN=store\n[Fonts]\nF=store\n"),
        Case("StoreTw300DecidesTheTwDataFallback").Tw300(kStartTwo + "[TWData]\nT=win\n")               .Tw200("[TWDDE]\nE=200\n")                               .StoreTw300(kStartTwo + "[COMMON]\n")                                                                                                   .Gives("[TWData]\nE=200\n"),
    };
    // clang-format on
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

} // namespace
