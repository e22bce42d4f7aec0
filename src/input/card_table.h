// The project-file vocabulary: one entry per keyword saying what value the
// card takes, which fields of the card blocks it fills and the value a field
// starts at when it is not zero. Used by the project-file reader and by the
// project-folder scan of calibration runs.
#pragma once

#include <cstddef>
#include <string>

#include "input/card_blocks.h"

// What a card handler works on: the three blocks being filled.
struct card_context {
  run_parameters& run;
  rainfall_options& rain;
  project_options& options;
  int stop = 0;  // raised by a handler that met a fatal card error
};

enum class card_kind {
  flag,              // nothing read; the field takes the entry's value
  int_value,         // one int
  real_value,        // one double
  token,             // one file name or word; empty when missing
  token_keep_name,   // flags always raised; the name only when one follows
  token_if_present,  // name and flags only when a name follows
  no_effect,         // accepted, the rest of the line is not read
  special,           // handled by the entry's own handler
};

struct card_entry;
using int_field_fn = int& (*)(card_context&);
using real_field_fn = double& (*)(card_context&);
using text_field_fn = std::string& (*)(card_context&);
using card_handler_fn = void (*)(card_context&, const card_entry&, std::string& rest);

struct card_entry {
  std::string keyword;  // upper case, as in the messages
  card_kind kind = card_kind::no_effect;
  int_field_fn int_field = nullptr;
  real_field_fn real_field = nullptr;
  text_field_fn text_field = nullptr;
  int_field_fn flag = nullptr;   // raised to 1 whenever the card is read
  int_field_fn flag2 = nullptr;  // a second field raised to 1
  int value = 1;                 // what a flag card stores in int_field
  card_handler_fn handler = nullptr;
  int index = 0;                 // species index or constant slot
  const char* text = "";         // echo format or group name of the handler
  bool has_default = false;      // the field starts at default_value, not zero
  double default_value = 0.0;    // stored in int_field or real_field before any card is read

  // The same entry whose field starts at `start`.
  card_entry by_default(double start) const {
    card_entry e = *this;
    e.has_default = true;
    e.default_value = start;
    return e;
  }
};

// The entry named by a lower-case keyword, or null.
const card_entry* find_card(const std::string& lower_keyword);
// Calls fn for every entry of the table, in table order.
void for_each_card(void (*fn)(const card_entry&, void*), void* data);

// Takes the keyword off the line and gives its entry; null for comments,
// empty lines, the ignored words and unknown cards (warned about unless quiet).
const card_entry* lookup_card(std::string& line, bool quiet_lookups);

// Stores the starting value of every entry that has one (all other fields of
// the blocks start at zero or empty).
void store_card_defaults(card_context& c);

// Stores one card's values from the rest of its line.
void apply_card(card_context& c, const card_entry& e, std::string& rest);

// Length of the token that next_token would take off the front of the line.
std::size_t next_token_length(const std::string& line);

// Takes one token for a name field of card `keyword`. Returns 1 with a token,
// 0 when none is left; a token beyond 1,023 characters is refused with a
// message, status 4000 and c.stop raised (the result is then 0).
int take_name_token(card_context& c, const std::string& keyword, std::string& rest,
                    std::string& dest);

// Handlers of the cards that do more than store a value.
void card_start_date(card_context&, const card_entry&, std::string&);
void card_start_time(card_context&, const card_entry&, std::string&);
void card_end_time(card_context&, const card_entry&, std::string&);
void card_units(card_context&, const card_entry&, std::string&);
void card_super_quiet(card_context&, const card_entry&, std::string&);
void card_num_threads(card_context&, const card_entry&, std::string&);
void card_project_folder(card_context&, const card_entry&, std::string&);
void card_output_folder(card_context&, const card_entry&, std::string&);
void card_replace_params(card_context&, const card_entry&, std::string&);
void card_replace_vals(card_context&, const card_entry&, std::string&);
void card_replace_line(card_context&, const card_entry&, std::string&);
void card_time_series_file(card_context&, const card_entry&, std::string&);
void card_elev_series_file(card_context&, const card_entry&, std::string&);
void card_overtype(card_context&, const card_entry&, std::string&);
void card_reten_depth(card_context&, const card_entry&, std::string&);
void card_init_swe_depth(card_context&, const card_entry&, std::string&);
void card_varns_waves(card_context&, const card_entry&, std::string&);
void card_snap_retention(card_context&, const card_entry&, std::string&);
void card_richards_k_option(card_context&, const card_entry&, std::string&);
void card_richards_c_option(card_context&, const card_entry&, std::string&);
void card_richards_upper_option(card_context&, const card_entry&, std::string&);
void card_nutrients(card_context&, const card_entry&, std::string&);
void card_aq_env(card_context&, const card_entry&, std::string&);
void card_nsm_ov_init(card_context&, const card_entry&, std::string&);
void card_nsm_st_init(card_context&, const card_entry&, std::string&);
void card_nsm_ov_output(card_context&, const card_entry&, std::string&);
void card_nsm_st_output(card_context&, const card_entry&, std::string&);
void card_nsm_hyd_output(card_context&, const card_entry&, std::string&);
void card_soil_nutrient_constant(card_context&, const card_entry&, std::string&);
void card_qor_event_num(card_context&, const card_entry&, std::string&);
void card_calib_comp_data(card_context&, const card_entry&, std::string&);
void card_calib_obj_func(card_context&, const card_entry&, std::string&);
void card_xy_output_points(card_context&, const card_entry&, std::string&);
void card_xy_output_mask(card_context&, const card_entry&, std::string&);
void card_xy_input_ovdep(card_context&, const card_entry&, std::string&);
void card_xy_input_gwhead(card_context&, const card_entry&, std::string&);
void card_xy_input_gwhead_interp(card_context&, const card_entry&, std::string&);
void card_xy_input_stflow(card_context&, const card_entry&, std::string&);
void card_xy_input_st_series(card_context&, const card_entry&, std::string&);
void card_echo_real(card_context&, const card_entry&, std::string&);
void card_echo_int(card_context&, const card_entry&, std::string&);
