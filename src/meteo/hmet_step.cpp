// The hourly weather step of a long-term run: takes the next weather record,
// reports the watershed's soil moisture and evaporation of the past hour,
// computes the potential evapotranspiration, evaporates the channel lakes,
// updates the frozen-ground index and melts snow. When the weather data end
// the run ends (or, while the last event rains, the step stops acting).
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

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
  if (!rec->super_quiet && !rec->toolbox_mode)
    std::printf("%d/%d/%d %2d:00 PET cm/h %6.4lf AET cm/h %6.4lf Infil cm/h %6.4lf Theta %5.2lf \n",
                rec->start_year, rec->start_month, rec->start_day, rec->start_hour, mean_pet,
                rec->avg_evap_depth, rec->avg_fav, rec->avg_theta);
  std::FILE* f = rec->evap_out_file.stream;
  if (f != nullptr) {
    std::fprintf(f, "%d/%d/%d  %2d:00 %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf",
                 rec->start_year, rec->start_month, rec->start_day, rec->start_hour,
                 rec->avg_theta, mean_pet, rec->avg_evap_depth, rec->avg_fav, rec->avg_bottom_fav,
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

  if (ended) {
    data_ended(rec);
  } else {
    if (rec->inf_richards || rec->infil_layers_flag)
      soil_report(rec);
    else
      long_term_line(rec);
    rec->hmet_air_temperature = evapo_trans(rec);
    if (rec->chan_lake_flag) lake_evaporation(rec, 3600.0);
    rec->hmet_last_time = rec->julian_time;
    rec->hmet_call_count += 1;
    rec->hmet_next_time = rec->julian_time + rec->hmet_interval_days;
  }

  update_frozen_ground_index(rec);

  if (rec->snow_present && (!rec->in_event || rec->precip_state == 0)) {
    rec->snow_melt_from_weather = 1;
    rec->snow_present = snow_melt_step(rec);
    rec->snow_melt_from_weather = 0;
  }
  clear_snow_state(rec);
}
