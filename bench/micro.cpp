// Micro-benchmarks of the two pieces of work the window repeats or cannot
// skip: one tick of the game rules, and decoding the horse picture.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "clock.h"
#include "headless_game.h"
#include "picture/jpeg_decoder.h"
#include "picture/tjpeg_image.h"

#ifndef BENCH_HORSE_JPG
#define BENCH_HORSE_JPG "assets/horse.jpg"
#endif

namespace {

// A clock stopped at noon: every draw lands on the same cells.
class FixedClock final : public Clock {
public:
    TimeOfDay Now() const override { return {12, 0, 0, 0}; }
};

// A clock that moves 7 ms on every reading: the draws wander over the grids.
class SteppingClock final : public Clock {
public:
    TimeOfDay Now() const override
    {
        ms_ = (ms_ + 7) % 86400000;
        return {ms_ / 3600000, ms_ / 60000 % 60, ms_ / 1000 % 60, ms_ % 1000};
    }

private:
    mutable int ms_ = 0;
};

void GameTick(benchmark::State& state, const Clock& clock)
{
    HeadlessGame game(clock);
    game.Rules().btnStartClick();
    for (auto _ : state) {
        game.Rules().Timer1Timer();
        benchmark::DoNotOptimize(game.Board());
    }
}

void BM_GameTick_FixedClock(benchmark::State& state)
{
    const FixedClock clock;
    GameTick(state, clock);
}
BENCHMARK(BM_GameTick_FixedClock);

void BM_GameTick_MovingClock(benchmark::State& state)
{
    const SteppingClock clock;
    GameTick(state, clock);
}
BENCHMARK(BM_GameTick_MovingClock);

QByteArray HorseBytes()
{
    const char* path = std::getenv("BENCH_HORSE_JPG");
    QFile file(QString::fromLocal8Bit(path && *path ? path : BENCH_HORSE_JPG));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void BM_DecodeHorse(benchmark::State& state)
{
    const QByteArray bytes = HorseBytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("cannot read the horse picture");
        return;
    }
    for (auto _ : state) {
        TJPEGImage picture;
        picture.LoadFromBytes(bytes);
        const QImage& bitmap = picture.Bitmap();
        benchmark::DoNotOptimize(bitmap.constBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodeHorse);

// The same decoding done the floor's way: libjpeg through the bare wrapper,
// no picture object.
void BM_DecodeHorse_Bare(benchmark::State& state)
{
    const QByteArray bytes = HorseBytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("cannot read the horse picture");
        return;
    }
    for (auto _ : state) {
        JpegPicture picture;
        // Not const: Google Benchmark 1.8 and later deprecate DoNotOptimize
        // on a const reference to a small value.
        int code = JpegDecode(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()), JpegOutput::Grey236,
                              &picture);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodeHorse_Bare);

}  // namespace

BENCHMARK_MAIN();
