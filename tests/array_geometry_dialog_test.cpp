// Array Geometry dialog in the real program: each control stored on OK into its line of the configuration file
// (lengths in metres whatever the units typed) and shown again after a restart, Cancel and the C key leaving the
// file as it was, the swath edges of each instrument, the Grad601 separation refused out of range, and the drawn
// array picture of each template.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/settings.h"
#include "dialogs/array_geometry_dialog.h"
#include "dialogs/setup_dialogs.h"
#include "setup_dialog_test_support.h"
#include "support/test_paths.h"

using namespace setup_test;

namespace {

// Picks the template each instrument's dialog uses. The EM38 and EM38-MK2 share one, as do the
// EM38-4 and CS-21. Any other instrument gets the narrow template when the main window's client
// area is under 600 pixels wide.
const wchar_t *GeometryTemplate(int type)
{
    switch (type) {
    case INSTRUMENT_GRAD601: return L"ARRAYGEOMETRY601";
    case INSTRUMENT_EM31MK2: return L"ARRAYGEOMETRY31";
    case INSTRUMENT_EM38:
    case INSTRUMENT_EM38MK2: return L"ARRAYGEOMETRY38";
    case INSTRUMENT_EM34: return L"ARRAYGEOMETRY34";
    case INSTRUMENT_EM384:
    case INSTRUMENT_CS21: return L"ARRAYGEOMETRY384";
    default: return nClientWidth < 600 ? L"ARRAYGEOMETRYNARROW" : L"ARRAYGEOMETRY";
    }
}

TEST(ArrayGeometryDialog, EachControlWritesItsLineAndARestartShowsIt)
{
    // Each case gives a build, what to do in the dialog, the configuration lines OK must write,
    // and a check of the globals. Lengths are stored in metres with six decimals whatever the
    // units: 30 cm is 0.300000, -12.5 cm is -0.125000, 10 ft is 3.048000 and -20 in is -0.508000.
    // The unit button is stored as 1 for centimetres, 2 for feet and 3 for inches.
    const std::vector<LineCase> aCase = {
        {"em61mk2_cm", INSTRUMENT_EM61MK2, 1,
         [](HWND d) {
             PlatformSetDialogCheck(d, IDC_GEOMETRY_CENTIMETERS, true);
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, L"30");
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_Y, L"-12.5");
             PlatformPickListItem(d, IDC_GEOMETRY_LIST, 4);
         },
         "5=4; 42=1; 43=0.300000; 44=-0.125000",
         [] {
             return nGeometryUnits == 1 && Near(dGpsOffsetX, 0.3) && Near(dGpsOffsetY, -0.125) && nSensorSize == 4;
         }},
        {"em34_feet", INSTRUMENT_EM34, 0,
         [](HWND d) {
             PlatformSetDialogCheck(d, IDC_GEOMETRY_FEET, true);
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_Y, L"10");
             PlatformPickListItem(d, IDC_GEOMETRY_LIST, 2);
         },
         "44=2; 46=3.048000; 47=2", [] { return nGeometryUnits == 2 && Near(dGpsOffsetY, 3.048) && nReference == 2; }},
        {"em31_inches", INSTRUMENT_EM31MK2, 1,
         [](HWND d) {
             PlatformSetDialogCheck(d, IDC_GEOMETRY_INCHES, true);
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, L"-20");
         },
         "44=3; 45=-0.508000", [] { return nGeometryUnits == 3 && Near(dGpsOffsetX, -0.508); }},
        {"em384_height", INSTRUMENT_EM384, 0,
         [](HWND d) {
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_THIRD, L"0.45");
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, L"0.1");
         },
         "76=0.100000; 113=0.450000", [] { return Near(dEm384Height, 0.45) && Near(dGpsOffsetX, 0.1); }},
        {"grad601_separation", INSTRUMENT_GRAD601, 1,
         [](HWND d) {
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_THIRD, L"1.5");
             PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_Y, L"2");
         },
         "7=1.500000; 33=2.000000", [] { return Near(dSensorSeparation, 1.5) && Near(dGpsOffsetY, 2.0); }},
    };
    ExpectEachLineAndRestart(aCase, GeometryTemplate, ArrayGeometryDlgProc, 1, "geometry_lines_");
}

