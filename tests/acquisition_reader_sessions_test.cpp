// Instrument readers across a stop and the next start: a reader held up in its send when the port was closed ends
// even when the next session has opened the port again, and leaves the new reader alone on it; a reader still in
// the wait of its re-arm when the session stops writes nothing of its link state into the next session.
#include "acquisition_test_support.h"

#include "core/settings.h"
#include "logscreen/logscreen.h"
#include "support/bounded_waits.h"

#include <chrono>
#include <ostream>
#include <thread>

using namespace acqtest;

namespace {

struct SessionCase {
    const char *name;
    int instrumentType;
    THREADPROC proc;
    std::string first, second;  // two sentences sent back to back in the new session
};

void PrintTo(const SessionCase &c, std::ostream *os) { *os << c.name; }

class ReaderSessions : public ::testing::TestWithParam<SessionCase> {
protected:
    void SetUp() override
    {
        InitAcquisitionTestWindows();
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        nInstrumentPort = 3;
        nFrameDecimation = 1;
        nFrameCount = 0;
        nRecordingState = 0;
        ClearInstrumentReArm();
        ReceivedMessages().clear();
    }
    void TearDown() override
    {
        HANDLE h = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        PlatformClearDialogScripts();
    }
};

TEST_P(ReaderSessions, AReaderOfAnEndedSessionLeavesTheReopenedPortToTheNewReader)
{
    const SessionCase &c = GetParam();
    nInstrumentType = c.instrumentType;
    PortRoot root;
    const int m = root.AddPty(4);
    ASSERT_GE(m, 0);
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    long nReads = PlatformPortReadCount();
    HANDLE hOld = CreateThread(nullptr, 0, c.proc, nullptr, 0, nullptr);
    ASSERT_NE(hOld, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return PlatformPortReadCount() > nReads; }, kReaderEventBoundMs));
    // The user-interface thread serves nothing now: the reader waits in the send of its sentence.
    ASSERT_TRUE(WriteBytes(m, c.first));
    ASSERT_TRUE(bounded_waits::Eventually([] { return PlatformSentMessagesWaiting() > 0; }));

    // The session stops; the next one opens the port and starts its reader before the old send is served.
    StopInstrumentReaders();
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    nReads = PlatformPortReadCount();
    HANDLE hNew = CreateThread(nullptr, 0, c.proc, nullptr, 0, nullptr);
    ASSERT_NE(hNew, nullptr);
    EXPECT_TRUE(ThreadEnds(hOld)) << "the old session's reader goes on reading the new port";
    CloseHandle(hOld);
    ASSERT_TRUE(WaitUntil([&] { return PlatformPortReadCount() > nReads; }, kReaderEventBoundMs));

    // The new session's sentences reach the window each once, in order, whole.
    ReceivedMessages().clear();
    ASSERT_TRUE(WriteBytes(m, c.first + c.second));
    EXPECT_TRUE(WaitUntil([] { return ReceivedMessages().size() >= 2; }, kReaderEventBoundMs));
    PlatformPump(100);
    std::vector<Received> got = ReceivedMessages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes + "\r\n", c.first);
    EXPECT_EQ(got[1].bytes + "\r\n", c.second);

    HANDLE h = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(ThreadEnds(hNew));
    CloseHandle(hNew);
}

// The EM61 reader re-arms its instrument ("H","X" answered "OV") and is still in the wait after it when the session
// stops and the next one resets the link: the re-arm's answer and the reader's return to the port belong to the
// ended session, and the new session's request state and silence measure stay as its reset left them.
TEST_F(ReaderSessions, AReArmOfAnEndedSessionIsNotStoredIntoTheNext)
{
    nInstrumentType = INSTRUMENT_EM61MK2;
    nInstrumentCmdReply = 0;
    PortRoot root;
    const int m = root.AddPty(4);
    ASSERT_GE(m, 0);
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    const long nReads = PlatformPortReadCount();
    HANDLE hOld = CreateThread(nullptr, 0, ContinuousFrameReaderThread, nullptr, 0, nullptr);
    ASSERT_NE(hOld, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return PlatformPortReadCount() > nReads; }, kReaderEventBoundMs));
    HoldInstrumentReaders(READER_HOLD_IN_REARM, true);
    AskInstrumentReArm(READER_MAIN, 'X', 7, true);
    EXPECT_EQ(ReadMaster(m, 2), "HX");
    ASSERT_TRUE(WriteBytes(m, "OV"));
    ASSERT_TRUE(WaitUntil([] { return nInstrumentReadersHeld > 0; }, kReaderEventBoundMs));
    EXPECT_EQ(InstrumentReArmState(), REARM_SENDING);

    // The session stops; the next one resets its link state and opens the port again.
    StopInstrumentReaders();
    ClearInstrumentReArm();
    const DWORD dwNewSilence = GetTickCount() - 5000;
    dwInstrumentHeardTick = dwNewSilence;
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    HoldInstrumentReaders(READER_HOLD_IN_REARM, false);
    EXPECT_TRUE(ThreadEnds(hOld));
    CloseHandle(hOld);
    EXPECT_EQ(InstrumentReArmState(), REARM_NONE) << "the ended session's answer stored into the new one";
    EXPECT_EQ(dwInstrumentHeardTick.load(), dwNewSilence) << "the ended session's reader restarted the silence";
    HANDLE h = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(
    SentenceReaders, ReaderSessions,
    ::testing::Values(SessionCase{"cs21", INSTRUMENT_CS21, DualEmPortThread, "$PDLM1,112345.1,250.0,-12.0\r\n",
                                  "$PDLM2,112345.1,400.0,-6.0\r\n"},
                      SessionCase{"grad601", INSTRUMENT_GRAD601, GradPortReaderThread, "$PBAR,+12.3,+45.6\r\n",
                                  "$PBAR,+78.9,+10.1\r\n"}),
    [](const ::testing::TestParamInfo<SessionCase> &info) { return std::string(info.param.name); });

}  // namespace
