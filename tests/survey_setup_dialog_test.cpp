// Survey Setup dialog in the real program: each control stored on OK into its line of the configuration file and
// shown again after a restart, Cancel and the C key leaving the file as it was, the rate, count, increment and
// survey-line rules, the mode list's station increments (the EM34-3's "Manual" is the manual slot) and the swath of
// the EM61-LX2 offsets, and in every build the stored stations shown.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/logging_command.h"
#include "core/rates.h"
#include "core/settings.h"
#include "dialogs/setup_dialogs.h"
#include "dialogs/survey_setup_dialog.h"
#include "processing/em61mk2_handler.h"
#include "setup_dialog_test_support.h"

using namespace setup_test;

namespace {

// Picks the dialog template the program would open for an instrument type. EM38MK2 falls through
// to share CS21's template, and any other type, EM61MK2 among them, gets plain "SURVEYSETUP". The
// tests below open it with nInstrumentType, the type the started program reports, rather than the
// type they asked for.
const wchar_t *SurveyTemplate(int type)
{
    switch (type) {
    case INSTRUMENT_GRAD601: return L"SURVEYSETUP601";
    case INSTRUMENT_EM61LX2: return L"SURVEYSETUPLX2";
    case INSTRUMENT_EM31MK2: return L"SURVEYSETUP31";
    case INSTRUMENT_EM38: return L"SURVEYSETUP38";
    case INSTRUMENT_EM34: return L"SURVEYSETUP34";
    case INSTRUMENT_EM38MK2:
    case INSTRUMENT_CS21: return L"SURVEYSETUP38MK2";
    case INSTRUMENT_EM384: return L"SURVEYSETUP384";
    default: return L"SURVEYSETUP";
    }
}

// Each case gives a name, an instrument type, a 0 or 1 passed on to the program start, a script
// that fills controls before OK, the number=value pairs expected in the configuration file, and a
// check of the globals after a restart. The same control lands under different numbers per build,
// for example the rate's interval under 50 for the EM61-MK2, 54 for the EM31-MK2 and 56 for the
// EM34-3.
TEST(SurveySetupDialog, EachControlWritesItsLineAndARestartShowsIt)
{
    const std::vector<LineCase> aCase = {
        {"em61mk2_auto", INSTRUMENT_EM61MK2, 1,
         [](HWND d) {
             // A rate of 4 readings per second is stored as its interval, 1 / 4 = 0.25 s, which is
             // why "50=0.250000" is expected.
             PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, L"4");
             PlatformTypeIntoEdit(d, IDC_SURVEY_LINE, L"L7");
             PlatformTypeIntoEdit(d, IDC_SURVEY_LINE_INCREMENT, L"2.5");
             PlatformPickListItem(d, IDC_SURVEY_LINE_MODE, 1);
             PlatformPickListItem(d, IDC_SURVEY_LINE_DIRECTION, 3);
             PlatformTypeIntoEdit(d, IDC_SURVEY_START_STATION, L"12.5");
             PlatformTypeIntoEdit(d, IDC_SURVEY_STATION_INCREMENT, L"0.75");
             PlatformPickListItem(d, IDC_SURVEY_NULL_APPLY, 1);
         },
         "47=0.750000; 50=0.250000; 51=L7; 52=2.500000; 53=1; 54=3; 55=12.500000; 71=1",
         [] {
             return Near(dSampleInterval, 0.25) && wcscmp(szSurveyLine, L"L7") == 0 && Near(dLineIncrement, 2.5) &&
                    nLineMode == 1 && nLineDirection == 3 && Near(dStartStation, 12.5) &&
                    Near(dStationIncrementAuto, 0.75) && nNullApply == 1;
         }},
        {"em61mk2_manual", INSTRUMENT_EM61MK2, 0,
         [](HWND d) {
             // List index 2 is manual mode here, so the typed 3.5 goes only into the manual slot.
             // The check also requires the automatic slot to keep 1.0.
             PlatformPickListItem(d, IDC_SURVEY_MODE, 2);
             PlatformTypeIntoEdit(d, IDC_SURVEY_STATION_INCREMENT, L"3.5");
         },
         "45=2; 49=3.500000",
         [] { return nSurveyMode == 2 && Near(dStationIncrementManual, 3.5) && Near(dStationIncrementAuto, 1.0); }},
        {"em31mk2", INSTRUMENT_EM31MK2, 1,
         [](HWND d) {
             PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, L"2");
             PlatformPickListItem(d, IDC_SURVEY_COMPONENT, 1);
             PlatformPickListItem(d, IDC_SURVEY_DIPOLE, 1);
         },
         "48=1; 49=1; 54=0.500000", [] { return Near(dSampleInterval, 0.5) && nComponent == 1 && nDipoleMode == 1; }},
        {"em38", INSTRUMENT_EM38, 0,
         [](HWND d) {
             PlatformPickListItem(d, IDC_SURVEY_COMPONENT, 1);
             PlatformTypeIntoEdit(d, IDC_SURVEY_LINE, L"North 3");
         },
         "48=1; 55=North 3",
         [] { return nComponent == 1 && nDipoleMode == 0 && wcscmp(szSurveyLine, L"North 3") == 0; }},
        {"em34_manual", INSTRUMENT_EM34, 1,
         [](HWND d) {
             // On the EM34-3, list index 1 ("Manual") is survey mode 2, and in that mode the rate
             // box's 25 is read as readings per station.
             PlatformPickListItem(d, IDC_SURVEY_MODE, 1);
             PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, L"25");
             PlatformPickListItem(d, IDC_SURVEY_DIPOLE, 2);
         },
         "48=2; 50=2; 51=25", [] { return nSurveyMode == 2 && nReadingsPerStation == 25 && nDipoleMode == 2; }},
        {"em34_auto", INSTRUMENT_EM34, 0,
         [](HWND d) {
             // A rate of 0.5 per second gives an interval of 2 s. For dipole index 5, the checks
             // also expect the letter and separation the program derives for that index.
             PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, L"0.5");
             PlatformPickListItem(d, IDC_SURVEY_DIPOLE, 5);
         },
         "50=5; 56=2.000000",
         [] {
             return nSurveyMode == 0 && Near(dSampleInterval, 2.0) && nDipoleMode == 5 && nEm34DipoleLetter == 'H' &&
                    nEm34Separation == 40;
         }},
        {"em38mk2", INSTRUMENT_EM38MK2, 1, [](HWND d) { PlatformPickListItem(d, IDC_SURVEY_DIPOLE, 1); }, "49=1",
         [] { return nDipoleMode == 1; }},
        {"em61lx2", INSTRUMENT_EM61LX2, 0,
         [](HWND d) {
             PlatformTypeIntoEdit(d, IDC_SURVEY_OFFSET_X, L"0.4");
             PlatformTypeIntoEdit(d, IDC_SURVEY_OFFSET_Y, L"-1.2");
             PlatformPickListItem(d, IDC_SURVEY_NULL_APPLY, 1);
         },
         "44=0.400000; 45=-1.200000; 72=1",
         [] { return Near(dGpsOffsetX, 0.4) && Near(dGpsOffsetY, -1.2) && nNullApply == 1; }},
        {"em384", INSTRUMENT_EM384, 1,
         [](HWND d) {
             PlatformTypeIntoEdit(d, IDC_SURVEY_LINE, L"A");
             // A negative start station is accepted and stored as typed.
             PlatformTypeIntoEdit(d, IDC_SURVEY_START_STATION, L"-4");
         },
         "89=A; 93=-4.000000", [] { return wcscmp(szSurveyLine, L"A") == 0 && Near(dStartStation, -4.0); }},
        {"grad601", INSTRUMENT_GRAD601, 0,
         [](HWND d) {
             PlatformTypeIntoEdit(d, IDC_SURVEY_LINE_INCREMENT, L"0.5");
             PlatformPickListItem(d, IDC_SURVEY_LINE_DIRECTION, 1);
         },
         "38=0.500000; 40=1", [] { return Near(dLineIncrement, 0.5) && nLineDirection == 1; }},
    };
    // The prefix names the temporary roots of the cases.
    ExpectEachLineAndRestart(aCase, SurveyTemplate, SurveySetupDlgProc, 0, "survey_lines_");
}

