// Configured values a logging run replaces with its own, and the one settings save of the program.
//
// A run without GPS input, or without the instrument, shows positions only (colour-map view 0); a GPS-only data file
// runs with zero antenna offsets. The configuration stays the operator's: this module keeps the configured value of
// each replaced setting, every save writes it, and the end of the run puts it back in force.
//
// Each value (colour-map view; antenna offsets X and Y together) is in one of two states:
//
//   state     | event                              | what happens
//   ----------+------------------------------------+---------------------------------------------------------------
//   in force  | Keep...(configured)                | the configured value is kept; state: kept
//   kept      | Keep...(any)                       | nothing (the first value a run keeps is the configured one)
//   in force  | SaveSettingsKeepingConfiguration   | the file gets the value in force
//   kept      | SaveSettingsKeepingConfiguration   | the file gets the kept value; the run's value stays in force
//   kept      | RestoreConfiguredValues            | the kept value is in force again; state: in force
//   in force  | RestoreConfiguredValues            | nothing
//
// User-interface thread only.
#include "logscreen/run_settings.h"

#include "core/core.h"
#include "core/settings.h"

namespace {

int bViewKept = 0;
int nKeptColorMapView = 0;
int bOffsetsKept = 0;
double dKeptOffsetX = 0.0, dKeptOffsetY = 0.0;

}  // namespace

void KeepConfiguredColorView(int nView)
{
    if (bViewKept) return;
    nKeptColorMapView = nView;
    bViewKept = 1;
}

void KeepConfiguredOffsets(double dOffsetX, double dOffsetY)
{
    if (bOffsetsKept) return;
    dKeptOffsetX = dOffsetX;
    dKeptOffsetY = dOffsetY;
    bOffsetsKept = 1;
}

void RestoreConfiguredValues()
{
    if (bViewKept) nColorMapView = nKeptColorMapView;
    if (bOffsetsKept) {
        dGpsOffsetX = dKeptOffsetX;
        dGpsOffsetY = dKeptOffsetY;
    }
    bViewKept = 0;
    bOffsetsKept = 0;
}

void SaveSettingsKeepingConfiguration()
{
    const int nView = nColorMapView;
    const double dOffsetX = dGpsOffsetX, dOffsetY = dGpsOffsetY;
    if (bViewKept) nColorMapView = nKeptColorMapView;
    if (bOffsetsKept) {
        dGpsOffsetX = dKeptOffsetX;
        dGpsOffsetY = dKeptOffsetY;
    }
    LoadSaveSettingsFile(1);
    nColorMapView = nView;
    dGpsOffsetX = dOffsetX;
    dGpsOffsetY = dOffsetY;
}
