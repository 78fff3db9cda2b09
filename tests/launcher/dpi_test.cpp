// Ferrogate.exe's setup dialog on a screen of 96 and of 192 dots per inch. Wine takes the
// screen's DPI from LogPixels when a program starts, and it never stretches a program as
// Windows stretches one that is not DPI-aware: what it shows at 192 is what the aware launcher
// shows on Windows. Not seen here: Windows' stretching itself, and the icon sizes of the
// caption and the taskbar (an icon of another process cannot be read).
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

#include <stdio.h>

namespace
{

// Both places Wine reads the DPI from; both were seen to be needed.
struct LogPixelsKey {
    HKEY root;
    const char *rootName;
    const char *path;
};
const LogPixelsKey kLogPixels[] = {
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Control Panel\\Desktop"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE",
     "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"},
};
const int kKeys = sizeof kLogPixels / sizeof kLogPixels[0];

// Where a test leaves the registry values it changed as they were: tests/harness/wine-clean
// puts them back from there before the next test, should this one never get to do it.
const char kRestoreFile[] = "C:\\ferro-restore.reg";

// The screen's DPI for the programs started while this lives, in the test's prefix; the
// values it had are put back afterwards.
class ScreenDpi
{
  public:
    explicit ScreenDpi(DWORD dpi)
    {
        std::string restore = "REGEDIT4\r\n";
        for (int i = 0; i < kKeys; ++i) {
            DWORD size = sizeof had_[i];
            had_[i] = 0;
            present_[i] = RegGetValueA(kLogPixels[i].root, kLogPixels[i].path, "LogPixels",
                                       RRF_RT_REG_DWORD, NULL, &had_[i], &size) == ERROR_SUCCESS;
            char value[32] = "-";
            if (present_[i])
                snprintf(value, sizeof value, "dword:%08lx", had_[i]);
            restore += std::string("\r\n[") + kLogPixels[i].rootName + "\\" + kLogPixels[i].path +
                       "]\r\n\"LogPixels\"=" + value + "\r\n";
        }
        EXPECT_TRUE(WriteBytes(kRestoreFile, restore));
        for (int i = 0; i < kKeys; ++i)
            EXPECT_TRUE(Set(i, true, dpi)) << kLogPixels[i].path;
    }
    ~ScreenDpi()
    {
        for (int i = 0; i < kKeys; ++i)
            EXPECT_TRUE(Set(i, present_[i], had_[i])) << kLogPixels[i].path;
        DeleteFileA(kRestoreFile);
    }
    ScreenDpi(const ScreenDpi &) = delete;
    ScreenDpi &operator=(const ScreenDpi &) = delete;

  private:
    static bool Set(int i, bool present, DWORD dpi)
    {
        HKEY key;
        if (RegCreateKeyExA(kLogPixels[i].root, kLogPixels[i].path, 0, NULL, 0, KEY_SET_VALUE, NULL,
                            &key, NULL) != ERROR_SUCCESS)
            return false;
        LONG result = present ? RegSetValueExA(key, "LogPixels", 0, REG_DWORD,
                                               reinterpret_cast<const BYTE *>(&dpi), sizeof dpi)
                              : RegDeleteValueA(key, "LogPixels");
        RegCloseKey(key);
        return result == ERROR_SUCCESS || (!present && result == ERROR_FILE_NOT_FOUND);
    }
    DWORD had_[kKeys];
    bool present_[kKeys];
};

// The setup dialog as the running launcher lays it out.
struct Layout {
    SIZE client = {0, 0};        // the dialog's client area
    std::vector<RECT> controls;  // each control's window, in the dialog's client coordinates
    RECT picture = {0, 0, 0, 0}; // the picture's and the logo's windows, each its image's size
    RECT logo = {0, 0, 0, 0};
};

SIZE ClientSize(HWND window)
{
    RECT rect = {0, 0, 0, 0};
    GetClientRect(window, &rect);
    return {rect.right, rect.bottom};
}

