// Display child windows: class registration, the common repaint (scale lines, stored bars, labels, empty speed
// bar; nothing but the speed bar without an instrument), the reading-window refresh and the colour legend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "core/settings.h"
#include "displays/child_windows.h"
#include "displays/displays.h"
#include "displays/grid.h"
#include "displays/reading_windows.h"
#include "displays/scales.h"
#include "logscreen/logscreen.h"
#include "map/pens.h"
#include "platform/platform.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61mk2_handler.h"
#include "acquisition/acquisition.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "support/stand_in_windows.h"
#include "support/test_paths.h"
#include "support/test_root.h"

namespace {

// COLORREF is laid out as 0x00BBGGRR, so all three channels at 0xFF make white, the erased
// background every pixel count compares against.
constexpr COLORREF kWhite = 0xFFFFFF;
// Set once by the environment and used as the parent of every child window, including the colour
// legend made inside a test.
HWND gParent;

// Leaves all messages to the default handling, so any pixel a test finds in a child comes from
// that child's painting or from the test's own drawing.
LRESULT ParentProc(HWND hwnd, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProc(hwnd, m, w, l);
}

// Runs once before any test and creates the four children that every test shares; they are never
// destroyed, so invalid regions and pixels left by one test carry into the next.
class WindowsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string root = MakeTestRoot("display-windows");
        ASSERT_FALSE(root.empty());
        std::filesystem::create_directories(root + "/C/data");
        // argc 1 with a null-terminated argv; static storage keeps both alive for the whole run.
        static char arg0[] = "display-windows-test";
        static char *argv[] = {arg0, nullptr};
        hInst = PlatformInit(1, argv);
        nInstrumentType = INSTRUMENT_EM61MK2;
        CreateDisplayFontsAndPens();
        // Each registration returns 0 on success; ARegistrationFailureIsReported shows that a
        // refused class gives 1.
        ASSERT_EQ(RegisterDecayWnd(hInst), 0);
        ASSERT_EQ(RegisterBarQWnd(hInst), 0);
        ASSERT_EQ(RegisterBarIWnd(hInst), 0);
        ASSERT_EQ(RegisterCurveWnd(hInst), 0);
        ASSERT_EQ(RegisterNumbersWnd(hInst), 0);
        ASSERT_EQ(RegisterSpeedWnd(hInst), 0);
        ASSERT_EQ(RegisterColorBarWnd(hInst), 0);

        gParent = CreateStandInParent(ParentProc, L"DisplayTestParent", L"Displays", 800, 600);
        ASSERT_NE(gParent, nullptr);
        const DWORD style = WS_CHILD | WS_VISIBLE;
        // The sizes match the fixture's layout: profile 300x120, decay 120x120, numbers 150x120
        // like rcSidePanel, speed 200x10 like nSpeedBarWidth and nSpeedBarHeight.
        hwndCurve1 = CreateWindow(L"CurveWnd", L"", style, 0, 0, 300, 120, gParent, 600, hInst, nullptr);
        hwndDecay = CreateWindow(L"DecayWnd", L"", style, 310, 0, 120, 120, gParent, 610, hInst, nullptr);
        hwndNumbers = CreateWindow(L"NumbersWnd", L"", style, 440, 0, 150, 120, gParent, 650, hInst, nullptr);
        hwndSpeed = CreateWindow(L"SpeedWnd", L"", style, 0, 130, 200, 10, gParent, 651, hInst, nullptr);
        ASSERT_TRUE(hwndCurve1 && hwndDecay && hwndNumbers && hwndSpeed);
    }
};
// Registering from a namespace-scope initializer makes gtest take ownership of the environment and
// run its SetUp before the first test.
const ::testing::Environment *const gEnvironment = ::testing::AddGlobalTestEnvironment(new WindowsEnvironment);

// Reads the window's client area pixel by pixel, from (0,0) up to w by h, and counts every pixel
// that is not exactly white.
int PixelsNotWhite(HWND hwnd, int w, int h)
{
    HDC hdc = GetDC(hwnd);
    int n = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) n += GetPixel(hdc, x, y) != kWhite;
    ReleaseDC(hwnd, hdc);
    return n;
}

// Counts exact matches only; 0 is black, the colour Scribble leaves.
int PixelsOf(HWND hwnd, int w, int h, COLORREF clr)
{
    HDC hdc = GetDC(hwnd);
    int n = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) n += GetPixel(hdc, x, y) == clr;
    ReleaseDC(hwnd, hdc);
    return n;
}

