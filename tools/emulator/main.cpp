// Device emulator: pseudo-terminal ports linked as <root>/dev/COMn, the event loop and the command interface.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device.h"

using namespace devemu;

namespace {

// Set only by the signal handler and polled by the main loop; the volatile sig_atomic_t type lets
// the handler's store be seen by the loop's check.
volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// Steady-clock time as fractional milliseconds. The epoch is arbitrary, so only differences and
// comparisons between these values mean anything.
Ms nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Used as silentUntil for "silence 0". nextWake skips it, so the loop never tries to sleep until
// this time.
constexpr Ms kForever = 1e300;
// Bytes kept for a reader that does not take them (the pseudo-terminal itself holds a few kilobytes more); beyond
// that frames are dropped, as on a serial line, so that a purge after a pause does not bring back old frames.
constexpr size_t kMaxPending = 512;
// Cap on the bytes kept for the "received" command. Input past 64 KiB still reaches the device but
// is no longer recorded until "received" clears the buffer.
constexpr size_t kMaxReceived = 64 * 1024;

// One emulated serial port: the pseudo-terminal master, its link, the device model, and the pacing
// and fault state that service and command share.
struct Port {
    std::string name;      // COM4
    std::string link;      // <root>/dev/COM4
    std::string slave;     // /dev/pts/N
    std::string kind;
    int master = -1;
    bool hup = true;       // nobody has the port open
    std::unique_ptr<Device> dev;
    // Divides the device period: with a period of 100 ms, rate 4 gives a frame slot every 25 ms.
    double rate = 1;
    bool maxRate = false;
    // Time the next periodic slot is due, in nowMs units.
    Ms next = 0;
    // Frames and answers are dropped while now is before this time.
    Ms silentUntil = 0;
    long framesLeft = -1;  // periodic frames still to send after "frames N"; -1 without a limit
    long garbageBytes = 0, garbageLeft = 0;   // garbageLeft < 0: before every frame
    bool garbageRaw = false;
    // One-shot flags, each cleared by the next periodic slot (badsum) or the next emitted frame
    // (torn).
    bool badsum = false, torn = false;
    // Frames emitted so far, reported by "count".
    long frames = 0;
    // received holds bytes read from the program; pending holds bytes queued for it that the pty
    // has not yet taken.
    std::string received, pending;
    // Answers the device produced from input, each paired with the time it becomes due.
    std::vector<std::pair<Ms, Timed>> timed;
    // xorshift state. It must stay nonzero, because a zero state maps to zero forever.
    uint32_t rngState = 1;
};

// Two uppercase hex digits per byte, high nibble first: the bytes 0x01 0xAB give "01AB".
std::string hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        r.push_back(d[c >> 4]);
        r.push_back(d[c & 15]);
    }
    return r;
}