// Ways to leave the dialog without OK: the Cancel button, Escape, and the C key where no edit box takes it.
struct LeaveCase {
    const char *name;
    std::function<void(HWND)> leave;
};

// Every leaving way is tried on every build in a fresh program. The settings file's bytes and the
// globals must match what they were before the dialog opened.
TEST(SurveySetupDialog, CancelEscapeAndTheCKeyLeaveEverythingAsItWas)
{
    const LeaveCase aLeave[] = {
        {"cancel", [](HWND d) { PlatformPressDialogButton(d, IDCANCEL); }},
        {"escape", [](HWND) { PlatformPressKey(VK_ESCAPE); }},
        {"c_key",
         [](HWND d) {
             // Typed into an edit box the letter is text: the dialog stays open.
             SetFocus(GetDlgItem(d, IDC_SURVEY_LINE));
             // With focus in the line edit, 'C' arrives as a lowercase letter appended to "Typed",
             // so the dialog must still be visible.
             PlatformPressKey('C');
             CHILD_CHECK(IsWindowVisible(d));
             CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_LINE) == L"Typedc");
             // With focus on OK, no edit takes the key, so the same 'C' must close the dialog as
             // Cancel would.
             SetFocus(GetDlgItem(d, IDOK));
             PlatformPressKey('C');
         }},
    };
    // CS21 is listed as well, though it shares the EM38MK2 template, because it is a separate
    // build.
    const int aType[] = {INSTRUMENT_EM61MK2, INSTRUMENT_EM31MK2, INSTRUMENT_EM38,     INSTRUMENT_EM34,
                         INSTRUMENT_EM38MK2, INSTRUMENT_EM384,   INSTRUMENT_EM61LX2,  INSTRUMENT_GRAD601,
                         INSTRUMENT_CS21};
    for (const LeaveCase &l : aLeave) {
        for (int type : aType) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(type));
            // The leaving way and the type number both go into the root, so each run has a
            // directory of its own.
            const std::string root = std::string("survey_leave_") + l.name + std::to_string(type);
            const ProgramStart start = BuildStart(type, 1, root);
            ExpectInProgram(start, [&l]() {
                // The snapshot is taken inside the child, so the comparison is against this run's
                // own starting state.
                const std::string before = ReadBytes(SettingsPath());
                const double dInterval = dSampleInterval, dIncrement = dStationIncrementAuto;
                const int nMode = nSurveyMode, nDipole = nDipoleMode, nReadings = nReadingsPerStation;
                INT_PTR result = OpenDialog(SurveyTemplate(nInstrumentType), SurveySetupDlgProc, [&l](HWND d) {
                    // Every control any template might hold is edited, so that a value leaking
                    // through on a non-OK exit would show in the checks.
                    PlatformPickListItem(d, IDC_SURVEY_MODE, 1);
                    PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, L"7");
                    PlatformPickListItem(d, IDC_SURVEY_DIPOLE, 1);
                    PlatformTypeIntoEdit(d, IDC_SURVEY_LINE, L"Typed");
                    PlatformTypeIntoEdit(d, IDC_SURVEY_STATION_INCREMENT, L"9");
                    PlatformTypeIntoEdit(d, IDC_SURVEY_OFFSET_X, L"3");
                    l.leave(d);
                });
                // Every way out must end the dialog with 0, the result the test treats as not
                // accepted.
                CHILD_CHECK(result == 0);
                CHILD_CHECK(ReadBytes(SettingsPath()) == before);
                // The started program's survey line is "1". The typed "Typed" must not have
                // reached it.
                CHILD_CHECK(wcscmp(szSurveyLine, L"1") == 0 && dSampleInterval == dInterval);
                CHILD_CHECK(nSurveyMode == nMode && nDipoleMode == nDipole && nReadingsPerStation == nReadings);
                CHILD_CHECK(dStationIncrementAuto == dIncrement);
            });
        }
    }
}

