// Profile display setup dialog (DISPLAYSETUP*): channel colours and thicknesses applied live, amplitude or grid scale.
#include "dialogs/display_setup_dialog.h"

#include "core/core.h"
#include "core/settings.h"
#include "dialogs/setup_dialogs.h"
#include "dialogs/setup_frame.h"
#include "displays/displays.h"
#include "displays/grid.h"
#include "displays/scales.h"
#include "logscreen/logscreen.h"
#include "map/pens.h"

namespace {

// Sizes the per-channel arrays below and bounds the channel checks in ChooseChannelColor and
// DrawDisplaySetupPreview; 8 is also the largest nChannels in kKinds.
const int kMaxChannels = 8;

// Owner-drawn button states of the draw-item record, and the colour chooser's "any colour" flag.
const UINT kItemSelected = 0x0001u;
const UINT kItemFocus = 0x0010u;
const DWORD kChooseAnyColor = 0x0100u;

// Entry k stands for a pen width of k + 1 pixels: OnInit selects width - 1 and the thickness
// handler stores index + 1.
const wchar_t *const aszThickness[] = {L"1 pixel", L"2 pixels", L"3 pixels", L"4 pixels"};
const wchar_t *const aszAmplitude[] = {L"Linear", L"Compressed"};
// The chosen index becomes nScaleType; for SCALE_CONDUCTIVITY kinds, 1 (Inphase) makes
// RecomputeGridLines draw the grid from scale 2.
const wchar_t *const aszGridScale[] = {L"Conductivity", L"Inphase"};

// What the dialog edits per instrument: its template, the channels, the choices of list 1202 (nullptr: none), and
// how OK treats nScaleType.
enum ScaleRule {
    SCALE_KEEP,         // nScaleType and bAltGraphScale are left alone
    SCALE_STORE,        // nScaleType from the list
    SCALE_CONDUCTIVITY  // nScaleType from the list (0 without one), bAltGraphScale and the grid lines follow it
};
struct DisplaySetupKind {
    int nInstrument;
    const wchar_t *szTemplate;
    int nChannels;
    // With nullptr, OnInit fills no scale list, and OnOk takes 0 as the choice for
    // SCALE_CONDUCTIVITY kinds, so EM34 always stores nScaleType 0.
    const wchar_t *const *aszScale;
    ScaleRule rule;
};
// An instrument missing from this table gets no template and a channel count of 0. EM31MK2 and
// EM38 share one template.
const DisplaySetupKind kKinds[] = {
    {INSTRUMENT_GRAD601, L"DISPLAYSETUP601", 2, nullptr, SCALE_KEEP},
    {INSTRUMENT_EM61LX2, L"DISPLAYSETUPLX2", 3, nullptr, SCALE_KEEP},
    {INSTRUMENT_EM61MK2, L"DISPLAYSETUP", 4, aszAmplitude, SCALE_STORE},
    {INSTRUMENT_EM31MK2, L"DISPLAYSETUP31", 4, aszGridScale, SCALE_CONDUCTIVITY},
    {INSTRUMENT_EM38, L"DISPLAYSETUP31", 4, aszGridScale, SCALE_CONDUCTIVITY},
    {INSTRUMENT_EM34, L"DISPLAYSETUP34", 6, nullptr, SCALE_CONDUCTIVITY},
    {INSTRUMENT_EM38MK2, L"DISPLAYSETUP38MK2", 8, aszGridScale, SCALE_CONDUCTIVITY},
    {INSTRUMENT_EM384, L"DISPLAYSETUP384", 8, aszGridScale, SCALE_KEEP},
    {INSTRUMENT_CS21, L"DISPLAYSETUPCS21", 4, aszGridScale, SCALE_KEEP},
};

// Linear search that returns the first entry for the instrument, or nullptr when there is none.
const DisplaySetupKind *KindOf(int nInstrument)
{
    for (const DisplaySetupKind &k : kKinds)
        if (k.nInstrument == nInstrument) return &k;
    return nullptr;
}

// Colours and widths as they were at open (Cancel puts them back), the chooser's working slots and its custom colours.
COLORREF aclrSaved[kMaxChannels];
int anWidthSaved[kMaxChannels];
COLORREF aclrWorking[kMaxChannels];
// At namespace scope, so the custom colours outlast one opening of the chooser and are offered
// again on the next.
COLORREF aclrCustom[16];

// An unlisted instrument gives 0, which makes OnInit, OnCancel and the per-channel command ranges
// do nothing.
int ChannelsOfBuild()
{
    return DisplaySetupChannelCount(nInstrumentType);
}

// Paints one colour sample again; bErase clears its face first.
void RepaintSample(HWND hDlg, int nChannel, BOOL bErase)
{
    // The sample buttons have consecutive IDs from IDC_DISPLAYSETUP_COLOR; a template with fewer
    // samples has no control here, and nothing is painted.
    HWND hButton = GetDlgItem(hDlg, IDC_DISPLAYSETUP_COLOR + nChannel);
    if (!hButton) return;
    // UpdateWindow paints the sample now instead of waiting for the next pass of the message loop.
    InvalidateRect(hButton, nullptr, bErase);
    UpdateWindow(hButton);
}

// Takes the snapshot first because colour and thickness edits write aclrChannel and
// anChannelPenWidth at once; OnCancel copies the snapshot back.
void OnInit(HWND hDlg)
{
    const DisplaySetupKind *k = KindOf(nInstrumentType);
    const int nChannels = ChannelsOfBuild();
    for (int i = 0; i < nChannels; i++) {
        aclrSaved[i] = aclrChannel[i];
        anWidthSaved[i] = anChannelPenWidth[i];
        aclrWorking[i] = aclrChannel[i];
        // For example, a stored width of 2 selects entry 1, "2 pixels".
        FillSetupList(hDlg, IDC_DISPLAYSETUP_THICKNESS + i, aszThickness, anChannelPenWidth[i] - 1);
    }
    // Only kinds with a scale list fill it, with nScaleType as the selection.
    if (k && k->aszScale) FillSetupList(hDlg, IDC_DISPLAYSETUP_SCALE, k->aszScale, 2, nScaleType);
    SendDlgItemMessage(hDlg, IDC_DISPLAYSETUP_HEADING1, WM_SETFONT, (WPARAM)hFontItalic18, TRUE);
    SendDlgItemMessage(hDlg, IDC_DISPLAYSETUP_HEADING2, WM_SETFONT, (WPARAM)hFontItalic18, TRUE);
}

// Both branches write anGridLineY1: nScaleType 1 uses scale 2's range and sign, any other value
// uses scale 1's.
void RecomputeGridLines()
{
    if (nScaleType == 1)
        ComputeGridLines(anGridLineY1, nCurveAreaHeight, dScale2Min, dScale2Max, dScale2PixPerUnit, &nScale2RangeSign);
    else
        ComputeGridLines(anGridLineY1, nCurveAreaHeight, dScale1Min, dScale1Max, dScale1PixPerUnit, &nScale1RangeSign);
}

// The colours and widths are already live, so OK only settles the scale type, marks the frames for
// drawing again, saves and rebuilds the pens.
void OnOk(HWND hDlg)
{
    const DisplaySetupKind *k = KindOf(nInstrumentType);
    if (k && k->rule != SCALE_KEEP) {
        // A list that shows no choice (a stored value outside it) keeps the setting.
        const int nChosen = k->aszScale ? SetupListIndex(hDlg, IDC_DISPLAYSETUP_SCALE) : 0;
        if (nChosen >= 0) nScaleType = nChosen;
        if (k->rule == SCALE_CONDUCTIVITY) {
            // bAltGraphScale mirrors nScaleType for these kinds, so the grid recomputed next
            // matches the chosen scale.
            bAltGraphScale = nScaleType;
            RecomputeGridLines();
        }
    }
    bGraphFrameDrawn = 0;
    bBarQFrameDrawn = 0;
    bBarIFrameDrawn = 0;
    SaveSettingsKeepingConfiguration();
    // Runs after the save, when aclrChannel and anChannelPenWidth hold the values the dialog left.
    CreateChannelPens(1);
}

// Restores the same count of channels that OnInit saved; nScaleType needs no restoring because
// only OnOk writes it.
void OnCancel()
{
    const int nChannels = ChannelsOfBuild();
    for (int i = 0; i < nChannels; i++) {
        aclrChannel[i] = aclrSaved[i];
        anChannelPenWidth[i] = anWidthSaved[i];
    }
}

}  // namespace

