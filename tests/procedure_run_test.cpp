// The running procedure's owner: every procedure cancelled by the session puts back what it saved and leaves its
// state zero, and the GPS reader a calibration held runs again exactly when it was held.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "logscreen/procedure_run.h"
#include "platform/platform.h"
#include "processing/conductivity_handlers.h"
#include "processing/em384_handler.h"
#include "processing/em61lx2_handler.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61mk2_handler.h"

namespace {

const double kOffsets[4] = {38.69, -2.5, 7.25, 1.0};
const double kPrevOffsets[4] = {11.5, 0.0, -3.25, 4.0};
const double kCoefficients[12] = {1.5, -1, 2.5, -2, 3.5, -3, 4.5, -4, 5.5, -5, 6.5, -6};

class ProcedureRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nRecordingState = -1;
        bInstrumentLinkGivenUp = 0;
        nEm61ProcedureState = 1;
        nCalProcedureState = 0;
        memcpy(adOffset, kOffsets, sizeof kOffsets);
        memcpy(adPrevOffset, kPrevOffsets, sizeof kPrevOffsets);
        dFilterRatioLeft = 2.25;
        dFilterRatioRight = 1.75;
        memcpy(adCalibration, kCoefficients, sizeof kCoefficients);
    }
    void TearDown() override
    {
        CancelRunningProcedure();
        hGpsThread = INVALID_HANDLE_VALUE;
        hGpsPort = INVALID_HANDLE_VALUE;
    }
};

// A procedure started and part run, as its handler leaves it: the first nulling frame has cleared the offsets, a
// calibration has cleared its coefficients and summed readings.
struct Started {
    const char *name;
    int instrument;
    void (*start)();
    SessionProcedure kind;
};
void PrintTo(const Started &s, std::ostream *os) { *os << s.name; }

void MidNulling()
{
    BeginProcedure(PROCEDURE_NULLING);
    nProcedureCount = 20;
    memcpy(adPrevOffset, adOffset, sizeof adPrevOffset);  // as its first reading does
    for (double &d : adOffset) d = 0.0;
}
void MidFilterCalibration()
{
    BeginProcedure(PROCEDURE_FILTER_CALIBRATION);
    nProcedureCount = 30;
    nEm61ProcedureState = -3;  // in its second part
    for (double &d : adOffset) d = 0.0;
    dFilterRatioLeft = 9.0;
}
void MidEm38Mk2Calibration()
{
    for (int e = 0; e < 12; e += 2) {
        adCalibrationBackup[e] = adCalibration[e];
        adCalibration[e] = 0.0;
    }
    nCalProcedureState = -1;
    nCalPhase = 2;
    nEm38Mk2CalStep = 0;
    nCalSampleCount = 33;
    adCalSum[10] = 99.0;
}
void MidEm384Calibration()
{
    nInstrumentType = INSTRUMENT_EM384;
    memcpy(adCalibrationBackup, adCalibration, sizeof kCoefficients);
    memset(adCalibration, 0, sizeof kCoefficients);
    nCalProcedureState = -1;
    nCalPhase = 2;
    nCalStep = 8;
    nCalSampleCount = 4;
}
void MidDrift()
{
    nCalProcedureState = -3;
    nDriftCount = 7;
    adCalSum[0] = 5.0;
}

class CancelPutsBack : public ProcedureRunTest, public ::testing::WithParamInterface<Started> {};

TEST_P(CancelPutsBack, SavedValuesBackAndNothingRunning)
{
    const Started s = GetParam();
    nInstrumentType = s.instrument;
    s.start();
    ASSERT_EQ(RunningProcedure(), s.kind);
    CancelRunningProcedure();
    EXPECT_EQ(RunningProcedure(), PROCEDURE_NONE);
    EXPECT_EQ(memcmp(adOffset, kOffsets, sizeof kOffsets), 0);
    EXPECT_EQ(memcmp(adPrevOffset, kPrevOffsets, sizeof kPrevOffsets), 0);
    EXPECT_DOUBLE_EQ(dFilterRatioLeft, 2.25);
    EXPECT_DOUBLE_EQ(dFilterRatioRight, 1.75);
    EXPECT_EQ(memcmp(adCalibration, kCoefficients, sizeof kCoefficients), 0);
    EXPECT_EQ(nProcedureCount, 0);
    EXPECT_EQ(nCalPhase, 0);
    EXPECT_EQ(nEm38Mk2CalStep, 0);
    EXPECT_EQ(nCalStep, 0);
    EXPECT_EQ(nCalSampleCount, 0);
    EXPECT_EQ(nDriftCount, 0);
    for (double d : adCalSum) EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(CommandGreyed(COMMAND_GO));
    EXPECT_FALSE(CommandGreyed(COMMAND_QUICK_LINE));
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, CancelPutsBack,
    ::testing::Values(Started{"em61mk2_nulling", INSTRUMENT_EM61MK2, MidNulling, PROCEDURE_NULLING},
                      Started{"em61lx2_nulling", INSTRUMENT_EM61LX2, MidNulling, PROCEDURE_NULLING},
                      Started{"em61lx2_filter_calibration", INSTRUMENT_EM61LX2, MidFilterCalibration,
                              PROCEDURE_FILTER_CALIBRATION},
                      Started{"em38mk2_calibration", INSTRUMENT_EM38MK2, MidEm38Mk2Calibration, PROCEDURE_CALIBRATION},
                      Started{"em384_calibration", INSTRUMENT_EM384, MidEm384Calibration, PROCEDURE_CALIBRATION},
                      Started{"em384_drift", INSTRUMENT_EM384, MidDrift, PROCEDURE_DRIFT}),
    [](const ::testing::TestParamInfo<Started> &info) { return std::string(info.param.name); });

