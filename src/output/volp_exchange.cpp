// Map exchange with the ecological model of a hosted run: soil, roughness and
// conductivity maps handed over at every event end, a day file telling the
// other model where the clock stands, the maps read back before the next
// event, and the jump of the clock over the dry spell between events. At every
// event end the beds of erodible channels are updated from the sediment budget.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "channel/channel.h"
#include "input/input.h"
#include "output/output.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

constexpr double cmh_per_ms = 360000.0;  // m/s to cm/h

// One map of the grid into values[1..num_active_cells]; false after a failure
// (open refused: the message given, status 4000; a bad map: the grid reader's).
bool read_exchange_map(model_record* rec, const char* name, const char* what, int pass,
                       double* values) {
  file_handle& f = rec->volp_exchange_file;
  if (!file_open("r", f, name)) {
    fail_input(4000, "%d Can't open %s exchange file %s for reading\n", pass, what, name);
    return false;
  }
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int rows = 0, cols = 0;
  const int fatal_before = status.fatal;
  read_grid_map(f, name, 1, north, south, east, west, rows, cols, rec->mask, values, nullptr,
                nullptr, rec->grid_rows, rec->grid_cols, 1);
  file_close(f);
  return !(status.fatal && !fatal_before);
}

// Bounds on the maps read back: a water content within the soil's range, a
// roughness the overland routing can divide by, conductivity back in m/s.
void bound_moisture(model_record* rec) {
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    double& thi = rec->thi[i];
    const double phi = rec->phi[i];
    const double thr = rec->thr[i];
    if (rec->long_term) {
      if (phi < thi) thi = thr + 0.99 * (phi - thr);
      if (thr >= thi) thi = thr + 0.01 * (phi - thr);
    } else {
      if (thi < 0.1) thi = 0.1;
      // A porous medium cannot hold more water than its pores: the porosity
      // bound comes last so that the 0.1 floor never lifts a cell above it.
      if (phi < thi) thi = 0.99 * phi;
    }
  }
}

void bound_roughness(model_record* rec) {
  for (int i = 1; i <= rec->num_active_cells; ++i)
    if (!(rec->ov_roughness[i] > 0.0)) rec->ov_roughness[i] = 0.04;
}

void ksat_to_model_units(model_record* rec) {
  for (int i = 1; i <= rec->num_active_cells; ++i) rec->ksat[i] /= cmh_per_ms;
}

// The other model's maps, each when its card was given; false after a failure.
bool read_volp_maps(model_record* rec, int pass) {
  if (rec->moist_from_volp_flag) {
    if (!read_exchange_map(rec, rec->moist_from_volp_name, "soil moisture", pass, rec->thi))
      return false;
    bound_moisture(rec);
  }
  if (rec->rough_from_volp_flag) {
    if (!read_exchange_map(rec, rec->rough_from_volp_name, "roughness", pass, rec->ov_roughness))
      return false;
    bound_roughness(rec);
  }
  if (rec->ksat_from_volp_flag) {
    if (!read_exchange_map(rec, rec->ksat_from_volp_name, "Ksat", pass, rec->ksat)) return false;
    ksat_to_model_units(rec);
  }
  return true;
}

bool write_exchange_map(model_record* rec, const char* name, const char* what,
                        const double* values) {
  file_handle& f = rec->volp_exchange_file;
  if (!file_open("w", f, name)) {
    fail_input(4000, "Can't open %s exchange file %s for writing\n", what, name);
    return false;
  }
  write_grid_map(rec->grid_rows, f.stream, rec->mask, rec->grid_cols, values, rec->grid_north,
                 rec->grid_south, rec->grid_east, rec->grid_west);
  file_close(f);
  return true;
}

bool write_volp_maps(model_record* rec) {
  if (rec->moist_to_volp_flag &&
      !write_exchange_map(rec, rec->moist_to_volp_name, "soil moisture", rec->inf_depth_total))
    return false;
  if (rec->rough_to_volp_flag &&
      !write_exchange_map(rec, rec->rough_to_volp_name, "roughness", rec->ov_roughness))
    return false;
  if (rec->ksat_to_volp_flag) {
    // Converted in a scratch array: the model keeps its m/s values.
    const int n = rec->num_active_cells;
    if (rec->exchange_work.size() < n) rec->exchange_work.alloc(n);
    for (int i = 1; i <= n; ++i) rec->exchange_work[i] = rec->ksat[i] * cmh_per_ms;
    if (!write_exchange_map(rec, rec->ksat_to_volp_name, "Ksat", rec->exchange_work)) return false;
  }
  if (rec->poros_to_volp_flag &&
      !write_exchange_map(rec, rec->poros_to_volp_name, "porosity", rec->phi))
    return false;
  return true;
}

// Year whose 31 December at 01:00 is day 0: the year the run started in.
int day_origin_year(const model_record* rec) {
  return rec->start_yyyymmdd > 0 ? rec->start_yyyymmdd / 10000 : rec->start_year;
}

bool write_day_file(model_record* rec) {
  file_handle& f = rec->volp_day_file;
  if (!file_open("w", f, rec->volp_exchange_file_name)) {
    fail_input(4000, "unable to open volp exchange file for writing\n");
    return false;
  }
  if (rec->event_num == rec->num_events) {
    std::fprintf(f.stream, "999 999\n");
  } else {
    const int year = day_origin_year(rec);
    const int now = volp_day_number(rec->julian_time, year);
    const int next = rec->event_num + 1;
    const int d_next = (rec->event_num < rec->num_events && next < event_start_capacity)
                           ? volp_day_number(rec->event_start_times[next], year)
                           : -1;
    std::fprintf(f.stream, "%3d %3d\n", now, d_next);
  }
  file_close(f);
  return true;
}

