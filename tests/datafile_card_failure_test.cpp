// A card that fails while recording: a failed sync is a failed write (a file system gone read-only included), and
// after one the next run first writes again, from the program's own copy, what the card may have lost: under the
// file's own name and over nothing but the file, in place when the card has no room for a second copy, never
// dropped at close, and with a copy a cut rewrite left beside the file kept. A card pulled and put back: the survey
// goes on on it (or beside another file at its name), and an end without it says what is on the card. A file opened
// for appending loses the all-NUL records a power cut left at its end. A slow card is synced once at once after a
// sync the file grew during, then after the rest. The cases that matter run on a real ext4 card image (a loop mount,
// as root); the others stand a platform hook in for it.
#include "datafile_test_support.h"
#include "support/card_image.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes event records "<prefix>00".. and returns their bytes.
std::string WriteEvents(const char *szPrefix, int nCount)
{
    std::string bytes;
    for (int i = 0; i < nCount; i++) {
        char szLabel[16];
        snprintf(szLabel, sizeof szLabel, "%s%02d", szPrefix, i);
        std::wstring wide(szLabel, szLabel + strlen(szLabel));
        EXPECT_EQ(WriteTaggedRecord(wide.c_str(), 'X'), 1);
        bytes += Event(szLabel);
    }
    return bytes;
}

// Writes nCount numbered reading-like records in writes of 1000 and returns their bytes.
std::string WriteManyRecords(int nCount)
{
    const int L = DataRecordBytes();
    std::string bytes;
    for (int nFirst = 0; nFirst < nCount; nFirst += 1000) {
        std::string block;
        for (int i = nFirst; i < nCount && i < nFirst + 1000; i++) {
            char szContent[32];
            snprintf(szContent, sizeof szContent, "R%09d", i);
            block += Rec(szContent, L);
        }
        EXPECT_EQ(WriteDataRecords(block.data(), (int)(block.size() / (size_t)L)), 1);
        bytes += block;
    }
    return bytes;
}

// The page cache lets go of the file: what is read next comes from the disk.
void DropCachedPages(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

class DataFileCardFailureTest : public DataFileDialogTest {
protected:
    // The tests flush at the steps they name: a background sync between them would move what the last good sync
    // covered under the test.
    void SetUp() override
    {
        DataFileDialogTest::SetUp();
        SetDataFileSyncs(0);
    }
    void TearDown() override
    {
        PlatformFailFileSyncsWith(0);
        SetDataFileSyncs(1);
        DataFileDialogTest::TearDown();
    }

    int FileErrors()
    {
        int n = 0;
        // A write-back the card's storage refused for space may be told as a full disk.
        for (const ShownDialog &d : MessageBoxesShown())
            n += d.caption == L"FILE ERROR" && (d.text == kFileErrorText || d.text == kDiskFullText);
        return n;
    }
};

// A sync that fails with "read-only file system" or "invalid argument" is a failed write for a data file.
TEST_F(DataFileCardFailureTest, SyncRefusedAsReadOnlyOrInvalidIsAFailedWrite)
{
    Build(INSTRUMENT_EM61MK2, 0);
    for (int err : {EROFS, EINVAL}) {
        OpenFile(L"refused.T61");
        ASSERT_EQ(WriteTimeRecord(), 1);
        PlatformFailFileSyncsWith(err);
        EXPECT_EQ(FlushDataFile(), 0) << err;
        PlatformFailFileSyncsWith(0);
        EXPECT_EQ(bDataFileWriteFailed.load(), 1) << err;
    }
    EXPECT_EQ(FileErrors(), 2);
}

// After a failed sync the disk lost the bytes written since the last good one (they read back as NULs, as from a
// card whose write-back failed); later syncs succeed without them. The next run writes the file anew with them, from
// the program's copy, before it records; when that sync fails too, the box again and no run.
TEST_F(DataFileCardFailureTest, NextRunWritesAgainWhatTheFailedSyncLost)
{
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"lost.T61");
    std::string expected = WriteEvents("HEAD", 2);
    ASSERT_EQ(FlushDataFile(), 1);
    const size_t nSynced = expected.size();

    expected += WriteEvents("RUN", 6);
    PlatformFailFileSyncs(true);
    EXPECT_EQ(FlushDataFile(), 0);
    EXPECT_EQ(FileErrors(), 1);
    // Written in stand-by after the failure: kept as well.
    expected += WriteEvents("PAUSED", 1);
    PlatformFailFileSyncs(false);
    LoseFileBytesFrom(path, nSynced);

    // The card still fails: the box again, and the run does not start.
    PlatformFailFileSyncs(true);
    EXPECT_EQ(BeginDataFileRun(), 0);
    EXPECT_EQ(FileErrors(), 2);
    PlatformFailFileSyncs(false);

    EXPECT_EQ(BeginDataFileRun(), 1);
    EXPECT_EQ(ReadFileBytes(path), expected);
    expected += WriteEvents("$STARTED", 1);
    EXPECT_EQ(FlushDataFile(), 1);
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(FileErrors(), 2);
}

