// The real program's data file when the disk fills up (a small tmpfs as the data folder), when the file or its
// folder is deleted while recording, and when its card is pulled and put back: whole records only, nothing shifted, a
// failure never shown as recording, a deleted file put back with every reading, and the survey going on on the card
// put back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "core/core.h"
#include "core/rates.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "logscreen/logscreen.h"
#include "support/card_image.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

using namespace survey;

namespace {

// The EM61-MK2 streaming fast (one reading per frame) into the logging screen, the data file C:\data\<file> open in
// stand-by.
void MonitorAndOpenFile(const wchar_t *szFile)
{
    UseEmulatorPorts(false);
    nPauseKey = 0;
    nSurveyMode = 0;
    dSampleInterval = 0.05;
    PlatformAnswerDialog(L"MESSAGEOK", 1, true);
    PlatformPressKey('L');
    CHILD_CHECK(nActiveScreen == 1);
    CHILD_CHECK(WaitNormalOperation(15000));
    PlatformScriptFileChooser(szFile);
    PlatformPressKey('F');
    CHILD_CHECK(nRecordingState == -1);
    CHILD_CHECK(IsOpenHandle(hDataFile.load()));
}

long long FileSize(const std::string &path)
{
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : (long long)n;
}

// Counts of the records of a finished file; fails the test on a part record or a record without its line feed.
struct FileCounts {
    int started = 0, paused = 0, readings = 0, other = 0;
};
FileCounts CountRecords(const std::string &bytes)
{
    FileCounts c;
    size_t tail = 0;
    std::vector<Record> recs = SplitRecords(bytes, 27, &tail);
    EXPECT_EQ(tail, 0u) << "the file ends inside a record";
    for (const Record &r : recs) {
        EXPECT_EQ(r.bytes[26], '\n') << "record " << r.index << " shifted: [" << r.bytes << "]";
        if (r.StartsWith("X$STARTED"))
            c.started++;
        else if (r.StartsWith("XPAUSED"))
            c.paused++;
        else if (IsEm61Mk2Reading(r))
            c.readings++;
        else
            c.other++;
    }
    return c;
}

// What the logging screen behind a FILE ERROR box shows: the logging state, the PAUSE button and the "&Go" row, and
// (when the instrument's frames go on arriving behind the box) whether the reading count and the station stood
// still while two frames were handled.
struct ScreenUnderBox {
    int nState = 0;
    bool bPauseShown = true, bGoShown = false, bFramesHandled = false, bCountStill = false;
};

ScreenUnderBox LookUnderBox(bool bFramesGoOn)
{
    ScreenUnderBox s;
    s.nState = nRecordingState;
    s.bPauseShown = IsWindowVisible(hwndPauseButton);
    s.bGoShown = IsWindowVisible(hwndLogButtonsAlt[0]);
    const int nCount = nTotalReadingCount;
    const double dAt = dStation;
    s.bFramesHandled = bFramesGoOn && FramesArrive(10000) && FramesArrive(10000);
    s.bCountStill = nTotalReadingCount == nCount && dStation == dAt;
    return s;
}

class DataFileLossE2e : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
        if (!ramMounted.empty()) umount2(ramMounted.c_str(), MNT_DETACH);
    }
    std::string mounted;
    std::string ramMounted;  // a tmpfs holding a card image
};

