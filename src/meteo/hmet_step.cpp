// The hourly weather step of a long-term run: takes the next weather record,
// reports the watershed's soil moisture and evaporation of the past hour,
// computes the potential evapotranspiration, evaporates the channel lakes,
// updates the frozen-ground index and melts snow. When the weather data end
// the run ends (or, while the last event rains, the step stops acting).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "channel/channel.h"
#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// True when the clock step is longer than the weather interval (an hour), so
// that one step spans several hourly records.
bool step_spans_records(const model_record* rec) {
  return rec->dt_seconds > rec->hmet_interval_seconds + 0.01;
}

// Watershed means of the soil columns: the hourly console line and the
// line of the evaporation output.
void soil_report(model_record* rec) {
  const int n = rec->num_active_cells;
  int cells = 0, layer1_cells = 0, layer2_cells = 0;
  double fav = 0.0, recharge = 0.0, theta = 0.0, pet = 0.0, cfgi = 0.0;
  double layer1 = 0.0, layer2 = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (hmet::lake_cell(rec, i)) continue;
    ++cells;
    if (rec->inf_richards && rec->THETA && rec->surface_soil_moisture) {
      rec->surface_soil_moisture[i] = rec->THETA[i][1];
      if (std::isnan(rec->surface_soil_moisture[i]))
        std::printf("Theta_all for cell %d is not a number \n", i);
    }
    if (rec->fav) fav += rec->fav[i];
    if (rec->recharge) recharge += rec->recharge[i];
    if (rec->surface_soil_moisture) theta += rec->surface_soil_moisture[i];
    if (rec->pet_rate) pet += rec->pet_rate[i] * 3600.0;
    if (rec->cfgi) cfgi += rec->cfgi[i];
    if (rec->infil_layers_flag && rec->soil_column_depth && rec->layer1_water &&
        rec->layer2_water) {
      double d = rec->top_layer_depth;
      if (rec->inf_layered_soil && rec->soiltype)
        d = rec->soil_type_record[rec->soiltype[i]].value[22];
      const double D = rec->soil_column_depth[i];
      if (d < D) {
        layer1 += rec->layer1_water[i] / d;
        layer2 += rec->layer2_water[i] / (D - d);
        ++layer1_cells;
        ++layer2_cells;
      } else if (D > 1e-16) {
        layer1 += rec->layer1_water[i] / D;
        ++layer1_cells;
      }
    }
  }
  // A watershed of lakes only has no soil to average.
  double mean_pet = 0.0, mean_cfgi = 0.0;
  if (cells > 0) {
    rec->avg_fav = fav / cells;
    rec->avg_bottom_fav = recharge / cells;
    rec->avg_theta = theta / cells;
    mean_pet = pet / cells;
    mean_cfgi = cfgi / cells;
    rec->avg_evap_depth = (rec->vol_evaporation - rec->evap_volume_last) /
                          (cells * rec->gridsize * rec->gridsize) * 100.0;
  } else {
    rec->avg_fav = rec->avg_bottom_fav = rec->avg_theta = rec->avg_evap_depth = 0.0;
  }
  rec->evap_volume_last = rec->vol_evaporation;
  // The evaporation since the last weather step is that of an hour, but of
  // the whole step when the clock step is longer: the rate is per hour.
  double aet_rate = rec->avg_evap_depth;
  if (step_spans_records(rec) && rec->hmet_step_seconds > 0.0)
    aet_rate *= 3600.0 / rec->hmet_step_seconds;
  if (!rec->super_quiet && !rec->toolbox_mode)
    std::printf("%d/%d/%d %2d:00 PET cm/h %6.4lf AET cm/h %6.4lf Infil cm/h %6.4lf Theta %5.2lf \n",
                rec->start_year, rec->start_month, rec->start_day, rec->start_hour, mean_pet,
                aet_rate, rec->avg_fav, rec->avg_theta);
  std::FILE* f = rec->evap_out_file.stream;
  if (f != nullptr) {
    std::fprintf(f, "%d/%d/%d  %2d:00 %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf",
                 rec->start_year, rec->start_month, rec->start_day, rec->start_hour,
                 rec->avg_theta, mean_pet, aet_rate, rec->avg_fav, rec->avg_bottom_fav,
                 mean_cfgi, rec->hmet_air_temperature);
    if (rec->infil_layers_flag)
      std::fprintf(f, "%12.6lf   %12.6lf", layer1_cells > 0 ? layer1 / layer1_cells : 999.99,
                   layer2_cells > 0 ? layer2 / layer2_cells : 999.99);
    std::fputc('\n', f);
  }
}

void long_term_line(model_record* rec) {
  std::printf("longterm %d/%d/%d  %2d:00 Avg. Soil Moisture: %7.2lf  \n", rec->start_year,
              rec->start_month, rec->start_day, rec->start_hour, rec->avg_theta);
  if (rec->flush_buffer_flag) {
    rec->flush_line_count += 1;
    if (rec->flush_line_count >= rec->flush_buffer) {
      std::fflush(stdout);
      rec->flush_line_count = 0;
    }
  }
}

