// Memory of the platform layer over a long run: a closed handle frees what it held, stale handles find nothing, the
// sound logs stay bounded.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "support/bounded_waits.h"

#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace bounded_waits;

// Bytes the allocator has handed out and not yet had back.
long HeapInUse() { return (long)mallinfo2().uordblks; }

// A root of its own with a pseudo-terminal linked in as COM3; the test holds the master end.
class PlatformMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/ulvane-memory-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("ULVANE_ROOT", root_.c_str(), 1);
        ASSERT_EQ(mkdir((root_ + "/dev").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/C").c_str(), 0755), 0);
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        ASSERT_EQ(symlink(ptsname(master_), (root_ + "/dev/COM3").c_str()), 0);
    }
    void TearDown() override
    {
        if (master_ >= 0) close(master_);
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // One replug: the port opened, bytes received into its buffer, the port closed.
    void PortCycle()
    {
        HANDLE h = OpenSerialPort(L"COM3");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        COMMTIMEOUTS to{0, 0, 1000, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(h, &to));
        std::string bytes(300, 'x');
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        char c;
        DWORD n = 0;
        ASSERT_TRUE(ReadFile(h, &c, 1, &n, nullptr));  // the rest waits in the port's buffer
        ASSERT_EQ(n, 1u);
        ASSERT_TRUE(CloseHandle(h));
    }
    // One data file: created, written, closed.
    void FileCycle()
    {
        HANDLE h = CreateFile(L"C:\\survey.T61", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(h, "T 0.000 0.000\n", 14, &n, nullptr));
        char back[8];
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        ASSERT_TRUE(ReadFile(h, back, sizeof back, &n, nullptr));
        ASSERT_TRUE(CloseHandle(h));
    }

    std::string root_;
    int master_ = -1;
};

// A field day of replugs and files: the live handle objects and the heap stay where they were (each cycle once kept
// about 3.4 kB for a port and 0.3 kB for a file).
TEST_F(PlatformMemory, ClosedPortsAndFilesFreeWhatTheyHeld)
{
    for (int i = 0; i < 50; ++i) {  // the allocator's own first growth is no leak
        PortCycle();
        FileCycle();
    }
    const long objects = PlatformKernelObjectCount();
    const long heap = HeapInUse();
    for (int i = 0; i < 1000; ++i) {
        PortCycle();
        FileCycle();
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(PlatformKernelObjectCount(), objects);
    EXPECT_LT(HeapInUse() - heap, 64 * 1024);
}

DWORD WaitForStart(void *event)
{
    WaitForSingleObject((HANDLE)event, INFINITE);
    return 7;
}

// Events and threads too; a thread whose handle is closed while it runs keeps its object until it ends.
TEST_F(PlatformMemory, ClosedEventsAndEndedThreadsFreeTheirObjects)
{
    const long objects = PlatformKernelObjectCount();
    for (int i = 0; i < 200; ++i) {
        HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE t = CreateThread(nullptr, 0, WaitForStart, go, 0, nullptr);
        ASSERT_NE(t, nullptr);
        if (i % 2 == 0) {
            ASSERT_TRUE(CloseHandle(t));  // closed while it runs
            SetEvent(go);
        } else {
            SetEvent(go);
            ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
            DWORD code = 0;
            ASSERT_TRUE(GetExitCodeThread(t, &code));
            EXPECT_EQ(code, 7u);
            ASSERT_TRUE(CloseHandle(t));
        }
        // The thread may still be waiting on the event: its object goes once the thread has ended.
        ASSERT_TRUE(Eventually([&] { return PlatformKernelObjectCount() <= objects + 1; }));
        ASSERT_TRUE(CloseHandle(go));
    }
    EXPECT_TRUE(Eventually([&] { return PlatformKernelObjectCount() == objects; }));
}

// A stale handle finds nothing, even after new objects were made: it never names another object.
TEST_F(PlatformMemory, StaleHandleNamesNoNewObject)
{
    HANDLE old = OpenSerialPort(L"COM3");
    ASSERT_NE(old, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(old));
    for (int i = 0; i < 100; ++i) {
        HANDLE h = OpenSerialPort(L"COM3");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_NE(h, old);
        char c;
        DWORD n = 0;
        EXPECT_FALSE(ReadFile(old, &c, 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_FALSE(CloseHandle(old));
        ASSERT_TRUE(CloseHandle(h));
    }
}

// A whole run of tick sounds: the logs keep the most recent sounds, in order, and do not grow past their bound.
TEST_F(PlatformMemory, SoundLogsStayBounded)
{
    for (int i = 0; i < 70000; ++i) PlaySound(i % 2 ? L"SOUND_RESULT" : L"BETWEENSOUND", nullptr, SND_ASYNC);
    MessageBeep(0);
    std::vector<std::wstring> log = PlatformSoundLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_LE(log.size(), 65536u);
    EXPECT_EQ(log[log.size() - 1], L"BEEP");
    EXPECT_EQ(log[log.size() - 2], L"SOUND_RESULT");
    EXPECT_EQ(log[log.size() - 3], L"BETWEENSOUND");
    const long heap = HeapInUse();
    for (int i = 0; i < 20000; ++i) PlaySound(L"SOUND_RESULT", nullptr, SND_ASYNC);
    EXPECT_LT(HeapInUse() - heap, 16 * 1024);
    EXPECT_LE(PlatformSoundLog().size(), 65536u);
}

}  // namespace