TEST(ArrayGeometryDialog, CancelEscapeAndTheCKeyLeaveEverythingAsItWas)
{
    // Each way of leaving the dialog without OK is run against every build below.
    struct Leave {
        const char *name;
        std::function<void(HWND)> leave;
    } const aLeave[] = {
        {"cancel", [](HWND d) { PlatformPressDialogButton(d, IDCANCEL); }},
        {"escape", [](HWND) { PlatformPressKey(VK_ESCAPE); }},
        {"c_key",
         [](HWND d) {
             SetFocus(GetDlgItem(d, IDC_GEOMETRY_OFFSET_X));
             PlatformPressKey('C');  // text in the edit box, the dialog stays
             CHILD_CHECK(IsWindowVisible(d));
             CHILD_CHECK(PlatformDialogItemText(d, IDC_GEOMETRY_OFFSET_X) == L"7c");
             SetFocus(GetDlgItem(d, IDCANCEL));
             // With the focus on the Cancel button, the C key closes the dialog the way Cancel
             // does.
             PlatformPressKey('C');
         }},
    };
    struct Build {
        int type, clientWidth;  // a main window narrower than 600 pixels takes the narrow template
    } const aBuild[] = {{INSTRUMENT_EM61MK2, 1280}, {INSTRUMENT_EM61MK2, 599}, {INSTRUMENT_EM31MK2, 1280},
                        {INSTRUMENT_EM38, 1280},    {INSTRUMENT_EM34, 1280},   {INSTRUMENT_EM384, 1280},
                        {INSTRUMENT_CS21, 1280},    {INSTRUMENT_GRAD601, 1280}};
    for (const Leave &l : aLeave) {
        for (const Build &b : aBuild) {
            // The name keeps each combination's settings root apart from the others.
            const std::string name = std::string(l.name) + "_" + std::to_string(b.type) + "_" +
                                     std::to_string(b.clientWidth);
            SCOPED_TRACE(name);
            const ProgramStart start = BuildStart(b.type, 0, "geometry_leave_" + name);
            ExpectInProgram(start, [&l, &b]() {
                nClientWidth = b.clientWidth;
                const std::string before = ReadBytes(SettingsPath());
                // Every value the dialog could change is kept here, so a change to any of them on
                // leaving fails the checks below.
                const double dX = dGpsOffsetX, dY = dGpsOffsetY, dSeparation = dSensorSeparation;
                const double dHeight = dEm384Height;
                const int nUnits = nGeometryUnits, nSize = nSensorSize, nRef = nReference;
                const double dLeft = dSwathLeft, dRight = dSwathRight;
                INT_PTR result = OpenDialog(GeometryTemplate(nInstrumentType), ArrayGeometryDlgProc, [&l](HWND d) {
                    // Every control is changed first, so leaving must throw away real edits, not
                    // merely untouched values.
                    PlatformSetDialogCheck(d, IDC_GEOMETRY_INCHES, true);
                    PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, L"7");
                    PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_Y, L"8");
                    PlatformTypeIntoEdit(d, IDC_GEOMETRY_THIRD, L"9");
                    PlatformPickListItem(d, IDC_GEOMETRY_LIST, 2);
                    l.leave(d);
                });
                // 0 is what the dialog returns when left without OK.
                CHILD_CHECK(result == 0);
                CHILD_CHECK(ReadBytes(SettingsPath()) == before);
                CHILD_CHECK(dGpsOffsetX == dX && dGpsOffsetY == dY && dSensorSeparation == dSeparation);
                CHILD_CHECK(dEm384Height == dHeight && nGeometryUnits == nUnits && nSensorSize == nSize);
                CHILD_CHECK(nReference == nRef && dSwathLeft == dLeft && dSwathRight == dRight);
            });
        }
    }
}

// Swath edges after OK, one row per rule: the EM61-MK2 coil by its size times the swath factor, in feet with the
// map; the conductivity meters' widths by the swath index, in feet with the map too (their metre copies in
// metres); the CS-21 as its settings file has it; the Grad601 from its separation.
struct SwathCase {
    const char *name;
    // nSensorsMinus1 is the sensor count less one. nMapUnits 1 gives the map copies of the edges
    // in feet.
    int type, nSensorSize, nSwathIndex, nMapUnits, nSensorsMinus1;
    const wchar_t *offsetX, *third;
    // Left and right edges in metres, then their copies in map units; the two pairs are equal when
    // the map is in metres.
    double dLeftM, dRightM, dLeft, dRight;
};

