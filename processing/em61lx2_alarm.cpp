// EM61-LX2 target alarm: simple threshold or enhanced peak detector, and left / between / right by lamps and voice.
#include "processing/em61lx2_alarm.h"

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "processing/em61lx2_display.h"

double dAlarmValue = 0.0, dAlarmValueRight = 0.0;
int bAlarmActive = 0, bAlarmActiveRight = 0;
// Row 0 holds the left (or only) coil and row 1 the right coil; EnhancedStep uses slots
// 1..nAlarmWindowLength, and slot 0 is never touched.
double adAlarmWindow[2][25];
double dAlarmPeak = 0.0, dAlarmPeakRight = 0.0;
int bAlarmSoundPlaying = 0;
// In simple mode 0 means armed and 1 or more counts readings of silence; in enhanced mode the
// counter is reset to 0 when a sound starts, then HoldAlarmSound counts it up.
int nAlarmHoldCount = 0, nAlarmHoldCountDual = 0;

namespace {

void Play(const wchar_t *szName, DWORD dwExtra)
{
    // Sounds are resources of hInst played asynchronously, so the reading loop never waits;
    // dwExtra adds flags such as SND_NOSTOP.
    PlaySound(szName, hInst, SND_RESOURCE | SND_ASYNC | dwExtra);
}

// Two coils, voice: the sound of the left / between / right decision.
void PlaySideSound(int nSide)
{
    // nSide is the value returned by DrawEm61Lx2DualNumbers; any other value plays nothing.
    switch (nSide) {
    case -1: Play(L"LEFTSOUND", 0); break;
    case 0: Play(L"BETWEENSOUND", 0); break;
    case 1: Play(L"RIGHTSOUND", 0); break;
    case 2: Play(L"LEFTRIGHTSOUND", 0); break;
    default: break;
    }
}

// Readings the simple alarm stays quiet after it rang.
int SimpleHoldReadings()
{
    const int n = nFrameDecimation.load();
    // A decimation below 1 counts as 1; for example, decimation 4 gives 20 / 4 = 5 quiet readings.
    return 20 / (n >= 1 ? n : 1);
}

// Enhanced window step of one coil; 1 when the coil's alarm fires (the peak then stands in *pdPeak).
int EnhancedStep(double *adSlot, double dValue, double *pdPeak)
{
    const int L = nAlarmWindowLength;
    // Slot 1 holds the oldest reading and slot L the newest; shifting drops the oldest and frees
    // slot L for dValue.
    for (int i = 1; i < L; i++) adSlot[i] = adSlot[i + 1];
    adSlot[L] = dValue;
    double dPeak = adSlot[1];
    for (int i = 2; i <= L; i++)
        if (adSlot[i] > dPeak) dPeak = adSlot[i];
    *pdPeak = dPeak;
    if (!(dAlarmMinLevel <= dPeak && dPeak <= dAlarmMaxLevel)) return 0;
    for (int i = 1; i <= L; i++)
        if (adSlot[i] < dPeak * dAlarmPeakFraction) return 0;
    if (nAlarmDescending == 1 && !(adSlot[L - 1] < dPeak)) return 0;
    // The peak must lie strictly inside the window. For example, with L = 5 and window 5,7,9,6,4,
    // the peak is 9, every slot reaches 3.6, and 9 > 5 and 9 > 4, so it fires if 9 lies within the
    // levels. Window 2,5,9,6,4 fails because 2 < 3.6.
    return dPeak > adSlot[1] && dPeak > adSlot[L];
}

}  // namespace

void ClearAlarmFlags()
{
    bAlarmActive = 0;
    bAlarmActiveRight = 0;
}

void RestartEm61Lx2AlarmWindows()
{
    for (auto &adCoil : adAlarmWindow)
        for (double &d : adCoil) d = 0.0;
    dAlarmPeak = dAlarmPeakRight = 0.0;
}

void HoldAlarmSound(int *pnHoldCount)
{
    // Readings are counted only while an enhanced sound is flagged; with 18 hold readings, the
    // sound stops on the 19th counted reading.
    if (!bAlarmSoundPlaying) return;
    ++*pnHoldCount;
    if (*pnHoldCount > nAlarmHoldReadings) {
        // A null sound name stops whatever sound is playing.
        PlaySound(nullptr, hInst, 0);
        bAlarmSoundPlaying = 0;
    }
}

double WatchedAlarmValue(const double adCoil[3])
{
    // An nAlarmChannel outside 0..2 falls back to index 0, channel 1.
    return adCoil[nAlarmChannel >= 0 && nAlarmChannel <= 2 ? nAlarmChannel : 0];
}