// "&Go" and "&QLine" wait while a nulling or filter calibration runs and in a session without its instrument link;
// under a calibration of the conductivity meters "&Go" ends it and "&QLine" waits.
TEST_F(ProcedureRunTest, GoAndQuickLineWaitForTheEm61ProceduresAndTheLink)
{
    EXPECT_FALSE(CommandGreyed(COMMAND_GO) || CommandGreyed(COMMAND_QUICK_LINE));
    BeginProcedure(PROCEDURE_NULLING);
    EXPECT_TRUE(CommandGreyed(COMMAND_GO) && CommandGreyed(COMMAND_QUICK_LINE));
    CancelRunningProcedure();
    EXPECT_FALSE(CommandGreyed(COMMAND_GO) || CommandGreyed(COMMAND_QUICK_LINE));
    nCalProcedureState = -1;  // a calibration of the conductivity meters: "&Go" cancels it
    EXPECT_FALSE(CommandGreyed(COMMAND_GO));
    EXPECT_EQ(AnswerForCommand(COMMAND_GO), COMMAND_ENDS);
    EXPECT_TRUE(CommandGreyed(COMMAND_QUICK_LINE));
    CancelRunningProcedure();
    bInstrumentLinkGivenUp = 1;
    EXPECT_TRUE(CommandGreyed(COMMAND_GO) && CommandGreyed(COMMAND_QUICK_LINE));
    bInstrumentLinkGivenUp = 0;
}

// Once the result is committed (saved or accepted), the session's cancel keeps it; a new start after it is
// committed from nothing.
TEST_F(ProcedureRunTest, CancelAfterTheCommitKeepsTheResult)
{
    nInstrumentType = INSTRUMENT_EM38MK2;
    MidEm38Mk2Calibration();
    adCalibration[0] = 42.0;  // the offsets the calibration saved and wrote
    CommitProcedure();
    EXPECT_TRUE(ProcedureCommitted());
    CancelRunningProcedure();
    EXPECT_EQ(RunningProcedure(), PROCEDURE_NONE);
    EXPECT_DOUBLE_EQ(adCalibration[0], 42.0);
    EXPECT_FALSE(ProcedureCommitted());

    nInstrumentType = INSTRUMENT_EM61MK2;
    BeginProcedure(PROCEDURE_NULLING);
    EXPECT_FALSE(ProcedureCommitted());
    for (double &d : adOffset) d = 0.0;
    CancelRunningProcedure();
    EXPECT_EQ(memcmp(adOffset, kOffsets, sizeof kOffsets), 0);
}

// The gate: a start while nothing runs passes; while one runs it is refused (the box that says why is the logging
// screen's, shown in the program's tests) and nothing changes.
TEST_F(ProcedureRunTest, StartRefusedWhileAnotherRuns)
{
    nInstrumentType = INSTRUMENT_EM61LX2;
    EXPECT_EQ(SessionCommandMayRun(COMMAND_CALIBRATION), 1);
    BeginProcedure(PROCEDURE_NULLING);
    nProcedureCount = 7;
    PlatformAnswerDialog(L"INFORMATION", 1);
    EXPECT_EQ(SessionCommandMayRun(COMMAND_CALIBRATION), 0);
    PlatformClearDialogScripts();
    EXPECT_EQ(RunningProcedure(), PROCEDURE_NULLING);
    EXPECT_EQ(nProcedureCount, 7);
    CancelRunningProcedure();
    EXPECT_EQ(SessionCommandMayRun(COMMAND_CALIBRATION), 1);
}

std::atomic<int> gReaderRan{0};
DWORD MarkReaderRan(void *)
{
    gReaderRan = 1;
    return 0;
}

// The GPS reader held by a calibration runs again when the session cancels it; one the procedure never held (the
// session's own parking) is left alone.
TEST_F(ProcedureRunTest, HeldGpsReaderRunsAgainOnlyWhenTheProcedureHeldIt)
{
    for (int bHeld = 0; bHeld < 2; bHeld++) {
        SCOPED_TRACE(bHeld ? "held by the calibration" : "parked by someone else");
        gReaderRan = 0;
        HANDLE hThread = CreateThread(nullptr, 0, MarkReaderRan, nullptr, CREATE_SUSPENDED, nullptr);
        ASSERT_TRUE(hThread && hThread != INVALID_HANDLE_VALUE);
        hGpsThread = hThread;
        hGpsPort = (HANDLE)&gReaderRan;  // a port that is open
        nInstrumentType = INSTRUMENT_EM38MK2;
        nCalProcedureState = -1;
        if (bHeld) HoldGpsForProcedure();
        CancelRunningProcedure();
        EXPECT_EQ(WaitForSingleObject(hThread, bHeld ? 5000 : 200) == WAIT_OBJECT_0, bHeld == 1);
        EXPECT_EQ(gReaderRan.load(), bHeld);
        hGpsPort = INVALID_HANDLE_VALUE;
        if (!bHeld) ResumeThread(hThread);
        WaitForSingleObject(hThread, 5000);
        CloseHandle(hThread);
        hGpsThread = INVALID_HANDLE_VALUE;
    }
}

}  // namespace
