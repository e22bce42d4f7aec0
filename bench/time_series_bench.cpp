// Lookup speed of a long boundary time series: a time loop asks for the value
// at ever later times, so each lookup starts at the interval found last time.
//
// A 100,000-entry series at 5-minute spacing (about a year) is written to a
// temporary folder and read once. BM_SteppedLookup walks it forward in 1-minute
// steps, as the boundary update does; BM_ScatteredLookup asks at random times,
// where the search mostly starts again from the first entry. The per-lookup
// times show what the search cursor saves.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "input/input.h"
#include "run/run.h"

namespace {

constexpr int entries = 100000;

time_series* long_series() {
  static time_series* ts = nullptr;
  if (ts != nullptr) return ts;
  char folder[] = "/tmp/torva_ts_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return nullptr;
  const std::string path = std::string(folder) + "/long.ts";
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return nullptr;
  std::fprintf(f, "TORVA_TS\nlong\nRELATIVE\n");
  for (int i = 0; i < entries; ++i) {
    const int minutes = 5 * i;
    std::fprintf(f, "0 0 %d %d %d %.3f\n", minutes / 1440, (minutes / 60) % 24, minutes % 60,
                 (i % 97) * 0.5);
  }
  std::fprintf(f, "END_TS\n");
  std::fclose(f);
  read_time_series_file(path);
  std::remove(path.c_str());
  rmdir(folder);
  ts = find_time_series("long");
  return ts;
}

void BM_SteppedLookup(benchmark::State& state) {
  time_series* ts = long_series();
  const double end = ts->times.back();
  double t = 0.0;
  double sum = 0.0;
  for (auto _ : state) {
    sum += time_series_value(ts, t);
    t += 1.0 / 1440.0;
    if (t > end) t = 0.0;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SteppedLookup);

void BM_ScatteredLookup(benchmark::State& state) {
  time_series* ts = long_series();
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> when(0.0, ts->times.back());
  std::vector<double> times(4096);
  for (double& t : times) t = when(rng);
  std::size_t k = 0;
  double sum = 0.0;
  for (auto _ : state) {
    sum += time_series_value(ts, times[k]);
    k = (k + 1) % times.size();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ScatteredLookup);

}  // namespace

BENCHMARK_MAIN();
