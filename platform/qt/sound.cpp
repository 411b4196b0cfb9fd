// Sound: the program's nine clips and the beep, synthesised on first use and played asynchronously through one stream.
#include "platform/qt/window_internal.h"
#include "platform/sound_back_end.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct Tone {
    double f0, f1;   // start and end frequency (a chirp when they differ)
    double seconds;
    double gap;      // silence after the tone
};

const std::map<std::wstring, std::vector<Tone>> &ClipRecipes()
{
    static const std::map<std::wstring, std::vector<Tone>> recipes = {
        {L"SOUND_RING", {{880, 880, 0.25, 0.05}, {880, 880, 0.25, 0}}},
        {L"SOUND_RING_2S", {{880, 880, 0.4, 0.1}, {880, 880, 0.4, 0.1}, {880, 880, 0.4, 0.1}, {880, 880, 0.4, 0.1}}},
        {L"SOUND_RESULT", {{660, 660, 0.12, 0.03}, {990, 990, 0.18, 0}}},
        {L"SOUND_GPSWARNING", {{1200, 500, 0.5, 0.05}, {1200, 500, 0.5, 0}}},
        {L"BETWEENSOUND", {{600, 600, 0.15, 0}}},
        {L"LEFTRIGHTSOUND", {{400, 1200, 0.2, 0}, {1200, 400, 0.2, 0}}},
        {L"LEFTSOUND", {{400, 400, 0.2, 0}}},
        {L"RIGHTSOUND", {{1200, 1200, 0.2, 0}}},
        {L"RINGINSOUND", {{500, 1500, 0.3, 0}}},
        {L"BEEP", {{1000, 1000, 0.1, 0}}},
    };
    return recipes;
}

// A clip's samples (16-bit, mono, kRate a second): its tones and the silences after them.
std::vector<int16_t> ClipSamples(const std::vector<Tone> &tones)
{
    std::vector<int16_t> samples;
    for (const Tone &t : tones) {
        int n = (int)(t.seconds * kRate);
        double phase = 0;
        for (int i = 0; i < n; ++i) {
            double f = t.f0 + (t.f1 - t.f0) * i / std::max(1, n - 1);
            phase += 2 * M_PI * f / kRate;
            double env = std::min(1.0, std::min(i, n - 1 - i) / (0.005 * kRate));  // soft edges, no clicks
            samples.push_back((int16_t)(std::sin(phase) * env * 12000));
        }
        samples.insert(samples.end(), (size_t)(t.gap * kRate), 0);
    }
    return samples;
}

// The length of a clip as synthesised: its tones and the silences after them.
std::chrono::microseconds ClipLength(const std::wstring &name)
{
    double seconds = 0;
    auto recipe = ClipRecipes().find(name);
    if (recipe != ClipRecipes().end())
        for (const Tone &t : recipe->second) seconds += (double)(int)(t.seconds * kRate) / kRate + t.gap;
    return std::chrono::microseconds((long long)(seconds * 1e6));
}

std::mutex soundLock;
// The logs of sounds asked for and started keep the most recent ones only, each as the number of its name, so a
// long run holds them at a fixed size. Names beyond the table's bound (never the program's own) are logged as "?".
constexpr size_t kSoundLogLength = 65536;
constexpr size_t kSoundNamesMax = 256;
std::vector<std::wstring> soundNames;
std::deque<uint8_t> soundLog;
std::deque<uint8_t> playedLog;

void Remember(std::deque<uint8_t> &log, const std::wstring &name)
{
    size_t i = 0;
    while (i < soundNames.size() && soundNames[i] != name) ++i;
    if (i == soundNames.size()) {
        if (soundNames.empty()) soundNames.push_back(L"?");
        if (soundNames.size() < kSoundNamesMax) soundNames.push_back(name);
        i = soundNames.size() - 1;
        if (soundNames[i] != name) i = 0;
    }
    if (log.size() == kSoundLogLength) log.pop_front();
    log.push_back((uint8_t)i);
}

