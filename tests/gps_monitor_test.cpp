// GPS monitor screen: live sentences, pause and go, keys, sending a command, the long-command refusal, exit.
#include "acquisition_test_support.h"

#include "core/settings.h"

using namespace acqtest;

namespace {

// A complete sentence fed to the monitor; the tests expect it listed exactly as sent, with its
// trailing carriage return and line feed removed.
const char kGga[] = "$GPGGA,133524,4336.5940,N,07936.6403,W,8,11,2.0,142.5,M,-35.4,M,,*74";

// Each test starts with the GPS monitor already running on a pseudo-terminal; m_ is the master
// side that the tests write receiver bytes into and read sent commands from.
class GpsMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAcquisitionTestWindows();
        ShowWindow(hwndMain, SW_SHOW);  // the monitor is a child of the shown main window
        // Any MESSAGEOK dialog raised while the monitor starts is answered with 1, so it cannot
        // block the test.
        PlatformClearShownDialogs();
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        bGpsEnabled = 1;
        nGpsPort = 5;
        nGpsBaud = 1;
        // A large limit, so list trimming plays no part in any test that does not lower it.
        nGpsMonitorMaxLines = 5000;
        m_ = root_.AddPty(6);
        ASSERT_GE(m_, 0);
        // Counted after the pseudo-terminal exists but before the port opens, so the exit test can
        // see that the monitor left no descriptor behind.
        nFdsBefore_ = CountOpenDescriptors();
        ASSERT_EQ(StartGpsMonitoring(), 1);
        // 760 is the listing control that the helpers query with LB_GETCOUNT and LB_GETTEXT.
        hList_ = GetDlgItem(hwndGpsMonitor, 760);
        ASSERT_NE(hList_, nullptr);
    }
    void TearDown() override
    {
        // Leaves with X only while the monitor is still screen 2, since some tests have already
        // left it.
        if (nActiveScreen == 2) Key('X');
        PlatformClearDialogScripts();
    }
    void Key(int vk) { SendMessage(hwndGpsMonitor, WM_KEYDOWN, (WPARAM)vk, 0); }
    int Lines() { return (int)SendMessage(hList_, LB_GETCOUNT, 0, 0); }
    std::wstring Line(int i)
    {
        // An out-of-range index makes LB_GETTEXT fail, and the zeroed buffer then gives an empty
        // string, so Line(Lines() - 1) on an empty list is L"".
        wchar_t buf[256] = {};
        SendMessage(hList_, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
        return buf;
    }
    // The default button is read from its BS_DEFPUSHBUTTON style bit, which Tab moves from button
    // to button.
    bool IsDefault(int id) { return SendMessage(GetDlgItem(hwndGpsMonitor, id), BM_GETSTYLE, 0, 0) & BS_DEFPUSHBUTTON; }
    bool Shown(int id) { return IsWindowVisible(GetDlgItem(hwndGpsMonitor, id)); }

    PortRoot root_;
    int m_ = -1;
    int nFdsBefore_ = 0;
    HWND hList_ = nullptr;
};

TEST_F(GpsMonitor, LiveSentencesAreListed)
{
    EXPECT_EQ(nActiveScreen, 2);
    EXPECT_TRUE(IsWindowVisible(hwndGpsMonitor));
    // The leading "noise" comes before the first '$' and must not be listed; both sentences come
    // in one write, so the monitor has to split them at CR LF.
    ASSERT_TRUE(WriteBytes(m_, std::string("noise").append(kGga).append("\r\n$GPGSA,A,3*30\r\n")));
    // The lines are listed by the monitor's reader, not by this thread, so the test polls for up
    // to 3000 ms.
    ASSERT_TRUE(WaitUntil([&] { return Lines() >= 2; }, 3000));
    EXPECT_EQ(Line(0), L"$GPGGA,133524,4336.5940,N,07936.6403,W,8,11,2.0,142.5,M,-35.4,M,,*74");
    EXPECT_EQ(Line(1), L"$GPGSA,A,3*30");
}

TEST_F(GpsMonitor, SilentReceiverShowsNoData)
{
    // Nothing is written, so the only line that can appear is the monitor's own NO DATA.
    ASSERT_TRUE(WaitUntil([&] { return Lines() >= 1; }, 9000));
    EXPECT_EQ(Line(0), L"NO DATA");
}

TEST_F(GpsMonitor, ListKeepsTheMostRecentLines)
{
    nGpsMonitorMaxLines = 3;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteBytes(m_, "$GPTXT," + std::to_string(i) + "\r\n"));
    // Waits for the last line rather than for a count, because the count stops at 3 once trimming
    // begins.
    ASSERT_TRUE(WaitUntil([&] { return Line(Lines() - 1) == L"$GPTXT,4"; }, 3000));
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(Line(0), L"$GPTXT,2");
}

