// Concurrency of the data file: two threads write records while a scan rewinds and reads the file again and
// again; no record is lost, torn or overwritten, and every scan sees only whole records; the background sync beside
// a writer and pauses, and beside the cut at an append.
#include "datafile_test_support.h"
#include "support/bounded_waits.h"

#include <atomic>
#include <cstdio>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

class DataFileConcurrencyTest : public DataFileTest {};

constexpr int kEvents = 1500;   // one "X" record per write
constexpr int kMarkers = 400;   // four "{" records per write

// A reader thread's stand-in: "X" records labelled E0000000000, E0000000001, ... until stop is set.
std::thread NumberedEventWriter(std::atomic<bool> &stop)
{
    return std::thread([&stop] {
        int n = 0;
        while (!stop.load()) {
            wchar_t label[16];
            swprintf(label, 16, L"E%010d", n++);
            WriteTaggedRecord(label, 'X');
        }
    });
}

// A whole record as written by one of the two threads (zero at the line feed, as a scan hands it over).
bool WellFormed(const char *rec)
{
    if (rec[26] != 0) return false;
    if (rec[0] == 'X') return rec[1] == 'E' && strncmp(rec + 12, "    ", 4) == 0 && rec[25] != ' ';
    if (rec[0] == '{') return rec[1] >= 'a' && rec[1] <= 'd' && strncmp(rec + 16, "          ", 10) == 0;
    return false;
}

TEST_F(DataFileConcurrencyTest, TwoWritersAndARewindingScan)
{
    Build(INSTRUMENT_EM61MK2, 0);
    std::string path = OpenFile(L"busy.T61");
    std::atomic<int> writersLeft{2};
    std::atomic<int> failures{0};

    std::thread events([&] {
        for (int n = 0; n < kEvents; n++) {
            wchar_t label[16];
            swprintf(label, 16, L"E%010d", n);
            if (!WriteTaggedRecord(label, 'X')) failures++;
        }
        writersLeft--;
    });
    std::thread markers([&] {
        for (int n = 0; n < kMarkers; n++)
            if (!WriteMarkerRecords('{', 1, n, n + 0.25, n + 0.5, n + 0.75)) failures++;
        writersLeft--;
    });

    // The scan runs on this thread meanwhile, from the start each time.
    int scans = 0;
    long badRecords = 0;
    static DataFileScan scan;
    char rec[DATA_RECORD_MAX + 1];
    do {
        BeginDataFileScan(&scan);
        while (NextScanRecord(&scan, rec))
            if (!WellFormed(rec)) badRecords++;
        scans++;
    } while (writersLeft.load() > 0);
    events.join();
    markers.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(badRecords, 0);
    EXPECT_GT(scans, 0);

    // The final scan: every record once, each thread's records in their order, the four of a set together.
    BeginDataFileScan(&scan);
    int nextEvent = 0, nextMarker = 0, total = 0;
    while (NextScanRecord(&scan, rec)) {
        total++;
        ASSERT_TRUE(WellFormed(rec)) << rec;
        if (rec[0] == 'X') {
            char expected[16];
            snprintf(expected, sizeof expected, "E%010d", nextEvent);
            ASSERT_EQ(std::string(rec + 1, 11), std::string(expected));
            nextEvent++;
        } else {
            // A set of four follows in one piece: this record and the next three.
            ASSERT_EQ(rec[1], 'a');
            for (int i = 0; i < 4; i++) {
                if (i > 0) {
                    ASSERT_TRUE(NextScanRecord(&scan, rec));
                    total++;
                    ASSERT_EQ(rec[0], '{');
                    ASSERT_EQ(rec[1], 'a' + i);
                }
                char expected[32];
                snprintf(expected, sizeof expected, "%14.3f", nextMarker + 0.25 * i);
                ASSERT_EQ(std::string(rec + 2, 14), std::string(expected));
            }
            nextMarker++;
        }
    }
    EXPECT_EQ(nextEvent, kEvents);
    EXPECT_EQ(nextMarker, kMarkers);
    EXPECT_EQ(total, kEvents + 4 * kMarkers);
    CloseDataFile();
    EXPECT_EQ(ReadFileBytes(path).size(), (size_t)(kEvents + 4 * kMarkers) * 27u);
}

