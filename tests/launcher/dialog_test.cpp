// Ferrogate.exe's setup dialog: what it shows, and that dismissing it changes nothing.
// Each test runs the real program in a temporary distribution folder and drives it from this
// process like a user would, through its windows.
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

TEST(LauncherDialog, ShowsTheQuestionWithInstallFocused)
{
    TempDir dist("gate-dialog");
    standin::StartedProcess launcher = standin::Start(Gate(), "Ferrogate.exe", dist.path());
    ASSERT_TRUE(launcher.started);
    HWND dialog = standin::WaitForWindow(launcher, standin::kDialogTitle, standin::kWindowLimitMs);
    ASSERT_TRUE(dialog != NULL);

    // The system adds WS_CLIPSIBLINGS and DS_3DLOOK to the template's style.
    EXPECT_EQ((DWORD)GetWindowLongA(dialog, GWL_STYLE) & ~(WS_CLIPSIBLINGS | DS_3DLOOK),
              (DWORD)(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                      DS_CENTER));
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(GetWindow(dialog, GW_OWNER) == NULL);
    EXPECT_TRUE(GetMenu(dialog) == NULL);

    // Its controls, as the template gives them: LauncherResources in resources_test.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    // Windows presses the focused button on Enter, so Install must have the focus.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, NULL), &info));
    EXPECT_EQ(info.hwndFocus, GetDlgItem(dialog, IDOK));

    standin::AnswerDialog(dialog, standin::kClickCancel);
    standin::Outcome outcome = standin::FinishRun(launcher, standin::kRunLimitMs);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
}

TEST(LauncherDialog, DismissingItTouchesNothing)
{
    struct Row {
        const char *name;
        standin::Answer answer;
        const char *commandLine;
    };
    const Row rows[] = {
        {"Cancel", standin::kClickCancel, "Ferrogate.exe"},
        {"Escape", standin::kPressEscape, "Ferrogate.exe"},
        {"close box", standin::kCloseBox, "Ferrogate.exe"},
        {"Cancel with arguments", standin::kClickCancel, "Ferrogate.exe /SMS D:\\ anything"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dist("gate-dismiss");
        WriteDistribution(dist.path());
        standin::Outcome outcome = standin::Run(Gate(), row.commandLine, dist.path(), row.answer);
        ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(outcome));
        ExpectBoxes(outcome, {});
        EXPECT_FALSE(FileExists(dist / "DDEFULL"));
        ExpectSetMembers(dist.path(), FirstRows(kInstallSetSize));
    }
}
