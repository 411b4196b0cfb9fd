// Test support: a card that can be pulled and put back (root only): the mounted loop device of a card image made to
// answer nothing, and the same image mounted again at the same place from a device of its own.
#pragma once

#include <string>

namespace card_image {

// The card mounted at `at` pulled: its file system let go there, and its device made to answer nothing (its size cut
// to one sector: every read and write of the file system on it fails). Pages of files held open stay readable.
// Returns the pulled device's name (loopN), or "" (with *pszWhy) when it could not be done.
std::string Pull(const std::string &at, std::string *pszWhy);
// The same card put back: the image mounted at `at` from a device of its own (a mount of the image would look for
// the device it is on already), let go of with its mount. False when it could not be mounted.
bool PutBack(const std::string &image, const std::string &at);
// Waits (bounded) until the pulled device is gone: nothing holds its file system any more (every file on it closed).
bool WaitDeviceGone(const std::string &device, int ms);

}  // namespace card_image
