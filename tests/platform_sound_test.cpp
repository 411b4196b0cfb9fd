// The sound layer on a real sound server: a PulseAudio daemon of the test's own with a null sink, whose monitor is
// recorded while the program's reading tick plays again and again; each play must be heard. Skipped, with a
// message, where no PulseAudio daemon can be started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

extern char **environ;

namespace {

constexpr int kRate = 22050;
const char *const kSink = "fieldlogger_test";

// The runtime folder of the test's daemon; its socket is the server's address.
std::string gServerFolder;
std::string gSkipReason;
pid_t gDaemon = -1;

bool OnPath(const std::string &program)
{
    const char *path = getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= all.size()) {
        const size_t to = std::min(all.find(':', from), all.size());
        if (access((all.substr(from, to - from) + "/" + program).c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// Starts a program with these environment entries in place of its own; its standard output goes to stdoutFd when
// given, else nowhere.
pid_t Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env, int stdoutFd = -1)
{
    std::vector<std::string> entries = env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string &mine : env) {
            const size_t name = mine.find('=') + 1;
            replaced |= entry.compare(0, name, mine, 0, name) == 0;
        }
        if (!replaced) entries.push_back(entry);
    }
    std::vector<char *> argv, envp;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : entries) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    // Forked rather than spawned, so that the child ends with the test even when the test is killed: no daemon of a
    // crashed test is left behind.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(null, 0);
        dup2(stdoutFd >= 0 ? stdoutFd : null, 1);
        dup2(null, 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (null >= 0) close(null);
    return pid;
}

void Stop(pid_t &pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The daemon answers once its socket exists and accepts: pactl asked until it does (or the daemon ended).
bool DaemonAnswers()
{
    const std::string server = "PULSE_SERVER=unix:" + gServerFolder + "/native";
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (waitpid(gDaemon, nullptr, WNOHANG) == gDaemon) {
            gDaemon = -1;
            return false;
        }
        pid_t probe = Spawn({"pactl", "info"}, {server});
        int status = -1;
        if (probe > 0 && waitpid(probe, &status, 0) == probe && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        usleep(100000);
    }
    return false;
}

class SoundServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!OnPath("pulseaudio") || !OnPath("parec") || !OnPath("pactl")) {
            gSkipReason = "no PulseAudio daemon to play into (install the pulseaudio and pulseaudio-utils packages)";
        } else {
            char folder[] = "/tmp/fieldlogger-sound-XXXXXX";
            if (mkdtemp(folder)) gServerFolder = folder;
            const std::string f = gServerFolder;
            // Its own home, configuration and runtime folders: nothing of the user's server is touched.
            gDaemon = Spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--load=module-null-sink sink_name=" + std::string(kSink),
                             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + f + "/native"},
                            {"HOME=" + f, "XDG_CONFIG_HOME=" + f, "XDG_RUNTIME_DIR=" + f,
                             "PULSE_RUNTIME_PATH=" + f + "/run", "PULSE_STATE_PATH=" + f + "/state"});
            if (gServerFolder.empty() || gDaemon <= 0 || !DaemonAnswers())
                gSkipReason = "the PulseAudio daemon did not start";
        }
        if (gSkipReason.empty()) setenv("PULSE_SERVER", ("unix:" + gServerFolder + "/native").c_str(), 1);
        else unsetenv("PULSE_SERVER");
        static char arg0[] = "platform-sound-test";
        static char *argv[] = {arg0, nullptr};
        PlatformInit(1, argv);
    }
    void TearDown() override
    {
        Stop(gDaemon);
        if (!gServerFolder.empty()) std::filesystem::remove_all(gServerFolder);
    }
};
const ::testing::Environment *const gEnvironment = ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment);