// The disk fills while recording: the FILE ERROR box, stand-by, the file at its last whole record. Go while it is
// still full: the box again and stand-by, nothing written. Go after space is freed: recording goes on, every record
// after the tear whole and in place.
TEST_F(DataFileLossE2e, FullDiskDropsToStandByAndGoAfterwardsShiftsNothing)
{
    std::string root = emu::MakeTempRoot("datafile_loss_full");
    std::filesystem::create_directories(root + "/C/data");
    if (mount("tmpfs", (root + "/C/data").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    mounted = root + "/C/data";
    const std::string path = root + "/C/data/full.T61";
    const std::string filler = root + "/C/data/filler.bin";
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 rate 100"));
    ChildResult r = RunProgramInChild(StartIn(root, 0), [&]() {
        MonitorAndOpenFile(L"C:\\data\\full.T61");
        // Each FILE ERROR box looks at the screen behind it before it is answered. The first stands in the handler
        // of the reading that could not be written (its reader waits for it); behind the boxes of Go the readings
        // go on.
        std::vector<ScreenUnderBox> under;
        PlatformClearDialogScripts();
        PlatformScriptDialog(L"FILE ERROR", [&](HWND box) {
            under.push_back(LookUnderBox(!under.empty()));
            PlatformPressDialogButton(box, 1);
        }, true);
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        const long long nOpened = FileSize(path);
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([&] { return FileSize(path) >= nOpened + 10 * 27; }, 15000));

        // Every free page taken: the record that crosses into the next page no longer fits.
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        CHILD_CHECK(fd >= 0);
        std::vector<char> block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
        PlatformClearShownDialogs();
        CHILD_CHECK(PlatformWaitFor([] { return nRecordingState == -1; }, 20000));
        CHILD_CHECK(ShownWith(L"FILE ERROR"));
        CHILD_CHECK(FileSize(path) % 27 == 0);

        // Go on the full disk: told again, stand-by, nothing written.
        PlatformPump(300);
        const long long nStandBy = FileSize(path);
        for (int go = 0; go < 2; go++) {
            PlatformClearShownDialogs();
            PlatformPressKey('G');
            PlatformPump(300);
            CHILD_CHECK(nRecordingState == -1);
            CHILD_CHECK(ShownWith(L"FILE ERROR"));
            CHILD_CHECK(FileSize(path) == nStandBy);
        }
        // The disk-full point and both Go: the screen stood in stand-by behind the box.
        CHILD_CHECK(under.size() == 3);
        for (size_t i = 0; i < under.size(); i++) {
            CHILD_CHECK(under[i].nState == -1);
            CHILD_CHECK(!under[i].bPauseShown);
            CHILD_CHECK(under[i].bGoShown);
            CHILD_CHECK(under[i].bFramesHandled == (i > 0));
            CHILD_CHECK(under[i].bCountStill);
        }

        // Space freed: Go records again after the last whole record.
        CHILD_CHECK(unlink(filler.c_str()) == 0);
        PlatformClearShownDialogs();
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([&] { return FileSize(path) >= nStandBy + 20 * 27; }, 15000));
        PauseAndStop();
        CHILD_CHECK(!ShownWith(L"FILE ERROR"));
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    FileCounts c = CountRecords(ReadFileBytes(path));
    EXPECT_EQ(c.started, 2);
    EXPECT_EQ(c.paused, 1);
    EXPECT_GE(c.readings, 30);
}

// Recording without a pause: each stretch written is synced while recording goes on, by far fewer syncs than
// records.
TEST_F(DataFileLossE2e, RecordingSyncsWhatItWritesWithoutAPause)
{
    std::string root = emu::MakeTempRoot("datafile_loss_synced");
    const std::string path = root + "/C/data/synced.T61";
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 rate 50"));
    ChildResult r = RunProgramInChild(StartIn(root, 0), [&]() {
        Facts facts;
        MonitorAndOpenFile(L"C:\\data\\synced.T61");
        const long nSyncsAtGo = DataFileSyncCount();
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        for (int stretch = 0; stretch < 3; stretch++) {
            CHILD_CHECK(PlatformWaitFor([&] { return FileSize(path) > DataFileSyncedSize(); }, 15000));
            const long long nWritten = FileSize(path);
            CHILD_CHECK(PlatformWaitFor([&] { return DataFileSyncedSize() >= nWritten; }, 15000));
            CHILD_CHECK(nRecordingState == 1);
        }
        facts.Set("syncs", DataFileSyncCount() - nSyncsAtGo);
        facts.Set("readings", nTotalReadingCount);
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_GE(facts.Get("syncs"), 3);
    EXPECT_LT(facts.Get("syncs"), facts.Get("readings"));
    FileCounts c = CountRecords(ReadFileBytes(path));
    EXPECT_EQ(c.started, 1);
    EXPECT_EQ(c.paused, 1);
}

// The data folder deleted while recording: the file is put back with every reading while recording goes on, the
// operator told once.
TEST_F(DataFileLossE2e, DataFolderDeletedWhileRecordingIsPutBackWithEveryReading)
{
    std::string root = emu::MakeTempRoot("datafile_loss_deleted");
    const std::string path = root + "/C/data/gone.P61";
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 rate 50"));
    ChildResult r = RunProgramInChild(StartIn(root, 1), [&]() {
        Facts facts;
        MonitorAndOpenFile(L"C:\\data\\gone.P61");
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 10; }, 15000));
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
        PlatformClearShownDialogs();
        CHILD_CHECK(PlatformWaitFor([&] { return FileSize(path) > 0 && ShownWith(L"WARNING"); }, 15000));
        CHILD_CHECK(nRecordingState == 1);
        const int nAtPutBack = nTotalReadingCount;
        CHILD_CHECK(PlatformWaitFor([&] { return nTotalReadingCount >= nAtPutBack + 10; }, 15000));
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        facts.Set("readings", nTotalReadingCount);
        int nWarnings = 0;
        for (const ShownDialog &d : PlatformShownDialogs()) nWarnings += d.caption == L"WARNING";
        facts.Set("warnings", nWarnings);
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("warnings"), 1);
    FileCounts c = CountRecords(ReadFileBytes(root + "/C/data/gone.P61"));
    EXPECT_EQ(c.started, 1);
    EXPECT_EQ(c.paused, 1);
    // Every counted reading is in the file; a frame older than the start is counted but not written.
    EXPECT_LE(c.readings, facts.Get("readings"));
    EXPECT_GE(c.readings, facts.Get("readings") - 1);
}

// The card pulled in stand-by and put back at the same place (its old device answers nothing any more; the same
// image comes back on a device of its own): Go records on, E&xit ends without a box, and the card holds the survey
// as it was before the pull, byte for byte, followed by the readings recorded after it came back.
TEST_F(DataFileLossE2e, CardPulledAndPutBackInStandByRecordsOnToTheCard)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a card image needs root";
    std::string root = emu::MakeTempRoot("datafile_loss_replug");
    const std::string ram = root + "/card-ram", image = ram + "/card.img", card = root + "/C/data";
    std::filesystem::create_directories(ram);
    std::filesystem::create_directories(card);
    if (mount("tmpfs", ram.c_str(), "tmpfs", 0, "size=24m") != 0) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    ramMounted = ram;
    auto run = [](const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; };
    if (!run("truncate -s 16M '" + image + "' && mkfs.ext4 -q -F -b 4096 '" + image + "' && fallocate -l 16M '" +
             image + "'"))
        GTEST_SKIP() << "cannot make an ext4 image here";
    if (!run("mount -o loop '" + image + "' '" + card + "'")) GTEST_SKIP() << "cannot mount a loop device here";
    mounted = card;
    const std::string path = card + "/replug.T61";
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 rate 50"));
    ChildResult r = RunProgramInChild(StartIn(root, 0), [&]() {
        MonitorAndOpenFile(L"C:\\data\\replug.T61");
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 20; }, 15000));
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        std::ofstream(root + "/before.bin", std::ios::binary) << ReadFileBytes(path);

        // The data folder the file chooser made current is left: only the open file holds the pulled card.
        CHILD_CHECK(chdir(root.c_str()) == 0);
        std::string why;
        const std::string pulled = card_image::Pull(card, &why);
        CHILD_CHECK(!pulled.empty());
        std::ofstream(root + "/pulled.txt") << pulled;
        CHILD_CHECK(card_image::PutBack(image, card));

        PlatformClearShownDialogs();
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        const int nAtGo = nTotalReadingCount;
        CHILD_CHECK(PlatformWaitFor([&] { return nTotalReadingCount >= nAtGo + 20 || nRecordingState != 1; }, 15000));
        CHILD_CHECK(nRecordingState == 1);
        PauseAndStop();
        // No box but the exit question.
        for (const ShownDialog &d : PlatformShownDialogs()) CHILD_CHECK(d.caption == L"Confirm Exit");
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    // What the card holds, read from it afresh once the pulled device is let go.
    std::string pulled;
    std::ifstream(root + "/pulled.txt") >> pulled;
    ASSERT_FALSE(pulled.empty());
    ASSERT_TRUE(card_image::WaitDeviceGone(pulled, 60000));
    ASSERT_EQ(umount2(card.c_str(), 0), 0);
    mounted.clear();
    ASSERT_TRUE(run("mount -o loop '" + image + "' '" + card + "'"));
    mounted = card;
    const std::string before = ReadFileBytes(root + "/before.bin");
    const std::string after = ReadFileBytes(path);
    ASSERT_GT(before.size(), 0u);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    const FileCounts c = CountRecords(after.substr(before.size()));
    EXPECT_EQ(c.started, 1);
    EXPECT_EQ(c.paused, 1);
    EXPECT_GE(c.readings, 20);
}