// Readings per second typed in automatic mode: the interval, its milliseconds and the frames per reading.
struct RateCase {
    const wchar_t *typed;
    double dInterval;
    int nMs, nFrames;
};

TEST(SurveySetupDialog, ReadingRateBecomesTheIntervalWithinItsLimits)
{
    // "4" gives 0.25 s, 250 ms and 5 frames. "3" gives 1/3 s, and 333.3 ms becomes 333. Zero,
    // negative, non-numeric and empty text all give 1 s, 1000 ms and 18 frames. "5000" keeps
    // 0.0002 s, yet the milliseconds come out as 1, not 0. "0.0001" would be 10000 s but is
    // limited to 3600 s.
    const RateCase aCase[] = {
        {L"4", 0.25, 250, 5},       {L"3", 1.0 / 3.0, 333, 6},   {L"0", 1.0, 1000, 18},
        {L"-3", 1.0, 1000, 18},     {L"abc", 1.0, 1000, 18},     {L"", 1.0, 1000, 18},
        {L"5000", 0.0002, 1, 1},    {L"0.0001", 3600.0, 3600000, 65362},
    };
    ExpectInProgram(BuildStart(INSTRUMENT_EM61MK2, 1, "survey_rates"), [&aCase]() {
        for (const RateCase &c : aCase) {
            // The interval is reset to 0.2 before each case. That way the fallback cases prove the
            // result is 1.0 and not the previous value kept.
            nSurveyMode = 0;
            dSampleInterval = 0.2;
            OpenDialog(L"SURVEYSETUP", SurveySetupDlgProc, [&c](HWND d) {
                PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, c.typed);
                PlatformPressDialogButton(d, IDOK);
            });
            // The actual values are printed so that a failing case shows what came out.
            std::fprintf(stderr, "%ls: %g s, %d ms, %d frames\n", c.typed, dSampleInterval, nSampleIntervalMs,
                         nFramesPerReading);
            CHILD_CHECK(Near(dSampleInterval, c.dInterval));
            CHILD_CHECK(nSampleIntervalMs == c.nMs);
            CHILD_CHECK(nFramesPerReading == c.nFrames);
        }
    });
}

