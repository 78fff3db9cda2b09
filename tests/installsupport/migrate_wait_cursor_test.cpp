// The wait cursor: shown on the caller's thread while DoUpdate works, and put back after.
#include "migrate_fixture.h"

namespace
{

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

} // namespace