// Every way out with a data file open ends it the same way. The main window closed by the window manager in
// stand-by: a data file deleted meanwhile is put back with every record and the operator told; after a failed sync
// it is written anew. Either way the program ends with exit code 0 and the file holds every byte written.
struct WindowCloseCase {
    const char *what;
    bool bDeleted;  // the data file deleted in stand-by; else the pause's sync failed
};
void PrintTo(const WindowCloseCase &c, std::ostream *os) { *os << c.what; }

class DataFileWindowCloseE2e : public ::testing::TestWithParam<WindowCloseCase> {};

TEST_P(DataFileWindowCloseE2e, FileOpenInStandByIsKeptWhole)
{
    const WindowCloseCase c = GetParam();
    const std::string root = emu::MakeTempRoot(std::string("datafile_window_close_") + c.what);
    const std::string path = root + "/C/data/closed.R21";
    emu::Emulator dev(root, {"COM4=cs21:static"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_CS21, 0), [&]() {
        UseEmulatorPorts(false);
        nPauseKey = 0;
        CHILD_CHECK(OpenDataFileInStandBy(L"closed"));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 13; }, 15000));
        PlatformClearShownDialogs();
        if (!c.bDeleted) PlatformFailFileSyncs(true);
        PlatformPressKey(kKeySpace);
        PlatformFailFileSyncs(false);
        CHILD_CHECK(nRecordingState == -1);
        CHILD_CHECK(ShownWith(L"FILE ERROR") == !c.bDeleted);
        // Nothing is written in stand-by: the file must end with these bytes.
        const std::string written = ReadFileBytes(path);
        CHILD_CHECK(!written.empty());
        std::ofstream(root + "/written.bin", std::ios::binary) << written;
        if (c.bDeleted) CHILD_CHECK(unlink(path.c_str()) == 0);

        // The boxes of the close are told to the test as they come: the program ends behind them.
        Facts none;
        none.Set("boxes", 0);
        none.Set("putBack", 0);
        CHILD_CHECK(none.Save(FactsPath(root)));
        PlatformClearShownDialogs();
        PlatformClearDialogScripts();
        PlatformScriptDialog(L"MESSAGEOK", [&](HWND box) {
            Facts facts;
            int nBoxes = 0, nPutBack = 0;
            for (const ShownDialog &d : PlatformShownDialogs()) {
                nBoxes++;
                nPutBack += d.caption == L"WARNING" && d.text == L"The data file was deleted from the disk.\r\nIt "
                                                                  L"has been written back in its place;\r\nnothing was lost.";
            }
            facts.Set("boxes", nBoxes);
            facts.Set("putBack", nPutBack);
            facts.Save(FactsPath(root));
            PlatformPressDialogButton(box, 1);
        }, true);
        PlatformCloseAsWindowManager(hwndMain);
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("boxes"), c.bDeleted ? 1 : 0);
    EXPECT_EQ(facts.Get("putBack"), c.bDeleted ? 1 : 0);
    const std::string written = ReadFileBytes(root + "/written.bin");
    size_t tail = 0;
    int nReadings = 0;
    for (const Record &rec : SplitRecords(written, 65, &tail)) nReadings += rec.StartsWith("T$PDLM");
    EXPECT_EQ(tail, 0u);
    EXPECT_GE(nReadings, 12);
    ASSERT_TRUE(std::filesystem::exists(path)) << "the data file is gone";
    EXPECT_EQ(ReadFileBytes(path), written);
}

INSTANTIATE_TEST_SUITE_P(Close, DataFileWindowCloseE2e,
                         ::testing::Values(WindowCloseCase{"DeletedInStandBy", true},
                                           WindowCloseCase{"SyncFailedInStandBy", false}),
                         [](const ::testing::TestParamInfo<WindowCloseCase> &info) {
                             return std::string(info.param.what);
                         });

}  // namespace