std::vector<std::wstring> Names(const std::deque<uint8_t> &log)
{
    std::vector<std::wstring> names;
    names.reserve(log.size());
    for (uint8_t i : log) names.push_back(soundNames[i]);
    return names;
}
std::atomic<bool> holdPlaying{false};
int audioState = -1;  // -1 unknown, 0 no device, 1 device present
// A stand-in back end (tests): handed each clip started and asked whether one plays, in place of the device.
std::function<void(const std::wstring &)> standInPlay;
std::function<bool()> standInPlaying;
// When the clip started last ends (user-interface thread only). The device may still be sounding the last bytes it
// took when the mixer has handed over the whole clip, so the mixer's word is taken only while the clip's own length
// has not yet run out.
std::chrono::steady_clock::time_point clipEnds;

// The one stream every clip plays through: opened with the first clip and kept running, silent between clips. A
// sound effect per clip starts and stops a stream of its own at each play, and on a sound server a stream stopped
// or started again loses what it held: after a few plays the ticks fell silent. A new clip takes the place of the
// one playing, as a new sound stops the last one.
class ClipMixer : public QIODevice {
public:
    void Start(const QByteArray &clip)
    {
        std::lock_guard<std::mutex> g(lock_);
        clip_ = clip;
        at_ = 0;
    }
    void Stop()
    {
        std::lock_guard<std::mutex> g(lock_);
        clip_.clear();
        at_ = 0;
    }
    bool Playing() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return at_ < clip_.size();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }

protected:
    // The stream takes what it asks for: the rest of the clip, then silence.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (maxSize <= 0) return 0;
        std::lock_guard<std::mutex> g(lock_);
        const qint64 n = std::min<qint64>(maxSize, clip_.size() - at_);
        if (n > 0) {
            memcpy(data, clip_.constData() + at_, (size_t)n);
            at_ += n;
        }
        memset(data + std::max<qint64>(n, 0), 0, (size_t)(maxSize - std::max<qint64>(n, 0)));
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    mutable std::mutex lock_;
    QByteArray clip_;
    qint64 at_ = 0;
};

ClipMixer *mixer = nullptr;      // user-interface thread; both live until the program ends
QAudioSink *stream = nullptr;
QAudioFormat streamFormat;
std::map<std::wstring, QByteArray> clipBytes;  // each clip in the stream's format, made on its first use

bool AudioAvailable()
{
    if (audioState < 0) audioState = QMediaDevices::defaultAudioOutput().isNull() ? 0 : 1;
    return audioState == 1;
}

// The clip's samples in the stream's format: another rate by the nearest sample, each channel the same.
QByteArray Convert(const std::vector<int16_t> &samples, const QAudioFormat &f)
{
    const int rate = f.sampleRate() > 0 ? f.sampleRate() : kRate;
    const int channels = std::max(1, f.channelCount());
    const int bytes = f.bytesPerSample();
    const size_t frames = samples.size() * (size_t)rate / kRate;
    QByteArray out((qsizetype)(frames * channels * bytes), 0);
    char *p = out.data();
    for (size_t i = 0; i < frames; i++) {
        const int16_t v = samples[std::min(samples.size() - 1, i * kRate / rate)];
        for (int c = 0; c < channels; c++, p += bytes) {
            switch (f.sampleFormat()) {
            case QAudioFormat::UInt8: *(uint8_t *)p = (uint8_t)((v >> 8) + 128); break;
            case QAudioFormat::Int32: { const int32_t w = (int32_t)v * 65536; memcpy(p, &w, 4); break; }
            case QAudioFormat::Float: { const float w = v / 32768.0f; memcpy(p, &w, 4); break; }
            default: memcpy(p, &v, 2); break;
            }
        }
    }
    return out;
}

