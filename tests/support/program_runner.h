// Helpers for tests that run the torva program or a whole project: a fresh
// temporary folder, a scoped change of the working folder, running a shell
// command with its output captured, and small file helpers.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with its files.
class temp_folder {
 public:
  temp_folder() {
    char pattern[] = "/tmp/torva_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~temp_folder() {
    if (!path_.empty()) {
      const std::string cmd = "rm -rf '" + path_ + "'";
      if (std::system(cmd.c_str()) != 0) std::perror("rm");
    }
  }
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Changes the working folder for the scope and restores it.
class scoped_cwd {
 public:
  explicit scoped_cwd(const std::string& folder) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    if (chdir(folder.c_str()) != 0) std::perror("chdir");
  }
  ~scoped_cwd() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::perror("chdir");
  }
  scoped_cwd(const scoped_cwd&) = delete;
  scoped_cwd& operator=(const scoped_cwd&) = delete;

 private:
  std::string old_;
};

struct program_result {
  std::string output;  // standard output
  int exit_status = -1;
};

// Runs a shell command and captures its standard output.
inline program_result run_command(const std::string& command) {
  program_result r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

#ifdef TORVA_EXE
// Runs the program on `project` in `folder` with two threads and captures
// its standard output; `tail` ends the command line (a redirection), `env`
// sets more of the environment ("NAME=value ").
inline program_result run_torva(const std::string& folder, const std::string& project,
                                const std::string& tail = "", const std::string& env = "") {
  return run_command("cd '" + folder + "' && " + env + "OMP_NUM_THREADS=2 '" TORVA_EXE "' " +
                     project + (tail.empty() ? "" : " " + tail));
}
#endif

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Hourly weather records (the HMET_KAL form) from midnight of 1 June 2020 for
// `hours` hours: 29.92 inHg, 40 %, wind 3, cloud 8, 80 F, no rain, and 300 W/m2
// of sunshine from 7 to 17 h.
inline std::string june_weather_kal(int hours) {
  std::string kal;
  for (int h = 0; h < hours; ++h) {
    char line[96];
    std::snprintf(line, sizeof line, "2020 6 %d %d 29.92 40 3 8 80 0.0 %.1f\n", 1 + h / 24, h % 24,
                  (h % 24 >= 7 && h % 24 <= 17) ? 300.0 : 0.0);
    kal += line;
  }
  return kal;
}

// A precipitation file of two events at one gauge (COORD `coord`): each
// event's rain gauge reads 0 at `from` and `depth` mm at `to` (date and time
// as "yyyy m d h min").
struct rain_event {
  const char* from;
  const char* to;
  double depth;
};
inline std::string two_rain_events(const char* coord, const rain_event& one,
                                   const rain_event& two) {
  std::string text;
  const char* names[] = {"one", "two"};
  const rain_event* events[] = {&one, &two};
  for (int e = 0; e < 2; ++e) {
    char block[256];
    std::snprintf(block, sizeof block,
                  "EVENT %s\nNRGAG 1\nNRPDS 2\nCOORD %s\nGAGES %s 0.0\nGAGES %s %.1f\n", names[e],
                  coord, events[e]->from, events[e]->to, events[e]->depth);
    text += block;
  }
  return text;
}

// A grid file of the example project's 3 x 3 extent (30 m cells) with the
// nine values given row by row from the top.
inline std::string grid_3x3(const std::vector<double>& v) {
  std::string text = "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 3\ncols: 3\n";
  char row[96];
  for (int r = 0; r < 3; ++r) {
    std::snprintf(row, sizeof row, "%g %g %g\n", v[3 * r], v[3 * r + 1], v[3 * r + 2]);
    text += row;
  }
  return text;
}
inline std::string uniform_3x3(double value) { return grid_3x3(std::vector<double>(9, value)); }

// A grid file of rows x cols cells of 30 m, value(row, col) from the top row.
inline std::string grid_30m(int rows, int cols, const std::function<std::string(int, int)>& value) {
  std::string s = "north: " + std::to_string(rows * 30) + "\nsouth: 0\neast: " +
                  std::to_string(cols * 30) + "\nwest: 0\nrows: " + std::to_string(rows) +
                  "\ncols: " + std::to_string(cols) + "\n";
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) s += value(r, c) + (c < cols ? " " : "\n");
  }
  return s;
}

// A mapping-table file whose index map wet.idx gives wetland 7 its
// properties.
inline std::string wetland_7_table() {
  std::string row = "7";
  row.resize(6, ' ');
  std::string desc = "wetland";
  desc.resize(80, ' ');
  return "TORVA_INDEX_MAP_TABLES\nINDEX_MAP wet.idx wet\nWETLAND_PROPERTIES wet\nNUM_IDS 1\n"
         "ID DESC A B C D E F G\n" +
         row + desc + "20 50 8640 20 17280 0.05 0.3\n";
}

// The number written after the first `label` of a summary or console text,
// from the first `after` on when one is given; NaN when either is absent.
inline double value_after(const std::string& text, const std::string& label,
                          const std::string& after = "") {
  const std::size_t from = after.empty() ? 0 : text.find(after);
  const std::size_t at = from == std::string::npos ? from : text.find(label, from);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

inline int count_occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size()))
    ++n;
  return n;
}

}  // namespace test_support
