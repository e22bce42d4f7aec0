// Consistency checks of the loaded options: refuses method combinations the
// model cannot run, clears soil-parameter flags that a layered or Richards
// soil makes irrelevant, and announces a run under the QOR host. Second step
// of the set-up chain, before any file of the project is opened. First of
// all the numbers of the project file are checked: finite, and in the range
// where the grid, the clock and the output intervals can be counted.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "input/card_table.h"
#include "input/input.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// Largest grid the model sets up: cells of ROWS x COLS (100 million cells is
// far beyond any watershed of this model, and keeps every cell number and
// per-cell array size well inside the int range).
constexpr long long max_grid_cells = 100000000LL;

// Refuses a card's value with its line of the project file; true so that the
// caller stops.
bool refuse_card(const model_record* rec, const char* keyword, const std::string& value,
                 const char* why) {
  const auto& lines = rec->run_parameters.card_lines;
  const auto at = lines.find(keyword);
  std::string where = at == lines.end()
                          ? std::string(" (card missing) in the project file ")
                          : " on line " + std::to_string(at->second) + " of the project file ";
  const std::string shown = value.empty() ? std::string() : " " + value;
  fail_input(4000, "Error: %s%s%s%s: %s.\n", keyword, shown.c_str(), where.c_str(),
             rec->project_file_path.c_str(), why);
  report_status(status);
  return true;
}