TEST_F(GpsMonitor, PauseStopsTheListingAndGoResumesIt)
{
    // 751 is Pause and 750 is Go; only one of the two is shown at a time.
    EXPECT_TRUE(IsDefault(751));
    Key('P');
    EXPECT_TRUE(Shown(750));
    EXPECT_FALSE(Shown(751));
    EXPECT_TRUE(IsDefault(750)) << "the default moves from Pause to Go";
    EXPECT_EQ(bGpsMonitorPaused.load(), 1);
    ASSERT_TRUE(WriteBytes(m_, std::string(kGga).append("\r\n")));
    // Together with the single line expected after Go, this shows that a sentence arriving while
    // paused is dropped, not held back.
    PlatformPump(400);
    EXPECT_EQ(Lines(), 0);
    // Tab from Send goes to Exit, then to Go (the hidden Pause is skipped).
    Key(VK_TAB);
    EXPECT_TRUE(IsDefault(752));
    Key(VK_TAB);
    EXPECT_TRUE(IsDefault(753));
    Key(VK_TAB);
    EXPECT_TRUE(IsDefault(750));
    Key(VK_RETURN);  // presses Go
    EXPECT_EQ(bGpsMonitorPaused.load(), 0);
    EXPECT_TRUE(Shown(751));
    ASSERT_TRUE(WriteBytes(m_, std::string(kGga).append("\r\n")));
    EXPECT_TRUE(WaitUntil([&] { return Lines() == 1; }, 3000));
}

// The receiver streams on while the listing is paused or a command is sent; the purge drops the bytes in between,
// and with them the sentence the monitor was building: the stream after it never completes that sentence.
struct PurgeCase {
    const char *name;
    // Keys pressed in order between the partial sentence and the rest of the feed.
    std::vector<int> keys;
};

// Makes gtest print the case's name instead of its raw bytes.
void PrintTo(const PurgeCase &c, std::ostream *os) { *os << c.name; }

class GpsMonitorPurge : public GpsMonitor, public ::testing::WithParamInterface<PurgeCase> {
protected:
    // Writes the bytes one at a time, each once the monitor reader has taken the one before (a line at serial pace).
    bool FeedAtSerialPace(const std::string &bytes)
    {
        // Waiting for cbInQue to reach 0 after each byte ensures that the reader has taken "$GPG"
        // into its sentence before the keys are pressed, not left it in the port's queue.
        for (char c : bytes) {
            if (!WriteBytes(m_, std::string(1, c))) return false;
            COMSTAT stat{};
            if (!WaitUntil(
                    [&] {
                        DWORD errors = 0;
                        return ClearCommError(hGpsPort, &errors, &stat) && stat.cbInQue == 0;
                    },
                    3000))
                return false;
        }
        return true;
    }
};

TEST_P(GpsMonitorPurge, SentenceInProgressIsDroppedByThePurge)
{
    // The Send case opens GETGPSMESSAGE; the Pause-then-Go case never does.
    PlatformAnswerDialog(L"GETGPSMESSAGE", IDOK, true);
    ASSERT_TRUE(FeedAtSerialPace("$GPG"));
    for (int key : GetParam().keys) Key(key);
    ASSERT_EQ(bGpsMonitorPaused.load(), 0);
    // The tail continues the earlier "$GPG"; had that fragment survived the purge, the first
    // listed line would be "$GPG34.0,M,,*5C".
    ASSERT_TRUE(FeedAtSerialPace("34.0,M,,*5C\r\n$GPGSA,A,3*30\r\n"));
    // Lines are listed in order: whatever came before the last one is listed once the last one is.
    ASSERT_TRUE(WaitUntil([&] { return Lines() >= 1 && Line(Lines() - 1) == L"$GPGSA,A,3*30"; }, 3000));
    ASSERT_EQ(Lines(), 1) << "first: " << std::string(Line(0).begin(), Line(0).end());
    EXPECT_EQ(Line(0), L"$GPGSA,A,3*30");
    // szGpsSentence must also hold the new sentence, not a join of the fragment and the tail.
    EXPECT_STREQ(szGpsSentence, "$GPGSA,A,3*30");
}

INSTANTIATE_TEST_SUITE_P(PauseGoAndSend, GpsMonitorPurge,
                         ::testing::Values(PurgeCase{"PauseThenGo", {'P', 'G'}}, PurgeCase{"Send", {'S'}}),
                         [](const ::testing::TestParamInfo<PurgeCase> &i) { return std::string(i.param.name); });

