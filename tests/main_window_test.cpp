// Main window: size and position for the screen, button layouts and fonts, the eighteen builds with their
// captions and start-up defaults, exit codes, and pictures of the start screen.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <string>

#include "core/core.h"
#include "core/settings.h"
#include "map/pens.h"
#include "processing/filter_factor.h"
#include "support/program_runner.h"
#include "support/test_paths.h"

namespace {

// Top-left corner of the main window's client area on the screen (the frame's border and caption before it).
POINT ClientOrigin()
{
    RECT rc;
    GetWindowRect(hwndMain, &rc);
    SIZE f = GetFrameSize();
    // The left border is taken as half the frame's extra width and the top as the whole extra
    // height less one such border, so a frame of 16 x 39 puts the client origin 8 pixels right of
    // and 31 pixels below the window's top-left corner.
    return POINT{rc.left + f.cx / 2, rc.top + f.cy - f.cx / 2};
}

// Converts a menu button's screen rectangle to client coordinates by subtracting the client
// origin, so it can be compared with the rectangles ExpectedLayout works out.
RECT ButtonInClient(int i)
{
    RECT rc;
    GetWindowRect(ahMenuButton[i], &rc);
    POINT o = ClientOrigin();
    return RECT{rc.left - o.x, rc.top - o.y, rc.right - o.x, rc.bottom - o.y};
}

// Clicks the tenth menu button and hands 0 back as the body's result; every child body below ends
// with it, and each parent then expects the process to exit with 0.
int PressExit()
{
    PlatformClickButton(ahMenuButton[9]);
    return 0;
}

// One screen size and the window the program should choose for it: width, height, left, top and
// whether it takes the portrait layout.
struct GeometryCase {
    int screenW, screenH;
    int w, h, x, y, portrait;
};

TEST(MainWindow, SizeAndPositionForTheScreen)
{
    // The numbers follow the screen less 38 rows of task bar: 1920 x 1080 leaves 1920 x 1042, so a
    // 1280 x 762 window is centred at ((1920 - 1280) / 2, (1042 - 762) / 2) = (320, 140); where
    // the window is larger than the area on a side that coordinate is 0, as 768 x 1366 keeps x at
    // 0 but gets y = (1328 - 1242) / 2 = 43.
    const GeometryCase cases[] = {
        {1920, 1080, 1280, 762, 320, 140, 0}, {1024, 768, 1024, 730, 0, 0, 0}, {800, 600, 800, 562, 0, 0, 0},
        {1080, 1920, 800, 1242, 140, 320, 1}, {600, 1024, 640, 986, 0, 0, 1},
        {1000, 1038, 800, 1242, 100, 0, 1},   // square working area (1000 x 1000 below the task bar): portrait
        {1000, 1000, 1280, 762, 0, 100, 0},   // a square screen is wider than its working area: landscape
        {768, 1366, 800, 1242, 0, 43, 1},     // width and height always set together
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + " x " + std::to_string(c.screenH));
        ProgramStart start;
        start.screenWidth = c.screenW;
        start.screenHeight = c.screenH;
        // Each case starts the program in a child process with that screen; the checks run inside
        // the child against its globals and windows.
        ChildResult r = RunProgramInChild(start, [&c]() {
            CHILD_CHECK(nMainWidth == c.w && nMainHeight == c.h);
            CHILD_CHECK(nMainX == c.x && nMainY == c.y);
            CHILD_CHECK(bPortrait == c.portrait);
            RECT rc;
            CHILD_CHECK(GetWindowRect(hwndMain, &rc));
            CHILD_CHECK(rc.left == c.x && rc.top == c.y && rc.right == c.x + c.w && rc.bottom == c.y + c.h);
            SIZE f = GetFrameSize();
            // The client area is the window less the frame size on each axis, and GetClientRect
            // must agree with the stored values.
            CHILD_CHECK(nClientWidth == c.w - f.cx && nClientHeight == c.h - f.cy);
            CHILD_CHECK(GetClientRect(hwndMain, &rc) && rc.right == nClientWidth && rc.bottom == nClientHeight);
            // The two hidden screens cover the window.
            CHILD_CHECK(GetWindowRect(hwndLog, &rc) && rc.right - rc.left == c.w && rc.bottom - rc.top == c.h);
            return PressExit();
        });
        // The parent sees only how the child ended: a normal exit with code 0 means every check
        // inside passed and the exit button was reached.
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
    }
}

