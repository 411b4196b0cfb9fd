// Configured values a logging run replaces with its own, and the one settings save of the program.
#pragma once

// The colour-map view in force is the run's own from here on; nView is the configured one the file keeps. Only the
// first call of a run keeps a value (the later ones see the run's value already).
void KeepConfiguredColorView(int nView);
// The same for the antenna offsets (a GPS-only data file runs with zero offsets).
void KeepConfiguredOffsets(double dOffsetX, double dOffsetY);
// End of a run (or of a start refused): the kept values are in force again.
void RestoreConfiguredValues();
// Saves the configuration file: every value as in force, but the configured ones where the run keeps them. Every
// settings save goes through here, in a run or not.
void SaveSettingsKeepingConfiguration();