// A part record the disk took after the last whole write is not in the file written anew.
TEST_F(DataFileCardFailureTest, WritingAgainEndsTheFileAtItsLastWholeRecord)
{
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"part.T61");
    std::string expected = WriteEvents("A", 3);
    PlatformFailFileSyncs(true);
    EXPECT_EQ(FlushDataFile(), 0);
    PlatformFailFileSyncs(false);
    {
        // The tail of a record the disk took half of.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "XPART";
    }
    EXPECT_EQ(BeginDataFileRun(), 1);
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// The file renamed while open, and another put at its old name: the rewrite writes the survey under its new name
// and leaves the other file alone.
TEST_F(DataFileCardFailureTest, RewriteKeepsToTheRenamedFileAndReplacesNothingElse)
{
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"first.T61");
    std::string expected = WriteEvents("HEAD", 2);
    ASSERT_EQ(FlushDataFile(), 1);
    const size_t nSynced = expected.size();
    expected += WriteEvents("RUN", 3);
    PlatformFailFileSyncs(true);
    EXPECT_EQ(FlushDataFile(), 0);
    PlatformFailFileSyncs(false);
    const std::string renamed = DataPath("renamed.T61");
    std::filesystem::rename(path, renamed);
    LoseFileBytesFrom(renamed, nSynced);
    WriteFileBytes(path, "someone else's");

    EXPECT_EQ(BeginDataFileRun(), 1);
    EXPECT_EQ(ReadFileBytes(path), "someone else's");
    EXPECT_EQ(ReadFileBytes(renamed), expected);
    expected += WriteEvents("NEXT", 1);
    EXPECT_EQ(FlushDataFile(), 1);
    EXPECT_EQ(ReadFileBytes(renamed), expected);
    EXPECT_EQ(ReadFileBytes(path), "someone else's");
}

// A file chosen for appending under another letter case is written anew under its own name: no twin.
TEST_F(DataFileCardFailureTest, RewriteOfAFileChosenUnderAnotherLetterCaseMakesNoTwin)
{
    Build(INSTRUMENT_EM61MK2, 0);
    PlainLine();
    bGpsEnabled = 0;
    PlatformScriptFileChooser(L"C:\\data\\case.T61");
    ASSERT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_NEW);
    CloseDataFile();
    PlatformScriptFileChooser(L"C:\\data\\CASE.t61");
    ASSERT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_APPENDED);
    const std::string path = DataPath("case.T61");
    std::string expected = ReadFileBytes(path);
    const size_t nSynced = expected.size();
    expected += WriteEvents("RUN", 3);
    PlatformFailFileSyncs(true);
    EXPECT_EQ(FlushDataFile(), 0);
    PlatformFailFileSyncs(false);
    LoseFileBytesFrom(path, nSynced);

    EXPECT_EQ(BeginDataFileRun(), 1);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(root + "/C/data"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"case.T61"});
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// The data folder removed with the file after a failed sync: Go puts the file back whole, from the program's copy,
// tells the operator, and records, as without the sync failure.
TEST_F(DataFileCardFailureTest, FolderRemovedAfterAFailedSyncIsPutBackAndTheRunStarts)
{
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"gone.T61");
    std::string expected = WriteEvents("HEAD", 2);
    ASSERT_EQ(FlushDataFile(), 1);
    const size_t nSynced = expected.size();
    expected += WriteEvents("RUN", 3);
    PlatformFailFileSyncs(true);
    EXPECT_EQ(FlushDataFile(), 0);
    PlatformFailFileSyncs(false);
    LoseFileBytesFrom(path, nSynced);
    std::filesystem::remove_all(root + "/C/data");

    // As the session's Go asks.
    EXPECT_EQ(BeginDataFileRun(), 1);
    EXPECT_EQ(CheckDataFileAtPath(), 1);
    EXPECT_EQ(ReadFileBytes(path), expected);
    expected += WriteEvents("$STARTED", 1);
    EXPECT_EQ(FlushDataFile(), 1);
    EXPECT_EQ(ReadFileBytes(path), expected);
    int nPutBack = 0, nFileErrors = 0;
    for (const ShownDialog &d : MessageBoxesShown()) {
        nPutBack += d.caption == L"WARNING" && d.text.find(L"written back") != std::wstring::npos;
        nFileErrors += d.caption == L"FILE ERROR";
    }
    EXPECT_EQ(nPutBack, 1);
    EXPECT_EQ(nFileErrors, 1);  // the failed sync's
}

// A GPS-only session appends to its file on a card that cannot take the opening block: the antenna offsets and the
// colour view stay the configured ones, in force and in the configuration file, and the next File on a working card
// keeps them too.
TEST_F(DataFileCardFailureTest, AppendThatCannotBeWrittenKeepsTheConfiguredOffsetsAndView)
{
    Build(INSTRUMENT_EM61MK2, 0);
    PlainLine();
    bInstrumentEnabled = 0;
    bGpsEnabled = 0;
    EnsureRootFolders();
    PlatformScriptFileChooser(L"C:\\data\\track.GXY");
    ASSERT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_NEW);
    CloseDataFile();
    RestoreConfiguredValues();

    dGpsOffsetX = 0.75;
    dGpsOffsetY = -0.5;
    nColorMapView = 2;
    SaveSettingsKeepingConfiguration();
    PlatformScriptFileChooser(L"C:\\data\\track.GXY");
    const int nResult = CreateDataFileDialog(nullptr);
    ASSERT_EQ(nResult, 1);
    PlatformFailFileSyncs(true);
    EXPECT_EQ(CompleteDataFileOpen(nullptr, nResult), DATAFILE_WRITE_FAILED);
    PlatformFailFileSyncs(false);
    EXPECT_EQ(dGpsOffsetX, 0.75);
    EXPECT_EQ(dGpsOffsetY, -0.5);
    EXPECT_EQ(nColorMapView, 2);
    // The X offset as the configuration file holds it (this build stores the Y offset of the setup dialog).
    auto expectSaved = [] {
        dGpsOffsetX = 9.0;
        ASSERT_EQ(LoadSaveSettingsFile(0), 1);
        EXPECT_NEAR(dGpsOffsetX, 0.75, 1e-9);
    };
    expectSaved();

    // The next File on a working card: the run's zeros in force, the configuration kept.
    nColorMapView = 2;
    PlatformScriptFileChooser(L"C:\\data\\next.GXY");
    ASSERT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_NEW);
    EXPECT_EQ(dGpsOffsetX, 0.0);
    EXPECT_EQ(nColorMapView, 0);
    SaveSettingsKeepingConfiguration();
    RestoreConfiguredValues();
    EXPECT_EQ(dGpsOffsetX, 0.75);
    EXPECT_EQ(nColorMapView, 2);
    expectSaved();
}

