// Sound: the program's nine clips and the beep, synthesised as WAVE files when first played and played asynchronously.
#include "platform/qt/window_internal.h"
#include "platform/sound_back_end.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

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

QByteArray MakeWave(const std::vector<Tone> &tones)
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
    QByteArray out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.append((char)((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { out.append((char)(v & 0xFF)); out.append((char)(v >> 8)); };
    uint32_t dataBytes = (uint32_t)(samples.size() * 2);
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    out.append((const char *)samples.data(), (int)dataBytes);
    return out;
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
std::map<std::wstring, QString> clipFiles;
std::unique_ptr<QTemporaryDir> clipFolder;  // removed with its files when the program ends
std::map<std::wstring, QSoundEffect *> effects;
int audioState = -1;  // -1 unknown, 0 no device, 1 device present
// A stand-in back end (tests): handed each clip started and asked whether one plays, in place of the effects.
std::function<void(const std::wstring &)> standInPlay;
std::function<bool()> standInPlaying;
// When the clip started last ends (user-interface thread only). A sound effect may go on reporting "playing" long
// after its clip ended, so its word is taken only while the clip's own length has not yet run out.
std::chrono::steady_clock::time_point clipEnds;

// The length of a clip as synthesised: its tones and the silences after them.
std::chrono::microseconds ClipLength(const std::wstring &name)
{
    double seconds = 0;
    auto recipe = ClipRecipes().find(name);
    if (recipe != ClipRecipes().end())
        for (const Tone &t : recipe->second) seconds += (double)(int)(t.seconds * kRate) / kRate + t.gap;
    return std::chrono::microseconds((long long)(seconds * 1e6));
}

bool AudioAvailable()
{
    if (audioState < 0) audioState = QMediaDevices::defaultAudioOutput().isNull() ? 0 : 1;
    return audioState == 1;
}

void StopAll()
{
    clipEnds = {};
    for (auto &e : effects) e.second->stop();
}

bool BackEndReportsPlaying()
{
    if (standInPlaying) return standInPlaying();
    for (auto &e : effects)
        if (e.second->isPlaying()) return true;
    return false;
}

// A clip plays until its length has run out since it started, or until the back end reports it ended sooner.
bool AnyPlaying()
{
    if (holdPlaying) return true;
    if (std::chrono::steady_clock::now() >= clipEnds) return false;
    return BackEndReportsPlaying();
}

// The WAVE file of a clip, written on its first use (no files at all without an audio device).
QString ClipFile(const std::wstring &name)
{
    auto known = clipFiles.find(name);
    if (known != clipFiles.end()) return known->second;
    auto recipe = ClipRecipes().find(name);
    if (recipe == ClipRecipes().end()) return {};
    if (!clipFolder) clipFolder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("fieldlogger-sounds-XXXXXX")));
    if (!clipFolder->isValid()) return {};
    QString path = clipFolder->filePath(QString::fromStdWString(name) + QStringLiteral(".wav"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(MakeWave(recipe->second)) < 0) return {};
    f.close();
    clipFiles[name] = path;
    return path;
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
    const QString file = ClipFile(name);
    if (file.isEmpty()) return FALSE;
    StopAll();
    QSoundEffect *&e = effects[name];
    if (!e) {
        e = new QSoundEffect(qApp);
        e->setSource(QUrl::fromLocalFile(file));
    }
    e->play();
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
