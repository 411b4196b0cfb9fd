// Framing speed of every reader's framing step (bytes per second), without ports or threads.
#include "acquisition/framers.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A stream of n frames with a garbage byte before every seventh.
template <class MakeFrame> std::string Stream(int n, MakeFrame make)
{
    // Frames 0, 7, 14 and so on each get a 0x01 byte before them, so a stream of 1000 frames
    // carries 143 garbage bytes that the framer must skip.
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i % 7 == 0) s += '\x01';
        s += make(i);
    }
    return s;
}

std::string Em61Frame(int i)
{
    // The first byte cycles through the eight letters that are passed to StepEm61Frame as the
    // accepted set, so frame 9 starts with 'D'.
    std::string f(1, "TDEFMNPQ"[i % 8]);
    // The modulo keeps the twelve payload bytes within 0x20 to 0x79, below the 0x7F closing byte.
    // For example, i = 1 and k = 2 give 0x20 + 13 = 0x2D.
    for (int k = 0; k < 12; ++k) f += (char)(0x20 + (i * 7 + k * 3) % 90);
    // Each frame is 15 bytes (one letter, twelve payload bytes and two 0x7F), which fits the
    // 16-byte frame buffer.
    return f + "\x7F\x7F";
}

void BM_Em61Framer(benchmark::State &state)
{
    // The stream is built once, outside the timed loop, so only the stepping is measured.
    std::string s = Stream(1000, Em61Frame);
    unsigned char frame[16];
    long frames = 0;
    for (auto _ : state) {
        // A fresh accumulator each pass keeps a partial frame from the previous pass's tail from
        // joining this pass's first bytes.
        FrameAccumulator acc;
        ResetFrameAccumulator(&acc);
        int closes = 0;
        // The comparison adds one only on the byte that completes a frame. The frames total runs
        // across all passes, and kIsRate turns it into frames per second.
        for (unsigned char b : s) frames += StepEm61Frame(&acc, b, "TDEFMNPQ", frame, &closes) == FRAME_READY;
        benchmark::DoNotOptimize(frame);
    }
    // The byte total is iterations times stream length. The 1000-frame stream has 16,143 bytes
    // here.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
    state.counters["frames"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Em61Framer);

void BM_TextFramer(benchmark::State &state)
{
    // Each frame is 13 bytes: 'T', a digit, ten characters and a carriage return. The 12 passed
    // below equals the characters before the carriage return.
    std::string s = Stream(1000, [](int i) { return std::string("T") + (char)('0' + i % 10) + "0012300456\r"; });
    unsigned char frame[128];
    long frames = 0;
    for (auto _ : state) {
        FrameAccumulator acc;
        ResetFrameAccumulator(&acc);
        for (unsigned char b : s) frames += StepTextFrame(&acc, b, 12, frame) == FRAME_READY;
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
    state.counters["frames"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextFramer);

void BM_Em38Mk2Framer(benchmark::State &state)
{
    std::string s = Stream(1000, [](int i) {
        // The leading zero byte is built with std::string because a literal would end at the null.
        // Frames alternate 't' and 'T', carry twelve copies of a byte in 0x30 to 0x61, and total
        // 16 bytes, the frame buffer's size.
        return std::string(1, '\0') + (i % 2 ? "T" : "t") + std::string(12, (char)(0x30 + i % 50)) + "\xFF\xFF";
    });
    unsigned char frame[16];
    long frames = 0;
    for (auto _ : state) {
        FrameAccumulator acc;
        ResetFrameAccumulator(&acc);
        for (unsigned char b : s) frames += StepBinaryFrame(&acc, b, frame) == FRAME_READY;
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
    state.counters["frames"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Em38Mk2Framer);

void BM_Em384Framer(benchmark::State &state)
{
    // Each frame is 28 bytes: 'T', 25 copies of a byte in 0x20 to 0x5B, then 0xFF 0xFF. That
    // matches the 28-byte frame buffer.
    std::string s = Stream(1000, [](int i) { return "T" + std::string(25, (char)(0x20 + i % 60)) + "\xFF\xFF"; });
    unsigned char frame[28];
    long frames = 0;
    for (auto _ : state) {
        FrameAccumulator acc;
        ResetFrameAccumulator(&acc);
        for (unsigned char b : s) frames += StepEm384Packet(&acc, b, frame) == FRAME_READY;
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
    state.counters["frames"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Em384Framer);

// One instrument sentence framer over a stream of sentences with the given tag.
void RunSentenceFramer(benchmark::State &state, const std::string &s, const char *szTag)
{
    char sentence[128];
    long frames = 0;
    for (auto _ : state) {
        SentenceAccumulator acc;
        ResetSentenceAccumulator(&acc);
        // Sentence framing uses its own accumulator type, which is reset each pass like the byte
        // framers.
        for (unsigned char b : s) frames += StepInstrumentSentence(&acc, b, szTag, 9, sentence) == FRAME_READY;
        benchmark::DoNotOptimize(sentence);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
    state.counters["frames"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

void BM_SentenceFramerCs21(benchmark::State &state)
{
    RunSentenceFramer(state, Stream(1000, [](int i) {
        // The digit after the tag alternates 1 and 2 with the frame's parity, while the tag passed
        // to the framer is "PDLM" without it.
        return "$PDLM" + std::to_string(1 + i % 2) + ",112345.234,1070.0,735.00,1460.0,830.00*23\r\n";
    }), "PDLM");
}
BENCHMARK(BM_SentenceFramerCs21);

void BM_SentenceFramerGrad601(benchmark::State &state)
{
    RunSentenceFramer(state, Stream(1000, [](int) { return std::string("$PBAR,+12.3,+45.6\r\n"); }), "PBAR");
}
BENCHMARK(BM_SentenceFramerGrad601);

void BM_GradAltFramer(benchmark::State &state)
{
    // Every frame is the same 13-byte line ending in a carriage return, well inside the 32-byte
    // sentence buffer.
    std::string s = Stream(1000, [](int) { return std::string("Tx12345ABCDE\r"); });
    char sentence[32];
    long frames = 0;
    for (auto _ : state) {
        FrameAccumulator acc;
        ResetFrameAccumulator(&acc);
        for (unsigned char b : s) frames += StepGradAltLine(&acc, b, sentence) == FRAME_READY;
        benchmark::DoNotOptimize(sentence);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
    state.counters["frames"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GradAltFramer);

// Frames a stream of sentences with a line framer and checks each line's checksum, the stream once an iteration.
void FrameLinesWithChecksum(benchmark::State &state, const std::string &s,
                            int (*pfnStep)(SentenceAccumulator *, unsigned char, char *, int *))
{
    char line[256];
    long good = 0;
    for (auto _ : state) {
        SentenceAccumulator acc;
        ResetSentenceAccumulator(&acc);
        // The step function also updates dollar through its pointer, so dollar is reset with the
        // accumulator at the start of each pass.
        int dollar = 0;
        for (unsigned char b : s)
            if (pfnStep(&acc, b, line, &dollar) == FRAME_READY) good += NmeaChecksumOk(line);
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
    state.counters["sentences"] = benchmark::Counter((double)good, benchmark::Counter::kIsRate);
}

// The GPS reader passes on at most one position per 910 ms by design; only its framing and checksum test count.
void BM_GpsFramerWithChecksum(benchmark::State &state)
{
    std::string s = Stream(1000, [](int) {
        // The same sentence is repeated 1000 times, so each pass frames and checksums identical
        // input.
        return std::string("$GPGGA,133524,4336.5940,N,07936.6403,W,8,11,2.0,142.5,M,-35.4,M,,*74\r\n");
    });
    FrameLinesWithChecksum(state, s, StepGpsLine);
}
BENCHMARK(BM_GpsFramerWithChecksum);

void BM_TiltFramerWithChecksum(benchmark::State &state)
{
    std::string s = Stream(1000, [](int) { return std::string("$PTILT,A,B,C,-1.237,0.5,T*6E\r\n"); });
    FrameLinesWithChecksum(state, s, StepTiltLine);
}
BENCHMARK(BM_TiltFramerWithChecksum);

}  // namespace
