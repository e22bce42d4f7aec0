// The conceptual groundwater model: the water that infiltrates into the grid
// recharges a slow and a fast linear store; every hour both drain by their
// rates and the drained water reaches the channels as a lateral inflow rate.
// The input set-up reads the parameter file; the time loop runs the hourly step.
#include <cstdio>
#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "run/run.h"
#include "subsurface/subsurface.h"

namespace {

constexpr int counted_cards = 7;

const char* const card_names[counted_cards] = {"slow_max",     "fast_max",     "slow_rate",
                                               "fast_rate",    "slow_content", "fast_content",
                                               "underflow_percent"};

double* card_target(congw_state_record& s, int card) {
  double* const targets[counted_cards] = {&s.slow_max,     &s.fast_max,     &s.slow_rate,
                                          &s.fast_rate,    &s.slow_content, &s.fast_content,
                                          &s.underflow_percent};
  return targets[card];
}

// Card number of the line's first token (0..6), -1 for any other line; the
// rest of the line stays in it.
int congw_keyword(std::string& line) {
  std::string token;
  if (!next_token(token, line)) return -1;
  lower_case(token);
  for (int card = 0; card < counted_cards; ++card)
    if (token == card_names[card]) return card;
  return -1;
}

void raise_below_zero(double& value, double to, const char* name) {
  if (value < 0.0) {
    value = to;
    std::fprintf(stderr, "WARNING:%s changed!\n", name);
  }
}

}  // namespace

int read_conceptual_gw(int** mask, congw_state_record& cgw, file_handle& file, double* upslope_out,
                       const double* elevation, int rows, int cols, double dx) {
  std::string line;
  if (!read_line(file, line)) line.clear();
  std::string header;
  next_token(header, line);
  if (header.compare(0, 19, "TORVA_CONCEPTUAL_GW") != 0)
    return fail_input(4000,
                      "have the proper header: TORVA_CONCEPTUAL_GW \n"
                      "Program terminated in read_conceptual_gw\n");
  int count[counted_cards] = {};
  int card_line[counted_cards] = {};
  int read = 0;
  while (read < counted_cards) {
    if (!read_line(file, line))
      return fail_input(4000,
                        "Premature end-of-file in the Conceptual GW parameter input file.\n"
                        "Program terminated in read_conceptual_gw.\n");
    const int card = congw_keyword(line);
    if (card < 0) continue;
    std::string token;
    next_token(token, line);
    double value = 0.0;
    if (!whole_number(token, value))
      return fail_input(4000, "Conceptual GW parameter file %s, line %d: %s \"%s\" is not a number.\n",
                        file.name.c_str(), last_line_number(file), card_names[card], token.c_str());
    *card_target(cgw, card) = value;
    card_line[card] = last_line_number(file);
    ++count[card];
    ++read;
  }
  for (int card = 0; card < counted_cards; ++card)
    if (count[card] > 1)
      return fail_input(4000,
                        "Duplicate cards read in Conceptual_GW parameter file.\n"
                        "There should be only 8 different cards in the file\n"
                        "with no duplicates.\n"
                        "Program terminated in read_conceptual_gw\n");

  raise_below_zero(cgw.slow_max, 10.0, "slow_max");
  raise_below_zero(cgw.fast_max, 10.0, "fast_max");
  raise_below_zero(cgw.slow_rate, 0.01, "slow_rate");
  raise_below_zero(cgw.fast_rate, 0.01, "fast_rate");
  raise_below_zero(cgw.slow_content, 0.01, "slow_content");
  raise_below_zero(cgw.fast_content, 0.01, "fast_content");
  if (cgw.underflow_percent > 1.0) {
    cgw.underflow_percent = 0.01;
    std::fprintf(stderr, "WARNING:underflow_percent changed!\n");
  }
  // The split of the recharge divides by both capacities; a store cannot
  // give more than it holds in one hour.
  for (int card = 0; card < 2; ++card)
    if (*card_target(cgw, card) <= 0.0)
      return fail_input(4000,
                        "Conceptual GW parameter file %s, line %d: the capacity %s must be above 0 (%g).\n",
                        file.name.c_str(), card_line[card], card_names[card], *card_target(cgw, card));
  for (int card = 2; card < 4; ++card)
    if (*card_target(cgw, card) > 1.0)
      return fail_input(4000,
                        "Conceptual GW parameter file %s, line %d: the rate %s is the share of the "
                        "store drained in an hour and must not be above 1 (%g).\n",
                        file.name.c_str(), card_line[card], card_names[card], *card_target(cgw, card));
  cgw.slow_content *= cgw.slow_max;
  cgw.fast_content *= cgw.fast_max;
  cgw.max_outflow = cgw.slow_max * cgw.slow_rate + cgw.fast_max * cgw.fast_rate;
  return compute_upslope_area(elevation, mask, upslope_out, rows, cols, dx);
}