TEST_F(GpsMonitor, NumericKeypadAndFunctionKeysPressNothing)
{
    Key(VK_NUMPAD0 + 7);  // 103
    Key(VK_F1);           // 112
    Key(VK_F1 + 3);       // 115
    Key(VK_F1 + 8);       // 120
    // None of these keys pauses the monitor, leaves it or opens a dialog.
    EXPECT_EQ(bGpsMonitorPaused.load(), 0);
    EXPECT_EQ(nActiveScreen, 2);
    EXPECT_TRUE(PlatformShownDialogs().empty());
}

TEST_F(GpsMonitor, SendWritesTheCommandWithCarriageReturnAndLineFeed)
{
    // The dialog's text is left unchanged, so the command read back is the one the dialog opens
    // with.
    PlatformAnswerDialog(L"GETGPSMESSAGE", IDOK);
    Key('S');
    // 21 bytes: the 19 characters of the command plus CR LF.
    std::string got = ReadMaster(m_, 21, 2000);
    EXPECT_EQ(got, "$PASHS,NME,SAT,A,ON\r\n");
    EXPECT_EQ(bGpsMonitorPaused.load(), 0);
    // After a send the default returns to Pause.
    EXPECT_TRUE(IsDefault(751));
    // Cancel sends nothing.
    PlatformAnswerDialog(L"GETGPSMESSAGE", IDCANCEL);
    Key('S');
    EXPECT_EQ(ReadMaster(m_, 1, 300), "");
}

TEST_F(GpsMonitor, CommandLongerThan27CharactersIsRefused)
{
    // One character over the 27-character limit.
    std::wstring text28 = L"$PASHS,NME,GGA,A,ON,0.5,ABCD";
    ASSERT_EQ(text28.size(), 28u);
    PlatformScriptDialog(L"GETGPSMESSAGE", [&](HWND d) {
        // 1203 is the dialog's text field; it is filled before OK is pressed.
        SetDlgItemText(d, 1203, text28.c_str());
        PlatformPressDialogButton(d, IDOK);
    });
    Key('S');
    std::vector<ShownDialog> refusals = DialogsWithText(L"Message too long:\r\n27 characters at most.");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].caption, L"INFORMATION");
    EXPECT_EQ(ReadMaster(m_, 1, 300), "");

    // Exactly at the limit: 27 characters plus CR LF gives the 29 bytes read below.
    std::wstring text27 = text28.substr(0, 27);
    PlatformScriptDialog(L"GETGPSMESSAGE", [&](HWND d) {
        SetDlgItemText(d, 1203, text27.c_str());
        PlatformPressDialogButton(d, IDOK);
    });
    Key('S');
    EXPECT_EQ(ReadMaster(m_, 29, 2000), "$PASHS,NME,GGA,A,ON,0.5,ABC\r\n");
}

TEST_F(GpsMonitor, ExitClosesThePortAndEndsTheReader)
{
    // Taken before exit, because exit sets hGpsThread back to INVALID_HANDLE_VALUE.
    HANDLE hThread = hGpsThread;
    ASSERT_NE(hThread, INVALID_HANDLE_VALUE);
    Key('P');  // paused: the reader must still end
    Key('X');
    EXPECT_EQ(nActiveScreen, 0);
    EXPECT_FALSE(IsWindowVisible(hwndGpsMonitor));
    EXPECT_EQ(hGpsPort.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(hGpsThread, INVALID_HANDLE_VALUE);
    // Both flags are cleared, so the next start neither stops at once nor starts paused.
    EXPECT_EQ(bGpsMonitorStop.load(), 0);
    EXPECT_EQ(bGpsMonitorPaused.load(), 0);
    EXPECT_TRUE(DialogsWithText(L"cannot be closed").empty());
    // The port and thread handles are released: the descriptor count matches the count taken
    // before the start.
    EXPECT_EQ(CountOpenDescriptors(), nFdsBefore_);
    // The port is free again.
    EXPECT_EQ(OpenGpsPort(), 1);
    HANDLE h = hGpsPort.exchange(INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(GpsMonitor, FailedPortOpeningKeepsTheStartScreen)
{
    // Leaves the monitor first, so the new start begins from the start screen.
    Key('X');
    // Port 6 now leads to a path that does not exist, so opening it fails.
    root_.LinkTo(6, root_.root() + "/unplugged");
    EXPECT_EQ(StartGpsMonitoring(), 0);
    EXPECT_EQ(nActiveScreen, 0);
    EXPECT_EQ(DialogsWithText(L"Port COM6 does not exists").size(), 1u);
}

}  // namespace
