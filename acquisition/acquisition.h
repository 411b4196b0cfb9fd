// Serial devices and acquisition: ports, reader and simulator threads, instrument command, tilt meter, GPS monitor.
#pragma once

#include "platform/platform.h"

#include <atomic>
#include <mutex>

// szInstrumentRecord, adwFrameTick, nGpsSentenceCount and nInstrumentCmdReply are declared (and defined) with
// the data-file state for now.
#include "datafile/datafile_state.h"

// ---------------------------------------------------------------------------------------------------------------
// Private messages to the logging screen (both parameters 0; the data waits in the payload buffers, or, for the
// posting readers, travels with the message: GetMessageBytes / GetMessageTick)
// ---------------------------------------------------------------------------------------------------------------
#define WM_EM61MK2_READING (WM_USER + 10)
#define WM_GPS_POSITION (WM_USER + 11)
#define WM_EM31MK2_READING (WM_USER + 12)
#define WM_EM38_READING (WM_USER + 13)
#define WM_EM38MK2_READING (WM_USER + 16)
#define WM_GPS_DOP (WM_USER + 17)
#define WM_EM34_READING (WM_USER + 19)
#define WM_EM61LX2_READING (WM_USER + 20)
#define WM_EM61LX2_DUAL_READING (WM_USER + 21)
#define WM_GRAD601_READING (WM_USER + 22)
#define WM_EM384_READING (WM_USER + 23)
#define WM_TILT_SENTENCE (WM_USER + 24)
#define WM_DUALEM_READING (WM_USER + 25)

// Messages of the GPS monitor window (the monitor also carries calls that reader threads hand to the
// user-interface thread).
#define WM_GPS_MONITOR_LINE (WM_USER + 50)  // posted with the line's bytes
#define WM_RUN_ON_UI_THREAD (WM_USER + 51)  // wParam: void (*)(LPARAM), lParam: its argument; sent

// Reader states.
enum { THREAD_NONE = 0, THREAD_ENDED = 1, THREAD_RUNNING = 2 };

// ---------------------------------------------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------------------------------------------
// INVALID_HANDLE_VALUE means closed; closing a port (and storing the invalid value) ends its reader.
extern std::atomic<HANDLE> hGpsPort, hInstrumentPort, hTiltPort;

int OpenGpsPort();
int OpenInstrumentPort(int bShowError);
int OpenTiltPort();
// device: 0 GPS receiver, 1 instrument, 2 tilt meter. Fills the message buffers and shows MESSAGEOK; returns its
// result. From a reader thread the box is shown by the user-interface thread (the reader waits for it).
int ReportSerialPortError(int nErrorCode, int nPortIndex, int nDevice);
// "COM%d:" for COM1..COM9, "\\.\COM%d" from COM10 on (port index 0-based).
void FormatComPortName(int nPortIndex, wchar_t *szName, size_t nSize);

// Exchanges on one port never interleave: whoever writes a command to a port and waits for its answer holds the
// port's exchange lock (device 0 GPS, 1 instrument, 2 tilt meter). Returns 1 when taken within the time limit; the
// lock is held once the reads that readers had begun are over (a read ends within its time-out, or at once when
// its port closes), so that the answer is the exchange's alone.
int LockPortExchange(int nDevice, DWORD dwWaitMs);
void UnlockPortExchange(int nDevice);
// The instrument port holds bytes its reader has not taken yet: the instrument spoke, whether or not the reader
// was given the time to read them.
bool InstrumentPortHoldsUnreadBytes();
// A reader's read of a port, counted as under way for as long as the object lives and the reader runs: nothing
// is begun (false) while an exchange holds the port, whose bytes a reader never takes. A reader parked meanwhile
// (suspended, at the platform's gate) is no read under way: the count ends before the gate parks it, and its port
// read then returns with no byte, so that it begins again once resumed.
class PortRead {
public:
    explicit PortRead(int nDevice);
    ~PortRead();
    PortRead(const PortRead &) = delete;
    PortRead &operator=(const PortRead &) = delete;
    explicit operator bool() const { return m_bCounted; }

private:
    static void EndOnPark(void *pRead);
    void End();
    int m_nDevice;
    bool m_bCounted = false;
};
// Reads of readers under way on the device now (an exchange that takes the port waits for them).
int PortReadsUnderWay(int nDevice);

