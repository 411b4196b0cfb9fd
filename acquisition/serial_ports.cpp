// Serial ports of the GPS receiver, the instrument and the tilt meter: opening, line settings and port errors.
#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"

#include <cstdio>
#include <cwchar>
#include <condition_variable>
#include <mutex>

// Opens and configures the three serial ports, keeps their handles in atomics that hold
// INVALID_HANDLE_VALUE while a port is closed, and reports open and setup failures in a message
// box. Device numbers are 0 for the GPS receiver, 1 for the instrument and 2 for the tilt meter,
// both in the error texts and in the exchange lock. A command exchange brackets its write and
// reply with LockPortExchange and UnlockPortExchange. A reader brackets each read with a PortRead
// object, so an exchange can wait for reads already begun, and reads begun while it holds the lock
// are not counted.
std::atomic<HANDLE> hGpsPort{INVALID_HANDLE_VALUE};
std::atomic<HANDLE> hInstrumentPort{INVALID_HANDLE_VALUE};
std::atomic<HANDLE> hTiltPort{INVALID_HANDLE_VALUE};

// One exchange lock per device (abPortExchangeBusy, guarded by mtxPortExchange): a command and the wait for its
// answer never interleave with another. Lock order: the exchange lock before the platform's thread gate (the session
// suspends a reader while it holds the exchange lock); mtxPortExchange itself is a leaf, held for a few steps only
// (a reader's read ends its count under it before the gate parks the reader, outside the gate's own lock).
static std::mutex mtxPortExchange;
static std::condition_variable cvPortExchange;
// Set by LockPortExchange and cleared by UnlockPortExchange, indexed by device 0 to 2; a PortRead
// begun while it is set is not counted.
static bool abPortExchangeBusy[3];
static int anPortReadsBegun[3];  // readers' reads under way, per device (never a parked reader's)

// The longest a reader's read of a port lasts (its time-outs, a loaded machine's delay): an exchange that took the
// lock waits for the reads begun before it no longer than this.
static const DWORD dwReadsEndWaitMs = 250;

// Waits up to dwWaitMs for the device's flag to clear and returns 0 on time-out or for a device
// outside 0 to 2. Once it has set the flag, it waits up to dwReadsEndWaitMs for the counted reads
// to end and returns 1 whether or not they have; a 1 must be paired with UnlockPortExchange.
int LockPortExchange(int nDevice, DWORD dwWaitMs)
{
    if (nDevice < 0 || nDevice > 2) return 0;
    std::unique_lock<std::mutex> lock(mtxPortExchange);
    if (!cvPortExchange.wait_for(lock, std::chrono::milliseconds(dwWaitMs),
                                 [nDevice] { return !abPortExchangeBusy[nDevice]; }))
        return 0;
    abPortExchangeBusy[nDevice] = true;
    cvPortExchange.wait_for(lock, std::chrono::milliseconds(dwReadsEndWaitMs),
                            [nDevice] { return anPortReadsBegun[nDevice] == 0; });
    return 1;
}

// The count is read under the lock but is only a snapshot that can change once returned; 0 for a
// device outside 0 to 2.
int PortReadsUnderWay(int nDevice)
{
    if (nDevice < 0 || nDevice > 2) return 0;
    std::lock_guard<std::mutex> lock(mtxPortExchange);
    return anPortReadsBegun[nDevice];
}

// Counts one read unless the device is out of range or an exchange holds its lock. A counted read
// registers EndOnPark with the gate, so parking the thread ends the count and a waiting
// LockPortExchange is not held up by a parked reader.
PortRead::PortRead(int nDevice) : m_nDevice(nDevice)
{
    if (nDevice < 0 || nDevice > 2) return;
    {
        std::lock_guard<std::mutex> lock(mtxPortExchange);
        if (abPortExchangeBusy[nDevice]) return;
        ++anPortReadsBegun[nDevice];
        m_bCounted = true;
    }
    SetThreadParkRelease(EndOnPark, this);
}

