// The hydrograph file of the pre- and post-processing interface: a header, the
// outlet discharges, then the series of every hydrograph location, ten values
// a line.
#include <cstdio>
#include <string>
#include <vector>

#include "base/base.h"
#include "output/output.h"

namespace {

// The next line into line; at the end of the file or after a failed read the
// line keeps what it held.
bool next_line(file_handle& f, std::string& line) {
  if (f.stream == nullptr || std::feof(f.stream)) return false;
  std::string got;
  if (!read_line(f, got)) return false;
  line = got;
  return true;
}

// One value of a ten-a-line block; position is 1-based.
void put_value(std::FILE* f, double value, long position) {
  std::fprintf(f, "%11.4lf", value);
  std::fputs(position % 10 == 0 ? "\n" : " ", f);
}

}  // namespace

void write_kvo_hydrograph(file_handle& location_file, file_handle& kvo_file,
                          file_handle& outlet_file, int num_locations, const int* links,
                          const int* nodes, int start_date, int start_time, int freq_steps,
                          int count) {
  std::FILE* out = kvo_file.stream;
  if (out == nullptr) return;
  const int n = location_file.stream != nullptr && num_locations > 0 ? num_locations : 0;
  std::fprintf(out, "TORVANA_KVO_HYDROGRAPH_FILE\n");
  std::fprintf(out, "%ld\n%ld\n%ld\n%ld\n%ld\n", static_cast<long>(n),
               static_cast<long>(start_date), static_cast<long>(start_time),
               static_cast<long>(freq_steps), static_cast<long>(count));
  for (int i = 1; i <= n; ++i) std::fprintf(out, "%d %d\n", links[i], nodes[i]);

  std::string line;
  long written = 0;
  for (int i = 1; i <= count; ++i) {
    // Past the end of the outlet file no value is written.
    if (!next_line(outlet_file, line)) break;
    std::string rest = line;
    double time = 0.0, q = 0.0;
    next_double(rest, time);
    next_double(rest, q);
    put_value(out, q, ++written);
  }
  if (n == 0 || count <= 0) return;

  // [time][location] values of the location series; a short file repeats its
  // last line.
  std::vector<std::vector<double>> table(static_cast<std::size_t>(count) + 1,
                                         std::vector<double>(static_cast<std::size_t>(n) + 1, 0.0));
  line.clear();
  for (int t = 1; t <= count; ++t) {
    next_line(location_file, line);
    std::string rest = line;
    double time = 0.0;
    next_double(rest, time);
    for (int k = 1; k <= n; ++k) next_double(rest, table[t][k]);
  }
  for (int k = 1; k <= n; ++k) {
    std::fputs("\n", out);
    for (int t = 1; t <= count; ++t) put_value(out, table[t][k], t);
  }
}