TEST(ArrayGeometryDialog, SwathEdgesOfEachInstrument)
{
    // Metres per foot, for the rows whose map is in feet: 0.5 m becomes about 1.640 ft.
    const double ft = 0.3048;
    // A 1 m coil has a half-width of 0.5 m, so an across offset of 0.3 gives 0.5 + 0.3 = 0.8 on
    // the left and 0.5 - 0.3 = 0.2 on the right. The conductivity row with -0.3 works the same
    // way: 5 - 0.3 = 4.7 and 5 + 0.3 = 5.3.
    const SwathCase aCase[] = {
        {"hand held", INSTRUMENT_EM61MK2, 4, 5, 0, 0, L"0", L"", 0.1, 0.1, 0.1, 0.1},
        {"1 x 0.5 m coil, offset", INSTRUMENT_EM61MK2, 0, 5, 0, 0, L"0.3", L"", 0.8, 0.2, 0.8, 0.2},
        {"0.5 m coil at 200 %, feet", INSTRUMENT_EM61MK2, 1, 11, 1, 0, L"0", L"", 0.5, 0.5, 0.5 / ft, 0.5 / ft},
        {"10 m conductivity swath", INSTRUMENT_EM38, 0, 7, 0, 0, L"0", L"", 5.0, 5.0, 5.0, 5.0},
        {"feet with a map in feet", INSTRUMENT_EM34, 0, 7, 1, 0, L"0", L"", 5.0, 5.0, 5.0 / ft, 5.0 / ft},
        {"offset across", INSTRUMENT_EM31MK2, 0, 7, 0, 0, L"-0.3", L"", 4.7, 5.3, 4.7, 5.3},
        {"EM38-4 one metre", INSTRUMENT_EM384, 0, 2, 0, 0, L"0", L"0.3", 0.5, 0.5, 0.5, 0.5},
        {"CS-21 follows its offset", INSTRUMENT_CS21, 0, 3, 0, 0, L"0.5", L"0.3", 1.5, 0.5, 1.5, 0.5},
        {"Grad601 two sensors", INSTRUMENT_GRAD601, 0, 1, 0, 1, L"0", L"1.5", 1.5, 1.5, 1.5, 1.5},
    };
    for (const SwathCase &c : aCase) {
        SCOPED_TRACE(c.name);
        // The row's position in the table names its own settings root.
        const std::string root = "geometry_swath_" + std::to_string(&c - aCase);
        ExpectInProgram(BuildStart(c.type, 0, root), [&c]() {
            nSensorSize = c.nSensorSize;
            nSwathIndex = c.nSwathIndex;
            nMapUnits = c.nMapUnits;
            nSensorsMinus1 = c.nSensorsMinus1;
            // Metres, so the offsets typed below are read as metres.
            nGeometryUnits = 0;
            OpenDialog(GeometryTemplate(nInstrumentType), ArrayGeometryDlgProc, [&c](HWND d) {
                PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, c.offsetX);
                PlatformTypeIntoEdit(d, IDC_GEOMETRY_THIRD, c.third);
                PlatformPressDialogButton(d, IDOK);
            });
            // Prints the four edges, so a failing row shows what it actually got.
            std::fprintf(stderr, "%g %g %g %g\n", dSwathLeftM, dSwathRightM, dSwathLeft, dSwathRight);
            CHILD_CHECK(Near(dSwathLeftM, c.dLeftM) && Near(dSwathRightM, c.dRightM));
            CHILD_CHECK(Near(dSwathLeft, c.dLeft) && Near(dSwathRight, c.dRight));
        });
    }
}