// Scribbles black over a window, so that a repaint shows what it restores.
void Scribble(HWND hwnd, int w, int h)
{
    HDC hdc = GetDC(hwnd);
    RECT rc = {0, 0, w, h};
    FillRect(hdc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
    ReleaseDC(hwnd, hdc);
}

class DisplayWindowsTest : public ::testing::Test {
protected:
    // Globals are shared by all tests and the windows persist, so every test starts from this same
    // instrument state and layout.
    void SetUp() override
    {
        nInstrumentType = INSTRUMENT_EM61MK2;
        bInstrumentEnabled = 1;
        bAltGraphScale = 0;
        nRecordingState = 0;
        SetProfileArea(300, 120, 120, 120);
        nSpeedBarWidth = 200;
        nSpeedBarHeight = 10;
        rcSidePanel = RECT{0, 0, 150, 120};
        rcSidePanelValues = RECT{30, 7, 150, 120};
        // Bars start at x 10, 35, 60 and 85; the last ends at 85 + 15 = 100, inside the 120-wide
        // decay window.
        for (int i = 0; i < 4; i++) anBarLeft[i] = 10 + 25 * i;
        nChannelBarWidth = 15;
    }
};

TEST_F(DisplayWindowsTest, ARegistrationFailureIsReported)
{
    // Only the next registration of that class fails; passing nullptr afterwards lets later
    // registrations succeed.
    PlatformFailRegisterClass(L"BarIWnd");
    EXPECT_EQ(RegisterBarIWnd(hInst), 1);
    PlatformFailRegisterClass(nullptr);
}

TEST_F(DisplayWindowsTest, RepaintRestoresScaleLinesLabelsAndAnEmptySpeedBar)
{
    Scribble(hwndCurve1, 300, 120);
    Scribble(hwndNumbers, 150, 120);
    Scribble(hwndSpeed, 200, 10);
    InvalidateRect(hwndCurve1, nullptr, TRUE);
    InvalidateRect(hwndNumbers, nullptr, TRUE);
    InvalidateRect(hwndSpeed, nullptr, TRUE);
    // One paint message repaints every invalid child.
    UpdateWindow(hwndSpeed);
    // No black left anywhere means the repaint covered the whole scribbled profile.
    EXPECT_EQ(PixelsOf(hwndCurve1, 300, 120, 0), 0);
    HDC hdc = GetDC(hwndCurve1);
    // The four fixed lines of a 0..2000 scale: rows trunc(120 - 121 x f), f = 0.2 .. 0.8.
    for (int row : {95, 71, 47, 23}) EXPECT_NE(GetPixel(hdc, 150, row), kWhite) << row;
    // Row 60 lies between the lines at 71 and 47, so white there shows the scale lines are not
    // drawn everywhere.
    EXPECT_EQ(GetPixel(hdc, 150, 60), kWhite);
    ReleaseDC(hwndCurve1, hdc);
    EXPECT_GT(PixelsOf(hwndNumbers, 150, 120, RGB(0, 0, 255)), 20);  // blue channel labels
    EXPECT_EQ(PixelsNotWhite(hwndSpeed, 200, 10), 0);                // empty bar
}

TEST_F(DisplayWindowsTest, ChildrenWithoutAnInvalidRegionStayAsTheyAre)
{
    UpdateWindow(hwndCurve1);  // the profile window was invalid since its creation; now it is not
    Scribble(hwndCurve1, 300, 120);
    Scribble(hwndSpeed, 200, 10);
    InvalidateRect(hwndSpeed, nullptr, TRUE);
    UpdateWindow(hwndSpeed);
    EXPECT_EQ(PixelsNotWhite(hwndSpeed, 200, 10), 0);
    // All 300 x 120 = 36000 pixels are still black because only the invalid speed bar was
    // repainted.
    EXPECT_EQ(PixelsOf(hwndCurve1, 300, 120, 0), 300 * 120);
}

TEST_F(DisplayWindowsTest, WithoutInstrumentOnlyTheSpeedBarIsDrawn)
{
    bInstrumentEnabled = 0;
    Scribble(hwndCurve1, 300, 120);
    Scribble(hwndNumbers, 150, 120);
    Scribble(hwndDecay, 120, 120);
    InvalidateRect(hwndCurve1, nullptr, TRUE);
    InvalidateRect(hwndNumbers, nullptr, TRUE);
    InvalidateRect(hwndDecay, nullptr, TRUE);
    // Updating the profile alone also repaints the numbers and decay windows, since one paint
    // reaches every invalid child; all three come back erased to white with nothing drawn.
    UpdateWindow(hwndCurve1);
    EXPECT_EQ(PixelsNotWhite(hwndCurve1, 300, 120), 0);
    EXPECT_EQ(PixelsNotWhite(hwndNumbers, 150, 120), 0);
    EXPECT_EQ(PixelsNotWhite(hwndDecay, 120, 120), 0);
}

TEST_F(DisplayWindowsTest, RefreshRedrawsStoredBarsOnlyOnceTheirFrameIsDrawn)
{
    // A bar from row 40 to the bottom of a 120-high window is 15 wide and about 80 rows tall,
    // about 1200 pixels, well above the 15 x 60 = 900 checked.
    for (int i = 0; i < 4; i++) anBarTop[i] = 40;
    bGraphFrameDrawn = 1;
    Scribble(hwndDecay, 120, 120);
    RefreshReadingWindows();
    EXPECT_GT(PixelsOf(hwndDecay, 120, 120, aclrChannel[0]), 15 * 60);
    // No black remains, so the refresh redrew the entire decay window, not only the bars.
    EXPECT_EQ(PixelsOf(hwndDecay, 120, 120, 0), 0);

    // With the frame flag cleared, the refresh still draws the scale lines but no bar in the first
    // channel's colour.
    bGraphFrameDrawn = 0;
    RefreshReadingWindows();
    EXPECT_EQ(PixelsOf(hwndDecay, 120, 120, aclrChannel[0]), 0);
    EXPECT_GT(PixelsNotWhite(hwndDecay, 120, 120), 0);  // its scale lines
}

TEST_F(DisplayWindowsTest, ColourLegendPaintsWhenCreated)
{
    HWND hwnd = CreateWindow(L"ColorBarWnd", L"", WS_CHILD | WS_VISIBLE, 600, 0, 60, 296, gParent, 653, hInst,
                             nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Lets the queued messages run so the legend's first paint has happened before its pixels are
    // read.
    PlatformPump(20);
    EXPECT_GT(PixelsNotWhite(hwnd, 60, 296), 100);
    // Destroyed so later tests see only the four shared children.
    DestroyWindow(hwnd);
}

TEST_F(DisplayWindowsTest, ReadingsScrollTheProfileFillTheBarsAndShowTheValues)
{
    // Standard type, "OK" answer, ring full of 3000: channel k of mode T = word x 4.8333 x 2. Recorded readings scroll
    // the profile: a data file takes them.
    NameFreshDataFile(L"scroll", L"T61");
    // Returns 1 once the file is open; recorded readings go to this file.
    ASSERT_EQ(OpenDataFileHandle(), 1);
    dwRecordingStartTick = 0;
    nEm61Type = 0;
    nEm61TypeSaved = 0;
    nInstrumentCmdReply = 1;
    nScaleType = 0;
    for (double &d : adOffset) d = 0.0;
    nReferenceRingLength = 98;
    // The ring holds 98 values of 3000 and the sum is kept consistent at 294000; the record's
    // current bytes 0x0B, 0xB8 give 11 x 256 + 184 = 3000, the same value.
    for (int i = 0; i < 98; i++) adCurrentRing[i] = 3000.0;
    dCurrentSum = 98 * 3000.0;
    bReferenceReady = 1;
    nEm61ProcedureState = 1;
    nRecordingState = 1;
    nSurveyMode = 0;
    bGraphFrameDrawn = 0;
    for (double &d : adOffset) d = 0.0;
    // The profile is cleared to white first, so channel-colour counts below come only from these
    // readings.
    RECT rc = {0, 0, 300, 120};
    HDC hdc = GetDC(hwndCurve1);
    FillRect(hdc, &rc, hbrWhite);
    ReleaseDC(hwndCurve1, hdc);
    for (int i = 0; i < 40; i++) {
        const int w[4] = {150 + i, 100 + i, 60 + i, 20 + i};  // rows about 36, 60, 84 and 104 of 120
        szInstrumentRecord[0] = 'T';
        szInstrumentRecord[1] = 0;
        for (int k = 0; k < 4; k++) {
            // Words are stored high byte first: for i = 39 the first word is 189, giving bytes 0
            // and 189.
            szInstrumentRecord[2 + 2 * k] = (char)(w[k] >> 8);
            szInstrumentRecord[3 + 2 * k] = (char)(w[k] & 0xFF);
        }
        szInstrumentRecord[10] = 0x0B;
        szInstrumentRecord[11] = (char)0xB8;
        szInstrumentRecord[12] = 81;
        // Calls the handler directly with no window, so the reading is processed at once without
        // waiting for a message.
        OnInstrumentReadingMsg(nullptr, WM_EM61MK2_READING, 0, 0);
    }
    for (int k = 0; k < 4; k++) {
        // Forty readings give each channel's trace more than 40 pixels of its colour.
        EXPECT_GT(PixelsOf(hwndCurve1, 300, 120, aclrChannel[k]), 40) << "profile channel " << k + 1;
        // More than 150 pixels means each bar, 15 wide, reaches at least 10 rows.
        EXPECT_GT(PixelsOf(hwndDecay, 120, 120, aclrChannel[k]), 15 * 10) << "bar " << k + 1;
    }
    // The value column of the numbers window is green while logging and holds the values' text.
    EXPECT_GT(PixelsOf(hwndNumbers, 150, 120, RGB(0, 255, 0)), 100);
    EXPECT_GT(PixelsOf(hwndNumbers, 150, 120, RGB(0, 0, 0)), 20);
    PlatformSaveWindowPng(gParent, TestOutputDir() + "/em61mk2_live_displays.png");
    // Recording is stopped and the file closed, so later tests start with no active recording.
    nRecordingState = 0;
    CloseDataFile();
}

// One reading through the handler: mode letter, gain 0, channel words 100, 80, 60, 40, current 3000, battery 81.
void HandleReading(char chMode)
{
    const int w[4] = {100, 80, 60, 40};
    szInstrumentRecord[0] = chMode;
    szInstrumentRecord[1] = 0;
    for (int k = 0; k < 4; k++) {
        szInstrumentRecord[2 + 2 * k] = (char)(w[k] >> 8);
        szInstrumentRecord[3 + 2 * k] = (char)(w[k] & 0xFF);
    }
    szInstrumentRecord[10] = 0x0B;
    szInstrumentRecord[11] = (char)0xB8;
    szInstrumentRecord[12] = 81;
    OnInstrumentReadingMsg(nullptr, WM_EM61MK2_READING, 0, 0);
}

// Counts black pixels inside rc only; the status boxes are drawn onto the parent, so it reads the
// parent's pixels.
int TextPixelsIn(HWND hwnd, const RECT &rc)
{
    HDC hdc = GetDC(hwnd);
    int n = 0;
    for (int y = rc.top; y < rc.bottom; y++)
        for (int x = rc.left; x < rc.right; x++) n += GetPixel(hdc, x, y) == 0;
    ReleaseDC(hwnd, hdc);
    return n;
}

TEST_F(DisplayWindowsTest, StatusBoxesShowMarkerBatteryCurrentAndMode)
{
    // With no file open and recording off, readings here only update the displays and status
    // boxes.
    CloseDataFile();
    nEm61Type = 0;
    nEm61TypeSaved = 0;
    nInstrumentCmdReply = 1;
    nReferenceRingLength = 98;
    for (int i = 0; i < 98; i++) adCurrentRing[i] = 3000.0;
    dCurrentSum = 98 * 3000.0;
    bReferenceReady = 1;
    nEm61ProcedureState = 1;
    nRecordingState = 0;
    bAudioTicks = 0;
    // Status boxes are drawn on the parent at y 200 and below, under all the children, which end
    // at y 140, so the children do not cover the text.
    hwndLog = gParent;
    rcStatusMarker = RECT{10, 200, 110, 220};
    rcStatusVoltage = RECT{10, 230, 110, 250};
    rcStatusCurrent = RECT{10, 260, 110, 280};
    rcStatusMode = RECT{10, 290, 60, 310};

    nSurveyMode = 0;
    HandleReading('M');
    EXPECT_GT(TextPixelsIn(gParent, rcStatusMarker), 10);  // "MARKER"
    EXPECT_GT(TextPixelsIn(gParent, rcStatusVoltage), 10);  // "12.1 V"
    EXPECT_GT(TextPixelsIn(gParent, rcStatusCurrent), 10);  // " 5.6 A"
    EXPECT_GT(TextPixelsIn(gParent, rcStatusMode), 3);      // "4"
    HandleReading('T');
    // A following 'T' reading clears the marker box completely.
    EXPECT_EQ(TextPixelsIn(gParent, rcStatusMarker), 0);
    nSurveyMode = 2;  // MANUAL: a marker rings instead of showing
    HandleReading('M');
    EXPECT_EQ(TextPixelsIn(gParent, rcStatusMarker), 0);
    nSurveyMode = 0;
    // hwndLog and the four boxes are put back to null and empty, so later tests start without
    // status boxes.
    hwndLog = nullptr;
    for (RECT *prc : {&rcStatusMarker, &rcStatusVoltage, &rcStatusCurrent, &rcStatusMode}) *prc = RECT{0, 0, 0, 0};
}

}  // namespace