// Drops spaces and colons, then needs an even count of hex digits: "0a:FF" gives the two bytes
// 0x0A 0xFF. On a bad digit it returns false with out partly filled.
bool unhex(const std::string& h, std::string& out) {
    std::string s;
    for (char c : h)
        if (c != ' ' && c != ':') s.push_back(c);
    if (s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        auto v = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) >= 'a' && std::tolower(c) <= 'f') ? std::tolower(c) - 'a' + 10 : -1; };
        int hi = v(s[i]), lo = v(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// One xorshift32 step: it updates the state in place and returns the new state.
uint32_t nextRand(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Creates each prefix of the path in turn, so "/a//b" tries "/a/" and then "/a/b/". Empty parts
// are skipped, and an existing entry is accepted.
bool mkdirs(const std::string& path) {
    std::string cur;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/') cur = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        cur += part + "/";
        if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Opens a pty pair in raw mode and links it; err on failure.
bool openPort(Port& p, std::string& err) {
    int m = -1, s = -1;
    if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0) {
        err = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    termios t{};
    // The attributes are set on the slave side before it is closed: raw mode means no echo or line
    // editing touches the frames. The 9600 baud is what the program reads back, not a real pace.
    tcgetattr(s, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(s, TCSANOW, &t);
    char name[256];
    if (ttyname_r(s, name, sizeof name) != 0) {
        err = "ttyname failed";
        close(m);
        close(s);
        return false;
    }
    close(s);   // the port counts as closed until the program opens it
    // Non-blocking, so a full pty makes write return early instead of stalling the loop, and read
    // ends with EAGAIN.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    fcntl(m, F_SETFD, FD_CLOEXEC);
    p.master = m;
    p.slave = name;
    p.hup = true;
    // symlink fails on an existing name, so an old link is removed first.
    unlink(p.link.c_str());
    if (symlink(p.slave.c_str(), p.link.c_str()) != 0) {
        err = "cannot link " + p.link + ": " + std::strerror(errno);
        close(m);
        p.master = -1;
        return false;
    }
    return true;
}

// The link of a closed port dangles on purpose: it points at a name that never exists, so that a program that
// tries the port meets "no such device" and never another emulator's pseudo-terminal that took the old number.
std::string unpluggedTarget(const Port& p) { return p.link + ".unplugged"; }

// With relink, the link is pointed at the unplugged name, or removed if that fails. reopen and
// shutdown pass false, because openPort relinks and shutdown removes the link itself. Queued
// output and timed answers are cleared so nothing meant for the old pty reaches a new one.
void closePort(Port& p, bool relink = true) {
    if (p.master >= 0 && relink) {
        unlink(p.link.c_str());
        if (symlink(unpluggedTarget(p).c_str(), p.link.c_str()) != 0) unlink(p.link.c_str());
    }
    if (p.master >= 0) close(p.master);
    p.master = -1;
    p.hup = true;
    p.pending.clear();
    p.timed.clear();
}

// A link may be replaced when it dangles or points at a pseudo-terminal (ours from an earlier run).
bool linkReplaceable(const std::string& link, std::string& why) {
    struct stat st;
    // Nothing at that path: it is free to use.
    if (lstat(link.c_str(), &st) != 0) return true;
    if (!S_ISLNK(st.st_mode)) {
        why = link + " exists and is not a link";
        return false;
    }
    char target[512];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0) return true;
    target[n] = 0;
    // Any link into /dev/pts is taken as an emulator's own.
    if (std::strncmp(target, "/dev/pts/", 9) == 0) return true;
    if (stat(link.c_str(), &st) != 0) return true;   // dangling
    why = link + " is linked to the device " + target;
    return false;
}

// Builds the bytes sent for one frame. Garbage, when armed, comes first, drawn from the port's
// generator. Unless "raw" was given, the device's marker bytes are skipped, so the garbage never
// contains them. "garbage 3 2" puts three bytes before each of the next two frames; a count of -1
// never runs down. A torn frame sends its first half and then the whole frame: a 10-byte frame
// becomes 5 + 10 bytes.
std::string applyFaults(Port& p, const std::string& frame, bool& counted) {
    std::string out;
    if (p.garbageLeft != 0 && p.garbageBytes > 0) {
        std::string avoid = p.garbageRaw ? std::string() : p.dev->markerBytes();
        for (long i = 0; i < p.garbageBytes;) {
            char c = static_cast<char>(nextRand(p.rngState) & 0xFF);
            if (avoid.find(c) != std::string::npos) continue;
            out.push_back(c);
            ++i;
        }
        if (p.garbageLeft > 0) --p.garbageLeft;
    }
    if (p.torn) {
        p.torn = false;
        out += frame.substr(0, frame.size() / 2);
    }
    out += frame;
    counted = true;
    return out;
}

// Queues every frame with its faults and counts it for "count".
void emitFrames(Port& p, const std::vector<std::string>& frames) {
    for (const auto& f : frames) {
        bool counted = false;
        p.pending += applyFaults(p, f, counted);
        if (counted) ++p.frames;
    }
}

// The device's own frames of one time slot, counted against a "frames N" limit.
void emitPeriodicFrames(Port& p, const std::vector<std::string>& frames) {
    emitFrames(p, frames);
    // The limit is checked only between slots, so a slot can overshoot it. With 3 left and two
    // frames per slot, it goes 3 → 1 → 0, and all four frames are sent. The values -1 and 0 stay
    // as they are.
    if (p.framesLeft > 0) p.framesLeft = std::max(0L, p.framesLeft - static_cast<long>(frames.size()));
}

// Writes until pending is empty or the pty takes nothing more (EAGAIN or an error). The rest stays
// queued for a later turn.
void flush(Port& p) {
    while (!p.pending.empty() && p.master >= 0) {
        ssize_t n = write(p.master, p.pending.data(), p.pending.size());
        if (n > 0) {
            p.pending.erase(0, static_cast<size_t>(n));
        } else {
            break;
        }
    }
}

// Splits on whitespace; runs of blanks give no empty words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::stringstream ss(line);
    std::string x;
    while (ss >> x) w.push_back(x);
    return w;
}

const char* kHelp =
    "commands: COMn silence MS | resume | frames N | garbage N [COUNT] [raw] | badsum | torn | close | hangup |\n"
    "          reopen | rate X|max | value ... | position LAT LON | walk HEADING SPEED [LINE [SPACING]] | count |\n"
    "          send HEX | received | state | mode | power | path ; list ; quit";

// Owns every port. main drives it: service on each port, then nextWake for the sleep, and command
// for each control line.
struct Emulator {
    std::string root;
    std::vector<std::unique_ptr<Port>> ports;
    bool quit = false;

    Port* find(const std::string& name) {
        for (auto& p : ports)
            if (p->name == name) return p.get();
        return nullptr;
    }

    // Returns one reply line starting with OK or ERR, or an empty string for a blank line. Port
    // commands take the form "COMn VERB ARGS...".
    std::string command(const std::string& line) {
        auto w = words(line);
        if (w.empty()) return "";
        if (w[0] == "quit" || w[0] == "exit") {
            quit = true;
            return "OK";
        }
        if (w[0] == "help") {
            std::string h = kHelp;
            for (char& ch : h)
                if (ch == '\n') ch = ' ';
            return "OK " + h;
        }
        if (w[0] == "list") {
            std::string r = "OK";
            for (auto& p : ports) r += " " + p->name + "=" + p->kind;
            return r;
        }
        Port* p = find(w[0]);
        if (!p) return "ERR no port " + w[0];
        if (w.size() < 2) return "ERR missing command after " + w[0];
        const std::string& c = w[1];
        std::vector<std::string> args(w.begin() + 2, w.end());
        Ms now = nowMs();
        long n;
        if (c == "silence") {
            if (args.size() != 1 || !parseInt(args[0], n) || n < 0) return "ERR silence MS (0 = until resume)";
            // Queued frames are dropped as well, so nothing from before the silence reaches the
            // program afterwards.
            p->silentUntil = n == 0 ? kForever : now + n;
            p->pending.clear();
            return "OK";
        }
        if (c == "resume") {
            p->silentUntil = 0;
            // resume also lifts a "frames N" limit.
            p->framesLeft = -1;
            return "OK";
        }
        if (c == "frames") {
            if (args.size() != 1 || !parseInt(args[0], n) || n < 0 || n > 1000000) return "ERR frames N";
            // A frame limit also ends any silence, so the N frames start at once.
            p->silentUntil = 0;
            p->framesLeft = n;
            return "OK";
        }
        if (c == "garbage") {
            long count = 1;
            bool raw = false;
            if (args.empty() || !parseInt(args[0], n) || n < 0 || n > 4096) return "ERR garbage N [COUNT] [raw]";
            for (size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "raw") raw = true;
                else if (!parseInt(args[i], count) || count < 0) return "ERR garbage N [COUNT] [raw]";
            }
            p->garbageBytes = n;
            // COUNT 0 is stored as -1, which means every frame.
            p->garbageLeft = count == 0 ? -1 : count;
            p->garbageRaw = raw;
            return "OK";
        }
        if (c == "badsum") {
            if (!p->dev->hasChecksum()) return "ERR " + p->kind + " frames carry no checksum";
            p->badsum = true;
            return "OK";
        }
        if (c == "torn") {
            p->torn = true;
            return "OK";
        }
        if (c == "close") {
            if (p->master < 0) return "ERR " + p->name + " is closed";
            closePort(*p);
            return "OK";
        }
        if (c == "hangup") {
            // The line hangs up and the device node stays: every descriptor the program holds on it is dead
            // (reads meet end of file, polls see a hang-up), while the node opens again as before.
            if (p->master < 0) return "ERR " + p->name + " is closed";
            int fd = open(p->slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return std::string("ERR hangup: ") + std::strerror(errno);
            int r = ioctl(fd, TIOCVHANGUP);
            int e = errno;
            close(fd);
            if (r != 0) return std::string("ERR hangup: ") + std::strerror(e);
            p->pending.clear();
            return "OK";
        }
        if (c == "reopen") {
            // The port is closed without relinking because openPort points the link at the new
            // pty. Then next = now makes the first slot due at once.
            if (p->master >= 0) closePort(*p, false);
            std::string err;
            if (!openPort(*p, err)) return "ERR " + err;
            p->next = now;
            return "OK";
        }
        if (c == "rate") {
            double r;
            if (args.size() != 1) return "ERR rate X|max";
            if (args[0] == "max") {
                p->maxRate = true;
                return "OK";
            }
            if (!parseDouble(args[0], r) || r <= 0 || r > 100000) return "ERR rate X|max (X > 0)";
            p->maxRate = false;
            p->rate = r;
            // The schedule restarts from now with the new period: with a period of 100 ms and rate
            // 4, the next frame comes in 25 ms.
            p->next = now + p->dev->periodMs() / r;
            return "OK";
        }
        if (c == "value") {
            std::string e = p->dev->setValues(args);
            return e.empty() ? "OK" : "ERR " + e;
        }
        if (c == "count") return "OK " + std::to_string(p->frames);
        if (c == "send") {
            std::string bytes;
            if (args.empty()) return "ERR send HEX";
            std::string all;
            // Arguments are joined, so "send 01 02" and "send 0102" queue the same bytes.
            for (auto& a : args) all += a;
            if (!unhex(all, bytes)) return "ERR send HEX (pairs of hex digits)";
            if (p->master < 0) return "ERR " + p->name + " is closed";
            p->pending += bytes;
            flush(*p);
            return "OK";
        }
        if (c == "received") {
            std::string r = hex(p->received);
            // Reading clears the buffer, so each call shows only the bytes received since the last
            // one.
            p->received.clear();
            return r.empty() ? "OK" : "OK " + r;
        }
        if (c == "state") {
            if (p->master < 0) return "OK closed";
            service(*p, now);   // fresh news of whether the program has the port open
            return p->hup ? "OK idle" : "OK open";
        }
        if (c == "mode") return "OK " + p->dev->modeName();
        if (c == "path") return "OK " + p->link + " " + (p->master >= 0 ? p->slave : std::string("closed"));
        // Any other verb goes to the device's own control handler; an empty reply string means
        // success.
        std::string e = p->dev->control(c, args);
        return e.empty() ? "OK" : "ERR " + e;
    }

    // One turn of the loop for a port: input, due frames, timed answers, output.
    void service(Port& p, Ms now) {
        if (p.master < 0) return;
        pollfd pf{p.master, POLLIN, 0};
        // A zero-timeout poll, used only to learn revents: POLLHUP means no program has the slave
        // open.
        poll(&pf, 1, 0);
        bool hupNow = (pf.revents & POLLHUP) != 0;
        if (pf.revents & POLLIN) {
            char buf[512];
            ssize_t n;
            while ((n = read(p.master, buf, sizeof buf)) > 0) {
                std::vector<Timed> out;
                for (ssize_t i = 0; i < n; ++i) {
                    if (p.received.size() < kMaxReceived) p.received.push_back(buf[i]);
                    p.dev->input(static_cast<unsigned char>(buf[i]), now, out);
                }
                // Answer delays shrink with the rate but never grow: a 200 ms delay is 50 ms at
                // rate 4 and stays 200 ms at rate 0.5. In max mode the delay is not scaled.
                for (auto& t : out) p.timed.push_back({now + t.delayMs / (p.maxRate ? 1 : std::max(1.0, p.rate)), t});
            }
        }
        if (hupNow && !p.hup) p.pending.clear();   // the program closed the port: what was queued is lost
        p.hup = hupNow;
        bool silent = now < p.silentUntil;
        // Answers and triggered frames.
        for (size_t i = 0; i < p.timed.size();) {
            if (p.timed[i].first > now) {
                ++i;
                continue;
            }
            Timed t = p.timed[i].second;
            // Erasing moves the next entry to index i, so i does not advance.
            p.timed.erase(p.timed.begin() + static_cast<long>(i));
            // Answers due while silent or idle are discarded, not held back.
            if (silent || p.hup) continue;
            // Frames go through the fault injection and count; other answers are queued as raw
            // bytes.
            if (t.frame) emitFrames(p, {t.bytes});
            else p.pending += t.bytes;
        }
        // Periodic frames.
        Ms period = p.dev->periodMs() / p.rate;
        if (p.maxRate) {
            // Fills pending up to kMaxPending and flushes after each slot, so it produces only as
            // fast as the pty drains. std::exchange spends a badsum flag on the first slot only.
            while (!silent && !p.hup && p.framesLeft != 0 && p.dev->streaming(now) && p.pending.size() < kMaxPending) {
                emitPeriodicFrames(p, p.dev->nextFrames(std::exchange(p.badsum, false)));
                flush(p);
            }
            // Keeps next current so that leaving max mode does not start a burst of catch-up
            // slots.
            p.next = now;
        } else if (now >= p.next) {
            if (!silent && !p.hup && p.framesLeft != 0 && p.dev->streaming(now) && p.pending.size() < kMaxPending) {
                bool bad = p.badsum;
                p.badsum = false;
                emitPeriodicFrames(p, p.dev->nextFrames(bad));
            }
            // Adding the period keeps a steady cadence. If the schedule fell more than a second
            // behind, or nobody listens, it restarts from now instead of bursting. With a period
            // of 100, next at 500 and now at 1700, next becomes 600 < 700, so it is reset to 1800.
            p.next += period;
            if (p.next < now - 1000 || p.hup) p.next = now + period;
        }
        if (!p.hup) flush(p);
    }

    // At most 50 ms ahead. Idle ports are left out of main's poll set, so the 5 ms wake is how an
    // open by the program gets noticed; max-rate ports use it to keep the pty full.
    Ms nextWake(Ms now) const {
        Ms wake = now + 50;
        for (const auto& p : ports) {
            if (p->master < 0) continue;
            if (p->hup || p->maxRate) wake = std::min(wake, now + 5);
            wake = std::min(wake, p->next);
            for (const auto& t : p->timed) wake = std::min(wake, t.first);
            // A finite silence end is a wake point so streaming resumes on time; kForever is
            // skipped.
            if (p->silentUntil > now && p->silentUntil < kForever) wake = std::min(wake, p->silentUntil);
        }
        return wake;
    }
};

void usage() {
    std::fprintf(stderr,
                 "usage: devemu [--root DIR] [--port COMn=DEVICE[:opt,opt=value...]]... [--seed N] [--no-stdin] [--demo]\n"
                 "devices: %s\n"
                 "without --port: COM4=em61mk2 COM6=gps COM7=tilt (the default ports of the EM61-MK2 build)\n%s\n",
                 deviceKinds(), kHelp);
}

// Parses a spec such as "COM4=gps:rate=2,static" into name COM4, kind "gps" and the options
// rate="2" and static="1". The number must be 1 to 256, any unknown option fails, and a repeated
// key keeps its last value.
bool parsePortSpec(const std::string& spec, Port& p, Options& opts, std::string& err) {
    auto eq = spec.find('=');
    if (eq == std::string::npos || spec.compare(0, 3, "COM") != 0) {
        err = "bad --port '" + spec + "' (COMn=DEVICE[:options])";
        return false;
    }
    p.name = spec.substr(0, eq);
    long n;
    if (!parseInt(p.name.substr(3), n) || n < 1 || n > 256) {
        err = "bad port name " + p.name;
        return false;
    }
    std::string rest = spec.substr(eq + 1);
    auto colon = rest.find(':');
    p.kind = rest.substr(0, colon);
    if (colon != std::string::npos) {
        std::stringstream ss(rest.substr(colon + 1));
        std::string o;
        while (std::getline(ss, o, ',')) {
            if (o.empty()) continue;
            auto e2 = o.find('=');
            if (e2 == std::string::npos) opts[o].assign(1, '1');   // a bare flag
            else opts[o.substr(0, e2)] = o.substr(e2 + 1);
        }
    }
    static const std::set<std::string> known = {"static", "rate", "answer", "coils", "commanded", "len", "dipole",
                                                "sep", "component", "range", "lead", "sensors", "format", "hz",
                                                "extra", "feet", "autostart"};
    for (const auto& [k, v] : opts) {
        if (!known.count(k)) {
            err = "unknown option '" + k + "' in " + spec;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    std::vector<std::string> specs;
    uint32_t seed = 1;
    bool useStdin = true, force = false, demo = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        // An option missing its value fails the value() test and falls through to "bad argument".
        if (a == "--root" && value(v)) root = v;
        else if (a == "--port" && value(v)) specs.push_back(v);
        else if (a == "--seed" && value(v)) seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        else if (a == "--no-stdin") useStdin = false;
        else if (a == "--force") force = true;
        else if (a == "--demo") demo = true;
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "devemu: bad argument '%s'\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (root.empty()) {
        // The program's own root folder: $ULVANE_ROOT, else $XDG_DATA_HOME/ulvane-root, else ~/.local/share/ulvane-root.
        const char* env = std::getenv("ULVANE_ROOT");
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (env && *env) root = env;
        else if (xdg && *xdg) root = std::string(xdg) + "/ulvane-root";
        else root = std::string(home && *home ? home : "/tmp") + "/.local/share/ulvane-root";
    }
    // The default ports are best effort: an occupied link skips that port, while an explicit
    // --port fails instead.
    bool defaults = specs.empty();
    if (defaults) specs = {"COM4=em61mk2", "COM6=gps", "COM7=tilt"};

    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    signal(SIGHUP, onSignal);
    // With SIGPIPE ignored, a failed pty write returns an error instead of ending the process.
    // With SIGTTIN ignored, reading stdin from a background job fails with an error, which turns
    // stdin off below, instead of stopping the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);

    Emulator emu;
    emu.root = root;
    Ground ground;   // the demo survey's, shared by the GPS and the instruments
    std::string devDir = root + "/dev";
    if (!mkdirs(devDir)) {
        std::fprintf(stderr, "devemu: cannot create %s: %s\n", devDir.c_str(), std::strerror(errno));
        return 1;
    }
    uint32_t k = 0;
    for (const auto& spec : specs) {
        auto p = std::make_unique<Port>();
        Options opts;
        std::string err;
        if (!parsePortSpec(spec, *p, opts, err)) {
            std::fprintf(stderr, "devemu: %s\n", err.c_str());
            return 2;
        }
        if (emu.find(p->name)) {
            std::fprintf(stderr, "devemu: %s given twice\n", p->name.c_str());
            return 2;
        }
        // Each port's device gets a seed from the common seed and its index k, so ports of the
        // same kind do not repeat one another.
        p->dev = makeDevice(p->kind, opts, seed * 7919u + k, err);
        if (!p->dev) {
            std::fprintf(stderr, "devemu: %s: %s\n", p->name.c_str(), err.c_str());
            return 2;
        }
        if (auto it = opts.find("rate"); it != opts.end()) {
            double r;
            if (it->second == "max") p->maxRate = true;
            else if (parseDouble(it->second, r) && r > 0) p->rate = r;
            else {
                std::fprintf(stderr, "devemu: %s: rate wants a number or max\n", p->name.c_str());
                return 2;
            }
        }
        if (demo) p->dev->ground = &ground;
        // The fault generator gets its own seed per port. A zero result is replaced because
        // xorshift would then stay at zero.
        p->rngState = seed * 2654435761u + 17 * (k + 1);
        if (p->rngState == 0) p->rngState = 1;
        // k advances before the link check, so a skipped default port still uses up an index, and
        // later ports keep their seeds.
        ++k;
        p->link = devDir + "/" + p->name;
        std::string why;
        if (!force && !linkReplaceable(p->link, why)) {
            if (defaults) {
                std::fprintf(stderr, "devemu: %s left alone: %s\n", p->name.c_str(), why.c_str());
                continue;
            }
            std::fprintf(stderr, "devemu: %s (use --force to replace it)\n", why.c_str());
            return 1;
        }
        if (!openPort(*p, err)) {
            std::fprintf(stderr, "devemu: %s\n", err.c_str());
            return 1;
        }
        // The first periodic slot is due at once.
        p->next = nowMs();
        std::fprintf(stderr, "devemu: %s -> %s (%s)\n", p->link.c_str(), p->slave.c_str(), p->kind.c_str());
        emu.ports.push_back(std::move(p));
    }
    // Printed only after every port is linked, so a controller can wait for this line before using
    // the ports.
    std::printf("READY\n");
    std::fflush(stdout);

    // Non-blocking, so the read after poll cannot stall the loop.
    if (useStdin) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    std::string inLine;
    while (!emu.quit && !gStop) {
        Ms now = nowMs();
        for (auto& p : emu.ports) emu.service(*p, now);
        now = nowMs();
        Ms wake = emu.nextWake(now);
        std::vector<pollfd> fds;
        if (useStdin) fds.push_back({0, POLLIN, 0});
        for (auto& p : emu.ports) {
            // Idle ports are not polled: the master would report a hang-up on every pass.
            // nextWake's short timeout covers them instead.
            if (p->master >= 0 && !p->hup) {
                short ev = POLLIN;
                if (!p->pending.empty()) ev |= POLLOUT;
                fds.push_back({p->master, ev, 0});
            }
        }
        // The sleep is clamped to 0 to 50 ms.
        int timeout = static_cast<int>(std::max(0.0, std::min(50.0, wake - now)));
        int r = poll(fds.data(), fds.size(), timeout);
        // EINTR, from the stop signals, leads back to the loop test, which sees gStop.
        if (r < 0 && errno != EINTR) break;
        if (useStdin && r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[1024];
            ssize_t n = read(0, buf, sizeof buf);
            if (n == 0) {
                emu.quit = true;   // the controlling side has gone
            } else if (n < 0) {
                if (errno != EAGAIN && errno != EINTR) useStdin = false;   // e.g. in the background of a terminal
            } else {
                inLine.append(buf, static_cast<size_t>(n));
                size_t nl;
                // Complete lines are run one at a time and a trailing CR is stripped. A partial
                // line stays in inLine for the next read.
                while ((nl = inLine.find('\n')) != std::string::npos) {
                    std::string line = inLine.substr(0, nl);
                    inLine.erase(0, nl + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    std::string answer = emu.command(line);
                    if (!answer.empty()) {
                        std::printf("%s\n", answer.c_str());
                        std::fflush(stdout);
                    }
                    // Lines after "quit" in the same read are not run.
                    if (emu.quit) break;
                }
            }
        }
    }
    // A link is removed only if it still points at this port's pty or unplugged name, so a link
    // that something else set up since is left in place.
    for (auto& p : emu.ports) {
        char target[512];
        ssize_t n = readlink(p->link.c_str(), target, sizeof target - 1);
        if (n > 0) {
            target[n] = 0;
            if (p->slave == target || unpluggedTarget(*p) == target) unlink(p->link.c_str());
        }
        closePort(*p, false);
    }
    return 0;
}
