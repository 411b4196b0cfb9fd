// Test support: a card pulled and put back (a loop device made to answer nothing, the image mounted again).
#include "support/card_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/platform.h"

namespace card_image {

// Finds the device in /proc/self/mounts, unmounts it lazily, then shrinks the loop device to 512
// bytes and makes the kernel apply that size. Every failure leaves *pszWhy set and returns "", and
// a later failure can follow an earlier step that already took effect.
std::string Pull(const std::string &at, std::string *pszWhy)
{
    std::string device;
    {
        std::ifstream mounts("/proc/self/mounts");
        std::string dev, where, rest;
        // Each entry is read as device, mount point and the rest of the line; the last entry for
        // `at` wins, so a mount stacked on top of an earlier one is the one taken.
        while (mounts >> dev >> where && std::getline(mounts, rest))
            if (where == at) device = dev;
    }
    // This is a prefix test; an empty device, meaning nothing is mounted at `at`, also fails it.
    if (device.rfind("/dev/loop", 0) != 0) {
        *pszWhy = "no loop device mounted at " + at;
        return "";
    }
    // MNT_DETACH removes the mount point at once, while files already open keep the file system
    // alive; that is why WaitDeviceGone is needed.
    if (umount2(at.c_str(), MNT_DETACH) != 0) {
        *pszWhy = std::string("cannot let go of the card: ") + strerror(errno);
        return "";
    }
    const int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *pszWhy = std::string("cannot open ") + device + ": " + strerror(errno);
        return "";
    }
    struct loop_info64 info;
    memset(&info, 0, sizeof info);
    // The current status is read first, so that only the size limit changes when it is written
    // back.
    bool bCut = ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    info.lo_sizelimit = 512;
    bCut = bCut && ioctl(fd, LOOP_SET_STATUS64, &info) == 0 && ioctl(fd, LOOP_SET_CAPACITY, 0) == 0;
    // errno is saved before close(), which may overwrite it.
    const int err = errno;
    close(fd);
    if (!bCut) {
        *pszWhy = std::string("cannot cut the device: ") + strerror(err);
        return "";
    }
    // For example "/dev/loop3" becomes "loop3", the name used under /sys/block.
    return device.substr(strlen("/dev/"));
}

bool PutBack(const std::string &image, const std::string &at)
{
    // losetup attaches the image to a free loop device and prints its path; stderr is discarded,
    // so the first line read is that path.
    FILE *p = popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
    if (!p) return false;
    char line[64] = {0};
    const bool bRead = fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    if (!bRead) return false;
    // The trailing newline is stripped, for example "/dev/loop5\n" becomes "/dev/loop5".
    const std::string device(line, strcspn(line, "\n"));
    const bool bMounted = system(("mount '" + device + "' '" + at + "' >/dev/null 2>&1").c_str()) == 0;
    // Let go of with its mount (or at once when it was not mounted).
    (void)system(("losetup -d '" + device + "' >/dev/null 2>&1").c_str());
    return bMounted;
}

bool WaitDeviceGone(const std::string &device, int ms)
{
    // The wait ends once the sysfs backing_file entry of the device no longer exists.
    const std::string backing = "/sys/block/" + device + "/loop/backing_file";
    return PlatformWaitFor([&] { return !std::filesystem::exists(backing); }, ms);
}

}  // namespace card_image