// EM34-3 samples per reading typed in manual mode: limited to 1..999 before the fraction is dropped.
struct CountCase {
    const wchar_t *typed;
    int nReadings;
};

TEST(SurveySetupDialog, Em34SamplesPerReadingAreLimitedBeforeTruncation)
{
    // "0.5" separates the two orders of work. Limited to 1..999 first, it becomes 1 and then stays
    // 1. Truncated first, it would give 0. Likewise, 5000 is held to 999 and 12.7 drops to 12.
    const CountCase aCase[] = {{L"5000", 999}, {L"-3", 1}, {L"0", 1},    {L"abc", 1},
                               {L"12.7", 12},  {L"999.9", 999}, {L"0.5", 1}, {L"1", 1}};
    ExpectInProgram(BuildStart(INSTRUMENT_EM34, 0, "survey_em34_counts"), [&aCase]() {
        for (const CountCase &c : aCase) {
            // Manual mode with 10 per station is set before each case, so the dialog opens showing
            // " 10", with its leading space.
            nSurveyMode = 2;
            nReadingsPerStation = 10;
            OpenDialog(L"SURVEYSETUP34", SurveySetupDlgProc, [&c](HWND d) {
                CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE) == L" 10");
                PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, c.typed);
                PlatformPressDialogButton(d, IDOK);
            });
            CHILD_CHECK(nReadingsPerStation == c.nReadings);
            // OK in manual mode must also leave bManualSampleSeries at 1.
            CHILD_CHECK(nSurveyMode == 2 && bManualSampleSeries == 1);
        }
    });
}