// nullptr for an instrument with no entry in kKinds.
const wchar_t *DisplaySetupTemplate(int nInstrument)
{
    const DisplaySetupKind *k = KindOf(nInstrument);
    return k ? k->szTemplate : nullptr;
}

int DisplaySetupChannelCount(int nInstrument)
{
    const DisplaySetupKind *k = KindOf(nInstrument);
    return k ? k->nChannels : 0;
}

// Returns 1 only when the chooser is confirmed; the new colour lands in aclrWorking and the caller
// copies it into aclrChannel. A channel out of range returns 0 without showing the chooser.
int ChooseChannelColor(HWND hDlg, int nChannel)
{
    if (nChannel < 0 || nChannel >= kMaxChannels) return 0;
    CHOOSECOLOR cc{};
    cc.hwndOwner = hDlg;
    // The chooser opens on the working colour, which OnInit set from the channel's current colour.
    cc.rgbResult = aclrWorking[nChannel];
    cc.lpCustColors = aclrCustom;
    cc.Flags = kChooseAnyColor;
    if (!ChooseColor(&cc)) return 0;
    aclrWorking[nChannel] = cc.rgbResult;
    return 1;
}

void DrawDisplaySetupPreview(HWND, const DRAWITEMSTRUCT *pItem)
{
    if (!pItem || !pItem->hDC) return;
    int nChannel = (int)pItem->CtlID - IDC_DISPLAYSETUP_COLOR;
    // A control ID outside the sample range falls back to channel 0, so the arrays are never
    // indexed out of bounds.
    if (nChannel < 0 || nChannel >= kMaxChannels) nChannel = 0;
    HDC hdc = pItem->hDC;
    const RECT &rc = pItem->rcItem;
    const bool bPressed = (pItem->itemState & kItemSelected) != 0;
    // Built from the live width and colour on each paint, so an edit shows before OK; deleted at
    // the end of the function.
    HPEN hpenChannel = CreatePen(PS_SOLID, anChannelPenWidth[nChannel], aclrChannel[nChannel]);

    // White face in a 3-pixel shadow frame, with a 3-D edge inside (sunken while pressed).
    HGDIOBJ hOldPen = SelectObject(hdc, hpenButtonShadow3);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbrWhite);
    Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
    // The top-left edge is light and the bottom-right dark while up, swapped while pressed.
    SelectObject(hdc, bPressed ? hpen3dDarkShadow : hpen3dLight);
    MoveToEx(hdc, rc.left + 2, rc.bottom - 3, nullptr);
    LineTo(hdc, rc.left + 2, rc.top + 2);
    LineTo(hdc, rc.right - 2, rc.top + 2);
    SelectObject(hdc, bPressed ? hpen3dLight : hpen3dDarkShadow);
    MoveToEx(hdc, rc.right - 3, rc.top + 2, nullptr);
    LineTo(hdc, rc.right - 3, rc.bottom - 3);
    LineTo(hdc, rc.left + 1, rc.bottom - 3);

    // The sample line, bent down while pressed.
    SelectObject(hdc, hpenChannel);
    if (bPressed) {
        // Pressed, the line runs from 4 pixels above to 4 pixels below the resting height of top +
        // 10.
        MoveToEx(hdc, rc.left + 3, rc.top + 6, nullptr);
        LineTo(hdc, rc.right - 5, rc.top + 14);
    } else {
        MoveToEx(hdc, rc.left + 3, rc.top + 10, nullptr);
        LineTo(hdc, rc.right - 5, rc.top + 10);
    }
    if (pItem->itemState & kItemFocus) {
        // Inset 3 pixels on the left and top and 4 on the right and bottom, inside the 3-D edge.
        const RECT rcFocus{rc.left + 3, rc.top + 3, rc.right - 4, rc.bottom - 4};
        FrameRect(hdc, &rcFocus, hbrDarkGrey);
    }
    // The originals go back before DeleteObject so the channel pen is no longer selected into the
    // DC when it is deleted.
    SelectObject(hdc, hOldBrush);
    SelectObject(hdc, hOldPen);
    DeleteObject(hpenChannel);
}

