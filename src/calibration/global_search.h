// The pieces the three global searches share: the random start points and
// their one-run scores, the record-file tables of points, the search set-up
// checks and the local-search bookkeeping.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

namespace global_search {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// How the tables write a number: "%lf", "%.10E" or "%lE".
enum class number_form { fixed, ten_digits, exponent };
void put_number(FILE* f, double v, number_form form);

double plain(const param_data& p, double v);
double total_phi(const toolbox_control& control);

// 0 when the adjustable parameters have a box to search, else 1 after a
// message (a parameter whose bounds coincide).
int check_box(const toolbox_control& control);

// Draws, writes and scores the start points of a search in the order drawn.
struct sampler {
  toolbox_control& c;
  const global_search_io& io;
  global_search_outcome& out;
  seed_sequence seeds;
  std::string seed_answer;            // "Y", "N" or anything else
  FILE* seeds_file = nullptr;
  bool seeds_ran_out = false;
  FILE* parameters_file = nullptr;    // parameters.prn (multistart only)
  std::vector<std::vector<double>> contributions;  // [point][group]

  sampler(toolbox_control& control, const global_search_io& files, global_search_outcome& o)
      : c(control), io(files), out(o) {}
  ~sampler();
  // Opens the seeds file for the answer; 1 after a message when it cannot.
  int open_seeds(const std::string& answer, unsigned seed, bool always_write);
  int open_parameters_file();
  // One more point: drawn, written and scored by one model run; returns 1
  // when pest.stp asked the search to end. The point is marked failed when its
  // run failed.
  int add_point();
  int evaluated_points() const;
  // The numbers of the evaluated points (1-based), ascending by their total
  // phi; failed points take no part.
  std::vector<int> ranking() const;
};

// Header of adjustable names, "Total" and (with groups) the group names.
void write_names_header(FILE* f, const toolbox_control& control, bool groups);
// The adjustable values of a point (plain) in format, each followed by a tab.
void write_adjustable(FILE* f, const toolbox_control& control, const std::vector<double>& v,
                      number_form form);
// A sample line: values, then total and group contributions or "failed".
void write_point_line(FILE* f, const toolbox_control& control, const sampler& s, int point,
                      number_form value_form);
void set_point(toolbox_control& control, const std::vector<double>& v);
std::vector<double> current_point(const toolbox_control& control);
// One local search from the current values with the initial lambda; the
// parameters end at its best values. kind 0: plain engine, 1: trajectory
// repulsion, 2: MLSL.
int local_search(toolbox_control& control, const global_search_io& io, double rlambda1, int kind,
                 trajectory_store* store, local_search_result& result, int& stop_code);
// The result block of a local search: parameters (start and end) and
// objectives (sampled and final), "failed" for a failed search.
void write_result_block(FILE* f, const toolbox_control& control, const sampler& s, int point,
                        const local_search_result& r, number_form value_form,
                        number_form phi_form);

}  // namespace global_search
