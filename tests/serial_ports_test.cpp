// Port openers and port errors: names, line settings, missing and busy devices, devices that are no serial line.
#include "acquisition_test_support.h"

#include "core/settings.h"

#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

using namespace acqtest;

namespace {

// Each test starts with no dialogs shown, a scripted answer for MESSAGEOK boxes, and known
// zero-based port indices. GPS 5 is COM6, instrument 3 is COM4 and tilt 6 is COM7, as the messages
// below show. Each test also starts with known line settings.
class SerialPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAcquisitionTestWindows();
        PlatformClearShownDialogs();
        // With an answer scripted, the message boxes raised by failed openings return at once
        // instead of waiting for an operator.
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        nGpsPort = 5;
        nInstrumentPort = 3;
        nTiltPort = 6;
        nGpsBaud = 1;
        nGpsParity = 0;
        nGpsDataBits = 1;
        nGpsStopBits = 0;
        nInstrumentBaudIndex = 0;
        nTiltBaud = 1;
    }
    void TearDown() override
    {
        // exchange takes each handle and leaves INVALID_HANDLE_VALUE in its place. Each open port
        // is closed once, and the next test finds all three ports closed.
        for (std::atomic<HANDLE> *p : {&hGpsPort, &hInstrumentPort, &hTiltPort}) {
            HANDLE h = p->exchange(INVALID_HANDLE_VALUE);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
        PlatformClearDialogScripts();
    }
};

TEST_F(SerialPorts, ShortNameUpToCom9LongNameFromCom10)
{
    wchar_t szName[32];
    // Indices are zero-based: index 8 gives COM9 in the short form, and index 9 gives COM10, which
    // needs the device-namespace form.
    FormatComPortName(8, szName, 32);
    EXPECT_STREQ(szName, L"COM9:");
    FormatComPortName(9, szName, 32);
    EXPECT_STREQ(szName, L"\\\\.\\COM10");
    FormatComPortName(0, szName, 32);
    EXPECT_STREQ(szName, L"COM1:");

    // Both forms open the linked device.
    PortRoot root;
    // AddPty takes the one-based COM number and returns the master side of a new pseudo-terminal
    // linked under that name; a negative result means none could be made.
    ASSERT_GE(root.AddPty(9), 0);
    ASSERT_GE(root.AddPty(10), 0);
    nGpsPort = 8;
    EXPECT_EQ(OpenGpsPort(), 1);
    nInstrumentPort = 9;
    EXPECT_EQ(OpenInstrumentPort(1), 1);
    EXPECT_NE(hInstrumentPort.load(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(PlatformShownDialogs().empty());
}

TEST_F(SerialPorts, MissingDeviceReportsCode2)
{
    PortRoot root;
    // COM6 becomes a link to a path that does not exist, which the opener reports with the text
    // for code 2.
    root.LinkTo(6, root.root() + "/unplugged");
    EXPECT_EQ(OpenGpsPort(), 0);
    EXPECT_EQ(hGpsPort.load(), INVALID_HANDLE_VALUE);
    std::vector<ShownDialog> shown = PlatformShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].templateName, L"MESSAGEOK");
    EXPECT_EQ(shown[0].caption, L"Serial Port");
    EXPECT_EQ(shown[0].text, L"Port COM6 does not exists");
}

// A folder in place of the port: the operator reads the text of a known code, never a bare errno ("Error #21")
// presented as a code of the other system.
TEST_F(SerialPorts, FolderInPlaceOfThePortReportsAKnownCode)
{
    PortRoot root;
    // A directory named COM6 stands where the device link would be. The operator is shown the same
    // text as for code 5 in the table further down.
    ASSERT_EQ(mkdir((root.root() + "/dev/COM6").c_str(), 0755), 0);
    EXPECT_EQ(OpenGpsPort(), 0);
    EXPECT_EQ(hGpsPort.load(), INVALID_HANDLE_VALUE);
    std::vector<ShownDialog> shown = PlatformShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"COM6 is already open by another process, or insufficient permission is provided");
}