// Closing the file while a reader thread writes: the writes before the close are whole, the later ones are dropped
// without a failure report.
TEST_F(DataFileConcurrencyTest, CloseWhileAThreadWrites)
{
    Build(INSTRUMENT_EM61MK2, 0);
    std::string path = OpenFile(L"closing.T61");
    std::atomic<bool> stop{false};
    std::thread writer = NumberedEventWriter(stop);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CloseDataFile();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    writer.join();
    EXPECT_EQ(bDataFileWriteFailed.load(), 0);
    std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size() % 27, 0u);
    for (size_t i = 0; i < bytes.size(); i += 27) {
        char expected[16];
        snprintf(expected, sizeof expected, "E%010d", (int)(i / 27));
        ASSERT_EQ(bytes.substr(i + 1, 11), std::string(expected));
    }
}

// A reader thread writes while the file is flushed, closed and reopened one pause after another: the background
// syncs run among the pauses, none fails, every record stays whole and in its order, and what was written last is
// synced without a pause.
TEST_F(DataFileConcurrencyTest, SyncsBesideAWriterAndPauses)
{
    Build(INSTRUMENT_EM61MK2, 0);
    std::string path = OpenFile(L"pauses.T61");
    std::atomic<bool> stop{false};
    std::thread writer = NumberedEventWriter(stop);
    for (int round = 0; round < 3; round++) {
        const long nSyncs = DataFileSyncCount();
        EXPECT_TRUE(bounded_waits::Eventually(
            [&] {
                FlushDataFile();
                CloseDataFile();
                EXPECT_EQ(OpenDataFileHandle(), 1);
                return DataFileSyncCount() > nSyncs;
            },
            15000));
    }
    stop = true;
    writer.join();
    const long long nWritten = (long long)ReadFileBytes(path).size();
    EXPECT_TRUE(bounded_waits::Eventually([&] { return DataFileSyncedSize() >= nWritten; }, 15000));
    EXPECT_EQ(bDataFileWriteFailed.load(), 0);
    CloseDataFile();
    std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size() % 27, 0u);
    long nPrevious = -1;
    for (size_t i = 0; i < bytes.size(); i += 27) {
        ASSERT_EQ(bytes[i], 'X');
        ASSERT_EQ(bytes[i + 26], '\n');
        const long n = strtol(bytes.substr(i + 2, 10).c_str(), nullptr, 10);
        ASSERT_GT(n, nPrevious);
        nPrevious = n;
    }
}

// Whether the thread tid of this process waits in a futex (a lock or a condition variable), as the kernel says.
bool WaitsOnAFutex(pid_t tid)
{
    char szPath[64];
    snprintf(szPath, sizeof szPath, "/proc/self/task/%d/syscall", (int)tid);
    FILE *f = fopen(szPath, "r");
    if (!f) return false;
    long nCall = -1;
    const bool bRead = fscanf(f, "%ld", &nCall) == 1;
    fclose(f);
    return bRead && nCall == SYS_futex;
}

// The cut of what follows a file's last record at an append, while a background sync of the file is under way (a
// slow card's, held here): the sync took the file's end, an all-NUL record written after the opening included,
// before the cut. The cut waits for it, and the sync books nothing past the cut: the file goes on after its last
// record and every record written next is kept and synced.
TEST_F(DataFileConcurrencyTest, CutWaitsForASyncUnderWayAndNoSyncBooksPastIt)
{
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string records = Rec("ZNTMK2  W228GRD0000  1") + Rec("H261209_000  0.200     0") + Event("LAST");
    WriteFileBytes(DataPath("slow.T61"), records + std::string(3 * 27, '\0'));
    HeldSync held;
    SetDataFileSyncs(1);
    OpenFile(L"slow.T61");
    const std::string nul(27, '\0');
    ASSERT_EQ(WriteDataRecords(nul.data(), 1), 1);
    ASSERT_TRUE(bounded_waits::Eventually([&] { return held.Entered(); }, 60000));

    std::atomic<pid_t> cutter{0};
    std::atomic<int> nCut{-1};
    std::thread cut([&] {
        cutter = (pid_t)syscall(SYS_gettid);
        nCut = CutDataFileAfterLastRecord();
    });
    // The sync is let go once the cut is done or waits for it.
    EXPECT_TRUE(bounded_waits::Eventually(
        [&] { return nCut.load() >= 0 || (cutter.load() != 0 && WaitsOnAFutex(cutter.load())); }, 60000));
    held.Release();
    cut.join();
    EXPECT_EQ(nCut.load(), 1);

    const std::string next = Event("NEXT") + Event("AFTER");
    ASSERT_EQ(WriteDataRecords(next.data(), 2), 1);
    EXPECT_EQ(FlushDataFile(), 1);
    EXPECT_EQ(bDataFileWriteFailed.load(), 0);
    CloseDataFile();
    EXPECT_EQ(ReadFileBytes(DataPath("slow.T61")), records + next);
}

}  // namespace