PortRead::~PortRead()
{
    // An uncounted read registered nothing, so there is nothing to undo.
    if (!m_bCounted) return;
    // The registration is cleared before End so the gate no longer holds a pointer to this object
    // once it is destroyed.
    SetThreadParkRelease(nullptr, nullptr);
    End();
}

void PortRead::EndOnPark(void *pRead)
{
    static_cast<PortRead *>(pRead)->End();
}

// Ends the count at most once, whether reached from the destructor or from the gate through
// EndOnPark, because m_bCounted is cleared on the first call.
void PortRead::End()
{
    if (!m_bCounted) return;
    m_bCounted = false;
    {
        std::lock_guard<std::mutex> lock(mtxPortExchange);
        --anPortReadsBegun[m_nDevice];
    }
    // Wakes LockPortExchange, whose second wait checks for the count reaching 0.
    cvPortExchange.notify_all();
}

void UnlockPortExchange(int nDevice)
{
    if (nDevice < 0 || nDevice > 2) return;
    {
        std::lock_guard<std::mutex> lock(mtxPortExchange);
        abPortExchangeBusy[nDevice] = false;
    }
    // Wakes callers of LockPortExchange waiting for this device's flag to clear.
    cvPortExchange.notify_all();
}

// Turns a zero-based index into a port name: index 0 gives COM1:, while index 9 and above use the
// device-namespace form, so index 9 gives \\.\COM10, which Windows needs for ports above COM9.
void FormatComPortName(int nPortIndex, wchar_t *szName, size_t nSize)
{
    int nCom = nPortIndex + 1;
    if (nCom >= 1 && nCom <= 9)
        swprintf(szName, nSize, L"COM%d:", nCom);
    else
        swprintf(szName, nSize, L"\\\\.\\COM%d", nCom);
}