// ---------------------------------------------------------------------------------------------------------------
// A File that cannot start
// ---------------------------------------------------------------------------------------------------------------

// A new file whose opening block cannot be made durable is not left behind under its survey name.
TEST_F(DataFileCardFailureTest, NewFileThatCannotBeStartedIsRemoved)
{
    Build(INSTRUMENT_EM61MK2, 0);
    PlainLine();
    PlatformScriptFileChooser(L"C:\\data\\unsynced.T61");
    PlatformFailFileSyncs(true);
    const int nResult = CreateDataFileDialog(nullptr);
    PlatformFailFileSyncs(false);
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(hDataFile.load(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(DataPath("unsynced.T61")));
    EXPECT_EQ(CompleteDataFileOpen(nullptr, nResult), DATAFILE_WRITE_FAILED);
    EXPECT_EQ(FileErrors(), 1);
    // Nothing of it is kept, so nothing is told missing at its close.
    EXPECT_EQ(MessageBoxesShown().size(), 1u);
}

// Out of file handles, File tells the operator why: for the file chooser, or for the data file itself.
struct NoHandleCase {
    const char *what;
    bool bScriptedChooser;  // the chooser answers without descriptors; the data file's opening then fails
    const wchar_t *text;
};
void PrintTo(const NoHandleCase &c, std::ostream *os) { *os << c.what; }

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DATAFILE_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef DATAFILE_TEST_UNDER_ASAN
#define DATAFILE_TEST_UNDER_ASAN 0
#endif

class DataFileNoHandleTest : public DataFileCardFailureTest, public ::testing::WithParamInterface<NoHandleCase> {};

TEST_P(DataFileNoHandleTest, FileWithoutHandlesShowsWhy)
{
#if defined(__SANITIZE_ADDRESS__) || DATAFILE_TEST_UNDER_ASAN
    // The sanitizers check memory through descriptors of their own: with none free they take every event for
    // undefined behaviour.
    GTEST_SKIP() << "needs every file descriptor free of the sanitizers' own use";
#endif
    Build(INSTRUMENT_EM61MK2, 0);
    PlainLine();
    if (GetParam().bScriptedChooser) PlatformScriptFileChooser(L"C:\\data\\nohandle.T61");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // No descriptor left above the ones open now.
    int nFree = dup(0);
    ASSERT_GE(nFree, 0);
    close(nFree);
    struct rlimit low = saved;
    low.rlim_cur = (rlim_t)nFree;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int nResult = CreateDataFileDialog(nullptr);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(nResult, -1);
    EXPECT_EQ(hDataFile.load(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(DataPath("nohandle.T61")));
    std::vector<ShownDialog> boxes = MessageBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"FILE ERROR");
    EXPECT_EQ(boxes[0].text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DataFileNoHandleTest,
    ::testing::Values(NoHandleCase{"Chooser", false, L"Cannot show the file chooser.\r\nToo many files are open."},
                      NoHandleCase{"DataFile", true, L"Cannot open the data file.\r\nToo many files are open."}),
    [](const ::testing::TestParamInfo<NoHandleCase> &info) { return std::string(info.param.what); });

// A slow card, with records coming faster than it syncs: every background sync is held until the test has written
// a record during it. A sync the file grew during is followed by one at once; the one after that waits for the rest
// (an hour here), grown or not, instead of syncs following each other without end.
TEST_F(DataFileCardFailureTest, SyncAtOnceAfterAGrownSyncIsFollowedByTheRest)
{
    Build(INSTRUMENT_EM61MK2, 0);
    OpenFile(L"slow.T61");
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        int nEntered = 0;
        int nReleased = 0;
        bool bOpen = false;
    };
    auto gate = std::make_shared<Gate>();
    // Whatever fails below, no sync stays held and the rest is the program's again.
    struct Ungate {
        std::shared_ptr<Gate> gate;
        ~Ungate()
        {
            {
                std::lock_guard<std::mutex> lock(gate->lock);
                gate->bOpen = true;
                gate->changed.notify_all();
            }
            PlatformSetFileSyncHook(nullptr);
            SetDataFileSyncRest(1000);
        }
    } ungate{gate};
    const std::thread::id tester = std::this_thread::get_id();
    PlatformSetFileSyncHook([gate, tester] {
        if (std::this_thread::get_id() == tester) return;
        std::unique_lock<std::mutex> lock(gate->lock);
        const int nMine = ++gate->nEntered;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->bOpen || gate->nReleased >= nMine; });
    });
    auto entered = [&] {
        std::lock_guard<std::mutex> lock(gate->lock);
        return gate->nEntered;
    };
    auto release = [&] {
        std::lock_guard<std::mutex> lock(gate->lock);
        gate->nReleased++;
        gate->changed.notify_all();
    };
    const long nSyncsBefore = DataFileSyncCount();
    SetDataFileSyncRest(0);
    SetDataFileSyncs(1);
    std::string expected = WriteEvents("HEAD", 1);
    ASSERT_TRUE(PlatformWaitFor([&] { return entered() == 1; }, 60000));
    // From here only the syncs that need no rest can run.
    SetDataFileSyncRest(3600 * 1000);
    expected += WriteEvents("A", 1);
    release();
    ASSERT_TRUE(PlatformWaitFor([&] { return entered() == 2; }, 60000)) << "no sync at once after a grown one";
    expected += WriteEvents("B", 1);
    release();
    // The third sync either starts at once (the chain) or waits for its rest with B's record.
    EXPECT_TRUE(PlatformWaitFor([&] { return entered() >= 3 || DataFileSyncResting() == 1; }, 60000));
    EXPECT_EQ(entered(), 2);
    EXPECT_EQ(DataFileSyncCount() - nSyncsBefore, 2);
    // The rest over, B's record is synced.
    release();
    SetDataFileSyncRest(0);
    EXPECT_TRUE(PlatformWaitFor([&] { return DataFileSyncedSize() == (long long)expected.size(); }, 60000))
        << DataFileSyncedSize() << " of " << expected.size();
    EXPECT_EQ(bDataFileWriteFailed.load(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// On a real card image: ext4 on a loop device over a file in a small tmpfs of its own.
// ---------------------------------------------------------------------------------------------------------------
class CardImageTest : public DataFileCardFailureTest {
protected:
    void SetUp() override
    {
        DataFileCardFailureTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "mounting a card image needs root";
        ram = root + "/card-ram";
        image = ram + "/card.img";
        card = root + "/C/data";
        std::filesystem::create_directories(ram);
        if (mount("tmpfs", ram.c_str(), "tmpfs", 0, "size=24m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
        bRamMounted = true;
        // Every block of the image taken in the tmpfs, so that only the blocks the test frees later fail.
        if (!Run("truncate -s 16M '" + image + "' && mkfs.ext4 -q -F -b 4096 '" + image + "' && fallocate -l 16M '" +
                 image + "'"))
            GTEST_SKIP() << "cannot make an ext4 image here (mkfs.ext4 and fallocate of e2fsprogs and util-linux)";
        if (!MountCard()) GTEST_SKIP() << "cannot mount a loop device here";
    }
    void TearDown() override
    {
        CloseDataFile();
        // The file chooser made the data folder the current one: a folder in use keeps the card (and its loop
        // device) from being let go.
        LeaveCard();
        if (bCardMounted) umount2(card.c_str(), MNT_DETACH);
        if (bRamMounted) umount2(ram.c_str(), MNT_DETACH);
        DataFileCardFailureTest::TearDown();
    }

    static bool Run(const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

    bool MountCard()
    {
        bCardMounted = Run("mount -o loop '" + image + "' '" + card + "'");
        return bCardMounted;
    }
    void LeaveCard() { ASSERT_EQ(chdir(root.c_str()), 0); }
    void RemountCard()
    {
        LeaveCard();
        ASSERT_TRUE(Run("umount '" + card + "'"));
        bCardMounted = false;
        ASSERT_TRUE(MountCard());
    }

    // The card takes no new data blocks: the blocks free now are given back to the tmpfs, which is then filled.
    void StopTakingNewBlocks()
    {
        // The file system's own records settled on the image, so that its free-block list is current.
        ASSERT_TRUE(Run("fsfreeze -f '" + card + "' && fsfreeze -u '" + card + "'"));
        FILE *p = popen(("dumpe2fs '" + image + "' 2>/dev/null").c_str(), "r");
        ASSERT_NE(p, nullptr);
        int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char line[4096];
        int nRanges = 0;
        while (fgets(line, sizeof line, p)) {
            const char *list = strstr(line, "  Free blocks: ");
            if (!list) continue;
            list += strlen("  Free blocks: ");
            long a, b;
            int used = 0;
            while (sscanf(list, " %ld%n", &a, &used) == 1) {
                list += used;
                b = a;
                if (*list == '-' && sscanf(list + 1, "%ld%n", &b, &used) == 1) list += 1 + used;
                ASSERT_EQ(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)a * 4096,
                                    (off_t)(b - a + 1) * 4096),
                          0);
                nRanges++;
                if (*list == ',') list++;
            }
        }
        pclose(p);
        close(fd);
        ASSERT_GT(nRanges, 0);
        Run("dd if=/dev/zero of='" + ram + "/fill' bs=64k");
    }
    void TakeNewBlocksAgain() { ASSERT_TRUE(std::filesystem::remove(ram + "/fill")); }

    // The card pulled (its device answers nothing any more), and the same card put back at the same place.
    void PullCard()
    {
        LeaveCard();
        std::string why;
        pulled = card_image::Pull(card, &why);
        ASSERT_FALSE(pulled.empty()) << why;
        bCardMounted = false;
    }
    void PutCardBack()
    {
        bCardMounted = card_image::PutBack(image, card);
        ASSERT_TRUE(bCardMounted);
    }
    // The pulled card's device goes once nothing holds its file system (the data file closed).
    void WaitForPulledDeviceGone() { EXPECT_TRUE(card_image::WaitDeviceGone(pulled, 60000)) << pulled; }

    // The card's file system has no block left for new data (a file of its own takes them all).
    void FillCard()
    {
        Run("dd if=/dev/zero of='" + card + "/filler.bin' bs=4k");
        ASSERT_TRUE(Run("sync -f '" + card + "'"));
    }

    // After a sync that failed: the card lost what was written since the last good one (read back as NULs).
    void FailSyncAndLoseFrom(const std::string &path, size_t nSynced)
    {
        PlatformFailFileSyncs(true);
        EXPECT_EQ(FlushDataFile(), 0);
        PlatformFailFileSyncs(false);
        LoseFileBytesFrom(path, nSynced);
    }

    // A file whose last 400 records the card lost after a failed sync (the program keeps them), on a card then
    // filled: returns the bytes the file should hold; *pPath its path.
    std::string KeptBytesOnAFullCard(const wchar_t *name, std::string *pPath)
    {
        *pPath = OpenFile(name);
        std::string expected = WriteEvents("HEAD", 3);
        EXPECT_EQ(FlushDataFile(), 1);
        const size_t nSynced = expected.size();
        expected += WriteManyRecords(400);
        FailSyncAndLoseFrom(*pPath, nSynced);
        FillCard();
        return expected;
    }

    int BoxesWith(const std::wstring &caption, const std::wstring &text)
    {
        int n = 0;
        for (const ShownDialog &d : MessageBoxesShown()) n += d.caption == caption && d.text == text;
        return n;
    }

    std::string ram, image, card;
    std::string pulled;  // the device of a card pulled (loopN)
    bool bRamMounted = false, bCardMounted = false;
};

// The card's file system goes read-only after an I/O error ("mount -o remount,abort" stands in for it): the sync
// fails, the FILE ERROR box tells it, and no run starts on it.
TEST_F(CardImageTest, CardGoneReadOnlyIsAFailedWrite)
{
    Build(INSTRUMENT_CS21, 0);
    OpenFile(L"readonly.R21");
    WriteEvents("HEAD", 2);
    ASSERT_EQ(FlushDataFile(), 1);
    WriteEvents("RUN", 17);
    ASSERT_TRUE(Run("mount -o remount,abort '" + card + "'"));
    EXPECT_EQ(FlushDataFile(), 0);
    EXPECT_EQ(bDataFileWriteFailed.load(), 1);
    EXPECT_TRUE(PlatformWaitFor([this] { return FileErrors() == 1; }, 60000)) << FileErrors();
    EXPECT_EQ(BeginDataFileRun(), 0);
    EXPECT_EQ(FileErrors(), 2);
}

// A card that stops taking new data blocks: the write-back fails, the kernel says so once, and the records read
// back as NULs from the card. While the card still fails, no run starts; once it takes blocks again, the next run
// writes them again before its own, and the card holds every record after a remount.
TEST_F(CardImageTest, RecordsLostByAFailedWriteBackAreWrittenAgainBeforeTheNextRun)
{
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"card.T61");
    std::string expected = WriteEvents("HEAD", 3);
    ASSERT_EQ(FlushDataFile(), 1);
    // The file's first block is on the card; the blocks after it are new.
    const size_t nKept = 4096;

    StopTakingNewBlocks();
    // More than the blocks the file system set aside for the file before (2 MB at most).
    expected += WriteManyRecords(120000);
    EXPECT_EQ(FlushDataFile(), 0);
    // The background sync may meet the failure first: its box is handed to this thread, so it is waited for.
    EXPECT_TRUE(PlatformWaitFor([this] { return FileErrors() == 1; }, 60000)) << FileErrors();
    expected += WriteEvents("PAUSED", 1);
    // What the card holds now: the kernel lets go of the pages whose write-back failed, and reads NULs for them.
    DropCachedPages(path);
    const std::string onCard = ReadFileBytes(path);
    ASSERT_EQ(onCard.substr(0, nKept), expected.substr(0, nKept));
    const long nLost = (long)std::count(onCard.begin() + nKept, onCard.end(), '\0');
    RecordProperty("bytesLostOnTheCard", (int)nLost);
    EXPECT_GT(nLost, 0) << "the card image kept what its failed write-back should have lost";

    EXPECT_EQ(BeginDataFileRun(), 0);
    EXPECT_EQ(FileErrors(), 2);

    TakeNewBlocksAgain();
    EXPECT_EQ(BeginDataFileRun(), 1);
    expected += WriteEvents("$STARTED", 1);
    expected += WriteEvents("NEXT", 20);
    EXPECT_EQ(FlushDataFile(), 1);
    EXPECT_EQ(FileErrors(), 2);
    CloseDataFile();
    RemountCard();
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// A card with too little room for a second copy of the file: the rewrite after a failed sync writes the kept bytes
// again in place after what the last good sync covered, and the card holds every record after a remount.
TEST_F(CardImageTest, CardWithoutRoomForASecondCopyGetsTheKeptBytesInPlace)
{
    Build(INSTRUMENT_EM61MK2, 0);
    std::string path;
    std::string expected = KeptBytesOnAFullCard(L"nearfull.T61", &path);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    EXPECT_EQ(BeginDataFileRun(), 1);
    // The same file, written again in place.
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    expected += WriteEvents("$STARTED", 1);
    EXPECT_EQ(FlushDataFile(), 1);
    EXPECT_EQ(FileErrors(), 1);
    CloseDataFile();
    RemountCard();
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// The card pulled and put back at the same place: the old device answers nothing any more and the same image comes
// back on a device of its own, mounted where the card was. Go and E&xit as the session asks them. Pulled in stand-by,
// or while recording (its sync failed, and the records written since are the program's alone): the survey on the
// card byte for byte, with those records and the ones written after it came back. Another file at its name on the
// card: the survey is kept beside it and the operator told where; the other file stays as it is. The pulled file's
// pages let go by the kernel (the old card answers nothing): the card put back is checked against what the program
// knows of the survey up to its last good sync, and the survey goes on on it all the same.
struct ReplugCase {
    const char *what;
    bool bWhileRecording;
    bool bOtherFileAtItsName;
    bool bPagesGone = false;
};
void PrintTo(const ReplugCase &c, std::ostream *os) { *os << c.what; }

class CardReplugTest : public CardImageTest, public ::testing::WithParamInterface<ReplugCase> {};

// Lets go of the clean pages of this process's open file with that device and index: true when one was found.
bool DropPagesOfOpenFile(dev_t dev, ino_t ino)
{
    bool bFound = false;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = atoi(entry.path().filename().c_str());
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino) continue;
        bFound = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 || bFound;
    }
    return bFound;
}

TEST_P(CardReplugTest, SurveyGoesOnOnTheCardPutBack)
{
    const ReplugCase &c = GetParam();
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"replug.T61");
    std::string expected = WriteEvents("HEAD", 3);
    expected += WriteEvents("RUN", 20);
    // The pause's sync.
    ASSERT_EQ(FlushDataFile(), 1);
    struct stat survey;
    ASSERT_EQ(stat(path.c_str(), &survey), 0);
    ASSERT_NO_FATAL_FAILURE(PullCard());
    if (c.bPagesGone) {
        // The pulled file's clean pages let go, as the kernel does under memory pressure. Only its own: the whole
        // page cache dropped would take the pages the card tests running beside this one rely on.
        ASSERT_TRUE(DropPagesOfOpenFile(survey.st_dev, survey.st_ino));
        char achByte = 0;
        DWORD got = 0;
        SetFilePointer(hDataFile.load(), 0, nullptr, FILE_BEGIN);
        ASSERT_FALSE(ReadFile(hDataFile.load(), &achByte, 1, &got, nullptr) && got == 1)
            << "the pulled file's pages are still there";
        SetFilePointer(hDataFile.load(), 0, nullptr, FILE_END);
    }
    int nFileErrors = 0;
    if (c.bWhileRecording) {
        expected += WriteEvents("PULLED", 5);
        EXPECT_EQ(FlushDataFile(), 0);
        nFileErrors = 1;
        EXPECT_EQ(FileErrors(), nFileErrors);
    }
    ASSERT_NO_FATAL_FAILURE(PutCardBack());
    if (c.bOtherFileAtItsName) WriteFileBytes(path, "someone else's");

    // A test that fails here ends: the end's question to try again is answered No.
    PlatformClearDialogScripts();
    PlatformAnswerDialog(L"MESSAGEOK", 1, true);
    PlatformAnswerDialog(L"MESSAGEYESNO", 2, true);

    // Go.
    EXPECT_EQ(BeginDataFileRun(), 1);
    EXPECT_EQ(CheckDataFileAtPath(), 1);
    expected += WriteEvents("$STARTED", 1);
    expected += WriteEvents("AFTER", 30);
    // E&xit.
    EXPECT_EQ(EndDataFile(1), 1);
    EXPECT_EQ(FileErrors(), nFileErrors);
    EXPECT_EQ(BoxesWith(L"WARNING", L"The card or disk of the data file was taken out,\r\nand another file now has its "
                                    L"name.\r\nThe survey is kept as replug_kept1.T61."),
              c.bOtherFileAtItsName ? 1 : 0);
    EXPECT_EQ(MessageBoxesShown().size(), (size_t)(nFileErrors + (c.bOtherFileAtItsName ? 1 : 0)));
    ASSERT_NO_FATAL_FAILURE(WaitForPulledDeviceGone());
    RemountCard();
    if (c.bOtherFileAtItsName) {
        EXPECT_EQ(ReadFileBytes(path), "someone else's");
        EXPECT_EQ(ReadFileBytes(DataPath("replug_kept1.T61")), expected);
    } else {
        EXPECT_EQ(ReadFileBytes(path), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Replug, CardReplugTest,
                         ::testing::Values(ReplugCase{"InStandBy", false, false},
                                           ReplugCase{"WhileRecording", true, false},
                                           ReplugCase{"AnotherFileAtItsName", false, true},
                                           ReplugCase{"InStandByItsPagesGone", false, false, true}),
                         [](const ::testing::TestParamInfo<ReplugCase> &info) { return std::string(info.param.what); });

// E&xit with the card pulled and not back: the box says what is on the card and asks to try again. Put back, then
// Yes: the survey ends whole on it. No: the session ends, as the box said.
struct NotBackCase {
    const char *what;
    bool bPutBack;
};
void PrintTo(const NotBackCase &c, std::ostream *os) { *os << c.what; }

class CardNotBackTest : public CardImageTest, public ::testing::WithParamInterface<NotBackCase> {};

TEST_P(CardNotBackTest, EndSaysWhatIsOnTheCardAndOffersToTryAgain)
{
    const bool bPutBack = GetParam().bPutBack;
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"away.T61");
    std::string expected = WriteEvents("HEAD", 3);
    expected += WriteEvents("RUN", 20);
    ASSERT_EQ(FlushDataFile(), 1);
    ASSERT_NO_FATAL_FAILURE(PullCard());
    PlatformClearDialogScripts();
    PlatformAnswerDialog(L"MESSAGEOK", 1, true);
    int nAsked = 0;
    PlatformScriptDialog(L"MESSAGEYESNO", [&](HWND box) {
        nAsked++;
        if (bPutBack) PutCardBack();
        PlatformPressDialogButton(box, bPutBack ? 1 : 2);
    });
    // A test that fails here ends: a second question is answered No.
    PlatformAnswerDialog(L"MESSAGEYESNO", 2, true);

    EXPECT_EQ(EndDataFile(1), bPutBack ? 1 : 0);
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(BoxesWith(L"FILE ERROR", L"The card or disk of the data file was taken out.\r\nThe survey on it holds "
                                       L"every record.\r\nPut it back, then Yes to try again.\r\nNo: the session "
                                       L"ends as it is."),
              1);
    EXPECT_EQ(MessageBoxesShown().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(WaitForPulledDeviceGone());
    if (!bPutBack) PutCardBack();
    RemountCard();
    EXPECT_EQ(ReadFileBytes(path), expected);
}

INSTANTIATE_TEST_SUITE_P(End, CardNotBackTest,
                         ::testing::Values(NotBackCase{"PutBackThenYes", true}, NotBackCase{"No", false}),
                         [](const ::testing::TestParamInfo<NotBackCase> &info) { return std::string(info.param.what); });

// A write the full card cannot take: the box says the disk is full.
TEST_F(CardImageTest, WriteOnAFullCardSaysTheDiskIsFull)
{
    Build(INSTRUMENT_EM61MK2, 0);
    OpenFile(L"nospace.T61");
    WriteEvents("HEAD", 3);
    ASSERT_EQ(FlushDataFile(), 1);
    FillCard();
    std::string block;
    for (int i = 0; i < 2000; i++) block += Rec("XFULL");
    EXPECT_EQ(WriteDataRecords(block.data(), 2000), 0);
    EXPECT_EQ(BoxesWith(L"FILE ERROR", kDiskFullText), 1);
    EXPECT_EQ(FileErrors(), 1);
}

// Closing a file whose kept bytes were not written again: the rewrite is tried at close (in place on a full card);
// when even that fails, a box says the file's last records may be missing.
struct CloseCase {
    const char *what;
    bool bCardStillFails;
};
void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.what; }

class CardCloseTest : public CardImageTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CardCloseTest, KeptBytesAreNeverDroppedUntold)
{
    Build(INSTRUMENT_EM61MK2, 0);
    std::string path;
    const std::string expected = KeptBytesOnAFullCard(L"closing.T61", &path);
    PlatformFailFileSyncs(GetParam().bCardStillFails);
    CloseDataFile();
    PlatformFailFileSyncs(false);
    EXPECT_EQ(BoxesWith(L"FILE ERROR", L"The data file could not be completed\r\non the card or disk: its last "
                                       L"records\r\nmay be missing.\r\nThe disk is full."),
              GetParam().bCardStillFails ? 1 : 0);
    RemountCard();
    if (!GetParam().bCardStillFails) {
        EXPECT_EQ(ReadFileBytes(path), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Close, CardCloseTest,
                         ::testing::Values(CloseCase{"RepairedInPlace", false}, CloseCase{"CardStillFails", true}),
                         [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.what); });

// A copy a cut rewrite left beside the file ("name~", here the good one) is never deleted: met when the file is
// opened or before the next rewrite, it is kept where the file chooser shows it, and the operator told.
struct TwinCase {
    const char *what;
    bool bAtOpening;
};
void PrintTo(const TwinCase &c, std::ostream *os) { *os << c.what; }

class CardTwinTest : public CardImageTest, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(CardTwinTest, CopyLeftBesideTheFileIsKeptAndTold)
{
    Build(INSTRUMENT_EM61MK2, 0);
    const std::string path = OpenFile(L"twin.T61");
    std::string expected = WriteEvents("HEAD", 2);
    ASSERT_EQ(FlushDataFile(), 1);
    const std::string twin = expected + Event("GOOD COPY");
    if (GetParam().bAtOpening) {
        CloseDataFile();
        WriteFileBytes(path + "~", twin);
        OpenFile(L"twin.T61");
    } else {
        expected += WriteEvents("RUN", 2);
        PlatformFailFileSyncs(true);
        EXPECT_EQ(FlushDataFile(), 0);
        PlatformFailFileSyncs(false);
        WriteFileBytes(path + "~", twin);
        EXPECT_EQ(BeginDataFileRun(), 1);
    }
    const std::wstring told = L"A copy of the data file was left beside it\r\nby a save that was cut short.\r\nIt is "
                              L"kept as twin_kept1.T61.";
    EXPECT_TRUE(PlatformWaitFor([&] { return BoxesWith(L"WARNING", told) == 1; }, 60000));
    CloseDataFile();
    RemountCard();
    EXPECT_FALSE(std::filesystem::exists(path + "~"));
    EXPECT_EQ(ReadFileBytes(DataPath("twin_kept1.T61")), twin);
    EXPECT_EQ(ReadFileBytes(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Twin, CardTwinTest,
                         ::testing::Values(TwinCase{"AtOpening", true}, TwinCase{"BeforeARewrite", false}),
                         [](const ::testing::TestParamInfo<TwinCase> &info) { return std::string(info.param.what); });

// A file whose last records a power cut left all NUL is appended to after its last real record; a NUL record
// inside the file stays as it is.
TEST_F(CardImageTest, AppendStartsAfterTheLastRecordThatIsNotAllNul)
{
    Build(INSTRUMENT_EM61MK2, 0);
    PlainLine();
    bGpsEnabled = 0;
    PlatformScriptFileChooser(L"C:\\data\\cut.T61");
    ASSERT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_NEW);
    const std::string inside(27, '\0');
    ASSERT_EQ(WriteDataRecords(inside.data(), 1), 1);
    WriteEvents("LAST", 1);
    ASSERT_EQ(FlushDataFile(), 1);
    CloseDataFile();
    const std::string path = DataPath("cut.T61");
    const std::string before = ReadFileBytes(path);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(3 * 27, '\0');
    }
    RemountCard();

    PlatformScriptFileChooser(L"C:\\data\\cut.T61");
    ASSERT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_APPENDED);
    CloseDataFile();
    RemountCard();
    const std::string after = ReadFileBytes(path);
    EXPECT_EQ(after.substr(0, before.size()), before);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), '\0'), 27);
    EXPECT_NE(after[before.size()], '\0');
}