// Runs the launcher with the screen at `dpi` and measures its dialog, then cancels it.
Layout Measure(DWORD dpi)
{
    Layout layout;
    ScreenDpi screen(dpi);
    TempDir dist("gate-dpi");
    standin::StartedProcess launcher = standin::Start(Gate(), "Ferrogate.exe", dist.path());
    EXPECT_TRUE(launcher.started);
    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
    EXPECT_TRUE(dialog != NULL);
    if (dialog == NULL)
        return layout;
    // Once the dialog's thread answers, its initialisation is done.
    DWORD_PTR answer;
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, standin::kWindowLimitMs, &answer);
    layout.client = ClientSize(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(child, &rect);
        MapWindowPoints(NULL, dialog, reinterpret_cast<POINT *>(&rect), 2);
        layout.controls.push_back(rect);
        LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
        char className[16] = "";
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Static") == 0 && type == SS_BITMAP)
            layout.picture = rect;
        else if (lstrcmpiA(className, "Static") == 0 && type == SS_ICON)
            layout.logo = rect;
    }
    standin::AnswerDialog(dialog, standin::kClickCancel);
    standin::Outcome outcome = standin::FinishRun(launcher, standin::kRunLimitMs);
    EXPECT_TRUE(outcome.ended) << outcome.problem;
    return layout;
}

} // namespace

SIZE Size(const RECT &rect)
{
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The picture and the logo are drawn at DPI/96 of their size; at 96 they keep the size of their
// images. At 192 an unscaled picture filled only the top half of its place; at 144 (150 %) the
// factor is no whole number, and the pictures are resampled.
TEST(LauncherDpi, PictureAndLogoGrowWithTheDpi)
{
    Layout at96 = Measure(96);
    Layout at144 = Measure(144);
    Layout at192 = Measure(192);
    ASSERT_FALSE(at96.controls.empty());

    struct Row {
        const char *name;
        SIZE got, want;
    } rows[] = {
        {"picture at 96", Size(at96.picture), {118, 238}},
        {"logo at 96", Size(at96.logo), {74, 12}},
        {"picture at 144", Size(at144.picture), {177, 357}},
        {"logo at 144", Size(at144.logo), {111, 18}},
        {"picture at 192", Size(at192.picture), {236, 476}},
        {"logo at 192", Size(at192.logo), {148, 24}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.got.cx, row.want.cx) << row.name;
        EXPECT_EQ(row.got.cy, row.want.cy) << row.name;
    }

    // The dialog keeps its proportions: it grows by the DPI's factor (its font by less: the
    // raster font has a file of its own above 96 DPI, made for 120, whose sizes stop short of
    // 192), and every edge of every control, the pictures' too, keeps its share of it within 2 %.
    const Layout *grown[] = {&at144, &at192};
    const double factors[] = {1.5, 2.0};
    for (int n = 0; n < 2; ++n) {
        const Layout &large = *grown[n];
        ASSERT_EQ(large.controls.size(), at96.controls.size());
        const double across96 = at96.client.cx, down96 = at96.client.cy;
        const double across = large.client.cx, down = large.client.cy;
        EXPECT_NEAR(across / across96, factors[n], 0.1 * factors[n]);
        EXPECT_NEAR(down / down96, factors[n], 0.1 * factors[n]);
        for (size_t i = 0; i < at96.controls.size(); ++i) {
            SCOPED_TRACE("control " + std::to_string(i + 1) + " in tab order, at " +
                         std::to_string(static_cast<int>(96 * factors[n])));
            const RECT &small = at96.controls[i];
            const RECT &place = large.controls[i];
            EXPECT_NEAR(place.left / across, small.left / across96, 0.02);
            EXPECT_NEAR(place.top / down, small.top / down96, 0.02);
            EXPECT_NEAR(place.right / across, small.right / across96, 0.02);
            EXPECT_NEAR(place.bottom / down, small.bottom / down96, 0.02);
        }
    }
}
