// Project-file cards that do more than store one value: dates written in
// another order, words or numbers, the nutrient cards, the cards that read a
// file or set a folder at once, the calibration choices and the echo cards.
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "input/card_table.h"
#include "input/input.h"
#include "base/base.h"
#include "transport/transport.h"

namespace {

// The nutrient cards need the object that NUTRIENTS creates.
nsm_data* nutrient_object(card_context& c, const card_entry& e) {
  // Null here means that no NUTRIENTS card has been applied yet, or that its allocation failed.
  // Status 79 is then set with the entry's text, the stop mark is raised and null goes back, so
  // callers have to test the pointer before they index into the object.
  if (c.options.nsm_object == nullptr) {
    status_set(79, e.text);
    c.stop = 1;
  }
  return c.options.nsm_object.get();
}

// Sorts the value into three cases: no token gives nsm_source_missing, a token that whole_number
// accepts gives one uniform value, and other text is kept as the name of a map file. The kind
// alone tells which member counts, because a repeated card does not clear a value or file that an
// earlier one stored.
void read_initial_value(card_context& c, const card_entry& e, std::string& rest,
                        nsm_initial_values& target) {
  std::string token;
  const int got = take_name_token(c, e.keyword, rest, token);
  // The stop mark has to be tested before got, because an overlong name also returns 0 and would
  // otherwise be recorded as a missing value.
  if (c.stop) return;
  double v = 0.0;
  if (!got) {
    target.kind = nsm_source_missing;
  } else if (whole_number(token, v)) {
    target.kind = nsm_source_uniform;
    target.value = v;
  } else {
    target.kind = nsm_source_map;
    target.file = token;
  }
}

// Unlike read_initial_value, this does not look at what take_name_token returns: a card without a
// name still raises the flag and replaces the file name. Only a stop leaves the target as it was.
void read_output_file(card_context& c, const card_entry& e, std::string& rest,
                      nsm_output_file& target) {
  std::string token;
  take_name_token(c, e.keyword, rest, token);
  if (c.stop) return;
  target.flag = 1;
  target.file = token;
}

// Word of the Richards option cards: its first characters, lower-cased.
std::string option_word(card_context& c, const card_entry& e, std::string& rest) {
  // Five characters are kept and the callers compare four, so GEOMETRIC becomes "geome" and
  // matches "geom". After a stop the token is empty, so the word matches none of the prefixes.
  std::string token;
  take_name_token(c, e.keyword, rest, token);
  std::string head = token.substr(0, 5);
  lower_case(head);
  return head;
}

// compare cuts its range at the end of the string, so a word shorter than the prefix is unequal
// and an empty one is no error: "geo" does not start with "geom".
bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

namespace {

// One whole number of a date or time card, read as an int card reads it; a
// value that does not begin with a number marks the card for the option
// checks (a date silently read as 0 would start the run on a wrong day).
void date_int(card_context& c, const card_entry& e, std::string& rest, int& value) {
  // The check works on a copy, so next_int below still finds the same token at the front of rest.
  std::string copy = rest;
  std::string token;
  if (next_token(token, copy)) {
    char* stop = nullptr;
    (void)std::strtol(token.c_str(), &stop, 10);
    // strtol leaves stop at the start of the token when it found no digits to convert: "July"
    // marks the card, "7th" does not. The empty() test keeps the first bad card, and a later one
    // does not replace it. A card with too few values is not marked here.
    if (stop == token.c_str() && c.run.bad_date_card.empty()) c.run.bad_date_card = e.keyword;
  }
  next_int(rest, value);
}

}  // namespace

// The card gives year, month, day, but the run keeps day, month, year: "2003 7 15" is stored as
// 15, 7, 2003. The locals are needed because the values have to be taken off the line in card
// order.
void card_start_date(card_context& c, const card_entry& e, std::string& rest) {
  int year = 0, month = 0, day = 0;
  date_int(c, e, rest, year);
  date_int(c, e, rest, month);
  date_int(c, e, rest, day);
  c.run.start_date[0] = day;
  c.run.start_date[1] = month;
  c.run.start_date[2] = year;
}

// The two values are stored in the order they are written, so they can go straight into the run
// without the reordering that the dates need.
void card_start_time(card_context& c, const card_entry& e, std::string& rest) {
  date_int(c, e, rest, c.run.start_time[0]);
  date_int(c, e, rest, c.run.start_time[1]);
}

// Only the date part changes places; the two time values stay last. "2003 7 20 6 30" is stored as
// 20, 7, 2003, 6, 30.
void card_end_time(card_context& c, const card_entry& e, std::string& rest) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  date_int(c, e, rest, year);
  date_int(c, e, rest, month);
  date_int(c, e, rest, day);
  date_int(c, e, rest, hour);
  date_int(c, e, rest, minute);
  c.run.end_time[0] = day;
  c.run.end_time[1] = month;
  c.run.end_time[2] = year;
  c.run.end_time[3] = hour;
  c.run.end_time[4] = minute;
}