// A power cut after a burst of records crossed a page edge, with the file system's commit before the data's
// write-back: the card holds the file up to the page edge, inside a record, and the records since the last sync may
// read back as NULs. The next File with that name appends after the last record: the part record and the all-NUL
// records before it are cut and the cut synced.
struct PageEdgeCase {
    const char *what;
    int nType;
    const wchar_t *szName;
    int64_t nPageEdge;
    int nLostRecords;  // whole records before the page edge read back as NULs
};
void PrintTo(const PageEdgeCase &c, std::ostream *os) { *os << c.what; }

class CardPageEdgeTest : public CardImageTest, public ::testing::WithParamInterface<PageEdgeCase> {};

TEST_P(CardPageEdgeTest, PartRecordAtAPageEdgeIsCutAndTheSurveyGoesOn)
{
    const PageEdgeCase &c = GetParam();
    Build(c.nType, 0);
    PlainLine();
    bGpsEnabled = 0;
    const int L = DataRecordBytes();
    const std::wstring chosen = std::wstring(L"C:\\data\\") + c.szName;
    PlatformScriptFileChooser(chosen);
    ASSERT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_NEW);
    const std::string path = MapDrivePath(szDataFilePath);
    WriteManyRecords((int)(c.nPageEdge / L) + 20);
    ASSERT_EQ(FlushDataFile(), 1);
    CloseDataFile();
    const std::string written = ReadFileBytes(path);
    ASSERT_NE(c.nPageEdge % L, 0);
    const size_t nLastWhole = (size_t)(c.nPageEdge - c.nPageEdge % L);
    const size_t nKept = nLastWhole - (size_t)c.nLostRecords * (size_t)L;
    ASSERT_GT(written.size(), (size_t)c.nPageEdge);
    ASSERT_EQ(truncate(path.c_str(), (off_t)c.nPageEdge), 0);
    if (c.nLostRecords > 0) LoseFileBytesFrom(path, nKept);
    RemountCard();

    PlatformClearShownDialogs();
    PlatformScriptFileChooser(chosen);
    EXPECT_EQ(CompleteDataFileOpen(nullptr, CreateDataFileDialog(nullptr)), DATAFILE_APPENDED);
    EXPECT_TRUE(MessageBoxesShown().empty());
    CloseDataFile();
    RemountCard();
    const std::string after = ReadFileBytes(path);
    ASSERT_GT(after.size(), nKept);
    EXPECT_EQ(after.substr(0, nKept), written.substr(0, nKept));
    EXPECT_EQ(after.size() % (size_t)L, 0u);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\0'), 0);
    // The appended block follows the last record: its header's first letter in lower case.
    EXPECT_EQ(after.substr(nKept, 3), "zNT");
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CardPageEdgeTest,
    ::testing::Values(PageEdgeCase{"Cs21WholeRecordsBeforeIt", INSTRUMENT_CS21, L"edge.R21", 4096, 0},
                      PageEdgeCase{"Cs21NulRecordsBeforeIt", INSTRUMENT_CS21, L"edge.R21", 4096, 5},
                      PageEdgeCase{"Em61Mk2SecondPageEdge", INSTRUMENT_EM61MK2, L"edge.T61", 8192, 3}),
    [](const ::testing::TestParamInfo<PageEdgeCase> &info) { return std::string(info.param.what); });

// Records written while a sync runs (a slow card's, held here) are synced right after it, not after the rest
// between two syncs (made an hour here, so that only the sync at once can cover them).
TEST_F(CardImageTest, RecordsWrittenDuringASyncAreSyncedAtOnce)
{
    Build(INSTRUMENT_EM61MK2, 0);
    OpenFile(L"burst.T61");
    HeldSync held;
    SetDataFileSyncs(1);
    std::string expected = WriteEvents("HEAD", 3);
    ASSERT_TRUE(PlatformWaitFor([&] { return held.Entered(); }, 60000));
    SetDataFileSyncRest(3600 * 1000);
    expected += WriteEvents("LINE", 5);
    held.Release();
    EXPECT_TRUE(PlatformWaitFor([&] { return DataFileSyncedSize() == (long long)expected.size(); }, 60000))
        << DataFileSyncedSize() << " of " << expected.size();
    SetDataFileSyncRest(1000);
    EXPECT_EQ(bDataFileWriteFailed.load(), 0);
}

}  // namespace