static HANDLE OpenPortByIndex(int nPortIndex)
{
    wchar_t szName[32];
    FormatComPortName(nPortIndex, szName, 32);
    // Share mode 0 opens the port exclusively, so a port held by another process fails here.
    // Without the overlapped flag, reads and writes block up to the port's time-outs.
    return CreateFile(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Port error box
// ---------------------------------------------------------------------------------------------------------------
struct PortErrorCall {
    // Carries the arguments to the user-interface thread and carries nResult back. It lives on
    // ReportSerialPortError's stack, and nResult is read right after RunOnUserInterfaceThread
    // returns.
    int nErrorCode, nPortIndex, nDevice, nResult;
};

// Fills the shared szMessageTitle and szMessageText, choosing the text by Windows error code and,
// for 121, by device. Codes 2, 5, 32 and 121 have their own texts; any other code is shown as a
// number. nResult is 1 only when the dialog ends with 1.
static void ShowPortErrorBox(LPARAM lParam)
{
    PortErrorCall *pCall = (PortErrorCall *)lParam;
    int nCom = pCall->nPortIndex + 1;
    wcscpy(szMessageTitle, L"Serial Port");
    switch (pCall->nErrorCode) {
    case 2:
        swprintf(szMessageText, 256, L"Port COM%d does not exists", nCom);
        break;
    case 5:
        swprintf(szMessageText, 256,
                 L"COM%d is already open by another process, or insufficient permission is provided", nCom);
        break;
    case 32:
        swprintf(szMessageText, 256, L"COM%d is in use by other process", nCom);
        break;
    case 121:
        if (pCall->nDevice == 0)
            swprintf(szMessageText, 256,
                     L"COM%d - A timeout occurred while waiting for a response from the GNSS/RTS (disconnected or "
                     L"powered off, port open but the device not streaming, incorrect settings: baud rate, parity, "
                     L"etc., faulty cabling).",
                     nCom);
        else if (pCall->nDevice == 1)
            swprintf(szMessageText, 256,
                     L"COM%d - A timeout occurred while waiting for a response from the instrument (disconnected or "
                     L"powered off, port open but the device not streaming, or faulty cabling).",
                     nCom);
        else
            swprintf(szMessageText, 256,
                     L"COM%d - A timeout occurred while waiting for a response from the Tiltmeter (disconnected or "
                     L"powered off, port open but the device not streaming, incorrect settings: baud rate, parity, "
                     L"etc., faulty cabling).",
                     nCom);
        break;
    default:
        swprintf(szMessageText, 256,
                 L"Port COM%d cannot be open - Error #%d. For a full list, see Windows System Error Codes.", nCom,
                 pCall->nErrorCode);
        break;
    }
    pCall->nResult = DialogBox(hInst, L"MESSAGEOK", hwndMain, MessageDlgProc) == 1 ? 1 : 0;
}

// Returns the dialog result that ShowPortErrorBox stored, 1 or 0.
int ReportSerialPortError(int nErrorCode, int nPortIndex, int nDevice)
{
    PortErrorCall call = {nErrorCode, nPortIndex, nDevice, 0};
    RunOnUserInterfaceThread(ShowPortErrorBox, (LPARAM)&call);
    return call.nResult;
}

// ---------------------------------------------------------------------------------------------------------------
// Openers
// ---------------------------------------------------------------------------------------------------------------
int OpenGpsPort()
{
    HANDLE h = OpenPortByIndex(nGpsPort);
    if (h == INVALID_HANDLE_VALUE) {
        hGpsPort = INVALID_HANDLE_VALUE;
        ReportSerialPortError((int)GetLastError(), nGpsPort, 0);
        return 0;
    }
    // Asks for 4096-byte input and output queues.
    SetupComm(h, 4096, 4096);

    // Read time-outs of 50 ms between bytes and 50 ms in total, so a read that gets no data
    // returns after about 50 ms.
    COMMTIMEOUTS timeouts = {50, 0, 50, 10, 50};
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    if (!SetCommTimeouts(h, &timeouts) || !GetCommState(h, &dcb)) {
        DWORD dwError = GetLastError();
        CloseHandle(h);
        hGpsPort = INVALID_HANDLE_VALUE;
        ReportSerialPortError((int)dwError, nGpsPort, 0);
        return 0;
    }
    static const DWORD adwGpsBaud[6] = {4800, 9600, 19200, 38400, 57600, 115200};
    // A setting index selects the rate, e.g. nGpsBaud 3 gives 38400, and an index outside 0 to 5
    // falls back to 4800. Parity 1 is even, 2 is odd and anything else is none; data bits 0 means
    // 7, else 8; stop bits 1 means two, else one.
    dcb.BaudRate = (nGpsBaud >= 0 && nGpsBaud <= 5) ? adwGpsBaud[nGpsBaud] : 4800;
    dcb.Parity = nGpsParity == 1 ? EVENPARITY : nGpsParity == 2 ? ODDPARITY : NOPARITY;
    dcb.fParity = dcb.Parity != NOPARITY ? 1 : 0;
    dcb.ByteSize = nGpsDataBits == 0 ? 7 : 8;
    dcb.StopBits = nGpsStopBits == 1 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    if (!SetCommState(h, &dcb)) {
        DWORD dwError = GetLastError();
        CloseHandle(h);
        hGpsPort = INVALID_HANDLE_VALUE;
        ReportSerialPortError((int)dwError, nGpsPort, 0);
        return 0;
    }
    // RTS is dropped and DTR raised explicitly after the state is set. Pending errors and both
    // queues are then cleared, so no stale bytes reach the reader.
    EscapeCommFunction(h, CLRRTS);
    EscapeCommFunction(h, SETDTR);
    DWORD dwErrors = 0;
    ClearCommError(h, &dwErrors, nullptr);
    PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    // The handle is stored only after every setup step, so code testing hGpsPort finds it valid
    // only once the port is configured.
    hGpsPort = h;
    return 1;
}

// The instrument and tilt openers keep a port whose settings the device does not take, but a device that is no
// serial line at all (the line-setting calls fail with ERROR_INVALID_FUNCTION) is not a port: it is closed.
static int LineSettingRefused()
{
    return GetLastError() == ERROR_INVALID_FUNCTION ? 1 : 0;
}

// bShowError only controls whether the box appears for a failed open or a refused line setting;
// both cases return 0.
int OpenInstrumentPort(int bShowError)
{
    HANDLE h = OpenPortByIndex(nInstrumentPort);
    if (h == INVALID_HANDLE_VALUE) {
        hInstrumentPort = INVALID_HANDLE_VALUE;
        if (bShowError) ReportSerialPortError((int)GetLastError(), nInstrumentPort, 1);
        return 0;
    }
    // There is no interval time-out. A read waits 10 ms, plus 10 ms per byte requested when
    // nInstrumentType is negative, so a one-byte read returns within about 10 or 20 ms.
    COMMTIMEOUTS timeouts = {0, (DWORD)(nInstrumentType < 0 ? 10 : 0), 10, 10, 10};
    SetCommTimeouts(h, &timeouts);
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    int bRefused = 0;
    // A failed GetCommState counts as refused only when the error is ERROR_INVALID_FUNCTION;
    // otherwise the fields below are still set and SetCommState is still tried.
    if (!GetCommState(h, &dcb)) bRefused = LineSettingRefused();
    static const DWORD adwInstrumentBaud[5] = {9600, 19200, 38400, 57600, 115200};
    // A baud index outside 0 to 4 leaves dcb.BaudRate as read from the port; e.g. index 2 sets
    // 38400.
    if (nInstrumentBaudIndex >= 0 && nInstrumentBaudIndex <= 4) dcb.BaudRate = adwInstrumentBaud[nInstrumentBaudIndex];
    dcb.Parity = NOPARITY;
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // Any other SetCommState failure is not a refusal, and the port is still kept and reported as
    // open.
    if (!bRefused && !SetCommState(h, &dcb)) bRefused = LineSettingRefused();
    if (bRefused) {
        CloseHandle(h);
        hInstrumentPort = INVALID_HANDLE_VALUE;
        if (bShowError) ReportSerialPortError(ERROR_INVALID_FUNCTION, nInstrumentPort, 1);
        return 0;
    }
    hInstrumentPort = h;
    return 1;
}

int OpenTiltPort()
{
    // Unlike the other openers, a failed open always shows its own message box directly, without
    // an error code.
    HANDLE h = OpenPortByIndex(nTiltPort);
    if (h == INVALID_HANDLE_VALUE) {
        hTiltPort = INVALID_HANDLE_VALUE;
        wchar_t szText[64];
        swprintf(szText, 64, L"Cannot open Tilt port COM%d", nTiltPort + 1);
        ShowMessageDialog(hwndMain, L"MESSAGEOK", L"Serial Port Issue", szText);
        return 0;
    }
    // 10 ms between bytes and 10 ms in total for each read.
    COMMTIMEOUTS timeouts = {10, 0, 10, 10, 10};
    SetCommTimeouts(h, &timeouts);
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    int bRefused = 0;
    if (!GetCommState(h, &dcb)) bRefused = LineSettingRefused();
    static const DWORD adwTiltBaud[6] = {4800, 9600, 19200, 38400, 57600, 115200};
    if (nTiltBaud >= 0 && nTiltBaud <= 5) dcb.BaudRate = adwTiltBaud[nTiltBaud];
    dcb.Parity = NOPARITY;
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    // XON/XOFF flow control runs in both directions. Fields not set here, such as RTS and DTR
    // control, keep the values GetCommState read.
    dcb.fOutX = 1;
    dcb.fInX = 1;
    if (!bRefused && !SetCommState(h, &dcb)) bRefused = LineSettingRefused();
    if (bRefused) {
        CloseHandle(h);
        hTiltPort = INVALID_HANDLE_VALUE;
        // A refusal is always reported, through the shared error box with device 2.
        ReportSerialPortError(ERROR_INVALID_FUNCTION, nTiltPort, 2);
        return 0;
    }
    hTiltPort = h;
    return 1;
}