INT_PTR DisplaySetupDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInit(hDlg);
        return TRUE;
    case WM_DRAWITEM:
        DrawDisplaySetupPreview(hDlg, (const DRAWITEMSTRUCT *)lParam);
        return TRUE;
    case WM_COMMAND: {
        const int nId = LOWORD(wParam);
        const int nChannels = ChannelsOfBuild();
        // Only the first nChannels sample IDs are handled; others fall through to the checks
        // below.
        if (nId >= IDC_DISPLAYSETUP_COLOR && nId < IDC_DISPLAYSETUP_COLOR + nChannels) {
            const int i = nId - IDC_DISPLAYSETUP_COLOR;
            if (ChooseChannelColor(hDlg, i)) {
                // Applied to the live colour at once; Cancel restores it from aclrSaved.
                aclrChannel[i] = aclrWorking[i];
                InvalidateRect(hDlg, nullptr, TRUE);
                RepaintSample(hDlg, i, TRUE);
            }
            return TRUE;
        }
        if (nId >= IDC_DISPLAYSETUP_THICKNESS && nId < IDC_DISPLAYSETUP_THICKNESS + nChannels) {
            // Other list notifications are consumed without changing anything.
            if (HIWORD(wParam) != CBN_SELCHANGE) return TRUE;
            const int i = nId - IDC_DISPLAYSETUP_THICKNESS;
            const int nChosen = SetupListIndex(hDlg, nId);
            if (nChosen >= 0) {
                // For example, "3 pixels" is index 2 and gives width 3. No erase is needed because
                // DrawDisplaySetupPreview repaints the whole face.
                anChannelPenWidth[i] = nChosen + 1;
                RepaintSample(hDlg, i, FALSE);
            }
            return TRUE;
        }
        if (nId == IDOK) {
            OnOk(hDlg);
            EndDialog(hDlg, 1);
            return TRUE;
        }
        if (nId == IDCANCEL) {
            OnCancel();
            EndDialog(hDlg, 0);
            return TRUE;
        }
        // Any other command returns FALSE, so the dialog manager handles it.
        break;
    }
    default:
        break;
    }
    return FALSE;
}