// On the EM34-3 the mode list has only Auto and Manual, and Manual must map to survey mode 2, the
// manual slot, everywhere: the shown increment, the labels, the dipole text and the stored values.
TEST(SurveySetupDialog, Em34ManualEntryIsTheManualSlotThroughout)
{
    ExpectInProgram(BuildStart(INSTRUMENT_EM34, 1, "survey_em34_slots"), []() {
        nSurveyMode = 0;
        // Each slot holds a distinct value. A wheel increment of 0.200 appearing would prove the
        // wrong slot was read.
        dStationIncrementAuto = dStationIncrementPrev = 1.5;
        dStationIncrementWheel = 0.2;
        dStationIncrementManual = 2.5;
        nDipoleMode = 1;
        OpenDialog(L"SURVEYSETUP34", SurveySetupDlgProc, [](HWND d) {
            CHILD_CHECK(PlatformListItems(d, IDC_SURVEY_MODE) == std::vector<std::wstring>({L"Auto", L"Manual"}));
            // Dipole mode 1 reads "Vertical-20m" in Auto. After the switch to Manual, the same
            // index reads "2 readings" under the "Configurations:" label.
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_DIPOLE) == L"Vertical-20m");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"1.500");
            PlatformPickListItem(d, IDC_SURVEY_MODE, 1);
            // The manual slot's increment, not the wheel's.
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"2.500");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE_LABEL) == L"Samples/Rdg:");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_DIPOLE_LABEL) == L"Configurations:");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_DIPOLE) == L"2 readings");
            // The typed 4 is held for the manual slot while the dialog is open. Auto shows its own
            // 1.500 again, and returning to Manual shows 4.000.
            PlatformTypeIntoEdit(d, IDC_SURVEY_STATION_INCREMENT, L"4");
            PlatformPickListItem(d, IDC_SURVEY_MODE, 0);
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"1.500");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_DIPOLE_LABEL) == L"Dipole/Separ.:");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE_LABEL) == L"Readings/s:");
            PlatformPickListItem(d, IDC_SURVEY_MODE, 1);
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"4.000");
            PlatformPressDialogButton(d, IDOK);
        });
        // OK sets the mode together with its saved and previous copies to 2.
        CHILD_CHECK(nSurveyMode == 2 && nSurveyModeSaved == 2 && nSurveyModePrev == 2);
        // Only the manual slot takes the typed 4, while the wheel and automatic slots keep their
        // values.
        CHILD_CHECK(dStationIncrementManual == 4.0 && dStationIncrementWheel == 0.2 && dStationIncrementAuto == 1.5);
        // Opened again in manual mode: "Manual" chosen, the samples and the manual increment shown.
        OpenDialog(L"SURVEYSETUP34", SurveySetupDlgProc, [](HWND d) {
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_MODE) == L"Manual");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE_LABEL) == L"Samples/Rdg:");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"4.000");
            // Going back to Auto and pressing OK restores mode 0 without touching either slot.
            PlatformPickListItem(d, IDC_SURVEY_MODE, 0);
            PlatformPressDialogButton(d, IDOK);
        });
        CHILD_CHECK(nSurveyMode == 0 && dStationIncrementAuto == 1.5 && dStationIncrementManual == 4.0);
    });
}

// On the EM61-MK2 the list is automatic (0), wheel (1) and manual (2). Each shows its own
// increment, and the rate box is editable only in automatic mode.
TEST(SurveySetupDialog, ModeListShowsEachModesOwnIncrementAndTheTypedRate)
{
    ExpectInProgram(BuildStart(INSTRUMENT_EM61MK2, 0, "survey_mk2_modes"), []() {
        nSurveyMode = 0;
        dSampleInterval = 0.2;
        dStationIncrementAuto = dStationIncrementPrev = 1.0;
        dStationIncrementWheel = 0.2;
        dStationIncrementManual = 2.0;
        RECT rcDialog{}, rcMain{};
        OpenDialog(L"SURVEYSETUP", SurveySetupDlgProc, [&](HWND d) {
            GetWindowRect(d, &rcDialog);
            // An interval of 0.2 s is shown as its rate, 1 / 0.2 = 5, written "5.00".
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE) == L"5.00");
            PlatformTypeIntoEdit(d, IDC_SURVEY_RATE, L"8");
            PlatformTypeIntoEdit(d, IDC_SURVEY_STATION_INCREMENT, L"1.25");
            // In wheel mode the rate box becomes read-only with "Not Available", and the increment
            // shown is the wheel's 0.200.
            PlatformPickListItem(d, IDC_SURVEY_MODE, 1);
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_INCREMENT_LABEL) == L"Wheel Increment");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE) == L"Not Available");
            CHILD_CHECK(GetWindowStyle(GetDlgItem(d, IDC_SURVEY_RATE)) & ES_READONLY);
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"0.200");
            PlatformPickListItem(d, IDC_SURVEY_MODE, 2);
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_INCREMENT_LABEL) == L"Station Increment");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"2.000");
            // The typed 8 and the edited 1.25 are not lost while other modes are shown.
            PlatformPickListItem(d, IDC_SURVEY_MODE, 0);
            // The edited increment and the typed rate come back.
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"1.250");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE) == L"8.00");
            CHILD_CHECK(!(GetWindowStyle(GetDlgItem(d, IDC_SURVEY_RATE)) & ES_READONLY));
            PlatformPressDialogButton(d, IDOK);
        });
        // OK turns rate 8 into 1 / 8 = 0.125 s. The increment goes into the automatic slot, its
        // Mk2 copy and the current increment.
        CHILD_CHECK(dSampleInterval == 0.125 && dStationIncrementAuto == 1.25 && dStationIncrementAutoMk2 == 1.25);
        CHILD_CHECK(dStationIncrementWheel == 0.2 && dStationIncrementManual == 2.0 && dStationIncrement == 1.25);
        // Placed across the main window at a tenth of the height difference.
        GetWindowRect(hwndMain, &rcMain);
        // The dialog is centred across the main window, and its top sits a tenth of the height
        // difference below the main window's top, with integer division. With a main window 600
        // high and a dialog 300 high, the top offset is 30.
        const int w = rcDialog.right - rcDialog.left, h = rcDialog.bottom - rcDialog.top;
        CHILD_CHECK(rcDialog.left == rcMain.left + (rcMain.right - rcMain.left - w) / 2);
        CHILD_CHECK(rcDialog.top == rcMain.top + (rcMain.bottom - rcMain.top - h) / 10);
        // Opened in wheel mode: the rate box is not applicable and the wheel increment is named.
        OpenDialog(L"SURVEYSETUP", SurveySetupDlgProc, [](HWND d) {
            // Reopened in automatic mode, the rate shows the stored 8.00. Switching to wheel and
            // pressing OK stores wheel mode for the next open.
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE) == L"8.00");
            PlatformPickListItem(d, IDC_SURVEY_MODE, 1);
            PlatformPressDialogButton(d, IDOK);
        });
        OpenDialog(L"SURVEYSETUP", SurveySetupDlgProc, [](HWND d) {
            // Opened already in wheel mode, the box says "Not Applicable", not the "Not Available"
            // shown when switching inside an open dialog.
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE) == L"Not Applicable");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_INCREMENT_LABEL) == L"Wheel Increment");
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT) == L"0.200");
            PlatformPressDialogButton(d, IDCANCEL);
        });
    });
}

