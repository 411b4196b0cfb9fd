// Instrument command exchange: two command bytes, and the "OK" or "OV" confirmation with up to three tries.
#include "acquisition/acquisition.h"
#include "core/text.h"

// Longest exchange: three windows of 40 + 1000 ms and a reopening; another sender waits that long for the port.
static const DWORD dwExchangeLockWaitMs = 3600;

bool InstrumentPortHoldsUnreadBytes()
{
    HANDLE hPort = hInstrumentPort;
    DWORD dwErrors = 0;
    COMSTAT stat{};
    return hPort != nullptr && hPort != INVALID_HANDLE_VALUE && ClearCommError(hPort, &dwErrors, &stat) &&
           stat.cbInQue > 0;
}

static void WriteCommandByte(HANDLE hPort, char c)
{
    DWORD dwWritten = 0;
    WriteFile(hPort, &c, 1, &dwWritten, nullptr);
}

// Where the bytes of an answer window that are not the answer go: nowhere (a command of the session, which purged
// the port first), or back to the reader that sent a re-arm (nothing purged).
struct KeptBytes {
    unsigned char *p = nullptr;
    int nMax = 0;
    int *pn = nullptr;
    void Keep(unsigned char b) const
    {
        if (p && pn && *pn < nMax) p[(*pn)++] = b;
    }
};

// The exchange. nRequiredReply -1 takes either confirmation and records it; 0 or 1 takes only that one ("OV" or
// "OK"): the other ends the answer window as a failed try and changes nothing. hPark, when open, is the reader the
// session parks for its command: suspended once the lock is held, before the purge, or when the lock does not come
// (then nothing is sent). A reader's exchange (bFromReader) writes a try only while the session has not suspended
// the reader and the request it serves still holds (pfRequestHolds): otherwise it returns -1. It purges nothing:
// every byte its answer windows read, but the answer, goes back to the reader (kept).
static int ExchangeInstrumentCommand(char c1, char c2, int bReopen, int nRequiredReply, int bFromReader,
                                     int (*pfRequestHolds)() = nullptr, HANDLE hPark = INVALID_HANDLE_VALUE,
                                     const KeptBytes &kept = KeptBytes{})
{
    const bool bPark = hPark != nullptr && hPark != INVALID_HANDLE_VALUE;
    if (!LockPortExchange(1, dwExchangeLockWaitMs)) {
        if (bPark) SuspendThread(hPark);
        return 0;
    }
    auto MayWrite = [bFromReader, pfRequestHolds] {
        return !bFromReader || (!CurrentThreadSuspended() && (!pfRequestHolds || pfRequestHolds()));
    };
    if (bPark) SuspendThread(hPark);
    if (!MayWrite()) {
        UnlockPortExchange(1);
        return -1;
    }
    if (bReopen > 0) {
        HANDLE hOld = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
        if (hOld != INVALID_HANDLE_VALUE) CloseHandle(hOld);
        WaitMilliseconds(70);
        OpenInstrumentPort(1);
        WaitMilliseconds(70);
    }
    HANDLE hPort = hInstrumentPort;
    if (hPort == INVALID_HANDLE_VALUE) {
        UnlockPortExchange(1);
        return 0;
    }
    if (!bFromReader) {
        PurgeComm(hPort, PURGE_TXCLEAR);
        PurgeComm(hPort, PURGE_RXCLEAR);
    }
    int nResult = 0;
    for (int nTry = 0; nTry < 3 && !nResult; ++nTry) {
        if (!MayWrite()) {
            UnlockPortExchange(1);
            return -1;
        }
        WriteCommandByte(hPort, c1);
        WaitMilliseconds(40);
        WriteCommandByte(hPort, c2);
        int bOSeen = 0;
        DWORD dwStart = GetTickCount();
        while (GetTickCount() - dwStart <= 999) {
            unsigned char b = 0;
            DWORD dwRead = 0;
            if (!ReadFile(hPort, &b, 1, &dwRead, nullptr) && hInstrumentPort != hPort) {
                // The port was closed under the exchange (the session stopped): no answer can come.
                UnlockPortExchange(1);
                return 0;
            }
            if (dwRead != 1) continue;
            kept.Keep(b);
            if (b == 'O') {
                bOSeen = 1;
            } else if (b == 'K' || b == 'V') {
                if (bOSeen) {
                    int nReply = b == 'K' ? 1 : 0;
                    if (nRequiredReply >= 0 && nReply != nRequiredReply) break;
                    nInstrumentCmdReply = nReply;
                    nResult = 1;
                    break;
                }
                bOSeen = 0;
            }
        }
    }
    UnlockPortExchange(1);
    return nResult;
}

int SendInstrumentCommand(char c1, char c2, int bReopen)
{
    return ExchangeInstrumentCommand(c1, c2, bReopen, -1, 0);
}

int SendInstrumentCommandParking(HANDLE hReader, char c1, char c2)
{
    return ExchangeInstrumentCommand(c1, c2, 0, -1, 0, nullptr, hReader);
}

int SendInstrumentReArm(char c1, char c2, int (*pfRequestHolds)(), unsigned char *pKept, int nKeptMax, int *pnKept)
{
    int nChosen = nInstrumentCmdReply;
    KeptBytes kept;
    kept.p = pKept;
    kept.nMax = nKeptMax;
    kept.pn = pnKept;
    return ExchangeInstrumentCommand(c1, c2, 0, nChosen == 0 || nChosen == 1 ? nChosen : -1, 1, pfRequestHolds,
                                     INVALID_HANDLE_VALUE, kept);
}
