// Busy files: another program holds a settings file open for a while. The library's reads of
// the profile functions are routed through a seam that takes the hold at a chosen read.
#include "busy_files.h"
#include "migrate_fixture.h"

#include <ostream>

namespace
{

// One hold on a file, taken when the library first reads a given key (or lists a section, with
// no key) and let go from a second thread after `ms`, or sooner when the test says so.
struct Hold {
    std::string path;
    DWORD share = 0;
    const char *section = nullptr;
    const char *key = nullptr;
    DWORD ms = 0;
    // Let go as the read that took it returns, before the library looks.
    bool letGoAfterRead = false;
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

// A file held while DoUpdate runs: an earlier file, or the target, taken at the library's first
// read of a key (or of a section's key list); the earlier files and the target before the call
// (each absent unless given); the target after an undisturbed migration, and after a hold that
// outlasts the library's patience.
struct BusyCase {
    const char *name;
    const char *held = nullptr; // null: the target
    DWORD share = 0;
    const char *section = nullptr, *key = nullptr;
    std::optional<std::string> tw300, tw200, tarnwl;
    std::string targetBefore, whole, kept;

    explicit BusyCase(const char *name_) : name(name_) {}
    // clang-format off
    BusyCase &Holding(const char *file, DWORD sharing) { held = file; share = sharing; return *this; }
    BusyCase &HoldingTarget(DWORD sharing) { held = nullptr; share = sharing; return *this; }
    BusyCase &TakenAt(const char *inSection, const char *readOf) { section = inSection; key = readOf; return *this; }
    BusyCase &TakenAtKeyList(const char *inSection) { section = inSection; key = nullptr; return *this; }
    BusyCase &Tw300(const std::string &text) { tw300 = text; return *this; }
    BusyCase &Tw200(const std::string &text) { tw200 = text; return *this; }
    BusyCase &Tarnwl(const std::string &text) { tarnwl = text; return *this; }
    BusyCase &Over(const std::string &target) { targetBefore = target; return *this; }
    BusyCase &GivesWhole(const std::string &target) { whole = target; return *this; }
    BusyCase &KeepsWhenOutlasted(const std::string &target) { kept = target; return *this; }
    // clang-format on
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
    BusyCase("EarlierTw300FromTheStart").Holding("TW300.INI", kNoReadSharing).TakenAt("Install", "InstalledBy").Tw300(kStartTwo + "[PATHS]\nA=300\n[Fonts]\nF=300\n").Tw200("[Fonts]\nF=200\n")                         .Over("[PATHS]\nA=old\n[Fonts]\nF=old\n").GivesWhole("[PATHS]\nA=300\n[Fonts]\nF=300\n").KeepsWhenOutlasted("[PATHS]\nA=old\n[Fonts]\nF=old\n"),
    // A key list that cannot be read does not hand the section to an older file.
    BusyCase("EarlierTw200KeyList")     .Holding("TW200.INI", kNoReadSharing).TakenAt("Install", "InstalledBy").Tw300(kStartTwo)                                     .Tw200("[Fonts]\nF=200\n").Tarnwl("[Fonts]\nF=0\n").Over("[Fonts]\nF=old\n")                .GivesWhole("[Fonts]\nF=200\n")                .KeepsWhenOutlasted("[Fonts]\nF=old\n"),
    // A value that cannot be read is not written empty.
    BusyCase("EarlierTw300Value")       .Holding("TW300.INI", kNoReadSharing).TakenAt("PATHS", "B")            .Tw300(kStartTwo + "[PATHS]\nA=300\nB=300\n")                                                            .Over("[PATHS]\nA=old\nB=old\n")         .GivesWhole("[PATHS]\nA=300\nB=300\n")         .KeepsWhenOutlasted("[PATHS]\nA=300\nB=old\n"),
    // Whether TWDDE stands in for TWData cannot be known: it is not copied.
    BusyCase("EarlierTw300TwDataList")  .Holding("TW300.INI", kNoReadSharing).TakenAtKeyList("TWData")         .Tw300(kStartTwo + "[TWDDE]\nE=300\n")                .Tw200("[TWDDE]\nE=200\n")                         .Over("[TWData]\nT=old\n")               .GivesWhole("[TWData]\nT=old\nE=300\n")        .KeepsWhenOutlasted("[TWData]\nT=old\n"),
    // Writes wait for the target; past the bound they are lost, and nothing else happens.
    BusyCase("Target")                  .HoldingTarget(kNoWriteSharing)      .TakenAt("Install", "InstalledBy").Tw300(kStartTwo + "[PATHS]\nA=300\nB=300\n")                                                            .Over("[PATHS]\nA=old\n")                .GivesWhole("[PATHS]\nA=300\nB=300\n")         .KeepsWhenOutlasted("[PATHS]\nA=old\n"),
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
    // DoUpdate waits for busy files within the library's one allowance for the call: a short
    // hold spans several of its pauses and ends well within it, a long one outlasts it three
    // times over, and the call must end a second or more before that file is let go.
    const DWORD kShortHoldMs = 10 * kBusyPauseMs;
    const DWORD kLongHoldMs = 3 * kBusyAllowanceMs;
    static_assert(10 * kBusyPauseMs <= kBusyAllowanceMs / 2, "a short hold is waited out");
    const double kEndsWithin = (kLongHoldMs - 1000) / 1000.0;
    // A hold let go just as the read it spoiled returns is gone before the library asks the
    // file itself: that read's default must not be taken for the value.
    const struct {
        const char *name;
        DWORD ms;
        bool outlasts; // the library's patience
        bool letGoAfterRead;
    } holds[] = {{"no hold", 0, false, false},
                 {"short hold", kShortHoldMs, false, false},
                 {"hold let go as the read returns", 1, false, true},
                 {"long hold", kLongHoldMs, true, false}};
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