// An increment of 0 is replaced by 1.0 in the current, automatic and previous values. A
// 19-character line keeps its first 15.
TEST(SurveySetupDialog, StationIncrementZeroAndALongSurveyLine)
{
    ExpectInProgram(BuildStart(INSTRUMENT_EM31MK2, 0, "survey_increment_line"), []() {
        nSurveyMode = 0;
        OpenDialog(L"SURVEYSETUP31", SurveySetupDlgProc, [](HWND d) {
            PlatformTypeIntoEdit(d, IDC_SURVEY_STATION_INCREMENT, L"0");
            PlatformTypeIntoEdit(d, IDC_SURVEY_LINE, L"ABCDEFGHIJKLMNOPQRS");
            PlatformPressDialogButton(d, IDOK);
        });
        CHILD_CHECK(dStationIncrement == 1.0 && dStationIncrementAuto == 1.0 && dStationIncrementPrev == 1.0);
        CHILD_CHECK(wcscmp(szSurveyLine, L"ABCDEFGHIJKLMNO") == 0);
    });
}

// Builds whose dialog shows no rate or no mode list: OK keeps what they do not show.
TEST(SurveySetupDialog, TemplatesWithoutARateKeepTheIntervalAndEm384ItsModeAndStation)
{
    // SetReadingRateFactors is called after the interval is set, so the frame count captured
    // matches 0.7 s before the dialog runs.
    ExpectInProgram(BuildStart(INSTRUMENT_GRAD601, 1, "survey_grad601_rate"), []() {
        dSampleInterval = 0.7;
        nSampleIntervalMs = 700;
        SetReadingRateFactors();
        const int nFrames = nFramesPerReading;
        OpenDialog(L"SURVEYSETUP601", SurveySetupDlgProc, [](HWND d) { PlatformPressDialogButton(d, IDOK); });
        CHILD_CHECK(dSampleInterval == 0.7 && nSampleIntervalMs == 700 && nFramesPerReading == nFrames);
        CHILD_CHECK(nSurveyMode == 0);
    });
    // The EM384 template has no mode list. Mode 1, the interval and the started station must all
    // survive OK.
    ExpectInProgram(BuildStart(INSTRUMENT_EM384, 0, "survey_em384_mode"), []() {
        nSurveyMode = 1;
        dSampleInterval = 0.7;
        bStationStarted = 1;
        OpenDialog(L"SURVEYSETUP384", SurveySetupDlgProc, [](HWND d) { PlatformPressDialogButton(d, IDOK); });
        CHILD_CHECK(nSurveyMode == 1 && dSampleInterval == 0.7 && bStationStarted == 1);
    });
    // A conductivity meter left in another mode by an appended file: the box says "Not Applicable", OK goes back
    // to automatic mode and keeps the interval (no rate was shown to read).
    ExpectInProgram(BuildStart(INSTRUMENT_EM31MK2, 0, "survey_em31_no_rate"), []() {
        nSurveyMode = 2;
        dSampleInterval = 0.7;
        OpenDialog(L"SURVEYSETUP31", SurveySetupDlgProc, [](HWND d) {
            CHILD_CHECK(PlatformDialogItemText(d, IDC_SURVEY_RATE) == L"Not Applicable");
            PlatformPressDialogButton(d, IDOK);
        });
        CHILD_CHECK(nSurveyMode == 0 && dSampleInterval == 0.7);
    });
}