// The clock lands next on the first of its steps at or after the next event's
// start; every process schedule acts there first.
void jump_clock_to_next_event(model_record* rec) {
  const int next = rec->event_num + 1;
  rec->run_flag = rec->event_num != rec->num_events ? 1 : 0;
  if (next > rec->num_events || next >= event_start_capacity || !(rec->dt_days > 0.0)) return;
  const double t = clock_step_at_or_after(rec, rec->event_start_times[next]);
  const double origin = rec->clock_calls > 0 ? rec->run_start_time : rec->julian_time;
  const long k = std::lround((t - origin) / rec->dt_days);
  if (k >= 1 && rec->clock_calls > 0 && k - 1 > rec->step_count) {
    rec->step_count = static_cast<int>(k - 1);
    rec->julian_time = origin + rec->step_count * rec->dt_days;
    rec->elapsed_time = rec->step_count * rec->dt_seconds / 60.0;
  }
  const double last = t - rec->timestep_days;
  rec->overland_next_time = t;
  rec->overland_last_time = last;
  rec->infil_next_time = t;
  rec->infil_last_time = last;
  if (rec->chan_explic) {
    rec->chan_next_time = t;
    rec->chan_last_time = last;
    if (rec->chan_con_trans) {
      rec->chan_contam_next_time = rec->chan_contam_outlet_next_time = t;
      rec->chan_contam_last_time = rec->chan_contam_outlet_last_time = last;
      if (rec->contam_table_flag) {
        rec->chan_contam_decay_next_time = t;
        rec->chan_contam_decay_last_time = last;
      }
      if (rec->nutrients) {
        rec->nsm_st_next_time = t;
        rec->nsm_st_last_time = last;
      }
      if (rec->stream_loss) {
        rec->chan_contam_gw_next_time = t;
        rec->chan_contam_gw_last_time = last;
      }
    }
  }
  if (rec->ov_con_trans) {
    rec->ov_contam_next_time = t;
    rec->ov_contam_last_time = last;
    rec->ov_contam_infil_next_time = t;
    rec->ov_contam_precip_next_time = t;
    if (rec->chan_explic) {
      rec->ov_contam_lateral_next_time = t;
      rec->ov_contam_lateral_last_time = last;
    } else {
      rec->ov_contam_outlet_next_time = t;
    }
    if (rec->contam_table_flag) {
      rec->ov_contam_exch1_next_time = t;
      rec->ov_contam_exch2_next_time = t;
    }
  }
}

// Bed update of the erodible links; false after a stop.
bool update_channel_beds(model_record* rec) {
  if (rec->num_erode_bp_links > 0) {
    xsec_update(rec);
    if (status.fatal) return false;
    if (rec->sed_options.adjust_channel_bed != 1) return true;
    ex_section(rec, 1);
    if (status.fatal) return false;
    // A node whose water rose above its highest level so far starts a new
    // sand budget from the bed it now has.
    const bool budgets =
        rec->ch_sand_vol0 && rec->ch_sand_vol && rec->max_yp && rec->yp && rec->nx && rec->bplink;
    for (int l = 1; budgets && l <= rec->num_links; ++l) {
      const int o = rec->bplink.size() >= l ? rec->bplink[l] : 0;
      if (o <= 0) continue;
      for (int k = 1; k <= rec->nx[l]; ++k)
        if (rec->yp[k][l] > rec->max_yp[o][k]) rec->ch_sand_vol0[o][k] = rec->ch_sand_vol[k][l][0];
    }
  }
  if (rec->sed_options.adjust_channel_bed != 1 || !rec->new_bel || !rec->bel || !rec->yp ||
      !rec->chan_depth || !rec->ltype || !rec->nx)
    return true;
  bool moved = false;
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!((rec->ltype[l] & 4) && (rec->ltype[l] & 2))) continue;
    for (int k = 1; k <= rec->nx[l]; ++k) {
      rec->bel[k][l] = rec->new_bel[k][l];
      rec->yp[k][l] = rec->bel[k][l] + rec->chan_depth[k][l];
      moved = true;
    }
  }
  if (moved) {
    ex_section(rec, 2);
    if (status.fatal) return false;
  }
  return true;
}

}  // namespace

int volp_day_number(double julian_time, int start_year) {
  const double origin = to_julian_date(start_year - 1, 12, 31, 1, 0, 0.0);
  return static_cast<int>(julian_time - origin);
}

void init_volp_exchange(model_record* rec) {
  if (!(rec->qor_flag && rec->volp_flag && rec->volp_first)) return;
  read_volp_maps(rec, 1);
}

void event_exchange_step(model_record* rec) {
  if (rec->event_ended != 1) return;
  if (rec->qor_flag && rec->volp_flag) {
    if (!write_volp_maps(rec)) return;
    if (!write_day_file(rec)) return;
    if (rec->qor_event_num_flag) {
      std::printf("End of QOR event %d\n", rec->event_num);
      rec->run_flag = 0;
    } else {
      if (rec->event_num < rec->num_events) {
        std::printf("reading VOLP exchange maps\n");
        std::fflush(stdout);
        if (!read_volp_maps(rec, 2)) return;
      }
      if (!(rec->inf_richards || rec->gw_simulation || rec->inf_redist ||
            rec->lake_timestep_flag))
        jump_clock_to_next_event(rec);
    }
  }
  if (rec->chan_sediment_flag == 1 && !update_channel_beds(rec)) return;
  rec->event_ended = 0;
  rec->event_end_flag = 1;
}
