// The channel steps of the time loop: at each channel action time the
// overland water comes into the channels over the banks, the network is
// routed, the interval's volumes go into the water-balance totals and the
// next action time is set (stretched in long dry spells of long-term runs);
// then the channel point-source file moves on to its next record.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "run/model_record.h"
#include "input/input.h"
#include "run/run.h"
#include "transport/transport.h"

namespace {

// Longest channel interval of a dry spell, s.
double halved_to_minute(double seconds) {
  while (seconds > 60.0) seconds *= 0.5;
  return seconds;
}

void dry_spell(model_record* rec) {
  if (!rec->long_term || rec->surface_water_flag || rec->ov_flow_flag || rec->rain_on_flag ||
      rec->superlink_flag)
    return;
  int spill = 0;
  if (rec->chan_lake_flag && rec->lake_wse.data() && rec->minwse.data()) {
    for (int k = 1; k <= rec->num_lakes; ++k)
      if (rec->lake_wse[k] > rec->minwse[k]) spill = 1;
  }
  if (rec->chan_dry_steps != 0 && (spill || rec->stream_aquifer_status)) return;
  rec->vol_chan_final = routed_node_volume(rec, false);
  if (!(0.01 * rec->vol_rain_to_overland > rec->vol_chan_final || rec->vol_rain_to_overland == 0.0)) return;
  ++rec->chan_dry_steps;
  if (spill) {
    double s = rec->gw_simulation ? rec->gw_interval_seconds : 60.0;
    s = halved_to_minute(s);
    if (rec->chan_con_trans && s > rec->timestep_seconds) s = rec->timestep_seconds;
    rec->chan_interval_seconds = s;
    rec->chan_interval_days = s / 86400.0;
    rec->chan_next_time = rec->julian_time + rec->chan_interval_days;
  } else if (rec->stream_aquifer_status == 1) {
    rec->chan_interval_seconds = halved_to_minute(rec->gw_interval_seconds);
    rec->chan_interval_days = rec->gw_interval_seconds / 86400.0;
    rec->chan_next_time = rec->julian_time + rec->chan_interval_days;
  } else if (rec->outlet_q < 1e-6) {
    rec->chan_interval_days = rec->timestep_days;
    rec->chan_next_time = rec->overland_next_time;
    rec->channel_water_flag = 0;
  }
}

// One record of the channel point file: the inflow and constituent values of
// every point, then the date of the next record. 1 a record was read, 0 it
// was the last one, -1 the file ended early.
int read_chan_point_record(model_record* rec) {
  FILE* f = rec->chan_point_input_file.stream;
  if (f == nullptr) return -1;
  const int nc = rec->chan_point_constituents.data() ? rec->num_constituents : 0;
  for (int p = 1; p <= rec->chan_point_count; ++p) {
    const int a = rec->chan_point_address[p];
    double q = 0.0;
    if (std::fscanf(f, "%lf", &q) != 1) goto early_end;
    rec->chan_point_flow[a] = q;
    for (int c = 1; c <= nc; ++c) {
      double v = 0.0;
      if (std::fscanf(f, "%lf", &v) != 1) goto early_end;
      rec->chan_point_constituents[c][a] = v;
    }
    int ch;
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
    }
  }
  ++rec->chan_point_records;
  if (rec->chan_point_records >= rec->chan_point_changes) return 0;
  {
    char word[6] = {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (std::fscanf(f, "%5s %d %d %d %d %d", word, &year, &month, &day, &hour, &minute) != 6)
      goto early_end;
    char low[6] = {};
    for (int i = 0; i < 5 && word[i]; ++i)
      low[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    if (std::strncmp(low, "input", 5) != 0) return 1;
    rec->chan_point_year = year < 100 ? year + 1900 : year;
    rec->chan_point_month = month;
    rec->chan_point_day = day;
    rec->chan_point_hour = hour;
    rec->chan_point_minute = minute;
    return 1;
  }
early_end:
  std::printf("\n last year %d last month %d last day %d last hour %d last minute %d \n",
              rec->chan_point_year, rec->chan_point_month, rec->chan_point_day,
              rec->chan_point_hour, rec->chan_point_minute);
  return -1;
}

}  // namespace

void channel_routing_step(model_record* rec) {
  if (!rec->chan_explic) return;
  if (!schedule_due(rec, rec->chan_next_time)) return;
  alloc_routing_state(rec);
  const double span = rec->julian_time - rec->chan_last_time;
  const double dt = span > 1e-6 ? span * 86400.0 : rec->chan_interval_seconds;
  for (int l = 1; l <= rec->num_links; ++l)
    for (int j = 1; j <= rec->nx[l]; ++j) rec->area_old[j][l] = rec->stream_area[j][l];

  // Bank exchange; the lumped models' base flow also when no cell holds water.
  if (rec->ov_water_present || rec->overbank_flow) {
    double loss = 0.0, gain = 0.0;
    lateral_inflow(rec, dt, loss, gain);
    if (status.code != 0) return;
    rec->vol_head_bdy_loss += loss;
    rec->vol_head_bdy_gain += gain;
    rec->channel_water_flag = 1;
  } else if (lateral_base_flow(rec, dt) > 0.0) {
    rec->channel_water_flag = 1;  // the base flow is routed even in a dry channel
  }

  lake_cells_step(rec);
  if (status.code != 0) return;

  if (rec->chan_explic && rec->channel_water_flag) {
    rec->stream_aquifer_status = ex_flow_route(rec, dt, rec->max_courant_number, rec->julian_time);
    superlink_channel_taken(rec);
    rec->vol_chan_lateral_inflow = rec->vol_chan_lat_in;
    rec->vol_chan_lateral_outflow = -rec->vol_chan_lat_out;
    rec->vol_head_bdy_loss += rec->chan_bdy_vol_step;
    const int last = rec->num_links;
    rec->outlet_q = rec->nx[last] >= 1 ? rec->stream_flow[rec->nx[last]][last] : 0.0;
    rec->event_outflow_volume += rec->chan_outlet_vol_step;
    rec->vol_discharge += rec->chan_outlet_vol_step;
    // Point sources enter at routed nodes, and into the lakes at the nodes of
    // lake links and at the nodes the lakes hold.
    const auto fed = [&](int j, int l) {
      return (routed_link(rec->ltype[l]) && j <= rec->nx[l]) || point_source_lake(rec, j, l) > 0;
    };
    const auto node_count = [&](int l) {
      return (rec->ltype[l] & (32 | 64)) ? rec->nx[l] : std::max(rec->nx[l], rec->og_nx1[l]);
    };
    if (rec->chan_point_flag && rec->chan_point_flow.data()) {
      for (int l = 1; l <= rec->num_links; ++l)
        for (int j = 1; j <= node_count(l); ++j)
          if (fed(j, l))
            rec->vol_chan_point_sources += rec->chan_point_flow[l * rec->maxnodes_plus1 + j] * dt;
    }
    // The head inflow of every link without upstream links enters the network
    // like a point source at its first node (or into the lake that took it).
    if (rec->first_order_chan_q != 0.0) {
      for (int l = 1; l <= rec->num_links; ++l)
        if (rec->ndep[l] == 0 && (rec->ltype[l] & (4 | 8 | 16)) && !(rec->ltype[l] & (32 | 64)))
          rec->vol_chan_point_sources += rec->first_order_chan_q * dt;
    }
    if (!rec->stream_pointsource.empty()) {
      for (int l = 1; l <= rec->num_links; ++l)
        for (int j = 1; j <= node_count(l); ++j) {
          if (!fed(j, l)) continue;
          time_series* ts = rec->stream_pointsource[j][l];
          if (ts) rec->vol_chan_point_sources += time_series_value(ts, rec->julian_time) * dt;
        }
    }
  }

  book_lake_exchange(rec);

  // Running maxima of the erodible break-point links.
  if (rec->max_yp.data()) {
    for (int l = 1; l <= rec->num_links; ++l) {
      if (!((rec->ltype[l] & 8) && (rec->ltype[l] & 2)) || rec->bplink[l] < 1) continue;
      double* row = rec->max_yp[rec->bplink[l]];
      const int n = rec->nx[l];
      double** yp = rec->yp;
      // The nodes of one link: threads only for a link long enough to gain.
      const int team = grid_team(n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
      for (int j = 1; j <= n; ++j)
        if (yp[j][l] > row[j]) row[j] = yp[j][l];
    }
  }

  // Largest stage of every node over the run (the flood output).
  if (rec->yp_max_flood.data()) {
    double** yp = rec->yp;
    double** top = rec->yp_max_flood;
    for (int l = 1; l <= rec->num_links; ++l)
      for (int j = 1; j <= rec->nx1[l] && j <= rec->maxnodes_plus1; ++j)
        if (yp[j][l] > top[j][l]) top[j][l] = yp[j][l];
  }

  chan_sediment_step(rec, dt);
  if (status.fatal) return;

  for (int l = 1; l <= rec->num_links; ++l)
    for (int j = 1; j <= rec->og_nx1[l] && j <= rec->maxnodes_plus1; ++j) {
      rec->qlat[j][l] = 0.0;
      rec->qlat_base[j][l] = 0.0;
    }
  rec->chan_last_time = rec->julian_time;
  rec->chan_next_time = rec->julian_time + rec->chan_interval_days;
  if (rec->rain_on_flag > 0) rec->chan_dry_steps = 0;
  dry_spell(rec);
}

// Every change whose time has come is read, in the file's order, at the
// first clock step at or after it: a change dated before the run's start, or
// between two clock steps, takes effect then, and the changes after it are
// still read.
void chan_point_input_step(model_record* rec) {
  if (!rec->chan_point_flag) return;
  while (rec->chan_point_next_time != 0.0 && schedule_due(rec, rec->chan_point_next_time)) {
    const int r = read_chan_point_record(rec);
    if (r == 0) {
      rec->chan_point_next_time = 0.0;
    } else if (r < 0) {
      fail_input(4000,
                 "Unexpected end of file in chan point input data file.\n"
                 "Check the format of the data file.\nProgram terminated.");
      return;
    } else {
      rec->chan_point_next_time =
          to_julian_date(rec->chan_point_year, rec->chan_point_month, rec->chan_point_day,
                         rec->chan_point_hour, rec->chan_point_minute, 0.0);
    }
  }
}