// The Grad601 sensor separation the configuration file would not keep (0, less, no number, beyond 100 m) is refused
// in the dialog with a box, the stored one staying in force and in the file; the other values of OK are taken.
TEST(ArrayGeometryDialog, Grad601SeparationOutOfRangeIsRefusedWithABox)
{
    const struct {
        const wchar_t *typed;
        bool bRefused;
        double dSeparation;
    } rows[] = {{L"0", true, 1.25},   {L"-0.5", true, 1.25},  {L"abc", true, 1.25},
                {L"100.5", true, 1.25}, {L"0.01", false, 0.01}, {L"100", false, 100.0}};
    // Each row opens the dialog afresh in the same program, starting from a stored separation of
    // 1.25.
    ExpectInProgram(BuildStart(INSTRUMENT_GRAD601, 0, "geometry_grad601_separation"), [&rows]() {
        // Every refusal box is answered with OK as it comes, so no row blocks.
        PlatformAnswerDialog(L"MESSAGEOK", IDOK, true);
        for (const auto &r : rows) {
            dSensorSeparation = 1.25;
            dGpsOffsetX = 0.0;
            PlatformClearShownDialogs();
            const INT_PTR result = OpenDialog(L"ARRAYGEOMETRY601", ArrayGeometryDlgProc, [&r](HWND d) {
                PlatformTypeIntoEdit(d, IDC_GEOMETRY_THIRD, r.typed);
                PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, L"0.4");
                PlatformPressDialogButton(d, IDOK);
            });
            int nBoxes = 0;
            for (const ShownDialog &s : PlatformShownDialogs()) nBoxes += s.caption == L"Sensors Separation";
            std::fprintf(stderr, "%ls: separation %g, %d boxes\n", r.typed, dSensorSeparation, nBoxes);
            // Refused or not, OK returns 1, and the offset typed alongside it, 0.4, is taken.
            CHILD_CHECK(result == 1 && nBoxes == (r.bRefused ? 1 : 0));
            CHILD_CHECK(Near(dSensorSeparation, r.dSeparation) && Near(dGpsOffsetX, 0.4));
            // 7.0 is put in before the read, so only the file can bring back the expected
            // separation: 1.25 for a refused row, or the typed value when 0.01 or 100 is accepted.
            dSensorSeparation = 7.0;
            LoadSaveSettingsFile(0);
            CHILD_CHECK(Near(dSensorSeparation, r.dSeparation));
        }
    });
}

TEST(ArrayGeometryDialog, TypedNumbersTakeTheUnitsChosenLast)
{
    ExpectInProgram(BuildStart(INSTRUMENT_EM61MK2, 1, "geometry_units"), []() {
        // Starts in metres, which the first opening shows through its checked button.
        nGeometryUnits = 0;
        OpenDialog(L"ARRAYGEOMETRY", ArrayGeometryDlgProc, [](HWND d) {
            CHILD_CHECK(IsDlgButtonChecked(d, IDC_GEOMETRY_METERS) == BST_CHECKED);
            PlatformSetDialogCheck(d, IDC_GEOMETRY_CENTIMETERS, true);
            PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, L"30");
            PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_Y, L"-12.5");
            PlatformPressDialogButton(d, IDOK);
        });
        // 30 cm and -12.5 cm are 0.3 m and -0.125 m, and the saved Y copy follows the Y offset.
        CHILD_CHECK(Near(dGpsOffsetX, 0.3) && Near(dGpsOffsetY, -0.125) && Near(dGpsOffsetYSaved, -0.125));
        // Opened again: the lengths in centimetres as typed.
        OpenDialog(L"ARRAYGEOMETRY", ArrayGeometryDlgProc, [](HWND d) {
            CHILD_CHECK(IsDlgButtonChecked(d, IDC_GEOMETRY_CENTIMETERS) == BST_CHECKED);
            // Shown again in centimetres with two decimals, from the metres stored on the first
            // OK.
            CHILD_CHECK(PlatformDialogItemText(d, IDC_GEOMETRY_OFFSET_X) == L"30.00");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_GEOMETRY_OFFSET_Y) == L"-12.50");
            // A new unit button leaves the typed numbers as they are; OK reads them in feet.
            PlatformTypeIntoEdit(d, IDC_GEOMETRY_OFFSET_X, L"1.00");
            PlatformSetDialogCheck(d, IDC_GEOMETRY_FEET, true);
            CHILD_CHECK(IsDlgButtonChecked(d, IDC_GEOMETRY_CENTIMETERS) == BST_UNCHECKED);
            CHILD_CHECK(PlatformDialogItemText(d, IDC_GEOMETRY_OFFSET_X) == L"1.00");
            PlatformPressDialogButton(d, IDOK);
        });
        // The numbers are read in the last units chosen: 1.00 ft is 0.3048 m, and the -12.50 left
        // in the box is -12.5 ft, or -3.81 m.
        CHILD_CHECK(nGeometryUnits == 2 && Near(dGpsOffsetX, 0.3048) && Near(dGpsOffsetY, -12.5 * 0.3048));
    });
}