// EM61-LX2 swath edges after OK: coils 1.03 m wide, two side by side, times the swath factor.
struct SwathCase {
    int nSensorsMinus1, nSwathIndex, nMapUnits;
    const wchar_t *offsetX;
    double dLeftM, dRightM, dLeft, dRight;
};

TEST(SurveySetupDialog, Em61Lx2OffsetsMoveTheSwathEdges)
{
    // One sensor with offset 0 gives half a coil, 1.03 / 2 = 0.515, on each side. In the third
    // case the X offset is added to the left edge and taken from the right: 2.06 + 0.2 = 2.26 and
    // 2.06 − 0.2 = 1.86. In the last, 0.2575 − 0.5 = −0.2425 and 0.2575 + 0.5 = 0.7575. With map
    // units 1, the edges are metres divided by 0.3048, that is feet.
    const SwathCase aCase[] = {
        {0, 5, 0, L"0", 0.515, 0.515, 0.515, 0.515},
        {1, 5, 0, L"0", 1.03, 1.03, 1.03, 1.03},
        {1, 11, 0, L"0.2", 2.26, 1.86, 2.26, 1.86},
        {0, 5, 1, L"0", 0.515, 0.515, 0.515 / 0.3048, 0.515 / 0.3048},
        {0, 0, 0, L"-0.5", -0.2425, 0.7575, -0.2425, 0.7575},
    };
    ExpectInProgram(BuildStart(INSTRUMENT_EM61LX2, 0, "survey_lx2_swath"), [&aCase]() {
        for (const SwathCase &c : aCase) {
            nSensorsMinus1 = c.nSensorsMinus1;
            nSwathIndex = c.nSwathIndex;
            nMapUnits = c.nMapUnits;
            OpenDialog(L"SURVEYSETUPLX2", SurveySetupDlgProc, [&c](HWND d) {
                PlatformTypeIntoEdit(d, IDC_SURVEY_OFFSET_X, c.offsetX);
                PlatformPressDialogButton(d, IDOK);
            });
            // The metre edges and the edges in display units are checked separately.
            CHILD_CHECK(Near(dSwathLeftM, c.dLeftM) && Near(dSwathRightM, c.dRightM));
            CHILD_CHECK(Near(dSwathLeft, c.dLeft) && Near(dSwathRight, c.dRight));
        }
    });
}

// The start station and the station increment of the survey mode as the configuration file holds them, in every
// build: the file is read at start, the dialog shows them, Cancel leaves them in force, and OK without a change
// keeps them in force and in the file.
struct StoredStationCase {
    // A build (type and the 0/1 start value) and the survey mode whose slot is under test.
    int type, jix, mode;
};

// Turns the build's caption into a name for the gtest case and its temporary root. Any character
// that is not alphanumeric becomes '_', and a missing caption gives "?", which also becomes '_'.
std::string NameOf(const StoredStationCase &c)
{
    const wchar_t *szCaption = CaptionForBuild(c.type, c.jix);
    std::string name;
    for (const wchar_t *p = szCaption ? szCaption : L"?"; *p; p++) name += std::isalnum(*p) ? (char)*p : '_';
    return name + "_mode" + std::to_string(c.mode);
}

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const StoredStationCase &c, std::ostream *os) { *os << NameOf(c); }