void card_units(card_context& c, const card_entry&, std::string& rest) {
  next_int(rest, c.run.units);
  std::printf("Units flag = %d\n", c.run.units);
}

// console_quiet is a global outside the card block, so it changes as soon as the card is applied,
// while the option records the choice for the run.
void card_super_quiet(card_context& c, const card_entry&, std::string&) {
  c.options.super_quiet = 1;
  console_quiet = 1;
}

// OpenMP requires a positive thread count, so 0 or a negative number is refused with a message.
// That does not stop the run: the thread count stays as it was.
void card_num_threads(card_context&, const card_entry&, std::string& rest) {
  int n = 0;
  next_int(rest, n);
  if (n < 1) {
    std::printf("Error: unable to set the thread level to %d.\n", n);
    return;
  }
  omp_set_num_threads(n);
  std::printf("Setting the thread level to %d.\n", n);
}

// Serves both PROJECT_FOLDER and PROJECT_PATH. The folder is kept in the options and also handed
// to set_project_dir at once, while the project file is still being read.
void card_project_folder(card_context& c, const card_entry& e, std::string& rest) {
  std::string folder;
  take_name_token(c, e.keyword, rest, folder);
  if (c.stop) return;
  c.options.project_folder = folder;
  set_project_dir(c.options.project_folder);
}

// Serves both REPLACE_FOLDER and OUTPUT_FOLDER. The folder goes to set_output_dir and, unlike the
// project folder, is not kept in the options.
void card_output_folder(card_context& c, const card_entry& e, std::string& rest) {
  std::string folder;
  take_name_token(c, e.keyword, rest, folder);
  if (c.stop) return;
  set_output_dir(folder);
}

// The named file is read while the card is being applied; the path is not stored in the card
// block, so nothing later can look it up there.
void card_replace_params(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  read_replace_params(path);
}

void card_replace_vals(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  read_replace_values(path);
}

// The card counts rows from 1 and replace_row from 0, so REPLACE_LINE 3 selects row 2. The range
// test comes before the look at replace_row_handed, so a value below 1 stops the run even when the
// driver has already chosen the row.
void card_replace_line(card_context& c, const card_entry&, std::string& rest) {
  int row = 0;
  next_int(rest, row);
  if (row < 1) {
    fail_input(4000,
               "Error: REPLACE_LINE %d names no row of the replacement value file; rows are "
               "counted from 1.\n",
               row);
    report_status(status);
    c.stop = 1;
    return;
  }
  // A row handed to the run by the driver of a family of runs stands.
  if (!replace_row_handed) replace_row = row - 1;
}

void card_time_series_file(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  read_time_series_file(path);
}

void card_elev_series_file(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  read_elev_series_file(path);
}

// Accepts a number or a word. A token that begins with a number is stored as that number;
// otherwise explicit, ade and ade-pc, in upper or lower case, give 1, 2 and 3. An unknown word or
// a missing value leaves the field alone, so the table's default of 2 stands unless an earlier
// card changed it.
void card_overtype(card_context& c, const card_entry& e, std::string& rest) {
  std::string token;
  if (!take_name_token(c, e.keyword, rest, token)) return;
  int scheme = 0;
  if (std::sscanf(token.c_str(), "%d", &scheme) == 1) {
    e.int_field(c) = scheme;
    return;
  }
  lower_case(token);
  if (token == "explicit") {
    e.int_field(c) = 1;
  } else if (token == "ade") {
    e.int_field(c) = 2;
  } else if (token == "ade-pc") {
    e.int_field(c) = 3;
  }
}

// No value raises the flag without a name, and a file name is stored with the flag. A number is
// treated as if it had come on a RETENTION card: it warns, sets the uniform retention and its
// flag, and leaves reten_depth_flag alone.
void card_reten_depth(card_context& c, const card_entry& e, std::string& rest) {
  std::string token;
  const int got = take_name_token(c, e.keyword, rest, token);
  if (c.stop) return;
  double depth = 0.0;
  if (!got) {
    c.options.reten_depth_flag = 1;
  } else if (whole_number(token, depth)) {
    std::printf(
        "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n"
        "RETENTION <value>  -or-\nRETEN_DEPTH \n  Using %lf for the uniform retention "
        "depth\n\n",
        depth);
    c.options.retention = depth;
    c.options.retention_flag = 1;
  } else {
    c.options.reten_depth = token;
    c.options.reten_depth_flag = 1;
  }
}