std::string text_of(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
std::string text_of(int v) { return std::to_string(v); }

// The first real card whose value is not a finite number.
struct nonfinite_search {
  card_context* context;
  const card_entry* found = nullptr;
  double value = 0.0;
};
void look_for_nonfinite(const card_entry& e, void* data) {
  auto* search = static_cast<nonfinite_search*>(data);
  if (search->found != nullptr || e.kind != card_kind::real_value || e.real_field == nullptr)
    return;
  const double v = e.real_field(*search->context);
  if (std::isfinite(v)) return;
  search->found = &e;
  search->value = v;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool valid_day(int year, int month, int day) {
  static constexpr int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int last = month == 2 && leap_year(year) ? 29 : days[month];
  return day <= last;
}

bool valid_clock_time(int hour, int minute) {
  return hour >= 0 && hour <= 24 && minute >= 0 && minute <= 59 && (hour < 24 || minute == 0);
}

// Steps of a number of minutes at the model time step fit an int.
bool countable_steps(double minutes, double step) {
  return std::fabs(minutes * 60.0 / step) <= static_cast<double>(INT_MAX);
}

// Refuses numbers that are not finite or outside their range before anything
// multiplies or converts them; true when a refusal was reported.
bool check_numbers(model_record* rec) {
  run_parameters& rp = rec->run_parameters;
  rainfall_options& ro = rec->rainfall_options;
  card_context c{rp, ro, rec->project_options};
  nonfinite_search search{&c};
  for_each_card(look_for_nonfinite, &search);
  if (search.found != nullptr)
    return refuse_card(rec, search.found->keyword.c_str(), text_of(search.value),
                       "the value is not a finite number");
  if (!rp.bad_date_card.empty())
    return refuse_card(rec, rp.bad_date_card.c_str(), "",
                       "its date and time values must be whole numbers");

  if (rp.rows < 1) return refuse_card(rec, "ROWS", text_of(rp.rows), "the grid needs 1 row or more");
  if (rp.cols < 1)
    return refuse_card(rec, "COLS", text_of(rp.cols), "the grid needs 1 column or more");
  if (static_cast<long long>(rp.rows) * rp.cols > max_grid_cells) {
    const std::string why = "ROWS x COLS gives " +
                            std::to_string(static_cast<long long>(rp.rows) * rp.cols) +
                            " cells; a grid may hold at most " + std::to_string(max_grid_cells);
    return refuse_card(rec, "COLS", text_of(rp.cols), why.c_str());
  }
  if (!(rp.gridsize > 0.0))
    return refuse_card(rec, "GRIDSIZE", text_of(rp.gridsize), "the cell size must be above 0 m");
  if (rp.outrow < 0 || rp.outrow > rp.rows)
    return refuse_card(rec, "OUTROW", text_of(rp.outrow), "the outlet row must lie in the grid");
  if (rp.outcol < 0 || rp.outcol > rp.cols)
    return refuse_card(rec, "OUTCOL", text_of(rp.outcol),
                       "the outlet column must lie in the grid");

  const int* d = rp.start_date;  // day, month, year
  if ((d[0] != 0 || d[1] != 0 || d[2] != 0) && !valid_day(d[2], d[1], d[0])) {
    const std::string v = text_of(d[2]) + " " + text_of(d[1]) + " " + text_of(d[0]);
    return refuse_card(rec, "START_DATE", v,
                       "the date (year month day) is not a day of the years 1 to 9999");
  }
  if (!valid_clock_time(rp.start_time[0], rp.start_time[1]))
    return refuse_card(rec, "START_TIME", text_of(rp.start_time[0]) + " " + text_of(rp.start_time[1]),
                       "the time must be an hour of 0 to 24 and a minute of 0 to 59");
  const int* e = rp.end_time;  // day, month, year, hour, minute
  if (e[2] != 0 && (!valid_day(e[2], e[1], e[0]) || !valid_clock_time(e[3], e[4]))) {
    const std::string v = text_of(e[2]) + " " + text_of(e[1]) + " " + text_of(e[0]) + " " +
                          text_of(e[3]) + " " + text_of(e[4]);
    return refuse_card(rec, "END_TIME", v, "the end is not a valid date and time");
  }
  if (rp.tot_time < 0)
    return refuse_card(rec, "TOT_TIME", text_of(rp.tot_time), "the duration must be 0 minutes or more");
  if (ro.rain_duration < 0)
    return refuse_card(rec, "RAIN_DURATION", text_of(ro.rain_duration),
                       "the duration must be 0 minutes or more");
  if (ro.rain_intensity < 0.0)
    return refuse_card(rec, "RAIN_INTENSITY", text_of(ro.rain_intensity),
                       "the intensity must be 0 mm/h or more");

  // The model step as the time-step set-up will choose it; a step that is
  // too short is refused there.
  const double step = rp.st_time_step < 0.01 ? rp.timestep
                                             : (rp.st_time_step >= rp.timestep ? rp.timestep
                                                                               : rp.st_time_step);
  if (step > 0.001) {
    if (!countable_steps(rp.hyd_freq, step))
      return refuse_card(rec, "HYD_FREQ", text_of(rp.hyd_freq),
                         "the hydrograph interval holds more time steps than can be counted");
    if (!countable_steps(rp.map_freq, step))
      return refuse_card(rec, "MAP_FREQ", text_of(rp.map_freq),
                         "the map interval holds more time steps than can be counted");
  }
  return false;
}

// Stores a refusal for the driver to report; true so that the caller stops.
bool refuse(int code) {
  status.code = code;
  return true;
}

// A warning that is reported at once; the checks go on.
void warn_now(int code) {
  status.code = code;
  report_status(status);
}

// Checks up to the host section; true when a refusal was stored.
bool check_methods(model_record* rec) {
  const int et_table = rec->mapping_table_avail[avail_evapotranspiration];
  if (rec->manning_n_flag && rec->roughness_flag) return refuse(6);
  if (rec->long_term && rec->et_calc_penman && rec->et_calc_deardorff) return refuse(7);
  const int hmet_formats = (rec->hmet_surfaways_flag ? 1 : 0) + (rec->hmet_samson_flag ? 1 : 0) +
                           (rec->hmet_kal_flag ? 1 : 0);
  if (hmet_formats >= 2) return refuse(8);
  if (rec->long_term && !rec->et_calc_penman && !rec->et_calc_deardorff) return refuse(9);
  if (rec->precip_unif && (rec->rain_intensity == 0.0 || rec->rain_duration == 0.0))
    return refuse(11);

  if (rec->long_term) {
    if (!rec->inf_redist && !rec->inf_richards && !rec->inf_layered_soil) return refuse(20);
    const bool et_maps_excused = rec->inf_richards || et_table;
    if (!rec->albedo_flag && !et_maps_excused) return refuse(21);
    if (rec->et_calc_penman && !et_maps_excused) {
      if (!rec->vheight_flag) return refuse(22);
      if (!rec->tcoeff_flag) return refuse(23);
      if (!rec->canopy_flag) return refuse(24);
      if (!rec->wilting_point_flag) return refuse(25);
    }
  }

  // Layered and Richards soils take their parameters from their own tables.
  if (rec->inf_layered_soil || rec->inf_richards) {
    rec->moisture_flag = 0;
    rec->conductivity_flag = 0;
    rec->capillary_flag = 0;
    rec->porosity_flag = 0;
    rec->pore_index_flag = 0;
    rec->residual_sat_flag = 0;
  }

  if (rec->inf_richards && rec->gw_simulation && rec->aquifer_delta_z < 0.0) return refuse(32);
  if (rec->chan_implicit) return refuse(35);
  if (rec->chan_explic && rec->sed_options.soil_erosion_flag == 1) rec->chan_sediment_flag = 1;
  if (!rec->chan_explic) rec->out_list_chan_discharge = 0;

  if (rec->gw_simulation) {
    const int gw_table = rec->mapping_table_avail[avail_groundwater];
    if (rec->gw_porosity_map_flag && rec->gw_unif_porosity_flag) return refuse(38);
    if (!rec->gw_porosity_map_flag && !rec->gw_unif_porosity_flag && !gw_table) warn_now(39);
    if (rec->gw_hycond_map_flag && rec->gw_unif_hycond_flag) return refuse(40);
    if (!rec->gw_hycond_map_flag && !rec->gw_unif_hycond_flag && !gw_table) warn_now(41);
    if (rec->sacramento_flag) return refuse(42);
  }
  return false;
}

}  // namespace

void check_project_options(model_record* rec) {
  if (check_numbers(rec)) return;
  if (check_methods(rec)) return;

  if (rec->qor_flag) {
    std::printf("Running TORVA in QOR environment\n");
    if (rec->volp_flag)
      std::printf("TORVA will share data with VOLP through file: %s\n",
                  rec->volp_exchange_file_name);
    if (rec->qor_event_num_flag)
      std::printf("This is an event call of TORVA by QOR, qor_event_num=%d\n",
                  rec->qor_event_num);
    if (!rec->volp_flag) {
      refuse(43);
      return;
    }
    if (rec->qor_event_num_flag && rec->qor_event_num < 0) {
      refuse(44);
      return;
    }
    if (rec->gw_simulation) {
      refuse(45);
      return;
    }
  }
  if (rec->volp_flag && !rec->qor_flag) refuse(46);
}