class StoredStationsTest : public ::testing::TestWithParam<StoredStationCase> {};

// Three program runs share one root. The first stores the values, the second checks the dialog and
// the effect of Cancel then OK, and the third checks what a fresh start finds.
TEST_P(StoredStationsTest, DialogShowsTheStoredStationsAndOpeningChangesNothing)
{
    const StoredStationCase c = GetParam();
    // Three distinct slot values, so that reading the wrong mode's slot shows a different
    // increment.
    const double adSlot[3] = {0.5, 0.25, 2.5};
    const double dIncrement = adSlot[c.mode];
    const std::wstring shownIncrement = c.mode == 0 ? L"0.500" : c.mode == 1 ? L"0.250" : L"2.500";
    const ProgramStart start = BuildStart(c.type, c.jix, "survey_stored_" + NameOf(c));
    // Stored: start station 100, an increment of its own for each survey mode.
    ExpectInProgram(start, [&]() {
        // Both the plain and the Mk2 copy of each value are set, so every build finds them in
        // whichever set it uses. The settings are then stored for the next run to read.
        nSurveyMode = c.mode;
        dStationIncrementAuto = dStationIncrementAutoMk2 = adSlot[0];
        dStationIncrementWheel = dStationIncrementWheelMk2 = adSlot[1];
        dStationIncrementManual = dStationIncrementManualMk2 = adSlot[2];
        dStartStation = dStartStationMk2 = 100.0;
        LoadSaveSettingsFile(1);
    });
    // Both the current station and the start station must be 100, so the start station must also
    // be in force as the current one.
    const auto inForce = [dIncrement]() {
        return Near(dStationIncrement, dIncrement) && Near(dStartStation, 100.0) && Near(dStation, 100.0);
    };
    ExpectInProgram(start, [&]() {
        CHILD_CHECK(inForce());
        // Cancel runs first and OK second in the same program, each followed by the check.
        for (int button : {IDCANCEL, IDOK}) {
            OpenDialog(SurveyTemplate(nInstrumentType), SurveySetupDlgProc, [&](HWND d) {
                const std::wstring startShown = PlatformDialogItemText(d, IDC_SURVEY_START_STATION);
                const std::wstring increment = PlatformDialogItemText(d, IDC_SURVEY_STATION_INCREMENT);
                // The shown texts are printed on a mismatch before the check fails.
                if (startShown != L"100.000" || increment != shownIncrement)
                    std::fprintf(stderr, "shown: start %ls, increment %ls\n", startShown.c_str(), increment.c_str());
                CHILD_CHECK(startShown == L"100.000" && increment == shownIncrement);
                PlatformPressDialogButton(d, button);
            });
            CHILD_CHECK(inForce());
        }
    });
    // A fresh start after the OK must still find the values.
    ExpectInProgram(start, [&]() { CHILD_CHECK(inForce()); });
}

// Each of the nine types with both start values in mode 0 gives 18 cases. The three extra cases
// cover the modes with increments of their own, for 21 in all.
std::vector<StoredStationCase> EveryBuild()
{
    std::vector<StoredStationCase> aCase;
    for (int type : {INSTRUMENT_GRAD601, INSTRUMENT_EM61LX2, INSTRUMENT_EM61MK2, INSTRUMENT_EM31MK2, INSTRUMENT_EM38,
                     INSTRUMENT_EM34, INSTRUMENT_EM38MK2, INSTRUMENT_EM384, INSTRUMENT_CS21})
        for (int jix : {1, 0}) aCase.push_back({type, jix, 0});
    // The modes with increments of their own.
    aCase.push_back({INSTRUMENT_EM61MK2, 0, 1});
    aCase.push_back({INSTRUMENT_EM61MK2, 1, 2});
    // For the EM34-3, mode 2 is its manual slot, the one its "Manual" entry selects.
    aCase.push_back({INSTRUMENT_EM34, 0, 2});
    return aCase;
}

// NameOf is the name generator, so each case's name must be unique. The mode suffix keeps the
// EM61-MK2 mode cases apart from that build's mode-0 cases.
INSTANTIATE_TEST_SUITE_P(Builds, StoredStationsTest, ::testing::ValuesIn(EveryBuild()),
                         [](const ::testing::TestParamInfo<StoredStationCase> &info) { return NameOf(info.param); });

}  // namespace