// The weather data have ended.
void data_ended(model_record* rec) {
  if (rec->in_event && rec->event_num == rec->num_events) {
    rec->hmet_next_time = -10.0;  // the last event's rain goes on to its end
    return;
  }
  rec->run_flag = 0;
  rec->hmet_next_time = -10.0;  // the message is printed once
  std::printf("End of meteorology data reached.  TORVA terminated\n");
}

// The per-cell precipitation bookkeeping of the melt step starts afresh once
// no snow is left and no rain falls.
void clear_snow_state(model_record* rec) {
  if (rec->eb_snow || rec->precip_state != 0 || rec->snow_present != 0) return;
  const int n = rec->num_active_cells;
  if (!rec->hmet_ascii_flag && !rec->orogvar_hmet) {
    double sum = 0.0;
    if (rec->St_Event) sum += rec->St_Event[1];
    if (rec->precip_acc) sum += rec->precip_acc[1];
    if (rec->hour_precip) sum += rec->hour_precip[1];
    for (const auto& h : rec->precip_hist)
      if (h) sum += h[1];
    if (!(sum > 0.0)) return;
  }
  for (int i = 1; i <= n; ++i) {
    if (rec->St_Event) rec->St_Event[i] = 0;
    if (rec->precip_acc) rec->precip_acc[i] = 0.0;
    if (rec->hour_precip) rec->hour_precip[i] = 0.0;
    for (const auto& h : rec->precip_hist)
      if (h) h[i] = 0.0;
  }
}

// The potential and demand rates of the hours of one clock step that is
// longer than the weather interval, summed hour by hour.
struct step_hours {
  std::vector<double> pet, demand;
  double sac_pet = 0.0;
  int hours = 0;
};

// The evapotranspiration (and lake evaporation) of the record just read, at
// the record's own hour rather than the clock's; the rates join the step's
// sums.
void evaporate_record_hour(model_record* rec, step_hours& sums) {
  int year = rec->hmet_begin_year, month = rec->hmet_begin_month, day = rec->hmet_begin_day;
  int hour = rec->hmet_begin_hour;
  hmet::hour24_to_next_day(year, month, day, hour);
  const int clock_date[4] = {rec->start_year, rec->start_month, rec->start_day, rec->start_hour};
  rec->start_year = year;
  rec->start_month = month;
  rec->start_day = day;
  rec->start_hour = hour;
  const double temperature = evapo_trans(rec);
  rec->start_year = clock_date[0];
  rec->start_month = clock_date[1];
  rec->start_day = clock_date[2];
  rec->start_hour = clock_date[3];
  if (status.fatal || !rec->pet_rate || !rec->et_demand) return;
  if (rec->chan_lake_flag) {
    const double as_read = rec->hmet_air_temperature;
    rec->hmet_air_temperature = temperature;
    lake_evaporation(rec, 3600.0);
    rec->hmet_air_temperature = as_read;
  }
  const int n = rec->num_active_cells;
  if (sums.hours == 0) {
    sums.pet.assign(static_cast<std::size_t>(n) + 1, 0.0);
    sums.demand.assign(static_cast<std::size_t>(n) + 1, 0.0);
  }
  double* pet = sums.pet.data();
  double* demand = sums.demand.data();
  const double* pet_rate = rec->pet_rate;
  const double* et_demand = rec->et_demand;
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= n; ++i) {
    pet[i] += pet_rate[i];
    demand[i] += et_demand[i];
  }
  sums.sac_pet += rec->sac_pet_demand;
  sums.hours += 1;
}

// A clock step longer than the weather interval spans several hourly
// records: each record whose hour ends by the clock is evaporated at its own
// hour, the frozen-ground index advanced, and the next one read, until the record of the current clock hour.
// At most as many records as hours since the last weather step are read, so
// that no weather date can read the file away. False when the data end on
// the way.
bool read_to_clock_hour(model_record* rec, step_hours& sums) {
  const double hour = rec->hmet_interval_days;
  const double elapsed = rec->julian_time - rec->hmet_last_time;
  const int most = static_cast<int>(std::ceil(elapsed / hour - 1e-6)) - 1;
  if (most < 1) return true;
  // The report of this step shows the rates of the step before: the hours'
  // rates are summed aside and the arrays given back.
  const int n = rec->num_active_cells;
  std::vector<double> pet_before, demand_before;
  if (rec->pet_rate && rec->pet_rate.size() >= n)
    pet_before.assign(rec->pet_rate.data(), rec->pet_rate.data() + n + 1);
  if (rec->et_demand && rec->et_demand.size() >= n)
    demand_before.assign(rec->et_demand.data(), rec->et_demand.data() + n + 1);
  const double sac_before = rec->sac_pet_demand;
  bool more = true;
  for (int k = 0; k < most; ++k) {
    const double t = hmet::record_julian(rec->hmet_begin_year, rec->hmet_begin_month,
                                         rec->hmet_begin_day, rec->hmet_begin_hour);
    if (t + hour > rec->julian_time + rec->time_tolerance) break;
    evaporate_record_hour(rec, sums);
    if (status.fatal) return true;
    // The frozen-ground index advances hour by hour, as with hourly steps.
    update_frozen_ground_index(rec);
    if (read_hmet_data(rec) == -1) {
      more = false;
      break;
    }
    if (status.fatal) return true;
  }
  if (!pet_before.empty()) std::copy(pet_before.begin(), pet_before.end(), rec->pet_rate.data());
  if (!demand_before.empty())
    std::copy(demand_before.begin(), demand_before.end(), rec->et_demand.data());
  rec->sac_pet_demand = sac_before;
  return more;
}