// The option's number records which form was given: 3 goes with a uniform value and 1 with a file
// name. Code that reads it has to pick the matching member, as the other one is not cleared.
void card_init_swe_depth(card_context& c, const card_entry& e, std::string& rest) {
  std::string token;
  take_name_token(c, e.keyword, rest, token);
  if (c.stop) return;
  double swe = 0.0;
  if (whole_number(token, swe)) {
    c.options.init_swe_depth = 3;
    c.options.init_swe_depth_value = swe;
  } else {
    c.options.init_swe_depth = 1;
    c.options.init_swe_depth_file = token;
  }
}

// A 0 is turned into 2, the number that SNAP_RETENTION and VERT_SNOW_RETENTION also store; other
// numbers are kept as given. As the three cards share the field, the one applied last decides.
void card_varns_waves(card_context& c, const card_entry&, std::string& rest) {
  int option = 0;
  next_int(rest, option);
  c.options.varns_waves = option == 0 ? 2 : option;
}

void card_snap_retention(card_context& c, const card_entry&, std::string&) {
  c.options.snap_retention = 1;
  c.options.varns_waves = 2;
}

// An unrecognised or empty word changes nothing, so the table's default of 2 holds. That is also
// why no stop test is needed here.
void card_richards_k_option(card_context& c, const card_entry& e, std::string& rest) {
  const std::string word = option_word(c, e, rest);
  if (starts_with(word, "geom")) {
    e.int_field(c) = 2;
  } else if (starts_with(word, "arit")) {
    e.int_field(c) = 1;
  }
}

void card_richards_c_option(card_context& c, const card_entry& e, std::string& rest) {
  const std::string word = option_word(c, e, rest);
  if (starts_with(word, "have")) {
    e.int_field(c) = 2;
  } else if (starts_with(word, "broo")) {
    e.int_field(c) = 1;
  }
}

// Here an unknown or missing word does store a value, 0, which differs from the table's default of
// 1 for a project without the card. The stop test keeps an overlong word from being taken for such
// a case.
void card_richards_upper_option(card_context& c, const card_entry& e, std::string& rest) {
  const std::string word = option_word(c, e, rest);
  if (c.stop) return;
  if (starts_with(word, "gree")) {
    e.int_field(c) = 2;
  } else if (starts_with(word, "aver")) {
    e.int_field(c) = 3;
  } else {
    e.int_field(c) = 0;
  }
}

// The old object is freed, so nutrient cards applied before a second NUTRIENTS lose their
// settings. A failed allocation gives null instead of throwing, and nutrient_object then stops at
// the next card that needs the object.
void card_nutrients(card_context& c, const card_entry&, std::string&) {
  // A repeated card starts the nutrient settings afresh.
  c.options.nsm_object.reset(new (std::nothrow) nsm_data());
  c.options.nutrients = 1;
}

void card_aq_env(card_context& c, const card_entry& e, std::string& rest) {
  nsm_data* nsm = nutrient_object(c, e);
  if (nsm == nullptr) return;
  std::string name;
  take_name_token(c, e.keyword, rest, name);
  if (c.stop) return;
  nsm->aq_env.file = name;
}

// The table's index picks the slot: 0 to 8 for the water species and 9 to 11 for the two DOC cards
// and the dispersion card, so ov_init needs at least twelve places.
void card_nsm_ov_init(card_context& c, const card_entry& e, std::string& rest) {
  nsm_data* nsm = nutrient_object(c, e);
  if (nsm != nullptr) read_initial_value(c, e, rest, nsm->ov_init[e.index]);
}

void card_nsm_st_init(card_context& c, const card_entry& e, std::string& rest) {
  nsm_data* nsm = nutrient_object(c, e);
  if (nsm != nullptr) read_initial_value(c, e, rest, nsm->st_init[e.index]);
}

void card_nsm_ov_output(card_context& c, const card_entry& e, std::string& rest) {
  nsm_data* nsm = nutrient_object(c, e);
  if (nsm != nullptr) read_output_file(c, e, rest, nsm->ov_output[e.index]);
}

void card_nsm_st_output(card_context& c, const card_entry& e, std::string& rest) {
  nsm_data* nsm = nutrient_object(c, e);
  if (nsm != nullptr) read_output_file(c, e, rest, nsm->st_output[e.index]);
}

void card_nsm_hyd_output(card_context& c, const card_entry& e, std::string& rest) {
  nsm_data* nsm = nutrient_object(c, e);
  if (nsm != nullptr) read_output_file(c, e, rest, nsm->hyd_output[e.index]);
}

