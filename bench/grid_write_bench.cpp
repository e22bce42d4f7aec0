// Writing speed of a large ASCII depth map: the model's write_esri_grid
// against a bare fwrite of the same bytes.
//
// The grid has 4,000 x 4,000 cells with a watershed mask that leaves out a
// tenth of them. BM_WriteEsriGrid writes the map with write_esri_grid into a
// temporary folder; BM_BareFwrite writes the bytes of that file, held in
// memory, with one fwrite. Both report bytes per second; the closing note
// prints both throughputs and their ratio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"

namespace {

constexpr int grid_rows = 4000;
constexpr int grid_cols = 4000;

struct depth_grid {
  std::string folder;
  std::vector<std::vector<int>> mask_cells;
  std::vector<int*> mask_rows;
  std::vector<double> depth;
  std::string bytes;  // the map as write_esri_grid writes it

  depth_grid() {
    char pattern[] = "/tmp/torva_grid_write_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    mask_cells.assign(grid_rows + 2, std::vector<int>(grid_cols + 2, 0));
    int k = 0;
    for (int i = 1; i <= grid_rows; ++i)
      for (int j = 1; j <= grid_cols; ++j)
        if ((i * 7 + j * 3) % 10 != 0) mask_cells[i][j] = ++k;
    for (auto& r : mask_cells) mask_rows.push_back(r.data());
    depth.assign(static_cast<std::size_t>(k) + 1, 0.0);
    unsigned state = 12345u;
    for (int c = 1; c <= k; ++c) {
      state = state * 1103515245u + 12345u;
      depth[static_cast<std::size_t>(c)] = ((state >> 16) % 20000) / 10000.0;  // 0..2 m
    }
  }
  ~depth_grid() { rmdir(folder.c_str()); }
  std::string path(const char* name) const { return folder + "/" + name; }
};

depth_grid& shared_grid() {
  static depth_grid g;  // one grid for the whole benchmark program
  return g;
}

double seconds_writer = 0.0;
double seconds_bare = 0.0;

void BM_WriteEsriGrid(benchmark::State& state) {
  depth_grid& g = shared_grid();
  const std::string path = g.path("depth.0001.asc");
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    file_handle fh;
    if (!file_open("w", fh, path)) {
      state.SkipWithError("cannot open the map");
      return;
    }
    write_esri_grid(grid_rows, fh.stream, g.mask_rows.data(), grid_cols, g.depth.data(), 120000.0,
                    0.0, 120000.0, 0.0, 30.0);
    file_close(fh);
    seconds_writer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  g.bytes = s.str();
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(g.bytes.size()));
}

void BM_BareFwrite(benchmark::State& state) {
  depth_grid& g = shared_grid();
  if (g.bytes.empty()) {
    state.SkipWithError("the writer's map is needed first");
    return;
  }
  const std::string path = g.path("bare.asc");
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
      state.SkipWithError("cannot open the file");
      return;
    }
    std::fwrite(g.bytes.data(), 1, g.bytes.size(), f);
    std::fclose(f);
    seconds_bare = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(g.bytes.size()));
}

BENCHMARK(BM_WriteEsriGrid)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareFwrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (seconds_writer > 0.0 && seconds_bare > 0.0) {
    const double mb = shared_grid().bytes.size() / 1.0e6;
    std::printf("\ndepth map of %d x %d cells, %.1f MB\n", grid_rows, grid_cols, mb);
    std::printf("write_esri_grid: %8.1f MB/s (last pass %.3f s)\n", mb / seconds_writer,
                seconds_writer);
    std::printf("bare fwrite:     %8.1f MB/s (last pass %.3f s)\n", mb / seconds_bare,
                seconds_bare);
    std::printf("writer time / fwrite time: %.1f\n", seconds_writer / seconds_bare);
  }
  return 0;
}