// The step's evapotranspiration draws the mean rates of all its hours: those
// summed and, with `with_current`, the clock hour's rates just computed.
void mean_of_step_hours(model_record* rec, const step_hours& sums, bool with_current) {
  if (sums.hours == 0 || !rec->pet_rate || !rec->et_demand) return;
  const int n = rec->num_active_cells;
  const double hours = sums.hours + (with_current ? 1 : 0);
  const double keep = with_current ? 1.0 : 0.0;
  const double* pet = sums.pet.data();
  const double* demand = sums.demand.data();
  double* pet_rate = rec->pet_rate;
  double* et_demand = rec->et_demand;
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= n; ++i) {
    pet_rate[i] = (pet[i] + keep * pet_rate[i]) / hours;
    et_demand[i] = (demand[i] + keep * et_demand[i]) / hours;
  }
  rec->sac_pet_demand = (sums.sac_pet + keep * rec->sac_pet_demand) / hours;
}

}  // namespace

void hmet_step(model_record* rec) {
  if (!rec->long_term || rec->hmet_next_time < 0.0 || !schedule_due(rec, rec->hmet_next_time))
    return;
  // The melt step reads the length of this weather step.
  rec->hmet_step_seconds = (rec->julian_time - rec->hmet_last_time) * 86400.0;

  bool have_record = false;
  bool ended = false;
  // A run with its own start date passes the records before it: the step at
  // the start time takes the record of the start time.
  if (rec->start_date_given && !rec->hmet_start_skip_done) {
    rec->hmet_start_skip_done = 1;
    for (;;) {
      if (read_hmet_data(rec) == -1) {
        ended = true;
        break;
      }
      const double t = to_julian_date(rec->hmet_begin_year, rec->hmet_begin_month,
                                      rec->hmet_begin_day, rec->hmet_begin_hour, 0, 0.0);
      if (rec->julian_time - t <= rec->time_tolerance) {
        have_record = true;
        break;
      }
    }
  }
  if (!have_record && !ended && read_hmet_data(rec) == -1) ended = true;
  if (status.fatal) return;  // a refused record: the driver stops the run

  // A clock step longer than the weather interval reads on to the record of
  // its own clock hour, so that the weather keeps pace with the clock, and
  // counts the evapotranspiration of every hour it spans.
  step_hours sums;
  if (!ended && step_spans_records(rec)) {
    ended = !read_to_clock_hour(rec, sums);
    if (status.fatal) return;
    // The data ended within the step: it draws the mean of the hours read.
    if (ended) mean_of_step_hours(rec, sums, false);
  }

  if (ended) {
    data_ended(rec);
  } else {
    if (rec->inf_richards || rec->infil_layers_flag)
      soil_report(rec);
    else
      long_term_line(rec);
    rec->hmet_air_temperature = evapo_trans(rec);
    mean_of_step_hours(rec, sums, true);
    if (rec->chan_lake_flag) lake_evaporation(rec, 3600.0);
    rec->hmet_last_time = rec->julian_time;
    rec->hmet_call_count += 1;
    // The next record is due an hour after this one was. A clock step that
    // does not divide the hour reaches it late by part of a step, and timing
    // the next from the clock would let each such lateness add up (a 2400 s
    // step took a record every 80 minutes); after a jump of the clock past a
    // whole hour the next is an hour from now.
    const double on_the_hour = rec->hmet_next_time + rec->hmet_interval_days;
    const bool keep_the_hour = !step_spans_records(rec) &&
                               rec->hmet_next_time >= 0.0 &&
                               on_the_hour > rec->julian_time + rec->time_tolerance;
    rec->hmet_next_time =
        keep_the_hour ? on_the_hour : rec->julian_time + rec->hmet_interval_days;
  }

  update_frozen_ground_index(rec);

  if (rec->snow_present && (!rec->in_event || rec->precip_state == 0)) {
    rec->snow_melt_from_weather = 1;
    rec->snow_present = snow_melt_step(rec);
    rec->snow_melt_from_weather = 0;
  }
  clear_snow_state(rec);
}