// The first of these cards creates the twelve slots, which make_unique sets to zero, so a constant
// without a card is 0. Slots 0 to 5 hold the KM values and 6 to 11 the KOC values: NH4_KOC goes to
// slot 8. No NUTRIENTS card is needed.
void card_soil_nutrient_constant(card_context& c, const card_entry& e, std::string& rest) {
  if (!c.options.soil_nutrient_constants) {
    c.options.soil_nutrient_constants = std::make_unique<double[]>(12);
  }
  double v = 0.0;
  next_double(rest, v);
  c.options.soil_nutrient_constants[e.index] = v;
}

// A card without a readable number stores -1, the same as the table's default, so the flag is what
// shows that the card was given.
void card_qor_event_num(card_context& c, const card_entry& e, std::string& rest) {
  int number = 0;
  e.int_field(c) = next_int(rest, number) ? number : -1;
  c.options.qor_event_num_flag = 1;
}

// The text is compared as it stands, without taking a token: rest has to begin with DAILY or EVENT
// in capitals, and what follows the word is not looked at. Other text sets status 103 and stops.
void card_calib_comp_data(card_context& c, const card_entry& e, std::string& rest) {
  if (rest.compare(0, 5, "DAILY") == 0) {
    e.int_field(c) = 0;
  } else if (rest.compare(0, 5, "EVENT") == 0) {
    e.int_field(c) = 1;
  } else {
    e.int_field(c) = 2;
    status_set(103);
    c.stop = 1;
  }
}

// The whole of rest has to equal RMSE or HMLE, in contrast to the prefix test of
// card_calib_comp_data; other text sets status 104 and stops.
void card_calib_obj_func(card_context& c, const card_entry& e, std::string& rest) {
  if (rest == "RMSE") {
    e.int_field(c) = 0;
  } else if (rest == "HMLE") {
    e.int_field(c) = 1;
  } else {
    e.int_field(c) = 2;
    status_set(104);
    c.stop = 1;
  }
}

// Mode 0 stands for a points file and 1 for a mask. Both cards fill the same mode and points_file,
// so the later one replaces the earlier.
static void xy_output_card(card_context& c, const card_entry& e, std::string& rest, int mode) {
  std::string name;
  take_name_token(c, e.keyword, rest, name);
  if (c.stop) return;
  c.options.xy_output_on = 1;
  c.options.xy_output.mode = mode;
  c.options.xy_output.points_file = name;
}

void card_xy_output_points(card_context& c, const card_entry& e, std::string& rest) {
  xy_output_card(c, e, rest, 0);
}

void card_xy_output_mask(card_context& c, const card_entry& e, std::string& rest) {
  xy_output_card(c, e, rest, 1);
}

// The points are read at once. The card also switches on ov_boundary, as an OV_BOUNDARY card
// would, so the project does not need both.
void card_xy_input_ovdep(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  xy_input& in = c.options.xy_input;
  in.ov_file = path;
  read_xy_points("overland", "XY_OV_DEPTH", path, in.ovpts, in.ov_count, in.ov_first_series,
                 0);
  c.options.ov_boundary = 1;
  c.options.xybdyinput_ovdep = 1;
}

void card_xy_input_gwhead(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  xy_input& in = c.options.xy_input;
  in.gw_file = path;
  read_xy_points("groundwater", "XY_GW_HEAD", path, in.gwpts, in.gw_count, in.gw_first_series,
                 0);
}

// The points go to their own list and count, but gw_first_series is shared with
// card_xy_input_gwhead, and the last argument is 1 here and 0 there. The path is not kept.
void card_xy_input_gwhead_interp(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  xy_input& in = c.options.xy_input;
  read_xy_points("groundwater", "XY_GW_HEAD_INTERP", path, in.interp_sources,
                 in.interp_source_count, in.gw_first_series, 1);
}

void card_xy_input_stflow(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  read_xy_stream_hydrographs(path, c.options.xy_input);
}

void card_xy_input_st_series(card_context& c, const card_entry& e, std::string& rest) {
  std::string path;
  take_name_token(c, e.keyword, rest, path);
  if (c.stop) return;
  read_xy_stream_series(path, c.options.xy_input);
}

// The label is the entry's text, not its keyword: "THETA 0.6" prints "Theta = 0.600000".
void card_echo_real(card_context&, const card_entry& e, std::string& rest) {
  double v = 0.0;
  next_double(rest, v);
  std::printf("%s = %lf\n", e.text, v);
}

void card_echo_int(card_context&, const card_entry& e, std::string& rest) {
  int v = 0;
  next_int(rest, v);
  std::printf("%s = %d\n", e.text, v);
}
