// Test support: the device emulator's child process, its command pipe and raw access to its ports.
#include "support/emulator_client.h"
#include "support/test_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>

namespace emu {

namespace {

// This uses a monotonic clock, so the deadlines built from it are unaffected by changes to the
// wall clock.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Each prefix ending at a '/' is created, then the whole path, so "a/b/c" creates "a", "a/b" and
// "a/b/c". Starting at 1 skips the empty prefix before a leading '/'. mkdir errors, such as an
// existing directory, are ignored.
void mkdirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
}

}  // namespace

// mkdtemp replaces the XXXXXX in place, so it needs a writable NUL-terminated copy of the
// template. On failure the result is "".
std::string MakeTempRoot(const std::string& name) {
    std::string base = TestOutputDir() + "/roots";
    mkdirs(base);
    std::string tmpl = base + "/" + name + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    return buf.data();
}

// Each non-empty output line of the start script is one device, including a final line with no
// newline. A non-zero exit status of the script discards every line read.
std::vector<std::string> DemoDevices(const std::string& program) {
    const std::string command =
        "bash '" + TestFixtureDir() + "/../../tools/start-default.sh' --devices '" + program + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return {};
    std::vector<std::string> devices;
    std::string line;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
        } else if (!line.empty()) {
            devices.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) devices.push_back(line);
    return pclose(out) == 0 ? devices : std::vector<std::string>();
}

// The child's stdin is in[0] and its stdout is out[1]. All four pipe ends are close-on-exec, but
// the dup2 copies onto 0 and 1 are not, so only those two descriptors survive execv. The object is
// ready only if the first line received within 10 s is "READY".
Emulator::Emulator(const std::string& root, const std::vector<std::string>& ports,
                   const std::vector<std::string>& extraArgs)
    : root_(root) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> args = {TestBinaryDir() + "/tools/devemu", "--root", root};
    for (const auto& p : ports) {
        args.push_back("--port");
        args.push_back(p);
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // The emulator stands in for instruments and receivers, which keep their pace whatever the computer does: on
        // a busy machine it goes before the programs under test where the system allows it (else as it is).
        setpriority(PRIO_PROCESS, 0, -5);
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(argv[0], argv.data());
        // This runs only when execv fails; _exit keeps the child from running the parent's exit
        // handlers and flushing its stdio buffers.
        _exit(127);
    }
    // The child's pipe ends are closed and the parent's ends stored even when fork failed, so the
    // destructor still closes them.
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    std::string line = readLine(10000);
    if (line == "READY") {
        ready_ = true;
    } else {
        error_ = "devemu did not get ready (" + args[0] + "): '" + line + "'";
    }
}

// The destructor asks the emulator to quit, then polls for its exit 200 times at 10 ms intervals,
// about 2 s in all. After that it kills and reaps it. Ignoring SIGPIPE makes a write to a child
// that has already exited return an error instead of ending the test process; this setting stays
// in force for the whole process.
Emulator::~Emulator() {
    if (pid_ > 0) {
        if (toChild_ >= 0) {
            signal(SIGPIPE, SIG_IGN);
            const char q[] = "quit\n";
            (void)!write(toChild_, q, sizeof q - 1);
        }
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) gone = true;
            else usleep(10000);
        }
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
}

// A complete line already buffered is returned first. Otherwise the pipe is read until a newline
// arrives or the deadline passes. Timeout, end of file and errors all return "", and any partial
// line stays in buffered_ for the next call. After EINTR the poll is retried with the remaining
// time.
std::string Emulator::readLine(int timeoutMs) {
    long long end = nowMs() + timeoutMs;
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        long long left = end - nowMs();
        if (left <= 0 || fromChild_ < 0) return "";
        pollfd pf{fromChild_, POLLIN, 0};
        int r = poll(&pf, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return "";
        char buf[4096];
        ssize_t n = read(fromChild_, buf, sizeof buf);
        if (n <= 0) return "";
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

// Each request is one line and each answer is one line; "" means the pipe is closed, the write
// failed or no answer arrived in time.
std::string Emulator::command(const std::string& line, int timeoutMs) {
    if (toChild_ < 0) return "";
    std::string l = line + "\n";
    signal(SIGPIPE, SIG_IGN);
    if (!WriteAll(toChild_, l)) return "";
    return readLine(timeoutMs);
}

// An answer of "OK" or "OK <detail>" counts as success. Anything else, including the "" of a
// timeout, is a failure, and in that case detail receives the whole answer.
bool Emulator::ok(const std::string& line, std::string* detail) {
    std::string a = command(line);
    if (a == "OK") {
        if (detail) detail->clear();
        return true;
    }
    if (a.rfind("OK ", 0) == 0) {
        if (detail) *detail = a.substr(3);
        return true;
    }
    if (detail) *detail = a;
    return false;
}

// This returns -1 when the answer is not OK; strtol turns a non-numeric detail into 0.
long Emulator::count(const std::string& port) {
    std::string d;
    if (!ok(port + " count", &d)) return -1;
    return std::strtol(d.c_str(), nullptr, 10);
}

std::string Emulator::received(const std::string& port) {
    std::string d, out;
    if (!ok(port + " received", &d)) return "";
    // The detail is hex, two digits per byte, so "4f4b" becomes "OK". A trailing odd digit is
    // dropped, and a non-hex pair makes std::stoi throw.
    for (size_t i = 0; i + 1 < d.size(); i += 2) out.push_back(static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16)));
    return out;
}

// The do-while sends at least one query even with a zero timeout, with 20 ms between queries. It
// returns false at once if any query fails.
bool Emulator::waitOpened(const std::string& port, int timeoutMs) {
    long long end = nowMs() + timeoutMs;
    do {
        std::string d;
        if (!ok(port + " state", &d)) return false;
        if (d == "open") return true;
        usleep(20000);
    } while (nowMs() < end);
    return false;
}

std::string Emulator::linkPath(const std::string& port) const { return root_ + "/dev/" + port; }

// O_NOCTTY keeps the port from becoming the controlling terminal. Raw mode is applied only when
// the descriptor is a terminal, and a descriptor that is not a terminal is still returned.
int OpenPort(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

// Reading stops at maxBytes, at the deadline, or at end of file. Each read asks for no more than
// the bytes still allowed, so the result never exceeds maxBytes.
std::string ReadFor(int fd, int timeoutMs, size_t maxBytes) {
    std::string out;
    long long end = nowMs() + timeoutMs;
    while (out.size() < maxBytes) {
        long long left = end - nowMs();
        if (left <= 0) break;
        pollfd pf{fd, POLLIN, 0};
        int r = poll(&pf, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[4096];
        ssize_t n = read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
        if (n > 0) out.append(buf, static_cast<size_t>(n));
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        else break;   // end of file or a broken link
    }
    return out;
}

// Reading one byte at a time consumes nothing past the terminator. Whatever was read is returned
// even if the terminator never came, so callers must check for it.
std::string ReadUntil(int fd, const std::string& terminator, int timeoutMs) {
    std::string out;
    long long end = nowMs() + timeoutMs;
    while (out.find(terminator) == std::string::npos) {
        long long left = end - nowMs();
        if (left <= 0) break;
        pollfd pf{fd, POLLIN, 0};
        int r = poll(&pf, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n == 1) out.push_back(c);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        else break;
    }
    return out;
}

// Partial writes are continued from where they stopped. On EAGAIN the loop waits up to 100 ms for
// the descriptor to become writable and tries again. There is no overall deadline, so this returns
// only when every byte is written or a hard error occurs.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pf{fd, POLLOUT, 0};
            poll(&pf, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace emu