// Records the null sink's monitor and counts the reading ticks heard in it: the tick's first tone (660 Hz, 120 ms),
// then a stretch holding at least 60 ms of its second (990 Hz, 180 ms), each found by its zero crossings in 10 ms
// windows of loud samples. On a busy machine the server may play a gap into a tone, or the recorder lose part of it:
// 30 ms of the first tone are enough, and the stretch may hold gaps of up to 90 ms. A tick is counted once, and the
// next only after a first tone again.
class TickListener {
public:
    bool Start()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        recorder_ = Spawn({"parec", "-d", std::string(kSink) + ".monitor", "--raw", "--format=s16le",
                           "--rate=" + std::to_string(kRate), "--channels=1", "--latency-msec=20"},
                          {}, fds[1]);
        close(fds[1]);
        if (recorder_ <= 0) {
            close(fds[0]);
            return false;
        }
        in_ = fds[0];
        reader_ = std::thread([this] { Read(); });
        return true;
    }
    ~TickListener()
    {
        Stop(recorder_);
        if (reader_.joinable()) reader_.join();
        if (in_ >= 0) close(in_);
    }
    int Heard() const { return heard_; }
    long Seconds() const { return samples_ / kRate; }

private:
    void Read()
    {
        constexpr int kWindow = kRate / 100;
        std::vector<int16_t> window;
        int16_t buffer[4096];
        for (;;) {
            const ssize_t n = read(in_, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n / 2; ++i) {
                window.push_back(buffer[i]);
                if ((int)window.size() < kWindow) continue;
                int peak = 0, crossings = 0;
                for (size_t k = 0; k < window.size(); ++k) {
                    peak = std::max(peak, std::abs((int)window[k]));
                    if (k > 0 && (window[k] < 0) != (window[k - 1] < 0)) ++crossings;
                }
                const bool firstTone = peak > 2000 && crossings >= 10 && crossings <= 16;
                const bool secondTone = peak > 2000 && crossings >= 17 && crossings <= 24;
                if (firstTone) ++first_;
                if (secondTone) {
                    ++run_;
                    gap_ = 0;
                } else if (++gap_ > kGapWindows) {
                    run_ = 0;
                }
                if (first_ >= kFirstToneWindows && run_ >= kToneWindows) {
                    ++heard_;
                    first_ = run_ = 0;
                }
                samples_ += (long)window.size();
                window.clear();
            }
        }
    }
    static constexpr int kFirstToneWindows = 3;  // windows of the first tone that start a tick
    static constexpr int kToneWindows = 6;       // windows of the second tone that make it heard
    // Windows without the second tone that its stretch may hold: a sound server that a busy machine stalls for up to
    // half a second in the middle of the tone still plays all of it. The next play starts only once this one is
    // heard, so no stretch spans two plays.
    static constexpr int kGapWindows = 50;
    pid_t recorder_ = -1;
    int in_ = -1;
    std::thread reader_;
    int first_ = 0;  // windows of the first tone since the last tick heard
    int run_ = 0;    // windows of the second tone in the stretch so far
    int gap_ = 0;  // windows without it since its last one
    std::atomic<int> heard_{0};
    std::atomic<long> samples_{0};
};

// The tick of a reading record, played as the reading handlers play it, again as soon as the last one was heard:
// each one is heard, the twentieth as the first (a sound effect played again on its own stream fell silent after a
// few). A tick not heard within ten seconds ends the test.
TEST(RealSoundServer, EveryReadingTickIsHeard)
{
    if (!gSkipReason.empty()) GTEST_SKIP() << gSkipReason;
    TickListener listener;
    ASSERT_TRUE(listener.Start());
    // The stream's start: on a loaded machine the sound server may take its first seconds to play the program's new
    // stream at all. Played again until one tick comes through (a minute at most); the count starts after it.
    bool bStreaming = false;
    for (int k = 0; k < 6 && !bStreaming; ++k) {
        ASSERT_EQ(PlaySound(L"SOUND_RESULT", nullptr, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT), TRUE);
        bStreaming = PlatformWaitFor([&listener] { return listener.Heard() > 0; }, 10000);
    }
    ASSERT_TRUE(bStreaming) << "no tick heard in a minute";
    constexpr int kPlays = 20;
    int heard = listener.Heard();
    const int nBefore = heard;
    for (int k = 0; k < kPlays; ++k) {
        ASSERT_EQ(PlaySound(L"SOUND_RESULT", nullptr, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT), TRUE) << k;
        if (!PlatformWaitFor([&listener, heard] { return listener.Heard() > heard; }, 10000)) break;
        heard = listener.Heard();
    }
    std::printf("ticks heard: %d of %d (%ld s recorded)\n", heard - nBefore, kPlays, listener.Seconds());
    EXPECT_EQ(heard - nBefore, kPlays);
}

}  // namespace