TEST_F(SerialPorts, PortHeldByAnotherProcessReportsCode32)
{
    PortRoot root;
    // The master descriptor stays open so the slave side exists for the whole test.
    int m = root.AddPty(6);
    ASSERT_GE(m, 0);
    std::string slave = ptsname(m);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    // The child opens the slave and takes an exclusive non-blocking flock on it. It reports
    // success through the pipe, then sleeps until killed. _exit leaves it without running the
    // parent's exit handlers or flushing its copied stdio buffers.
    if (child == 0) {
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
        if (write(fds[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // The blocking read makes the parent wait until the child holds the lock, so OpenGpsPort
    // cannot run before the port is taken.
    ASSERT_EQ(read(fds[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(OpenGpsPort(), 0);
    EXPECT_EQ(hGpsPort.load(), INVALID_HANDLE_VALUE);
    // Killing the child and reaping it releases its lock before the port is opened again.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    ASSERT_EQ(DialogsWithText(L"COM6 is in use by other process").size(), 1u);
    // Once the other process let it go, the port opens.
    PlatformClearShownDialogs();
    EXPECT_EQ(OpenGpsPort(), 1);
}

TEST_F(SerialPorts, SecondOpenerInThisProcessIsRefusedToo)
{
    PortRoot root;
    ASSERT_GE(root.AddPty(4), 0);
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    // The first handle is copied before the second attempt so the test can close it itself.
    HANDLE hFirst = hInstrumentPort;
    EXPECT_EQ(OpenInstrumentPort(1), 0);
    EXPECT_EQ(DialogsWithText(L"COM4 is in use by other process").size(), 1u);
    CloseHandle(hFirst);
}

TEST_F(SerialPorts, DeviceThatIsNoSerialLineIsClosedAndReported)
{
    PortRoot root;
    // A regular file with some text in it, linked as both COM6 and COM4, can be opened but is no
    // serial line.
    std::string file = root.root() + "/plain-file";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("not a port", f);
    fclose(f);
    root.LinkTo(6, file);
    root.LinkTo(4, file);
    // Counting descriptors before and after shows that every opening refused after a successful
    // open() closes what it opened.
    int nBefore = CountOpenDescriptors();
    EXPECT_EQ(OpenGpsPort(), 0);
    EXPECT_EQ(hGpsPort.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenInstrumentPort(1), 0);
    EXPECT_EQ(hInstrumentPort.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CountOpenDescriptors(), nBefore) << "a refused port stayed open";
    EXPECT_EQ(DialogsWithText(L"Port COM6 cannot be open - Error #1. For a full list, see Windows System Error Codes.")
                  .size(),
              1u);
    EXPECT_EQ(DialogsWithText(L"Port COM4 cannot be open - Error #1.").size(), 1u);
}

TEST_F(SerialPorts, InstrumentOpenerStaysSilentOnRequest)
{
    PortRoot root;
    root.LinkTo(4, root.root() + "/unplugged");
    // With argument 0 the instrument opener fails without showing any message box.
    EXPECT_EQ(OpenInstrumentPort(0), 0);
    EXPECT_TRUE(PlatformShownDialogs().empty());
}

TEST_F(SerialPorts, TiltOpenerHasItsOwnMessage)
{
    PortRoot root;
    // Tilt index 6 is COM7; the tilt opener uses its own caption and text rather than the shared
    // error table.
    root.LinkTo(7, root.root() + "/unplugged");
    EXPECT_EQ(OpenTiltPort(), 0);
    std::vector<ShownDialog> shown = PlatformShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, L"Serial Port Issue");
    EXPECT_EQ(shown[0].text, L"Cannot open Tilt port COM7");
}

// One row of the error-text table: the error code, the zero-based port index, the device (0 for
// the GPS port and 1 for the instrument, judging by the texts), and the text expected.
struct ErrorTextCase {
    int code, port, device;
    const wchar_t *text;
};

TEST_F(SerialPorts, ErrorTextPerCodeAndDevice)
{
    const ErrorTextCase cases[] = {
        {2, 0, 0, L"Port COM1 does not exists"},
        {5, 1, 1, L"COM2 is already open by another process, or insufficient permission is provided"},
        {32, 9, 0, L"COM10 is in use by other process"},
        {121, 5, 0,
         L"COM6 - A timeout occurred while waiting for a response from the GNSS/RTS (disconnected or powered off, "
         L"port open but the device not streaming, incorrect settings: baud rate, parity, etc., faulty cabling)."},
        {121, 3, 1,
         L"COM4 - A timeout occurred while waiting for a response from the instrument (disconnected or powered off, "
         L"port open but the device not streaming, or faulty cabling)."},
        {1167, 3, 1, L"Port COM4 cannot be open - Error #1167. For a full list, see Windows System Error Codes."},
    };
    for (const ErrorTextCase &c : cases) {
        PlatformClearShownDialogs();
        // ReportSerialPortError returns 1 after showing its single box for every code in the
        // table, known or not.
        EXPECT_EQ(ReportSerialPortError(c.code, c.port, c.device), 1);
        std::vector<ShownDialog> shown = PlatformShownDialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, L"Serial Port");
        // The message buffer holds 255 characters; the long texts are cut there.
        std::wstring expected = std::wstring(c.text).substr(0, 255);
        EXPECT_EQ(shown[0].text, expected) << c.code;
    }
}

TEST_F(SerialPorts, LineSettingsOfTheGpsAndInstrumentPorts)
{
    PortRoot root;
    ASSERT_GE(root.AddPty(6), 0);
    ASSERT_GE(root.AddPty(4), 0);
    // Baud index 7 is past the end of the opener's table, and the port is set to 4800 in its
    // place.
    nGpsBaud = 7;      // outside the table: 4800
    nGpsDataBits = 2;  // 8 data bits
    nGpsStopBits = 2;  // one stop bit
    nGpsParity = 1;    // even
    ASSERT_EQ(OpenGpsPort(), 1);
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(hGpsPort, &dcb));
    EXPECT_EQ(dcb.BaudRate, 4800u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    COMMTIMEOUTS to = {};
    ASSERT_TRUE(GetCommTimeouts(hGpsPort, &to));
    // Reads time out after 50 ms between characters and 50 ms in total.
    EXPECT_EQ(to.ReadIntervalTimeout, 50u);
    EXPECT_EQ(to.ReadTotalTimeoutConstant, 50u);

    // Instrument baud index 5 keeps the port's current rate.
    nInstrumentBaudIndex = 1;
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    ASSERT_TRUE(GetCommState(hInstrumentPort, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    // The first instrument handle is closed before the port is opened again. Otherwise the second
    // opening would be refused as in use, as the test above shows.
    HANDLE h = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
    CloseHandle(h);
    nInstrumentBaudIndex = 5;
    // The pseudo-terminal keeps the 19200 set by the previous opening, and index 5 leaves the rate
    // alone, so 19200 is read back again.
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    ASSERT_TRUE(GetCommState(hInstrumentPort, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
}

// A port opened again takes nothing from its earlier opener: COM9 opened as the tilt meter (XON/XOFF) and closed,
// then left by another program with mark parity, hardware flow control and line editing, opened as the GPS port with
// even parity, then as the instrument port.
TEST_F(SerialPorts, EachOpeningSetsEveryLineFlagFromItsOwnSettings)
{
    PortRoot root;
    int m = root.AddPty(9);
    ASSERT_GE(m, 0);
    // The test's own view of the line, open before the openers take the port.
    int line = open(ptsname(m), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    struct termios tio;
    // Index 8 makes all three openers use COM9.
    nTiltPort = nGpsPort = nInstrumentPort = 8;

    ASSERT_EQ(OpenTiltPort(), 1);
    ASSERT_EQ(tcgetattr(line, &tio), 0);
    EXPECT_TRUE((tio.c_iflag & IXON) && (tio.c_iflag & IXOFF)) << "the tilt meter's flow control";
    // The tilt handle is closed before the flags are changed, so only the test's descriptor is
    // open while it plays the other program.
    CloseHandle(hTiltPort.exchange(INVALID_HANDLE_VALUE));
    ASSERT_EQ(tcgetattr(line, &tio), 0);
    // Flags another program might leave behind: odd and stick parity, RTS/CTS flow control and two
    // stop bits; then parity checking, restart on any character, CR to NL and bit stripping; then
    // canonical mode and echo.
    tio.c_cflag |= PARENB | PARODD | CMSPAR | CRTSCTS | CSTOPB;
    tio.c_iflag |= INPCK | IXANY | ICRNL | ISTRIP;
    tio.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(line, TCSANOW, &tio), 0);

    nGpsParity = 1;  // even
    ASSERT_EQ(OpenGpsPort(), 1);
    ASSERT_EQ(tcgetattr(line, &tio), 0);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | IXANY)) << "no XON/XOFF on the GPS port";
    // A pseudo-terminal takes no parity bit and no character size (the system keeps it at 8 bits, no parity); the
    // flags it does keep say which parity the opener asked for.
    EXPECT_FALSE(tio.c_cflag & PARODD) << "even parity";
    EXPECT_FALSE(tio.c_cflag & CMSPAR) << "plain parity, not stick parity";
    EXPECT_TRUE(tio.c_iflag & INPCK) << "parity checked";
    EXPECT_FALSE(tio.c_cflag & (CRTSCTS | CSTOPB));
    EXPECT_EQ(tio.c_cflag & CSIZE, (tcflag_t)CS8);
    EXPECT_FALSE(tio.c_iflag & (ICRNL | ISTRIP));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
    CloseHandle(hGpsPort.exchange(INVALID_HANDLE_VALUE));

    // The instrument opener asks for no parity, so parity and parity checking are off again, and
    // so is XON/XOFF.
    ASSERT_EQ(OpenInstrumentPort(1), 1);
    ASSERT_EQ(tcgetattr(line, &tio), 0);
    EXPECT_FALSE(tio.c_cflag & (PARENB | PARODD | CMSPAR));
    EXPECT_FALSE(tio.c_iflag & (INPCK | IXON | IXOFF));
    close(line);
}

}  // namespace