// ---------------------------------------------------------------------------------------------------------------
// Instrument command exchange
// ---------------------------------------------------------------------------------------------------------------
// nInstrumentCmdReply: -1 no answer yet, 1 "OK" (triggered), 0 "OV" (streaming).
int SendInstrumentCommand(char c1, char c2, int bReopen);
// A command of the session at a mode change: the reader that reads the port now (hReader, none when invalid) is
// suspended, the port purged and the command sent under one hold of the port's exchange lock, so that no other
// exchange comes between (a re-arm the reader has under way ends first). The same result as SendInstrumentCommand.
// The reader is parked on every path: when the lock does not come in time it is suspended all the same (it parks at
// its next gate, holding nothing, and a try of its own exchange finds it suspended), and nothing is sent (0).
int SendInstrumentCommandParking(HANDLE hReader, char c1, char c2);
// A re-arm of a running instrument, sent by a reader: the same exchange, but only the confirmation that chose the
// decoding mode at the start of the run (nInstrumentCmdReply) confirms; the other one is a failed try, like no
// answer, and never changes the mode. Nothing waiting in the port is purged: every byte the answer windows read
// that is not the answer is kept in pKept (at most nKeptMax, their count in *pnKept) for the reader to frame, so
// that no frame of the instrument is lost to the command. Returns 1 when confirmed, 0 when not, -1 when nothing
// more was sent because, at a try's writing (under the port's exchange lock, which the session holds to suspend a
// reader and to send its own command), the calling reader is suspended or the request it serves no longer holds
// (pfRequestHolds, when given, returns 0).
int SendInstrumentReArm(char c1, char c2, int (*pfRequestHolds)() = nullptr, unsigned char *pKept = nullptr,
                        int nKeptMax = 0, int *pnKept = nullptr);

// ---------------------------------------------------------------------------------------------------------------
// Instrument readers
// ---------------------------------------------------------------------------------------------------------------
extern std::atomic<int> nInstrumentRecordLength;  // 12
extern std::atomic<int> nFrameCount, nFrameDecimation;  // 0, 1
extern std::atomic<int> nFramesPerSound;                // 6
extern std::atomic<DWORD> dwInstrumentDataTick;
extern std::atomic<int> nInstrumentThreadState, nGpsThreadState, nTiltThreadState;
extern std::atomic<int> bInstrumentIdle, bConnLostNoticeShown;
// 1 while the link watch opens again a port whose device went away: the instrument readers wait for the port
// instead of ending. StopInstrumentReaders clears it.
extern std::atomic<int> bInstrumentPortLost;

// What the readers report to the link watch (logscreen/link_watch.cpp), the one owner of the instrument link's
// state; they never begin or end a break themselves.
// - nInstrumentDataCount: frames and sentences a reader accepted (and simulated frames), counted up at each one.
//   Only a change of it ends a break; a byte that is no part of an accepted frame never does.
// - dwInstrumentHeardTick: the tick of the last frame or sentence a reader accepted, or of a reader's return to
//   the port (when it starts listening, comes back from waiting for the logging screen, or from a re-arm, whose
//   answer gives the instrument a second to start again: a tick ahead of now). Silence is measured from it: bytes
//   read that make no frame are silence; bytes still waiting unread in the port are not (the watch looks there).
// - dwInstrumentDataTick: the link's own clock (the last frame accepted, or the watch's request of a triggered
//   reading); never a frame's stamp: a frame handed over carries its own arrival in adwFrameTick[0] (or with the
//   posted message).
// - nInstrumentScreenWaits: readers now waiting for the logging screen to take a reading (time that is no silence).
extern std::atomic<unsigned> nInstrumentDataCount;
extern std::atomic<DWORD> dwInstrumentHeardTick;
extern std::atomic<int> nInstrumentScreenWaits;

