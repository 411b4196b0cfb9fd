// The audio back end of the sound layer replaced by a stand-in (tests).
#pragma once

#include <functional>
#include <string>

// The stand-in is handed the name of each clip the layer starts and asked whether a clip is playing, as the
// device's stream reports it. Empty functions put the device back.
void PlatformUseSoundBackEnd(std::function<void(const std::wstring &)> play, std::function<bool()> reportsPlaying);
