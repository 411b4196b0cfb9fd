// Configured values a logging run replaces with its own, and the one settings save of the program.
#pragma once

// The run's colour-map view is in force from here on; the configured one is kept for the saves (only the first
// replacement of a run keeps: the later ones see the run's value already). Keeping and replacing are one step, so
// no caller can put a run's value in force without the configured one kept.
void ReplaceColorViewForRun(int nView);
// The same for the antenna offsets X and Y together (a GPS-only data file runs with zero offsets).
void ReplaceOffsetsForRun(double dOffsetX, double dOffsetY);
// End of a run (or of a start refused): the kept values are in force again.
void RestoreConfiguredValues();
// Saves the configuration file: every value as in force, but the configured ones where the run keeps them. Every
// settings save goes through here, in a run or not.
void SaveSettingsKeepingConfiguration();

// Everything the replaced values are made of: the values in force and what is kept of the configured ones. Taken
// before a step that may replace them and put back when that step does not go ahead (an append refused or not
// written), so that such a step leaves them exactly as they were.
struct RunValues {
    int nView;
    double dOffsetX, dOffsetY;
    int bViewKept, nKeptView;
    int bOffsetsKept;
    double dKeptOffsetX, dKeptOffsetY;
};
RunValues TakeRunValues();
void PutBackRunValues(const RunValues &values);
