// The start screen through the real program: pictures of every instrument in landscape and portrait, the settings
// summary read back from the texts the program draws, the geometry diagram's pixels, a hostile configuration file,
// and the "Program Stop" notice of a system that has run for more than 20 days.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/settings.h"
#include "core/start_screen.h"
#include "support/program_runner.h"
#include "support/test_paths.h"

namespace {

using Row = std::array<std::wstring, 4>;  // left label, left value, right label, right value

std::string Narrow(const std::wstring &w)
{
    std::string s;
    // Keeps only the low seven bits of each wide character, so ASCII labels come through unchanged
    // and any other character turns into some other ASCII byte; the result is used only in
    // messages written to stderr.
    for (wchar_t c : w) s += (char)(c & 0x7F);
    return s;
}

std::string Describe(const Row &r)
{
    std::string s = "{";
    // The separator goes before every cell but the first, so {"a", "b", "", ""} becomes "{a | b |
    // | }" and empty cells stay visible as gaps.
    for (size_t k = 0; k < r.size(); k++) s.append(k ? " | " : "").append(Narrow(r[k]));
    return s + "}";
}

StartScreenAreas Areas()
{
    // The device context is released before returning, so each call to Areas takes and gives back
    // its own context and leaves none open.
    HDC hdc = GetDC(hwndMain);
    StartScreenAreas a = GetStartScreenAreas(hdc);
    ReleaseDC(hwndMain, hdc);
    return a;
}

// Repaints the start screen as the program does after a setup dialog and returns the texts it drew.
std::vector<DrawnText> RepaintAndReadTexts()
{
    // Clearing first means the list holds only the texts of the paint below, not those of earlier
    // paints or dialogs.
    PlatformClearDrawnTexts();
    // Invalidating with erase TRUE and then calling UpdateWindow makes the window paint the whole
    // start screen before this function goes on.
    InvalidateRect(hwndMain, nullptr, TRUE);
    UpdateWindow(hwndMain);
    std::vector<DrawnText> texts;
    // Only texts drawn into the main window are kept, so text drawn by child controls, such as
    // button captions, takes no part in the summary or the layout checks.
    for (const DrawnText &t : PlatformDrawnTexts())
        if (t.window == hwndMain) texts.push_back(t);
    return texts;
}

// Returns the first text that matches exactly, or nullptr; the pointer points into `texts` and is
// valid only while that vector lives.
const DrawnText *FindText(const std::vector<DrawnText> &texts, const std::wstring &text)
{
    for (const DrawnText &t : texts)
        if (t.text == text) return &t;
    return nullptr;
}

// The summary's rows: texts below the headers and above the geometry box, put into their four columns by x.
std::vector<Row> SummaryRows(const std::vector<DrawnText> &texts)
{
    std::vector<Row> rows;
    const DrawnText *left = FindText(texts, L"SURVEY PARAMETERS");
    const DrawnText *right = FindText(texts, L"SYSTEM SETUP");
    // Without both headers no column positions can be worked out, and an empty list comes back;
    // the row count checks then fail.
    if (!left || !right) return rows;
    // The label column is 130 pixels wide on a portrait client shorter than 900 pixels and 160
    // pixels otherwise, so the value columns sit that far right of their labels.
    const int nLabelColumn = bPortrait && nClientHeight < 900 ? 130 : 160;
    // The four column x positions are the left header's left edge, that plus the label width, 50
    // pixels left of the right header, and that plus the label width; with a left header at 20 and
    // a right header at 700 on a wide screen these are 20, 180, 650 and 810. A text whose left
    // edge is not exactly one of these is dropped.
    const int ax[4] = {left->cell.left, left->cell.left + nLabelColumn, right->cell.left - 50,
                       right->cell.left - 50 + nLabelColumn};
    // The box top is the lower limit, so the box title and the diagram's texts never count as
    // summary rows.
    const int nBoxTop = Areas().rcBox.top;
    std::map<int, Row> byTop;
    for (const DrawnText &t : texts) {
        // The strict comparison with the header's top also leaves out both headers, which the
        // summary test requires to share one top. Empty texts are skipped, so a cell in which
        // nothing visible was drawn stays an empty string.
        if (t.cell.top <= left->cell.top || t.cell.top >= nBoxTop || t.text.empty()) continue;
        for (int k = 0; k < 4; k++)
            if (t.cell.left == ax[k]) byTop[t.cell.top][k] = t.text;
    }
    for (auto &[top, row] : byTop) rows.push_back(row);
    return rows;
}

// Writes the rows the child sees to stderr, for a failing comparison.
void PrintRows(const std::vector<Row> &rows)
{
    for (const Row &r : rows) fprintf(stderr, "  row %s\n", Describe(r).c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures of every instrument in landscape and portrait
// ---------------------------------------------------------------------------------------------------------------
struct Instrument {
    int type;
    const char *name;
};
// The nine builds that every picture test runs, each with the name used in the output file names.
const Instrument kInstruments[] = {
    {INSTRUMENT_GRAD601, "Grad601"}, {INSTRUMENT_EM61LX2, "EM61-LX2"}, {INSTRUMENT_EM61MK2, "EM61-MK2"},
    {INSTRUMENT_EM31MK2, "EM31-MK2"}, {INSTRUMENT_EM38, "EM38"},       {INSTRUMENT_EM34, "EM34-3"},
    {INSTRUMENT_EM38MK2, "EM38-MK2"}, {INSTRUMENT_EM384, "EM38-4"},    {INSTRUMENT_CS21, "CS-21"},
};

// Edges are half-open, so two rectangles that only touch along a border do not count as
// intersecting.
bool Intersect(const RECT &a, const RECT &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(StartScreen, PicturesOfEveryInstrumentInLandscapeAndPortrait)
{
    struct Screen {
        const char *name;
        int w, h;
    };
    // Two full-size screens in both orientations plus one small landscape screen that checks the
    // layout under tight space.
    const Screen screens[] = {{"landscape", 1920, 1080}, {"portrait", 1080, 1920}, {"small_landscape", 800, 600}};
    int nBuild = 0;
    for (const Instrument &inst : kInstruments) {
        for (const Screen &screen : screens) {
            // The small screen for a few instruments only; both product lines among the others.
            if (strcmp(screen.name, "small_landscape") == 0 && inst.type != INSTRUMENT_EM61MK2 &&
                inst.type != INSTRUMENT_EM34 && inst.type != INSTRUMENT_GRAD601)
                continue;
            // The counter grows only for runs that are not skipped, so the product line alternates
            // over the runs in loop order: Grad601 gets Zanth, Jix and Zanth for landscape,
            // portrait and small, then EM61-LX2 starts with Jix.
            const int jix = nBuild++ % 2;
            ProgramStart start;
            start.instrumentType = inst.type;
            start.jixProduct = jix;
            start.screenWidth = screen.w;
            start.screenHeight = screen.h;
            // The picture's path also names the case through SCOPED_TRACE, so a failing run shows
            // which instrument, build and screen it was.
            const std::string path = TestOutputDir() + "/start_screen_" + inst.name + "_" +
                                     (jix ? "Jix_" : "Zanth_") + screen.name + ".png";
            SCOPED_TRACE(path);
            // The lambda runs inside the started program. Its return value and its CHILD_CHECK
            // results come back in the ChildResult checked below.
            ChildResult r = RunProgramInChild(start, [&path]() {
                const std::vector<DrawnText> texts = RepaintAndReadTexts();
                CHILD_CHECK(PlatformSaveWindowPng(hwndMain, path));
                const StartScreenAreas a = Areas();
                // Title, version, maker line, summary title and the box title are drawn.
                const wchar_t *caption = CaptionForBuild(nInstrumentType, bJixProduct);
                std::wstring version = L"Version ";
                // The version string is widened one char at a time, which is enough for its ASCII
                // text.
                for (const char *p = SettingsVersionString(nInstrumentType, bJixProduct); *p; p++) version += *p;
                for (const std::wstring &want : {std::wstring(caption), version, std::wstring(L"Ulvane Software Inc."),
                                                 std::wstring(L"CURRENT PROGRAM SETTINGS"),
                                                 std::wstring(L"Geometry Setup")}) {
                    // The missing text is printed before the check, so a failure in the child
                    // still names which text was not drawn.
                    if (!FindText(texts, want)) fprintf(stderr, "missing \"%s\"\n", Narrow(want).c_str());
                    CHILD_CHECK(FindText(texts, want) != nullptr);
                }
                // Five or six summary rows of four cells (the CS-21's row 1 has no right cell).
                const std::vector<Row> rows = SummaryRows(texts);
                // Grad601, EM61-MK2 and EM61-LX2 have an extra row 0 at the top of the summary,
                // which gives them six rows; every other build has five.
                const bool bRow0 = nInstrumentType == INSTRUMENT_GRAD601 || nInstrumentType == INSTRUMENT_EM61MK2 ||
                                   nInstrumentType == INSTRUMENT_EM61LX2;
                // Printing the rows that were read before the count check shows in the log what
                // the child actually drew.
                if (rows.size() != (bRow0 ? 6u : 5u)) PrintRows(rows);
                CHILD_CHECK(rows.size() == (bRow0 ? 6u : 5u));
                // Every text of the page lies in the client area, clear of the buttons and of every other text.
                std::vector<RECT> buttons;
                // Only visible BUTTON controls count as areas that texts must avoid; the page is
                // expected to show exactly ten.
                for (const ControlView &v : PlatformChildControls(hwndMain))
                    if (v.kind == "BUTTON" && v.visible) buttons.push_back(v.rect);
                CHILD_CHECK(buttons.size() == 10);
                auto OnAButton = [&buttons](const RECT &rc) {
                    for (const RECT &b : buttons)
                        if (Intersect(rc, b)) return true;
                    return false;
                };
                // Each non-empty text must lie inside the client area and off every button. Any
                // offender is printed with its cell before the checks, so the log shows where it
                // landed.
                for (size_t i = 0; i < texts.size(); i++) {
                    const RECT &c = texts[i].cell;
                    if (texts[i].text.empty()) continue;
                    if (c.left < 0 || c.right > nClientWidth || c.top < 0 || c.bottom > nClientHeight || OnAButton(c))
                        fprintf(stderr, "\"%s\" at %d,%d-%d,%d\n", Narrow(texts[i].text).c_str(), c.left, c.top,
                                c.right, c.bottom);
                    CHILD_CHECK(c.left >= 0 && c.right <= nClientWidth && c.top >= 0 && c.bottom <= nClientHeight);
                    CHILD_CHECK(!OnAButton(c));
                    // The summary's texts and the box title stand apart.
                    if (c.top < a.nSummaryTop || c.top > a.rcBox.top + 4) continue;
                    for (size_t j = i + 1; j < texts.size(); j++) {
                        if (texts[j].text.empty() || texts[j].cell.top < a.nSummaryTop) continue;
                        if (!Intersect(c, texts[j].cell)) continue;
                        fprintf(stderr, "\"%s\" overlaps \"%s\"\n", Narrow(texts[i].text).c_str(),
                                Narrow(texts[j].text).c_str());
                        CHILD_CHECK(false);
                    }
                }
                // The summary stays above the box, and the box inside the client and clear of the buttons.
                for (const DrawnText &t : texts)
                    if (t.text == L"CURRENT PROGRAM SETTINGS") CHILD_CHECK(t.cell.top == a.nSummaryTop);
                // The box must fit the client width and have a positive height.
                CHILD_CHECK(a.rcBox.left >= 0 && a.rcBox.right <= nClientWidth && a.rcBox.top < a.rcBox.bottom);
                CHILD_CHECK(!OnAButton(a.rcBox));
                // The box outline is white; the instrument is drawn inside the box.
                HDC hdc = GetDC(hwndMain);
                // A pixel halfway down the box's left edge must be white, which is where the
                // outline runs.
                const int yMid = (a.rcBox.top + a.rcBox.bottom) / 2;
                CHILD_CHECK(GetPixel(hdc, a.rcBox.left, yMid) == RGB(255, 255, 255));
                GeometryDiagram d;
                // The diagram's layout is worked out again from the same box, which shows where
                // the instrument should have been drawn.
                CHILD_CHECK(ComputeGeometryDiagram(a.rcBox, &d));
                int nDrawn = 0;
                // The instrument's rectangle is widened by 4 pixels on each side and 2 above and
                // below. Every pixel in it that differs from the button-face background counts,
                // and more than 20 are needed to show that something was drawn there.
                for (int y = d.rcInstrument.top - 2; y <= d.rcInstrument.bottom + 2; y++)
                    for (int x = d.rcInstrument.left - 4; x <= d.rcInstrument.right + 4; x++)
                        nDrawn += GetPixel(hdc, x, y) != GetSysColor(COLOR_BTNFACE);
                ReleaseDC(hwndMain, hdc);
                CHILD_CHECK(nDrawn > 20);
                // Clicking this menu button (the uptime test posts its click as Exit) ends the
                // program, which should then return 0.
                PlatformClickButton(ahMenuButton[9]);
                return 0;
            });
            // EXPECT rather than ASSERT lets the loop go on to the remaining pictures after one
            // fails.
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.exitCode, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Summary texts
// ---------------------------------------------------------------------------------------------------------------
TEST(StartScreen, SummaryOfTheJixEm61Mk2AtItsStartUpDefaults)
{
    // Only the defaults are used here, so the expected texts below are the program's start-up
    // values.
    ProgramStart start;  // Jix EM61-MK2, landscape
    ChildResult r = RunProgramInChild(start, []() {
        const std::vector<DrawnText> texts = RepaintAndReadTexts();
        const StartScreenAreas a = Areas();
        const DrawnText *title = FindText(texts, L"CURRENT PROGRAM SETTINGS");
        const DrawnText *left = FindText(texts, L"SURVEY PARAMETERS");
        const DrawnText *right = FindText(texts, L"SYSTEM SETUP");
        CHILD_CHECK(title && left && right);
        // Title centred over the area, headers one title gap lower each, in the light font of a large screen.
        const int c = a.nSummaryLeft + (a.nSummaryRight - a.nSummaryLeft) / 2;
        CHILD_CHECK(std::abs((title->cell.left + title->cell.right) / 2 - c) <= 1);
        // The title at 30 and the headers at 55 set one title gap of 25 pixels.
        CHILD_CHECK(title->cell.top == 30 && left->cell.top == 55 && right->cell.top == 55);
        CHILD_CHECK(left->cell.left < c && right->cell.left > c);
        const std::vector<Row> want = {
            {L"Survey Mode:", L"AUTO", L"EM61-MK2 Port:", L"COM4"},
            {L"Update Rate:", L"5.00 Hz", L"EM61-MK2 Type:", L"Standard"},
            {L"Survey Line:", L"1", L"Sensor Size:", L"1 x 0.5 m"},
            {L"Line Increment:", L"1.00", L"Pause Key:", L"any key"},
            {L"Start Station:", L"0.000", L"GPS Input:", L"Enabled"},
            {L"Station Increment:", L"1.000", L"GPS Data:", L"GGA"},
        };
        const std::vector<Row> rows = SummaryRows(texts);
        if (rows != want) PrintRows(rows);
        CHILD_CHECK(rows == want);
        // Rows 25 pixels apart from two title gaps below the title.
        for (const DrawnText &t : texts)
            if (t.text == L"Survey Mode:") CHILD_CHECK(t.cell.top == 80);
            else if (t.text == L"Station Increment:") CHILD_CHECK(t.cell.top == 80 + 5 * 25);
        PlatformClickButton(ahMenuButton[9]);
        return 0;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

// One case of the per-instrument test: a build, optional changes to program globals, and the
// expected rows 1 and 2.
struct RowsCase {
    const char *name;
    int type;
    int jix;
    std::function<void()> setup;  // settings changed before the repaint
    Row row1, row2;
};

TEST(StartScreen, RowsOneAndTwoPerInstrument)
{
    // An empty expected cell means no non-empty text was drawn at that column. The EM34-3
    // reference of 7 lies outside its list of names and must draw an empty value, and the CS-21
    // draws no right-hand pair in row 1.
    const RowsCase cases[] = {
        {"Grad601", INSTRUMENT_GRAD601, 1, nullptr,
         {L"Sensors Separation:", L"1.00 m", L"Pause Key:", L"any key"},
         {L"Survey Line:", L"1", L"GPS Input:", L"COM6"}},
        {"Grad601 one sensor, GPS off, pause <P>", INSTRUMENT_GRAD601, 0,
         [] { nSensorsMinus1 = 0; bGpsEnabled = 0; nPauseKey = 3; },
         {L"Swath bar:", L"0.50 m", L"Pause Key:", L"<P>"},
         {L"Survey Line:", L"1", L"GPS Input:", L"Disabled"}},
        {"Grad601 instrument disabled keeps its pause key", INSTRUMENT_GRAD601, 1,
         [] { bInstrumentEnabled = 0; nPauseKey = 1; },
         {L"Sensors Separation:", L"1.00 m", L"Pause Key:", L"<Enter>"},
         {L"Survey Line:", L"1", L"GPS Input:", L"COM6"}},
        {"EM61-LX2", INSTRUMENT_EM61LX2, 1, nullptr,
         {L"Update Rate:", L"5.00 Hz", L"EM61-LX2 Type:", L"Standard"},
         {L"Survey Line:", L"1", L"Number of Sensors:", L"2"}},
        {"EM61-LX2 one coil, HP N.C.C., 2 Hz", INSTRUMENT_EM61LX2, 0,
         [] { nSensorsMinus1 = 0; nEm61Type = 3; dSampleInterval = 0.5; },
         {L"Update Rate:", L"2.00 Hz", L"EM61-LX2 Type:", L"HP N.C.C."},
         {L"Survey Line:", L"1", L"Number of Sensors:", L"1"}},
        {"EM61-MK2", INSTRUMENT_EM61MK2, 1, nullptr,
         {L"Update Rate:", L"5.00 Hz", L"EM61-MK2 Type:", L"Standard"},
         {L"Survey Line:", L"1", L"Sensor Size:", L"1 x 0.5 m"}},
        {"EM61-MK2 wheel mode, hand held, line A7", INSTRUMENT_EM61MK2, 0,
         [] { nSurveyMode = 1; nSensorSize = 4; nEm61Type = 1; wcscpy(szSurveyLine, L"A7"); },
         {L"Update Rate:", L"N/A", L"EM61-MK2 Type:", L"High Power"},
         {L"Survey Line:", L"A7", L"Sensor Size:", L"Hand Held"}},
        {"EM61-MK2 instrument disabled", INSTRUMENT_EM61MK2, 1, [] { bInstrumentEnabled = 0; },
         {L"Update Rate:", L"N/A", L"EM61-MK2 Type:", L"Disabled"},
         {L"Survey Line:", L"1", L"Sensor Size:", L"N/A"}},
        {"EM31-MK2", INSTRUMENT_EM31MK2, 1, nullptr,
         {L"Update Rate:", L"5.00 Hz", L"EM31-MK2 Type:", L"Standard"},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
        {"EM31-MK2 short, horizontal", INSTRUMENT_EM31MK2, 0, [] { nEm31Type = 1; nDipoleMode = 1; },
         {L"Update Rate:", L"5.00 Hz", L"EM31-MK2 Type:", L"Short"},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Horizontal"}},
        {"EM31-MK2 instrument disabled", INSTRUMENT_EM31MK2, 1, [] { bInstrumentEnabled = 0; },
         {L"Update Rate:", L"N/A", L"EM31-MK2 Type:", L"Disabled"},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
        {"EM38", INSTRUMENT_EM38, 1, nullptr,
         {L"Update Rate:", L"5.00 Hz", L"EM38 Component:", L"Conductivity"},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
        {"EM38 inphase", INSTRUMENT_EM38, 0, [] { nComponent = 1; },
         {L"Update Rate:", L"5.00 Hz", L"EM38 Component:", L"Inphase"},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
        {"EM34-3", INSTRUMENT_EM34, 1, nullptr,
         {L"EM34-3 Mode:", L"Auto", L"Update Rate:", L"5.00 Hz"},
         {L"Survey Line:", L"1", L"Reference:", L"Leading Coil"}},
        {"EM34-3 manual, configuration 3, centre", INSTRUMENT_EM34, 0,
         [] { nSurveyMode = 2; nDipoleMode = 2; nReference = 2; },
         {L"EM34-3 Mode:", L"Manual", L"Configurations:", L"3"},
         {L"Survey Line:", L"1", L"Reference:", L"EM34-3 Center"}},
        {"EM34-3 disabled, reference out of its list", INSTRUMENT_EM34, 1,
         [] { bInstrumentEnabled = 0; nReference = 7; },
         {L"EM34-3 Mode:", L"Auto", L"Update Rate:", L"Disabled"},
         {L"Survey Line:", L"1", L"Reference:", L""}},
        {"EM38-MK2", INSTRUMENT_EM38MK2, 1, nullptr,
         {L"Update Rate:", L"5.00 Hz", L"EM38-MK2 Type:", L"EM38MK2"},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
        {"EM38-MK2 type 1", INSTRUMENT_EM38MK2, 0, [] { nEm38Mk2Type = 1; },
         {L"Update Rate:", L"5.00 Hz", L"EM38-MK2 Type:", L"EM38MK2-1"},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
        {"EM38-4", INSTRUMENT_EM384, 1, nullptr,
         {L"EM38-4 State:", L"Enabled", L"Update Rate:", L"10 Hz"},
         {L"Survey Line:", L"1", L"Inphase Units:", L"ppt"}},
        {"EM38-4 at 0.1 Hz in mS/m", INSTRUMENT_EM384, 0, [] { nRateChoice = 8; nInphaseUnits = 1; },
         {L"EM38-4 State:", L"Enabled", L"Update Rate:", L"0.1 Hz"},
         {L"Survey Line:", L"1", L"Inphase Units:", L"mS/m"}},
        {"EM38-4 disabled", INSTRUMENT_EM384, 1, [] { bInstrumentEnabled = 0; },
         {L"EM38-4 State:", L"Disabled", L"Update Rate:", L"N/A"},
         {L"Survey Line:", L"1", L"Inphase Units:", L"ppt"}},
        {"CS-21: no right cell", INSTRUMENT_CS21, 1, nullptr,
         {L"Update Rate:", L"5.00 Hz", L"", L""},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
        {"CS-21 disabled: still no right cell", INSTRUMENT_CS21, 0, [] { bInstrumentEnabled = 0; },
         {L"Update Rate:", L"N/A", L"", L""},
         {L"Survey Line:", L"1", L"Dipole Mode:", L"Vertical"}},
    };
    for (const RowsCase &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramStart start;
        start.instrumentType = c.type;
        start.jixProduct = c.jix;
        // One medium landscape screen for every case, so the cell positions depend only on the
        // instrument and settings.
        start.screenWidth = 1366;
        start.screenHeight = 768;
        ChildResult r = RunProgramInChild(start, [&c]() {
            // The setup changes the program's globals inside the child after start-up and before
            // the repaint, so the summary shows the changed values without any settings dialog.
            if (c.setup) c.setup();
            const std::vector<Row> rows = SummaryRows(RepaintAndReadTexts());
            // Row 1 is the first row of instruments without row 0.
            const bool bRow0 = nInstrumentType == INSTRUMENT_GRAD601 || nInstrumentType == INSTRUMENT_EM61MK2 ||
                               nInstrumentType == INSTRUMENT_EM61LX2;
            // Rows 1 and 2 sit at index 1 and 2 for the builds with a row 0 and at index 0 and 1
            // for the others.
            const size_t n1 = bRow0 ? 1 : 0;
            CHILD_CHECK(rows.size() == n1 + 5);
            // Both wanted rows and all rows read are printed before the checks, so one failure
            // shows the whole summary.
            if (rows[n1] != c.row1 || rows[n1 + 1] != c.row2) {
                fprintf(stderr, "want %s %s\n", Describe(c.row1).c_str(), Describe(c.row2).c_str());
                PrintRows(rows);
            }
            CHILD_CHECK(rows[n1] == c.row1);
            CHILD_CHECK(rows[n1 + 1] == c.row2);
            PlatformClickButton(ahMenuButton[9]);
            return 0;
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(StartScreen, RowsZeroFourAndFivePerBuild)
{
    // Each case holds its build, the settings changes, and the expected first row and last two
    // rows.
    struct Case {
        const char *name;
        int type, jix;
        std::function<void()> setup;
        Row row0, row4, row5;  // row0 empty for instruments without one
    };
    // The Grad601 case with huge values expects "N/A" in its cells. The two GPS-disabled cases
    // expect "N/A" as GPS Data whatever format is set.
    const Case cases[] = {
        {"Zanth EM61-MK2: tilt meter", INSTRUMENT_EM61MK2, 0, [] { bTiltMeterOn = 1; nInstrumentPort = 11; },
         {L"Survey Mode:", L"AUTO", L"EM61-MK2 Port:", L"COM12"},
         {L"Start Station:", L"0.000", L"Tilt Meter:", L"Enabled"},
         {L"Station Increment:", L"1.000", L"GPS Data:", L"GGA"}},
        {"Zanth EM61-MK2 disabled: tilt N/A", INSTRUMENT_EM61MK2, 0, [] { bInstrumentEnabled = 0; },
         {L"Survey Mode:", L"N/A", L"EM61-MK2 Port:", L"COM4"},
         {L"Start Station:", L"0.000", L"Tilt Meter:", L"N/A"},
         {L"Station Increment:", L"1.000", L"GPS Data:", L"GGA"}},
        {"Jix EM61-MK2 GPS disabled", INSTRUMENT_EM61MK2, 1, [] { bGpsEnabled = 0; },
         {L"Survey Mode:", L"AUTO", L"EM61-MK2 Port:", L"COM4"},
         {L"Start Station:", L"0.000", L"GPS Input:", L"Disabled"},
         {L"Station Increment:", L"1.000", L"GPS Data:", L"N/A"}},
        {"EM61-LX2 wheel mode saved, pseudo GGA with SLAM", INSTRUMENT_EM61LX2, 1,
         [] { nSurveyModeSaved = 1; nGpsFormat = 7; bPseudoGga = 1; dStartStation = 12.5; },
         {L"Survey Mode:", L"WHEEL", L"EM61-LX2 Port:", L"COM4"},
         {L"Start Station:", L"12.500", L"GPS Input:", L"Enabled"},
         {L"Station Increment:", L"1.000", L"GPS Data:", L"p-GGA SLAM"}},
        {"Grad601 offsets", INSTRUMENT_GRAD601, 1, [] { dGpsOffsetX = -0.25; dGpsOffsetY = 1.5; nGpsFormat = 0; },
         {L"Number of Sensors:", L"2", L"Grad601 Port:", L"COM4"},
         {L"Start Station:", L"0.000", L"GPS Y offset:", L"1.50 m"},
         {L"Station Increment:", L"1.000", L"GPS Data:", L"GGA/GSA"}},
        {"Grad601 values too long for their cells", INSTRUMENT_GRAD601, 0,
         [] { dStartStation = -1e300; dGpsOffsetY = 1e300; dStationIncrement = 4e40; },
         {L"Number of Sensors:", L"2", L"Grad601 Port:", L"COM4"},
         {L"Start Station:", L"N/A", L"GPS Y offset:", L"N/A"},
         {L"Station Increment:", L"N/A", L"GPS Data:", L"GGA"}},
        {"EM38 instrument disabled: GPS Auto", INSTRUMENT_EM38, 1, [] { bInstrumentEnabled = 0; nGpsFormat = 7; },
         {},
         {L"Start Station:", L"0.000", L"GPS Input:", L"Auto"},
         {L"Station Increment:", L"1.000", L"GPS Data:", L"Pseudo GGA"}},
        {"EM31-MK2 GPS disabled", INSTRUMENT_EM31MK2, 0, [] { bGpsEnabled = 0; nGpsFormat = 8; },
         {},
         {L"Start Station:", L"0.000", L"GPS Input:", L"Disabled"},
         {L"Station Increment:", L"1.000", L"GPS Data:", L"N/A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramStart start;
        start.instrumentType = c.type;
        start.jixProduct = c.jix;
        ChildResult r = RunProgramInChild(start, [&c]() {
            // Every case here has a setup, so it is called without a null check.
            c.setup();
            const std::vector<Row> rows = SummaryRows(RepaintAndReadTexts());
            // Whether a row 0 exists is taken from the expected data rather than the instrument
            // type: an empty row0 means five rows are expected.
            const bool bRow0 = !c.row0[0].empty();
            CHILD_CHECK(rows.size() == (bRow0 ? 6u : 5u));
            // Rows 4 and 5 are the last two rows whatever the count, so with five rows they are at
            // index 3 and 4, and with six at 4 and 5.
            const size_t n = rows.size();
            if ((bRow0 && rows[0] != c.row0) || rows[n - 2] != c.row4 || rows[n - 1] != c.row5) PrintRows(rows);
            if (bRow0) CHILD_CHECK(rows[0] == c.row0);
            CHILD_CHECK(rows[n - 2] == c.row4);
            CHILD_CHECK(rows[n - 1] == c.row5);
            PlatformClickButton(ahMenuButton[9]);
            return 0;
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry diagram pixels
// ---------------------------------------------------------------------------------------------------------------
struct Bounds {
    // The starting values lie beyond any real pixel position, so the first Add sets all four
    // edges; a Bounds with count 0 found nothing and its edges mean nothing.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    void Add(int x, int y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        count++;
    }
};

// Pixels of one colour inside the geometry box.
Bounds PixelsOf(COLORREF colour)
{
    // The scan skips the box's one-pixel border, so the white outline never counts, and it reads
    // exact colours only.
    const RECT box = Areas().rcBox;
    Bounds b;
    HDC hdc = GetDC(hwndMain);
    for (int y = box.top + 1; y < box.bottom - 1; y++)
        for (int x = box.left + 1; x < box.right - 1; x++)
            if (GetPixel(hdc, x, y) == colour) b.Add(x, y);
    ReleaseDC(hwndMain, hdc);
    return b;
}

const COLORREF kAntennaRed = RGB(255, 0, 0);
const COLORREF kCoilYellow = RGB(255, 255, 0);

TEST(StartScreen, HandHeldCoilWithTheAntennaTwoMetresAhead)
{
    // The same geometry is checked on a landscape and a portrait screen.
    for (int portrait : {0, 1}) {
        ProgramStart start;  // Jix EM61-MK2
        start.screenWidth = portrait ? 1080 : 1920;
        start.screenHeight = portrait ? 1920 : 1080;
        const std::string path = TestOutputDir() + "/start_screen_hand_held_coil_antenna_2m_ahead_" +
                                 (portrait ? "portrait" : "landscape") + ".png";
        ChildResult r = RunProgramInChild(start, [&path]() {
            // Sensor size 4 is the hand-held coil, and the GPS offsets put the antenna 2 m ahead
            // on the centre line.
            nSensorSize = 4;
            dGpsOffsetX = 0;
            dGpsOffsetY = 2;
            const std::vector<Row> rows = SummaryRows(RepaintAndReadTexts());
            // Row 2's right-hand value shows the sensor size, so this confirms the setting took
            // effect before the pixels are read.
            CHILD_CHECK(rows.size() == 6 && rows[2][3] == L"Hand Held");
            CHILD_CHECK(PlatformSaveWindowPng(hwndMain, path));
            GeometryDiagram d;
            CHILD_CHECK(ComputeGeometryDiagram(Areas().rcBox, &d));
            // The diagram's extents along and across the direction of travel must match these
            // values to rounding error.
            CHILD_CHECK(std::fabs(d.dExtentAlong - 2.075) < 1e-12 && std::fabs(d.dExtentAcross - 0.3) < 1e-12);
            // The red antenna stands above the yellow coil, on its centre line.
            const Bounds antenna = PixelsOf(kAntennaRed), coil = PixelsOf(kCoilYellow);
            fprintf(stderr, "antenna %d,%d-%d,%d coil %d,%d-%d,%d\n", antenna.left, antenna.top, antenna.right,
                    antenna.bottom, coil.left, coil.top, coil.right, coil.bottom);
            CHILD_CHECK(antenna.count > 20 && coil.count > 50);
            CHILD_CHECK(antenna.bottom < coil.top);
            // Comparing sums of left and right edges allows the two horizontal centres to differ
            // by at most 2 pixels.
            CHILD_CHECK(std::abs((antenna.left + antenna.right) - (coil.left + coil.right)) <= 4);
            // The diagram spans 60 % of the box height: antenna top to coil bottom.
            const RECT box = Areas().rcBox;
            // The span runs from the antenna's top pixel to the coil's bottom pixel. With a
            // 400-pixel box it must lie between 220 and 260, that is, 240 plus or minus 20.
            const double dSpan = coil.bottom - antenna.top;
            CHILD_CHECK(std::fabs(dSpan - 0.6 * (box.bottom - box.top)) < 0.05 * (box.bottom - box.top));
            PlatformClickButton(ahMenuButton[9]);
            return 0;
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(StartScreen, GpsDisabledDrawsNoAntennaAndNoGpsData)
{
    ProgramStart start;
    start.instrumentType = INSTRUMENT_EM61MK2;
    start.jixProduct = 0;
    ChildResult r = RunProgramInChild(start, []() {
        // Enabled first: the antenna is there.
        RepaintAndReadTexts();
        CHILD_CHECK(PixelsOf(kAntennaRed).count > 20);
        // The global is changed directly and the screen repainted, as after a setup dialog.
        bGpsEnabled = 0;
        const std::vector<Row> rows = SummaryRows(RepaintAndReadTexts());
        CHILD_CHECK(PlatformSaveWindowPng(hwndMain, TestOutputDir() + "/start_screen_gps_disabled.png"));
        // Row 5's right-hand pair must read "GPS Data:" and "N/A".
        CHILD_CHECK(rows.size() == 6 && rows[5][2] == L"GPS Data:" && rows[5][3] == L"N/A");
        CHILD_CHECK(PixelsOf(kAntennaRed).count == 0);
        CHILD_CHECK(PixelsOf(kCoilYellow).count > 50);  // the coil is still drawn
        PlatformClickButton(ahMenuButton[9]);
        return 0;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// A hostile configuration file
// ---------------------------------------------------------------------------------------------------------------
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns the path of the first file with the upper-case .INI extension met in a recursive walk,
// or an empty string if there is none. The extension comparison is case-sensitive.
std::string FindSettingsFile(const std::string &root)
{
    for (const auto &e : std::filesystem::recursive_directory_iterator(root))
        if (e.path().extension() == ".INI") return e.path().string();
    return std::string();
}

TEST(StartScreen, HostileOffsetsInTheConfigurationFileKeepTheDiagramInItsBox)
{
    struct Case {
        int type;
        const char *caption;
        const char *x, *y;
    };
    // Each build gets a pair of texts for its offsets that are out of range, not finite,
    // overflowing, beyond 32-bit integers or very small.
    const Case cases[] = {
        {INSTRUMENT_GRAD601, "Jix601", "9e307", "-9e307"},
        {INSTRUMENT_EM61MK2, "Jix61MK2", "-1.7976931348623157e308", "1.7976931348623157e308"},
        {INSTRUMENT_EM34, "Jix34-3", "nan", "1e400"},
        {INSTRUMENT_EM61LX2, "Jix61LX2", "-2147483649", "4294967296.5"},
        {INSTRUMENT_EM31MK2, "Jix31", "123456789012345678901234567890", "-0.000000000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " " + c.x + " " + c.y);
        ProgramStart start;
        start.instrumentType = c.type;
        // A fresh root folder per case keeps the settings file of one case out of the next.
        start.rootFolder = MakeTestRootFolder(std::string("hostile-") + c.caption);
        std::wstring folder = L"C:\\ProgramData\\Ulvane\\";
        for (const char *p = c.caption; *p; p++) folder += (wchar_t)*p;
        // The build's folder under ProgramData is created before the start, so the program has
        // somewhere to write its file.
        start.makeFolders = {folder};
        // First start: the file with two marker offsets.
        ChildResult r = RunProgramInChild(start, []() {
            // Marker values with an exact printed form, so their "%f" text ("4321.500000",
            // "-8765.250000") can be found in the written file; the saved Y value is set too.
            dGpsOffsetX = 4321.5;
            dGpsOffsetY = dGpsOffsetYSaved = -8765.25;
            // Called with 1, this writes the settings file; the step below requires the markers to
            // be in it.
            CHILD_CHECK(LoadSaveSettingsFile(1));
            PlatformClickButton(ahMenuButton[9]);
            return 0;
        });
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exitCode, 0);
        const std::string path = FindSettingsFile(start.rootFolder);
        ASSERT_FALSE(path.empty());
        std::string text = ReadAll(path);
        // Each marker must be present. It is replaced in place by the hostile text, so the rest of
        // the file stays as the program wrote it.
        for (auto [marker, value] : {std::pair<std::string, std::string>{"4321.500000", c.x}, {"-8765.250000", c.y}}) {
            size_t at = text.find(marker);
            ASSERT_NE(at, std::string::npos) << marker;
            text.replace(at, marker.size(), value);
        }
        // The temporary stream writes the new text and is flushed and closed at the end of this
        // statement, before the second start reads the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // Second start reads them and paints.
        const std::string png = TestOutputDir() + "/start_screen_hostile_offsets_" + c.caption + ".png";
        r = RunProgramInChild(start, [&png]() {
            RepaintAndReadTexts();
            CHILD_CHECK(PlatformSaveWindowPng(hwndMain, png));
            const RECT box = Areas().rcBox;
            GeometryDiagram d;
            CHILD_CHECK(ComputeGeometryDiagram(box, &d));
            // The scale must stay a finite positive number however the offsets were parsed.
            CHILD_CHECK(std::isfinite(d.dScale) && d.dScale > 0);
            // The instrument's rectangle and the antenna point must both lie inside the box.
            CHILD_CHECK(d.rcInstrument.left >= box.left && d.rcInstrument.right <= box.right);
            CHILD_CHECK(d.rcInstrument.top >= box.top && d.rcInstrument.bottom <= box.bottom);
            CHILD_CHECK(d.ptAntenna.x >= box.left && d.ptAntenna.x <= box.right);
            CHILD_CHECK(d.ptAntenna.y >= box.top && d.ptAntenna.y <= box.bottom);
            // The antenna marker is drawn inside the box.
            CHILD_CHECK(PixelsOf(kAntennaRed).count > 0);
            PlatformClickButton(ahMenuButton[9]);
            return 0;
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The long-uptime notice
// ---------------------------------------------------------------------------------------------------------------
const std::wstring kUptimeText =
    L"Windows has run for more than 20 days.\r\nPlease restart the system to ensure efficient use of Windows "
    L"timer.\r\nUse RESTART not SHUT DOWN.";

// A clock that starts at `first` and runs on with real time, or stands still at `first` (for the boundary).
std::function<unsigned int()> ClockFrom(unsigned int first, bool bRunning)
{
    // A standing clock returns `first` on every call; it serves the cases that expect no notice.
    if (!bRunning)
        return [first]() { return first; };
    // The running clock adds the milliseconds passed since its creation to `first` in unsigned
    // arithmetic, which wraps modulo 2^32: starting at 0xFFFF0000, after 65536 ms it reads 0.
    return [first, t0 = std::chrono::steady_clock::now()]() {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        return (unsigned int)(first + (unsigned int)ms.count());
    };
}

TEST(StartScreen, ProgramStopAfterTwentyDaysEndsWithExitCodeZero)
{
    struct Case {
        const char *name;
        unsigned int tick;
        bool notice;
    };
    // 20 days is 20 * 86400 * 1000 = 1728000000 ms, and exactly that gives no notice while one
    // second more does. 0xFFFF0000 lies 65536 ms below the 32-bit wrap, and 1000 stands for a
    // count that has already wrapped, which also gives no notice.
    const Case cases[] = {
        {"exactly 20 days", 1728000000u, false},
        {"20 days and 1 second", 1728001000u, true},
        {"49 days", 0xFFFF0000u, true},
        {"after the 32-bit count wrapped", 1000u, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramStart start;
        // The clock runs only when a notice is expected; the other cases have nothing that waits
        // on time.
        start.tickSource = ClockFrom(c.tick, c.notice);
        ChildResult r = RunProgramInChild(
            start,
            [&c]() {
                // The long-uptime flag is already set or clear when the lambda starts, before any
                // dialog can appear.
                CHILD_CHECK(bLongUptime == (c.notice ? 1 : 0));
                // The first paint is over and it opened nothing: the notice waits for the message loop. (Without the
                // notice nothing waits on the clock, so it may stand still.)
                CHILD_CHECK(PlatformShownDialogs().empty());
                if (!c.notice) {
                    // A notice posted by the paint would come before this Exit.
                    PlatformScriptDialog(L"Program Stop", [](HWND) { ChildCheckFailed("no notice", __FILE__, 1); });
                    // The Exit click is posted rather than sent, so it is queued behind anything
                    // the first paint posted, and a queued notice would appear first and fail the
                    // handler.
                    PostMessage(hwndMain, WM_COMMAND, MAKEWPARAM(429, BN_CLICKED), (LPARAM)ahMenuButton[9]);
                    return 0;
                }
                // This handler runs when the notice appears. It checks that this is the only
                // dialog shown, with the OK template, caption and text, and then presses OK, after
                // which the program must end with 0.
                PlatformScriptDialog(L"Program Stop", [](HWND dialog) {
                    const std::vector<ShownDialog> shown = PlatformShownDialogs();
                    CHILD_CHECK(shown.size() == 1);
                    CHILD_CHECK(shown[0].templateName == L"MESSAGEOK" && shown[0].caption == L"Program Stop");
                    CHILD_CHECK(shown[0].text == kUptimeText);
                    // The start screen is complete under the box: its direction arrow, the last thing drawn.
                    const RECT box = Areas().rcBox;
                    HDC hdc = GetDC(hwndMain);
                    // The point lies 5 % across and 40 % down the box, on the direction arrow; it
                    // must be white, which shows that the paint finished before the notice opened.
                    const int x = box.left + (box.right - box.left) * 5 / 100;
                    const int y = box.top + (box.bottom - box.top) * 40 / 100;
                    CHILD_CHECK(GetPixel(hdc, x, y) == RGB(255, 255, 255));
                    ReleaseDC(hwndMain, hdc);
                    PlatformPressDialogButton(dialog, IDOK);
                });
                return 0;
            },
            30);
        EXPECT_TRUE(r.exited);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0);
    }
}

}  // namespace
