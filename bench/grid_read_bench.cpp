// Reading speed of a large real-valued ASCII grid: the model's grid reader
// against a bare std::from_chars loop over the same file.
//
// The grid has 4,000 x 4,000 cells (about 150 MB) and is written once into a
// temporary folder. BM_ReadGridMap reads it with read_grid_map as an
// elevation map (every cell inside the mask); BM_BareFromChars reads the same
// file in large blocks and parses every number with std::from_chars. Both
// report bytes per second; the closing note prints both throughputs and their
// ratio (the reader should stay within twice the bare loop's time).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/input.h"
#include "run/run.h"

namespace {

constexpr int grid_rows = 4000;
constexpr int grid_cols = 4000;

struct grid_file {
  std::string folder;
  std::string path;
  long long bytes = 0;
  std::vector<std::vector<int>> mask_cells;
  std::vector<int*> mask_rows;

  grid_file() {
    char pattern[] = "/tmp/torva_grid_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    path = folder + "/elevation.asc";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fprintf(f, "north: %.2f\nsouth: %.2f\neast: %.2f\nwest: %.2f\nrows: %d\ncols: %d\n",
                 120000.0, 0.0, 120000.0, 0.0, grid_rows, grid_cols);
    // Elevations of a tilted, rippled surface, written as a GIS writes them.
    unsigned state = 12345u;
    std::string line;
    char buf[32];
    for (int i = 1; i <= grid_rows; ++i) {
      line.clear();
      for (int j = 1; j <= grid_cols; ++j) {
        state = state * 1103515245u + 12345u;
        const double z = 250.0 + 0.01 * i + 0.02 * j + (state >> 16) % 10000 / 1000.0;
        const int n = std::snprintf(buf, sizeof buf, "%.4f ", z);
        line.append(buf, static_cast<std::size_t>(n));
      }
      line.push_back('\n');
      std::fwrite(line.data(), 1, line.size(), f);
    }
    bytes = std::ftell(f);
    std::fclose(f);
    mask_cells.assign(grid_rows + 2, std::vector<int>(grid_cols + 2, 0));
    int k = 0;
    for (int i = 1; i <= grid_rows; ++i)
      for (int j = 1; j <= grid_cols; ++j) mask_cells[i][j] = ++k;
    for (auto& r : mask_cells) mask_rows.push_back(r.data());
  }
  ~grid_file() {
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
};

grid_file& shared_grid() {
  static grid_file g;  // one file for the whole benchmark program
  return g;
}

double seconds_reader = 0.0;
double seconds_bare = 0.0;

void BM_ReadGridMap(benchmark::State& state) {
  grid_file& g = shared_grid();
  std::vector<double> cells(static_cast<std::size_t>(grid_rows) * grid_cols + 1, 0.0);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    file_handle fh;
    std::string p = g.path;
    if (!file_open("r", fh, p)) {
      state.SkipWithError("cannot open the grid");
      return;
    }
    double north, south, east, west;
    int rows, cols;
    read_grid_map(fh, g.path, 1, north, south, east, west, rows, cols, g.mask_rows.data(),
                  cells.data(), nullptr, nullptr, grid_rows, grid_cols, 1);
    file_close(fh);
    if (status.fatal) {
      state.SkipWithError("grid read failed");
      return;
    }
    benchmark::DoNotOptimize(cells.data());
    seconds_reader = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(state.iterations() * g.bytes);
}

void BM_BareFromChars(benchmark::State& state) {
  grid_file& g = shared_grid();
  std::vector<double> cells(static_cast<std::size_t>(grid_rows) * grid_cols + 1, 0.0);
  std::vector<char> block(1 << 20);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(g.path.c_str(), "r");
    if (f == nullptr) {
      state.SkipWithError("cannot open the grid");
      return;
    }
    // Skip the six header lines, then parse numbers block by block; a number
    // cut by a block edge is carried into the next block.
    int lines = 0;
    for (int c; lines < 6 && (c = std::fgetc(f)) != EOF;)
      if (c == '\n') ++lines;
    std::size_t carry = 0, k = 1;
    for (;;) {
      const std::size_t got = std::fread(block.data() + carry, 1, block.size() - carry, f);
      const std::size_t len = carry + got;
      if (len == 0) break;
      const char* p = block.data();
      const char* end = p + len;
      const char* last_safe = end;
      if (got != 0)
        while (last_safe > p && last_safe[-1] != ' ' && last_safe[-1] != '\n') --last_safe;
      while (p < last_safe) {
        while (p < last_safe && (*p == ' ' || *p == '\n')) ++p;
        if (p >= last_safe) break;
        double v;
        auto r = std::from_chars(p, last_safe, v);
        if (r.ec != std::errc()) break;
        cells[k++] = v;
        p = r.ptr;
      }
      carry = static_cast<std::size_t>(end - last_safe);
      std::memmove(block.data(), last_safe, carry);
      if (got == 0) break;
    }
    std::fclose(f);
    if (k != cells.size()) {
      state.SkipWithError("bare loop miscounted the cells");
      return;
    }
    benchmark::DoNotOptimize(cells.data());
    seconds_bare = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(state.iterations() * g.bytes);
}

BENCHMARK(BM_ReadGridMap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareFromChars)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (seconds_reader > 0.0 && seconds_bare > 0.0) {
    const double mb = shared_grid().bytes / 1.0e6;
    std::printf("\ngrid of %d x %d cells, %.1f MB\n", grid_rows, grid_cols, mb);
    std::printf("read_grid_map:       %8.1f MB/s (last pass %.3f s)\n", mb / seconds_reader,
                seconds_reader);
    std::printf("bare from_chars loop: %8.1f MB/s (last pass %.3f s)\n", mb / seconds_bare,
                seconds_bare);
    std::printf("reader time / bare loop time: %.2f (target at most 2)\n",
                seconds_reader / seconds_bare);
  }
  return 0;
}