// Pixels of one colour in a window's picture.
int CountColour(HWND hwnd, COLORREF colour)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC hdc = GetDC(hwnd);
    int n = 0;
    // Reads the pixels one by one, so the cost grows with the picture's area.
    for (int y = 0; y < rc.bottom; y++)
        for (int x = 0; x < rc.right; x++)
            if (GetPixel(hdc, x, y) == colour) n++;
    ReleaseDC(hwnd, hdc);
    return n;
}

// Each template's array, drawn by the dialog: the sensors, the antenna and the offset names; a PNG of each.
TEST(ArrayGeometryDialog, EachTemplateDrawsItsArray)
{
    struct Build {
        int type, clientWidth;
        const wchar_t *name;
    } const aBuild[] = {
        {INSTRUMENT_EM61MK2, 1280, L"ARRAYGEOMETRY"}, {INSTRUMENT_EM61MK2, 599, L"ARRAYGEOMETRYNARROW"},
        {INSTRUMENT_EM31MK2, 1280, L"ARRAYGEOMETRY31"}, {INSTRUMENT_EM38, 1280, L"ARRAYGEOMETRY38"},
        {INSTRUMENT_EM34, 1280, L"ARRAYGEOMETRY34"},    {INSTRUMENT_EM384, 1280, L"ARRAYGEOMETRY384"},
        {INSTRUMENT_GRAD601, 1280, L"ARRAYGEOMETRY601"},
    };
    for (const Build &b : aBuild) {
        const std::string name(b.name, b.name + wcslen(b.name));
        SCOPED_TRACE(name);
        ExpectInProgram(BuildStart(b.type, 0, "geometry_picture_" + name), [&b, &name]() {
            nClientWidth = b.clientWidth;
            // Confirms that the build and the width pick the template this row names.
            CHILD_CHECK(wcscmp(GeometryTemplate(nInstrumentType), b.name) == 0);
            PlatformClearDrawnTexts();
            OpenDialog(b.name, ArrayGeometryDlgProc, [&name](HWND d) {
                HWND hPicture = GetDlgItem(d, IDC_GEOMETRY_PICTURE);
                CHILD_CHECK(hPicture != nullptr);
                // More than 20 pixels of each colour are required, so a few stray pixels do not
                // pass for a drawing.
                CHILD_CHECK(CountColour(hPicture, RGB(0, 0, 160)) > 20);   // the antenna
                CHILD_CHECK(CountColour(hPicture, RGB(192, 192, 192)) > 20);  // the sensors
                int nNames = 0;
                RECT rc;
                GetClientRect(hPicture, &rc);
                for (const DrawnText &t : PlatformDrawnTexts()) {
                    if (t.window != hPicture) continue;
                    // Every text drawn in the picture must lie inside the picture's client area.
                    CHILD_CHECK(t.cell.left >= 0 && t.cell.top >= 0);
                    CHILD_CHECK(t.cell.right <= rc.right && t.cell.bottom <= rc.bottom);
                    if (t.text == L"GPS" || t.text == L"X" || t.text == L"Y") nNames++;
                }
                // Exactly three drawn texts must be among the offset names GPS, X and Y.
                CHILD_CHECK(nNames == 3);
                const std::string png = TestOutputDir() + "/array_geometry_" + name + ".png";
                // Saves the whole dialog's picture under the test output folder, one PNG per
                // template.
                CHILD_CHECK(PlatformSaveWindowPng(d, png));
                PlatformPressDialogButton(d, IDCANCEL);
            });
        });
    }
}

}  // namespace
