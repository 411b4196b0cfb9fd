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
//   in force  | Replace...ForRun(run's value)      | the configured value is kept, the run's is in force; state: kept
//   kept      | Replace...ForRun(run's value)      | the run's value is in force; the kept one stays (another
//             |                                    | replacement while one runs never keeps a run's value)
//   in force  | SaveSettingsKeepingConfiguration   | the file gets the value in force
//   kept      | SaveSettingsKeepingConfiguration   | the file gets the kept value; the run's value stays in force
//   kept      | RestoreConfiguredValues            | the kept value is in force again; state: in force
//   in force  | RestoreConfiguredValues            | nothing
//   any       | PutBackRunValues(taken)            | the values in force and the state as when taken (a step that
//             |                                    | did not go ahead, e.g. an append whose opening block failed)
//   kept      | after the commit (the save)        | the file holds the configured value; nothing the run does
//             |                                    | later (a put-back, an end) writes the run's value there
//   any       | a save while a procedure runs      | the procedure's values as its cancel would leave them (its
//             |                                    | owner writes the file), the rest as above
//
// User-interface thread only.
#include "logscreen/run_settings.h"

#include "core/core.h"
#include "core/settings.h"
#include "logscreen/procedure_run.h"

namespace {

int bViewKept = 0;
int nKeptColorMapView = 0;
int bOffsetsKept = 0;
double dKeptOffsetX = 0.0, dKeptOffsetY = 0.0;

}  // namespace

void ReplaceColorViewForRun(int nView)
{
    if (!bViewKept) {
        nKeptColorMapView = nColorMapView;
        bViewKept = 1;
    }
    nColorMapView = nView;
}

void ReplaceOffsetsForRun(double dOffsetX, double dOffsetY)
{
    if (!bOffsetsKept) {
        dKeptOffsetX = dGpsOffsetX;
        dKeptOffsetY = dGpsOffsetY;
        bOffsetsKept = 1;
    }
    dGpsOffsetX = dOffsetX;
    dGpsOffsetY = dOffsetY;
}

RunValues TakeRunValues()
{
    return RunValues{nColorMapView, dGpsOffsetX,  dGpsOffsetY,  bViewKept,
                     nKeptColorMapView, bOffsetsKept, dKeptOffsetX, dKeptOffsetY};
}

void PutBackRunValues(const RunValues &values)
{
    nColorMapView = values.nView;
    dGpsOffsetX = values.dOffsetX;
    dGpsOffsetY = values.dOffsetY;
    bViewKept = values.bViewKept;
    nKeptColorMapView = values.nKeptView;
    bOffsetsKept = values.bOffsetsKept;
    dKeptOffsetX = values.dKeptOffsetX;
    dKeptOffsetY = values.dKeptOffsetY;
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
    SaveSettingsAsProcedureKeeps();  // a procedure running: what its cancel would leave in force
    nColorMapView = nView;
    dGpsOffsetX = dOffsetX;
    dGpsOffsetY = dOffsetY;
}