// Expected button rectangles, worked out from the layout rules for a client area of W x H.
void ExpectedLayout(int W, int H, int portrait, RECT out[10])
{
    // g is the gap in pixels between neighbouring buttons in all three layouts.
    const int g = 3;
    // One column of ten: for H = 600 each button is max(36, (600 - 180 - 27) / 10) = 39 high and
    // 170 wide, from W - 200 to W - 30.
    if ((!portrait && W < 1000) || (portrait && H < 110)) {
        int h = std::max(36, (H - 180 - 9 * g) / 10);
        for (int i = 0; i < 10; i++)
            out[i] = RECT{W - 200, 30 + i * (h + g), W - 30, 30 + i * (h + g) + h};
    } else if (!portrait) {
        // Two columns of five, each a sixth of the width: W = 1000, H = 600 gives w = 166, x =
        // 1000 - 332 - 3 - 30 = 635 and h = (600 - 160 - 12) / 5 = 85.
        int w = W / 6, x = W - 2 * w - g - 30, h = std::max(36, (H - 160 - 4 * g) / 5);
        for (int i = 0; i < 10; i++) {
            int xi = i < 5 ? x : x + w + g, yi = 30 + (i % 5) * (h + g);
            out[i] = RECT{xi, yi, xi + w, yi + h};
        }
    } else {
        // Portrait grid starting at 55 % of the height: W = 700, H = 1100 gives w = (700 - 9 - 40)
        // / 4 = 162, y0 = 605 and h = (1100 - 605 - 30 - 6) / 3 = 153.
        int w = (W - 3 * g - 40) / 4, y0 = (int)(H * 0.55), h = std::max(36, (H - y0 - 30 - 2 * g) / 3);
        // Buttons 1 to 8 fill two rows of four, left to right.
        for (int i = 1; i <= 8; i++) {
            int col = (i - 1) % 4, row = (i - 1) / 4;
            int xi = 20 + col * (w + g), yi = y0 + row * (h + g);
            out[i] = RECT{xi, yi, xi + w, yi + h};
        }
        // The third row holds button 9 in the first column and button 0 across the other three (3w
        // + 2g), so button 0's right edge lines up with the fourth column's, at 20 + 4w + 3g.
        int y3 = y0 + 2 * (h + g);
        out[9] = RECT{20, y3, 20 + w, y3 + h};
        out[0] = RECT{20 + w + g, y3, 20 + w + g + 3 * w + 2 * g, y3 + h};
    }
}

// A client-area size to reach, the layout it must give and which of three fonts the menu buttons
// must get.
struct LayoutCase {
    const char *name;
    int clientW, clientH;  // wanted client area; the screen is chosen to give it
    int portrait;
    int columnsOfTen;      // 1: one column, 2: two columns of five, 4: the portrait grid
    const char *font;      // "button", "large" or "semibold24"
};