// The re-arm the link watch asks of one instrument reader: the reader the session runs now (the main reader
// hInstrumentThread, or the EM61-MK2's wheel reader hInstrumentThread2) with the command of the run's mode ("H" and
// the second byte). Only the watch asks and withdraws; only the reader addressed takes the request, sends the
// command (unless the session has parked it: then it leaves the request and goes to its gate) and reports whether
// the instrument answered.
enum InstrumentReaderRole { READER_MAIN = 1, READER_WHEEL = 2 };
enum ReArmState { REARM_NONE = 0, REARM_ASKED, REARM_SENDING, REARM_ANSWERED, REARM_UNANSWERED };
// nCause: the watch's number of the cause the re-arm serves (a break begun, a port lost); the answer keeps it
// (InstrumentReArmBreak). bGivesWay: the request holds only while no frame has been accepted since it was asked
// (the instrument spoke again: the reader reads it instead). Either way the reader reads what waits in the port
// before it takes the request, and the exchange purges nothing.
void AskInstrumentReArm(int nReader, char chSecond, unsigned nCause, bool bGivesWay);
// A request no reader has taken yet is dropped; one under way goes on to its answer.
void WithdrawInstrumentReArm();
// A mode change of the session (Go, Pause): a request not taken yet is dropped, and one taken is sent no more (its
// reader finds it so under the exchange lock before it writes).
void EndInstrumentReArmOfMode();
// Back to no request at all (a new session).
void ClearInstrumentReArm();
int InstrumentReArmState();
int InstrumentReArmReader();
char InstrumentReArmCommand();
unsigned InstrumentReArmBreak();
// 1 while a re-arm is asked or under way.
int InstrumentReArmPending();
// Test hook: while on, every instrument reader stops at the given point (before its next read of the port; in the
// wait of a re-arm once its command is answered; the triggered EM61-MK2 reader between the reset of its trigger
// event and its readiness for the next request; in its read, counted as under way, before the platform's gate; with
// a re-arm request taken, before its exchange), as a thread the system does not schedule would;
// nInstrumentReadersHeld counts the readers stopped. Off in the field: a reader only looks at an atomic.
enum ReaderHoldPoint {
    READER_HOLD_AT_READ = 1,
    READER_HOLD_IN_REARM = 2,
    READER_HOLD_BEFORE_IDLE = 4,
    READER_HOLD_IN_READ = 8,
    READER_HOLD_BEFORE_REARM = 16
};
void HoldInstrumentReaders(int nPoint, bool bHold);
extern std::atomic<int> nInstrumentReadersHeld;
// 1 while the instrument readers go on: the port is open, or being found again.
int InstrumentPortInUse();
extern std::atomic<HANDLE> hTriggerEvent;
extern std::atomic<DWORD> dwTriggerWaitMs;  // 55
extern HANDLE hInstrumentThread, hInstrumentThread2, hGpsThread, hTiltThread;
extern int bDualEmFormat;  // build switch: short CS-21 format (minimum sentence length 7)

DWORD TriggeredFrameReaderThread(void *);
DWORD ContinuousFrameReaderThread(void *);
DWORD FrameReaderThreadJK(void *);
DWORD TextFrameReaderThreadB(void *);
DWORD TextFrameReaderThread(void *);
DWORD TextFrameEventReaderThread(void *);
DWORD BinaryFrameReaderThread(void *);
DWORD Em384PortThread(void *);
DWORD DualEmPortThread(void *);
DWORD GradPortReaderThread(void *);
DWORD GradAltFormatReaderThread(void *);
// Closes the instrument port (the value becomes invalid), sets the trigger event and resumes hInstrumentThread and
// hInstrumentThread2, so that every instrument reader ends, also one suspended or never resumed. The thread
// handles stay as they are (the caller closes them).
void StopInstrumentReaders();

// ---------------------------------------------------------------------------------------------------------------
// GPS reader and connection break
// ---------------------------------------------------------------------------------------------------------------
extern char szGpsSentence[256];
extern char szGpsPosition[256], szGpsSatellites[256];
extern std::atomic<int> bGpsPositionHeld, bGpsSatellitesHeld, bGpsHoldBusy, bWriteGpsWithReading;
extern std::atomic<DWORD> dwGpsPositionTick, dwGpsSatellitesTick;
// Guards the held sentences (szGpsPosition, szGpsSatellites, their ticks and held flags) between the GPS reader,
// which refreshes them, and the screen, which writes them when a manual station is accepted.
extern std::mutex mtxGpsHeld;
extern std::atomic<int> bGpsNoChecksum;
extern std::atomic<DWORD> dwGpsSentenceStartTick, dwGpsSentenceTick, dwGpsDataTick, dwGpsLastAcceptedTick;
extern int nGpsIntervalMs;  // 910
extern std::atomic<int> nGpsPositionCount;
// The starter sets bGpsThreadRun to 1 before the reader first runs; clearing it (StopGpsNmeaReader) ends the
// reader, which then closes the GPS port itself.
extern std::atomic<int> bGpsThreadRun, bGpsConnBroken;
extern std::atomic<int> bGpsSimulatorRun, bInstrumentSimulatorRun, bTextSimulatorRun;