// The stream, opened when there is none or the one there stopped (the device went away, the server restarted).
bool OpenStream()
{
    if (stream && stream->state() != QAudio::StoppedState) return true;
    if (stream) {
        stream->stop();
        delete stream;
        stream = nullptr;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) format = device.preferredFormat();
    if (format.sampleFormat() == QAudioFormat::Unknown) return false;
    if (format != streamFormat) clipBytes.clear();
    streamFormat = format;
    if (!mixer) {
        mixer = new ClipMixer;
        mixer->open(QIODevice::ReadOnly);
    }
    stream = new QAudioSink(device, format, qApp);
    stream->start(mixer);
    return stream->state() != QAudio::StoppedState;
}

// The clip's bytes in the stream's format, made on its first use.
const QByteArray &ClipBytes(const std::wstring &name)
{
    auto known = clipBytes.find(name);
    if (known != clipBytes.end()) return known->second;
    return clipBytes[name] = Convert(ClipSamples(ClipRecipes().at(name)), streamFormat);
}

void StopAll()
{
    clipEnds = {};
    if (mixer) mixer->Stop();
}

bool BackEndReportsPlaying()
{
    if (standInPlaying) return standInPlaying();
    return mixer && mixer->Playing();
}

// A clip plays until its length has run out since it started, or until the back end reports it ended sooner.
bool AnyPlaying()
{
    if (holdPlaying) return true;
    if (std::chrono::steady_clock::now() >= clipEnds) return false;
    return BackEndReportsPlaying();
}

BOOL Play(const std::wstring &name, DWORD flags)
{
    if (ClipRecipes().find(name) == ClipRecipes().end()) return FALSE;
    if ((flags & SND_NOSTOP) && AnyPlaying()) return FALSE;
    {
        std::lock_guard<std::mutex> g(soundLock);
        Remember(playedLog, name);
    }
    if (standInPlay) {
        StopAll();
        standInPlay(name);
        clipEnds = std::chrono::steady_clock::now() + ClipLength(name);
        return TRUE;
    }
    if (!AudioAvailable()) return TRUE;
    if (!OpenStream()) return FALSE;
    mixer->Start(ClipBytes(name));
    clipEnds = std::chrono::steady_clock::now() + ClipLength(name);
    return TRUE;
}

}  // namespace

BOOL PlaySound(const wchar_t *name, HINSTANCE, DWORD flags)
{
    std::wstring n = name ? name : L"";
    {
        std::lock_guard<std::mutex> g(soundLock);
        if (name) Remember(soundLog, n);
    }
    if (!QCoreApplication::instance()) return name ? TRUE : TRUE;
    if (!IsUserInterfaceThread()) {
        RunOnUiThread([n, flags] {
            if (n.empty()) StopAll();
            else Play(n, flags);
        });
        return TRUE;
    }
    if (!name || (flags & SND_PURGE)) {
        StopAll();
        return TRUE;
    }
    return Play(n, flags);
}

int MessageBeep(UINT)
{
    {
        std::lock_guard<std::mutex> g(soundLock);
        Remember(soundLog, L"BEEP");
    }
    if (!QCoreApplication::instance()) return TRUE;
    RunOnUiThread([] { Play(L"BEEP", 0); });
    return TRUE;
}

std::vector<std::wstring> PlatformSoundLog()
{
    std::lock_guard<std::mutex> g(soundLock);
    return Names(soundLog);
}

std::vector<std::wstring> PlatformPlayedSounds()
{
    std::lock_guard<std::mutex> g(soundLock);
    return Names(playedLog);
}

void PlatformHoldSoundPlaying(bool hold) { holdPlaying = hold; }

void PlatformUseSoundBackEnd(std::function<void(const std::wstring &)> play, std::function<bool()> reportsPlaying)
{
    auto use = [play, reportsPlaying] {
        StopAll();
        standInPlay = play;
        standInPlaying = reportsPlaying;
    };
    if (QCoreApplication::instance() && !IsUserInterfaceThread()) RunOnUiThread(use);
    else use();
}