TEST(MainWindow, ButtonLayoutsAndFonts)
{
    // The frame size is read once in the parent to turn each wanted client area into a screen
    // size.
    const SIZE f = GetFrameSize();
    const LayoutCase cases[] = {
        {"landscape 999", 999, 600, 0, 1, "button"},
        {"landscape 1000", 1000, 600, 0, 2, "button"},
        {"landscape 1100", 1100, 600, 0, 2, "button"},
        {"landscape 1101", 1101, 600, 0, 2, "large"},
        {"portrait 1100 high", 700, 1100, 1, 4, "button"},
        {"portrait 1101 high", 700, 1101, 1, 4, "semibold24"},
        {"portrait smallest", 640 - f.cx, 986 - f.cy, 1, 4, "button"},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramStart start;
        // When the working area is small the window fills the screen less 38 rows, as 800 x 600
        // gives 800 x 562, so adding the frame and those 38 rows yields exactly the wanted client
        // area.
        start.screenWidth = c.clientW + f.cx;
        start.screenHeight = c.clientH + f.cy + 38;
        ChildResult r = RunProgramInChild(start, [&c]() {
            CHILD_CHECK(nClientWidth == c.clientW && nClientHeight == c.clientH);
            CHILD_CHECK(bPortrait == c.portrait);
            RECT expected[10];
            ExpectedLayout(c.clientW, c.clientH, c.portrait, expected);
            for (int i = 0; i < 10; i++) {
                RECT got = ButtonInClient(i);
                // On a mismatch both rectangles go to stderr before the check, so the child's log
                // shows how far off the button is.
                if (memcmp(&got, &expected[i], sizeof(RECT)) != 0)
                    fprintf(stderr, "button %d at %d,%d-%d,%d, expected %d,%d-%d,%d\n", i, got.left, got.top,
                            got.right, got.bottom, expected[i].left, expected[i].top, expected[i].right,
                            expected[i].bottom);
                CHILD_CHECK(memcmp(&got, &expected[i], sizeof(RECT)) == 0);
                CHILD_CHECK(IsWindowVisible(ahMenuButton[i]));
            }
            // Beyond exact rectangles, each layout's shape: one column keeps buttons 0 and 9 on
            // the same left edge at 170 wide; two columns put button 5 right of button 4; the grid
            // puts button 0 right of button 9 on the same row.
            if (c.columnsOfTen == 1)
                CHILD_CHECK(ButtonInClient(9).left == ButtonInClient(0).left &&
                            ButtonInClient(0).right - ButtonInClient(0).left == 170);
            if (c.columnsOfTen == 2)
                CHILD_CHECK(ButtonInClient(5).left > ButtonInClient(4).left);
            if (c.columnsOfTen == 4)
                CHILD_CHECK(ButtonInClient(0).top == ButtonInClient(9).top &&
                            ButtonInClient(0).left > ButtonInClient(9).left);
            // Per the cases, a landscape client wider than 1100 gets the large font, a portrait
            // one taller than 1100 the semibold 24, and any other the plain button font.
            HFONT expectedFont = strcmp(c.font, "large") == 0        ? hFontLarge
                                 : strcmp(c.font, "semibold24") == 0 ? hFontSemibold24
                                                                     : hFontButton;
            CHILD_CHECK(hFontMenuButton == expectedFont);
            return PressExit();
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
    }
}

// Start-up defaults of one instrument, as the settings file of a first start holds them.
struct BuildCase {
    int type;
    const wchar_t *jixCaption;
    const wchar_t *zanthCaption;
    int baudIndex;
    DWORD timeoutMs;
    int profileCurves;
    int zanthColorMapView;
    int referencePhaseDone;
    int penWidth[8];
    COLORREF colour[8];
    double gpsOffsetX;
    int swathIndex;
};

const COLORREF kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kRed = RGB(255, 0, 0), kMagenta = RGB(255, 0, 255),
               kCyan = RGB(0, 255, 255), kOrange = RGB(255, 128, 64);

// Nine instrument types, each started once as Jix and once as Zanth, give the eighteen builds.
TEST(MainWindow, EighteenBuildsStartWithTheirCaptionAndDefaultsAndExitWithZero)
{
    const BuildCase cases[] = {
        {-4, L"Jix601", L"Zanth601", 0, 1000, 4, 1, 1, {2, 3, 4, 1, 2, 3, 4, 1},
         {kBlue, kGreen, kRed, kMagenta, kBlue, kGreen, kRed, kMagenta}, 0, 1},
        {-2, L"Jix61LX2", L"Zanth61LX2", 0, 200, 4, 2, 0, {2, 3, 4, 2, 2, 3, 4, 1},
         {kBlue, kGreen, kRed, kMagenta, kBlue, kGreen, kRed, kMagenta}, 0, 5},
        {-1, L"Jix61MK2", L"Zanth61MK2", 0, 200, 4, 3, 0, {2, 3, 4, 2, 2, 3, 4, 1},
         {kBlue, kGreen, kRed, kMagenta, kBlue, kGreen, kRed, kMagenta}, 0, 5},
        {0, L"Jix31", L"Zanth31", 0, 200, 4, 1, 1, {3, 2, 3, 2, 2, 2, 2, 2},
         {kBlue, kGreen, kRed, kMagenta, kBlue, kGreen, kRed, kMagenta}, -0.3, 2},
        {3, L"Jix38", L"Zanth38", 0, 200, 4, 1, 1, {3, 2, 3, 2, 2, 2, 2, 2},
         {kBlue, kGreen, kRed, kMagenta, kBlue, kGreen, kRed, kMagenta}, -0.3, 1},
        {4, L"Jix34-3", L"Zanth34-3", 0, 200, 6, 1, 1, {3, 3, 3, 2, 2, 2, 4, 1},
         {kBlue, kGreen, kRed, kCyan, kOrange, kMagenta, kRed, kMagenta}, 0, 2},
        {7, L"Jix38MK2", L"Zanth38MK2", 1, 500, 8, 1, 1, {3, 3, 3, 3, 2, 2, 2, 2},
         {kBlue, kGreen, kRed, kOrange, kBlue, kGreen, kRed, kOrange}, -0.3, 1},
        {8, L"Jix38-4", L"Zanth38-4", 1, 500, 8, 1, 1, {1, 2, 3, 4, 1, 2, 3, 4},
         {kBlue, kGreen, kRed, kMagenta, RGB(0, 224, 255), RGB(53, 181, 21), RGB(255, 160, 0), RGB(164, 0, 255)},
         -0.3, 1},
        {9, L"JixCS-21", L"ZanthCS-21", 0, 500, 8, 1, 1, {1, 2, 3, 4, 1, 2, 3, 4},
         {kBlue, kGreen, kRed, kMagenta, RGB(0, 224, 255), RGB(53, 181, 21), RGB(255, 160, 0), RGB(164, 0, 255)},
         -0.3, 1},
    };
    for (const BuildCase &c : cases) {
        // jix runs 1 then 0, so each type is checked as Jix first.
        for (int jix = 1; jix >= 0; jix--) {
            const wchar_t *caption = jix ? c.jixCaption : c.zanthCaption;
            SCOPED_TRACE(std::string(caption, caption + wcslen(caption)));
            ProgramStart start;
            start.instrumentType = c.type;
            start.jixProduct = jix;
            // A 1366 x 768 screen keeps every build on the same landscape layout.
            start.screenWidth = 1366;
            start.screenHeight = 768;
            ChildResult r = RunProgramInChild(start, [&c, jix, caption]() {
                wchar_t text[64] = {};
                GetWindowText(hwndMain, text, 64);
                if (wcscmp(text, caption) != 0)
                    fprintf(stderr, "caption \"%ls\"\n", text);
                CHILD_CHECK(wcscmp(text, caption) == 0);
                CHILD_CHECK(nInstrumentBaudIndex == c.baudIndex);
                CHILD_CHECK(dwInstrumentTimeoutMs == c.timeoutMs);
                CHILD_CHECK(nProfileCurves == c.profileCurves);
                // A Jix build starts with colour map view 0 whatever the type; only Zanth takes
                // the table's value.
                CHILD_CHECK(nColorMapView == (jix ? 0 : c.zanthColorMapView));
                CHILD_CHECK(bReferencePhaseDone == c.referencePhaseDone);
                for (int k = 0; k < 8; k++) {
                    if (anChannelPenWidth[k] != c.penWidth[k] || aclrChannel[k] != c.colour[k])
                        fprintf(stderr, "channel %d: width %d colour %06X\n", k + 1, anChannelPenWidth[k],
                                (unsigned)aclrChannel[k]);
                    CHILD_CHECK(anChannelPenWidth[k] == c.penWidth[k]);
                    CHILD_CHECK(aclrChannel[k] == c.colour[k]);
                }
                // A tolerance because -0.3 is not exact in binary; the y offset starts at exactly
                // 0 for every build.
                CHILD_CHECK(std::fabs(dGpsOffsetX - c.gpsOffsetX) < 1e-9 && dGpsOffsetY == 0.0);
                CHILD_CHECK(nSwathIndex == c.swathIndex);
                if (c.type == INSTRUMENT_EM61LX2) {
                    CHILD_CHECK(dFilterFactorLeft == 310.0 && dFilterFactorRight == 310.0);
                    CHILD_CHECK(dFilterFactorLeftPrev == 310.0 && dFilterFactorRightPrev == 310.0);
                    // (310 - 18) / 108
                    CHILD_CHECK(std::fabs(dFilterRatioLeft - 2.7037037037) < 1e-9);
                    CHILD_CHECK(std::fabs(dFilterRatioRight - 2.7037037037) < 1e-9);
                }
                if (c.type == INSTRUMENT_EM61MK2) {
                    CHILD_CHECK(dGpsAntennaHeight == 1.65 && nTiltBaud == 5 && nTiltMeterState == 2);
                    CHILD_CHECK(bTiltMeterOn == 0);
                }
                if (c.type == INSTRUMENT_GRAD601) {
                    CHILD_CHECK(std::fabs(dSwathWidth - 0.5) < 1e-12 && nSensorsMinus1 == 1);
                    CHILD_CHECK(nGeometryUnits == 0);
                }
                // The ten buttons with their labels, the first one highlighted; the two hidden screens.
                for (int i = 0; i < 10; i++) {
                    GetWindowText(ahMenuButton[i], text, 64);
                    CHILD_CHECK(wcscmp(text, MainMenuButtonLabel(i)) == 0);
                    // The ten buttons carry control IDs 420 to 429 in order.
                    CHILD_CHECK(GetDlgCtrlID(ahMenuButton[i]) == 420 + i);
                }
                GetWindowText(ahMenuButton[3], text, 64);
                // Only button 3's label depends on the type: the LX2 build shows alarm setup in
                // place of geometry setup.
                CHILD_CHECK(wcscmp(text, c.type == INSTRUMENT_EM61LX2 ? L"Alarms S&etup" : L"G&eometry Setup") == 0);
                // The first button has the default push-button style, which is what makes it look
                // highlighted.
                CHILD_CHECK((SendMessage(ahMenuButton[0], BM_GETSTYLE, 0, 0) & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
                CHILD_CHECK(IsWindow(hwndLog) && !IsWindowVisible(hwndLog) && GetDlgCtrlID(hwndLog) == 4);
                CHILD_CHECK(IsWindow(hwndGpsMonitor) && !IsWindowVisible(hwndGpsMonitor) &&
                            GetDlgCtrlID(hwndGpsMonitor) == 780);
                GetWindowText(hwndLog, text, 64);
                CHILD_CHECK(wcscmp(text, L"Log") == 0);
                GetWindowText(hwndGpsMonitor, text, 64);
                CHILD_CHECK(wcscmp(text, L"Monitor GPS") == 0);
                CHILD_CHECK(nSideColumnWidth == 140 && nActiveScreen == 0);
                // Each text line is two pixels taller than the measured text height, which must be
                // positive.
                CHILD_CHECK(nLineHeight == nTextHeight + 2 && nTextHeight > 0);
                // Pens and brushes are made (the last group too).
                CHILD_CHECK(hpenBlack != nullptr && hpenCursor != nullptr && ahChannelPen[0] != nullptr);
                CHILD_CHECK(ahColorScalePen[50] != nullptr && ahColorScaleBrush[50] != nullptr);
                return PressExit();
            });
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.exitCode, 0);
        }
    }
}

TEST(MainWindow, FilterFactorConversion)
{
    // Ratios 2.7 and 3.1 map to factors as 108 x ratio + 18 (309.6 and 352.8), the rule whose
    // inverse the LX2 check writes as (310 - 18) / 108; at 4.0 the rule in the comment below holds
    // instead.
    EXPECT_NEAR(ConvertFilterFactor(2.7, 0), 309.6, 1e-9);
    EXPECT_NEAR(ConvertFilterFactor(310.0, 1), 2.7037, 5e-5);
    EXPECT_NEAR(ConvertFilterFactor(3.1, 0), 352.8, 1e-9);
    EXPECT_NEAR(ConvertFilterFactor(352.8, 1), 3.1, 1e-9);
    EXPECT_NEAR(ConvertFilterFactor(4.0, 0), 468.0, 1e-9);   // 128 x 4 - 44
    EXPECT_NEAR(ConvertFilterFactor(468.0, 2), 4.0, 1e-9);   // any direction but 0 goes back to the ratio
}

TEST(MainWindow, TypeWithoutCaptionEndsWithSixteen)
{
    // Calls the program's own entry in a child, with no emulator or ProgramStart, for a start
    // whose type 5 is not among the nine in the build table.
    ChildResult r = RunInChild([]() {
        // ULVANE_ROOT points the program at a test folder for this start.
        setenv("ULVANE_ROOT", MakeTestRootFolder("no-caption").c_str(), 1);
        static char arg0[] = "Jix";
        // A null-terminated argv with writable storage, kept static so it is still there when
        // RunProgram uses it.
        static char *argv[] = {arg0, nullptr};
        return RunProgram(5, 1, 1, argv);  // the program's own entry
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 16);
}

TEST(MainWindow, ChildScreenThatCannotBeMadeEndsWithSixteen)
{
    // Creation of each hidden screen's window class fails in turn; either failure must end the
    // program with 16.
    for (const wchar_t *cls : {L"ScreenLogWnd", L"MonitorGPSWnd"}) {
        SCOPED_TRACE(std::string(cls, cls + wcslen(cls)));
        ProgramStart start;
        start.failWindowClass = cls;
        ChildResult r = RunProgramInChild(start);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 16);
        // No creation step runs after the failure: nothing of steps 12 to 15 is made.
        r = RunInChild([cls]() {
            setenv("ULVANE_ROOT", MakeTestRootFolder("failed-screen").c_str(), 1);
            static char arg0[] = "Jix";
            static char *argv[] = {arg0, nullptr};
            HINSTANCE inst = PlatformInit(1, argv);
            PlatformFailWindowClass(cls);
            int code = wWinMain(inst, nullptr, nullptr, SW_SHOWNORMAL);
            // Pens, colour-scale pens, the cursor pen and both screens are still null, showing
            // that creation stopped at the failure.
            CHILD_CHECK(hpenBlack == nullptr && ahColorScalePen[0] == nullptr && hpenCursor == nullptr);
            CHILD_CHECK(hwndLog == nullptr && hwndGpsMonitor == nullptr);
            return code;
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 16);
    }
}

TEST(MainWindow, ClassThatCannotBeRegisteredEndsWithTwo)
{
    // A class that cannot be registered ends the program with 2, a different code from the 16 for
    // a window that cannot be made.
    for (const wchar_t *cls : {L"ScreenLogWnd", L"CurveWnd", L"ColorBarWnd", L"MonitorGPSWnd"}) {
        SCOPED_TRACE(std::string(cls, cls + wcslen(cls)));
        ProgramStart start;
        start.failRegisterClass = cls;
        ChildResult r = RunProgramInChild(start);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 2);
    }
}

// Counts the pixels of a rectangle that differ from the colour of its top-left pixel.
int PixelsUnlike(const QImage &image, RECT rc)
{
    // Reads the top-left pixel before the loops, so even an empty rectangle reads it; an empty
    // rectangle then counts 0.
    QRgb first = image.pixel(rc.left, rc.top);
    int n = 0;
    for (int y = rc.top; y < rc.bottom; y++)
        for (int x = rc.left; x < rc.right; x++)
            if (image.pixel(x, y) != first)
                n++;
    return n;
}

void SaveStartScreen(int screenW, int screenH, const std::string &name)
{
    ProgramStart start;
    start.screenWidth = screenW;
    start.screenHeight = screenH;
    // The picture stays in the test output folder after the run.
    std::string path = TestOutputDir() + "/" + name;
    ChildResult r = RunProgramInChild(start, [&path]() {
        CHILD_CHECK(PlatformSaveWindowPng(hwndMain, path));
        QImage image(QString::fromStdString(path));
        CHILD_CHECK(!image.isNull());
        fprintf(stderr, "%s: %d x %d, client %d x %d\n", path.c_str(), image.width(), image.height(), nClientWidth,
                nClientHeight);
        // The picture is of the client area, or of the whole window with its frame.
        int dx = 0, dy = 0;
        // A picture wider than the client area includes the frame, so client coordinates are
        // shifted by the same border offsets ClientOrigin uses.
        if (image.width() != nClientWidth) {
            SIZE f = GetFrameSize();
            dx = f.cx / 2;
            dy = f.cy - f.cx / 2;
        }
        // The background above the start screen's frame is the button-face colour, plain.
        RECT bg = {dx + 15, dy + 2, dx + 60, dy + 10};
        CHILD_CHECK(PixelsUnlike(image, bg) == 0);
        // Every button shows its label: its inner part is not one colour.
        for (int i = 0; i < 10; i++) {
            RECT b = ButtonInClient(i);
            // A 6-pixel inset keeps each button's border out, so only drawn label text can make
            // its inner pixels differ.
            RECT inner = {dx + b.left + 6, dy + b.top + 6, dx + b.right - 6, dy + b.bottom - 6};
            CHILD_CHECK(PixelsUnlike(image, inner) > 20);
        }
        return PressExit();
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(MainWindow, PicturesOfTheStartScreen)
{
    // The file names carry the window sizes the geometry cases give for these two screens, 1280 x
    // 762 and 800 x 1242.
    SaveStartScreen(1920, 1080, "main_window_landscape_1280x762.png");
    SaveStartScreen(1080, 1920, "main_window_portrait_800x1242.png");
}

}  // namespace