DWORD GpsNmeaReaderThread(void *);
int HandleGpsConnectionBreak();
// Sets bGpsThreadRun and creates the GPS reader suspended into hGpsThread; returns 1 on success.
int StartGpsNmeaReader();
// Clears bGpsThreadRun and lets a suspended reader run to its end (it closes the port when it leaves).
void StopGpsNmeaReader();
// A GPS reader held for a while (a calibration) parks at its next read; returns 0 when it has no open port and
// thread (nothing held). Its release empties the port first (what the receiver sent meanwhile is from another
// place and would be stamped as read now), makes the reader drop a sentence it had begun, starts the silence watch
// afresh and then lets it run: its first sentence after the release is a fresh one.
int HoldGpsReader();
void ReleaseGpsReader();
// A reading recorded in the manual survey mode (an accepted EM34-3 station, a press of any other instrument's
// record switch): unless the reader still owes the position after the last one (bWriteGpsWithReading), the held
// position sentence is written (flag "p", counted as a position) with the held satellite sentence, and the reader
// then writes the next position once. Called on the screen's thread before the reading's records; returns 1 when
// it wrote (or had nothing held to write), 0 outside the manual mode or while the reader still owes one.
int WriteHeldGpsWithReading();

// ---------------------------------------------------------------------------------------------------------------
// Tilt meter
// ---------------------------------------------------------------------------------------------------------------
extern char szTilt[256];
extern std::atomic<DWORD> dwTiltTick;
extern int nTiltRollField, nTiltPitchField;  // 5, 6
extern double dTiltCorrectionFactor;          // 0.0 or 1.0
extern double dTiltCorrectionRoll, dTiltCorrectionPitch;

int SetTiltOutputRate(int nRateIndex);
DWORD TiltReaderThread(void *);
// Closes the tilt port and resumes hTiltThread, so that the tilt reader ends in every state.
void StopTiltReader();
LRESULT ProcessTiltSentence(HWND, UINT, WPARAM, LPARAM);
int WriteRawLineRecord(const char *szText, char chKind);

// ---------------------------------------------------------------------------------------------------------------
// Simulators
// ---------------------------------------------------------------------------------------------------------------
DWORD GpsSimulatorThread(void *);
DWORD InstrumentSimulatorThread(void *);
DWORD Em384SimulatorThread(void *);
DWORD DualEmSimulatorThread(void *);
DWORD GradSimulatorThread(void *);

// ---------------------------------------------------------------------------------------------------------------
// GPS monitor
// ---------------------------------------------------------------------------------------------------------------
extern wchar_t szGpsMonitorLine[256];
extern wchar_t szGpsCommandText[100];
extern std::atomic<int> bGpsMonitorPaused, bGpsMonitorStop;
extern int bGpsMonitorListing, nGpsMonitorDefaultButton;
extern int nGpsMonitorMaxLines;  // the list keeps the last 5000 lines

int RegisterGpsMonitorClass(HINSTANCE inst);
LRESULT MonitorGPSWndProc(HWND, UINT, WPARAM, LPARAM);
DWORD GpsMonitorReaderThread(void *);
void CloseGpsPort();
LRESULT GpsMonitorCommand(HWND, UINT, WPARAM, LPARAM);
LRESULT CreateGpsMonitorControls(HWND, UINT, WPARAM, LPARAM);
LRESULT PaintGpsMonitor(HWND, UINT, WPARAM, LPARAM);
LRESULT FocusGpsMonitor(HWND, UINT, WPARAM, LPARAM);
LRESULT ListGpsMonitorLine(HWND, UINT, WPARAM, LPARAM);  // WM_GPS_MONITOR_LINE
LRESULT RunHandedOverCall(HWND, UINT, WPARAM, LPARAM);   // WM_RUN_ON_UI_THREAD
// Main-menu command 5 "GPS M&onitoring": opens the GPS port and starts the monitor reader (GPS enabled), then
// shows the monitor in place of the main-menu buttons. Returns 1 when the monitor is shown.
int StartGpsMonitoring();

// Runs fn(arg) on the user-interface thread and waits for it (directly when already there). Readers use it for
// the drawing and message boxes they must not do themselves.
void RunOnUserInterfaceThread(void (*fn)(LPARAM), LPARAM arg);