void RunEm61Lx2Alarm(HDC hdc, const double adCoil[3])
{
    dAlarmValue = WatchedAlarmValue(adCoil);
    auto Numbers = [&] { DrawEm61Lx2Numbers(hdc, adCoil[0], adCoil[1], adCoil[2]); };
    if (nAlarmType == 1) {
        // The flag follows the threshold on every reading, even during the hold, so the lamps
        // still show; only the sound is held.
        bAlarmActive = dAlarmValue >= dAlarmLevel;
        if (nAlarmHoldCount >= 1) {
            nAlarmHoldCount++;
            Numbers();
            if (nAlarmHoldCount > SimpleHoldReadings()) nAlarmHoldCount = 0;
        } else if (!bAlarmActive) {
            Numbers();
        } else {
            nAlarmHoldCount++;
            Numbers();
            // SND_NOSTOP leaves a sound that is already playing uninterrupted.
            if (nAlarmAudio > 0) Play(L"SOUND_RING", SND_NOSTOP);
        }
        return;
    }
    if (nAlarmType == 2) {
        double dPeak = 0.0;
        if (EnhancedStep(adAlarmWindow[0], dAlarmValue, &dPeak)) {
            dAlarmPeak = dPeak;
            bAlarmActive = 1;
            // The panel then shows the peak, not the newest reading.
            dAlarmValue = dPeak;
            Numbers();
            if (!bAlarmSoundPlaying) {
                if (nAlarmAudio > 0) Play(L"RINGINSOUND", 0);
                // The flag is set even with audio off, so HoldAlarmSound still runs out the hold
                // before another firing can start a sound.
                bAlarmSoundPlaying = 1;
                nAlarmHoldCount = 0;
            }
            return;
        }
        // The window peak is kept even when the alarm does not fire.
        dAlarmPeak = dPeak;
    }
    // Any alarm type other than 1 or 2 only draws the numbers.
    Numbers();
}

void RunEm61Lx2DualAlarm(HDC hdc, const double adLeft[3], const double adRight[3])
{
    dAlarmValue = WatchedAlarmValue(adLeft);
    dAlarmValueRight = WatchedAlarmValue(adRight);
    auto Numbers = [&] {
        return DrawEm61Lx2DualNumbers(hdc, adLeft[0], adLeft[1], adLeft[2], adRight[0], adRight[1], adRight[2]);
    };
    if (nAlarmType == 1) {
        bAlarmActive = dAlarmValue >= dAlarmLevel;
        bAlarmActiveRight = dAlarmValueRight >= dAlarmLevel;
        if (nAlarmHoldCountDual >= 1) {
            nAlarmHoldCountDual++;
            Numbers();
            if (nAlarmHoldCountDual > SimpleHoldReadings()) nAlarmHoldCountDual = 0;
        } else if (!bAlarmActive && !bAlarmActiveRight) {
            Numbers();
        } else {
            nAlarmHoldCountDual++;
            const int nSide = Numbers();
            if (nAlarmAudio == 1) PlaySideSound(nSide);
            else if (nAlarmAudio == 2) Play(L"SOUND_RING", SND_NOSTOP);
        }
        return;
    }
    if (nAlarmType != 2) {
        Numbers();
        return;
    }
    // Enhanced: the left coil, then the right coil, each with its own window and peak.
    double *const apdPeak[2] = {&dAlarmPeak, &dAlarmPeakRight};
    double *const apdValue[2] = {&dAlarmValue, &dAlarmValueRight};
    int *const apbActive[2] = {&bAlarmActive, &bAlarmActiveRight};
    for (int c = 0; c < 2; c++) {
        double dPeak = 0.0;
        const int bFires = EnhancedStep(adAlarmWindow[c], *apdValue[c], &dPeak);
        *apdPeak[c] = dPeak;
        if (!bFires) {
            // The panel is drawn after each coil's step, so twice per reading; the second draw
            // carries both coils' flags.
            Numbers();
            continue;
        }
        *apbActive[c] = 1;
        *apdValue[c] = dPeak;
        const int nSide = Numbers();
        // The flag is shared: once the left coil starts a sound, a right-coil firing in the same
        // reading plays none.
        if (!bAlarmSoundPlaying) {
            if (nAlarmAudio == 1) PlaySideSound(nSide);
            else if (nAlarmAudio == 2) Play(L"RINGINSOUND", 0);
            bAlarmSoundPlaying = 1;
            nAlarmHoldCountDual = 0;
        }
    }
}