void setup_congw(model_record* rec) {
  if (!rec->conceptual_gw_flag) return;
  if (rec->sacramento_flag) {
    // Each lumped model takes all the infiltrated water: together they would
    // return it to the channels twice.
    fail_input(4000,
               "Error: SACRAMENTO and CONCEPTUAL_GW both take the water that infiltrates into "
               "the grid; use one of them.\n");
    return;
  }
  file_handle& f = rec->conceptual_gw_file;
  if (!file_open("r", f, rec->conceptual_gw_file_name)) {
    fail_input(4000, "Cannot open Conceptual GW input parameter file: %s\n",
               rec->conceptual_gw_file_name);
    return;
  }
  rec->upslope_area_cells.assign(static_cast<std::size_t>(rec->num_active_cells) + 1, 0.0);
  read_conceptual_gw(rec->mask, rec->congw_state, f, rec->upslope_area_cells.data(),
                     rec->cell_elevation.data(), rec->rows, rec->cols, rec->gridsize);
  file_close(f);
}

void two_store_step(congw_state_record& s, double& fast_out, double& slow_out, double input) {
  fast_out = s.fast_rate * s.fast_content;
  slow_out = s.slow_rate * s.slow_content;
  double f = s.fast_content * (1.0 - s.fast_rate);
  double sl = s.slow_content * (1.0 - s.slow_rate);
  if (input > 0.0) {
    // The recharge splits by the room left in each store, relative to its
    // capacity; with both stores full the fast store takes it all.
    const double room_fast = 1.0 - f / s.fast_max;
    const double rooms = room_fast + (1.0 - sl / s.slow_max);
    const double share_fast =
        rooms == 0.0 ? 0.0 : 2.0 * s.fast_max / (s.fast_max + s.slow_max) * room_fast / rooms;
    double r = input * (1.0 - share_fast);
    // Neither store hands over more water than it holds.
    if (sl + r < 0.0) r = -sl;
    if (f + input - r < 0.0) r = f + input;
    sl += r;
    if (sl > s.slow_max) {
      r -= sl - s.slow_max;
      sl = s.slow_max;
    }
    f += input - r;
    if (f < 0.0) f = 0.0;  // round-off of a fast store emptied into the slow one
  }
  s.fast_content = f;
  s.slow_content = sl;
  s.outflow = slow_out + fast_out;
}

void congw_step(model_record* rec) {
  if (!rec->conceptual_gw_flag || !schedule_due(rec, rec->congw_next_time)) return;
  congw_state_record& s = rec->congw_state;
  ++rec->congw_step_count;
  if (rec->congw_step_count == 1) {
    rec->congw_input_last = 0.0;
    rec->congw_init_storage_mm = s.slow_content + s.fast_content;
  }
  const double input = rec->num_active_cells > 0
                           ? (rec->congw_input - rec->congw_input_last) / rec->num_active_cells * 1000.0
                           : 0.0;
  std::printf("congw_input %lf \n", rec->congw_input);
  rec->congw_last_time = rec->julian_time;
  // The hours stay on their grid when the clock step does not divide them.
  rec->congw_next_time += rec->congw_interval_days;
  if (rec->congw_next_time <= rec->julian_time + rec->time_tolerance)
    rec->congw_next_time = rec->julian_time + rec->congw_interval_days;
  double fast_out = 0.0, slow_out = 0.0;
  two_store_step(s, fast_out, slow_out, input);
  rec->congw_step_input_mm = input;
  rec->congw_slow_out_mm = slow_out;
  rec->congw_fast_out_mm = fast_out;
  rec->congw_input_total_mm += input;
  rec->congw_outflow_total_mm += s.outflow;
  rec->cgw_chan_inflow_rate = s.outflow * rec->watershed_area / 3600000.0;
  if (rec->chan_explic) rec->cgw_baseflow_in_transit += s.outflow * rec->watershed_area / 1000.0;
  std::printf("congw_qlat  %lf \n", rec->cgw_chan_inflow_rate);
  rec->congw_input_last = rec->congw_input;
}
