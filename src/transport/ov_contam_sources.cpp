// Sources and exchanges of the constituents dissolved in the overland water:
// the rain-borne load, the loss to infiltration, the transfer between the land
// surface (or the top soil layer) and the water, first-order decay, the loss
// at the outlet or the exchange with the channels, and the nutrient clocks.
// Each sub-step keeps its own schedule; except for the rain load, which enters
// the cell at once, each one only adds to a pending amount that the transport
// step applies in proportion to its own interval.
#include <algorithm>
#include <cmath>

#include "run/model_record.h"
#include "run/run.h"
#include "transport/transport.h"

namespace {

constexpr double tiny = 1e-16;

// Length of a sub-step in seconds, to the millisecond (the rain of the
// overland step is measured the same way).
double span_seconds(const model_record* rec, double last) {
  return std::round((rec->julian_time - last) * 86400.0 * 1000.0) / 1000.0;
}

// The kinetics factor of the decay and nutrient clocks; a factor below one
// step would stop them, so it means every step.
double kinetics_factor(const model_record* rec) {
  const double f = rec->kinetics_timestep_factor;
  return f >= 1.0 ? f : 1.0;
}

bool land_lake_cell(const model_record* rec, int i) {
  return rec->chan_lake_flag && rec->lake_mask != nullptr && rec->lake_mask[i] > 0;
}

// Layer-1 pore-water depth of the soil column (m).
double layer1_pore_water(const model_record* rec, int i) {
  if (rec->inf_redist) return rec->contam_layer_theta[i][1] * rec->soil_layer_thickness.data[1];
  if (rec->inf_layered_soil) {
    double thickness[4];
    soil_column_geometry(rec, i, thickness);
    return rec->contam_layer_theta[i][1] * thickness[1];
  }
  return rec->surface_soil_moisture[i] * rec->soil_contam_depth / 100.0;
}

}  // namespace

bool ov_contam_lake_cell(const model_record* rec, int i) {
  if (!rec->chan_lake_flag) return false;
  const int flooded = rec->new_flooded_grid != nullptr ? rec->new_flooded_grid[i] : 0;
  const int lake = rec->lake_mask != nullptr ? rec->lake_mask[i] : 0;
  return (lake > 0 && flooded == 0) || flooded == -1;
}

void book_exfil_constituents(model_record* rec, int j, double volume) {
  for (int c = 1; c <= rec->num_constituents; ++c) {
    const double* conc = volume >= 0.0 ? rec->gw_conc.row(c) : rec->ov_conc.row(c);
    double* acc = rec->exfil_mass_acc.row(c);
    if (conc != nullptr && acc != nullptr) acc[j] += volume * conc[j];
  }
}

void ov_contam_precip_load(model_record* rec, int c, double dt) {
  const int n = rec->num_active_cells;
  const double area = rec->gridsize * rec->gridsize;
  const bool net = rec->interception_coeff_flag != 0 && rec->net_rain_rate != nullptr;
  const double* rate = net ? rec->net_rain_rate.data() : rec->rain_rate.data();
  if (rate == nullptr) return;
  double* mass = rec->ov_mass[c];
  double* conc = rec->ov_conc[c];
  double* acc = rec->precip_mass_acc[c];
  const double pc = rec->precip_conc[c];
  for (int i = 1; i <= n; ++i) {
    if (ov_contam_lake_cell(rec, i)) continue;
    const double g = rate[i] / 3600000.0;
    const double load = dt * area * g * pc;
    mass[i] += load;
    const double depth = dt * g + rec->ov_depth_old[i];
    if (depth > tiny) conc[i] = mass[i] / (area * depth);
    acc[i] += load;
  }
}

void ov_contam_infil_transfer(model_record* rec, int c) {
  const int n = rec->num_active_cells;
  const bool soil = rec->soil_con_trans != 0;
  const int type = rec->constituent_type[c];
  int partner = -1;
  if (soil && rec->nutrients && (type == 2 || type == 3) && rec->first_nsm_index > 0)
    partner = nsm_partner(c, rec->first_nsm_index, 1);
  double* mass = rec->ov_mass[c];
  double* conc = rec->ov_conc[c];
  double* acc = rec->infil_mass_acc[c];
  for (int i = 1; i <= n; ++i) {
    const double v = rec->infil_vol_cell != nullptr ? rec->infil_vol_cell[i] : 0.0;
    double x = 0.0;
    if (ov_contam_lake_cell(rec, i)) {
      acc[i] = 0.0;
    } else if (mass[i] > tiny && rec->ov_depth[i] < tiny && v > tiny) {
      // Infiltration has just dried the cell: all its dissolved mass goes down.
      x = mass[i];
      mass[i] = 0.0;
      conc[i] = 0.0;
      rec->ov_infil_dmt[c] += x;
      if (soil && type == 1) rec->soil_infil_acc[c][i] += x;
    } else {
      x = v * conc[i];
      acc[i] += x;
    }
    if (partner > 0 && (type == 2 || type == 3)) rec->soil_infil_acc[partner][i] += x;
  }
}

void ov_land_transfer(model_record* rec, int c, double dt) {
  const int n = rec->num_active_cells;
  const double area = rec->gridsize * rec->gridsize;
  const bool soil = rec->soil_con_trans != 0 && rec->soil_mass.plane(c) != nullptr;
  double* land = rec->ov_land_mass[c];
  for (int i = 1; i <= n; ++i) {
    if (land_lake_cell(rec, i)) continue;
    const double h = rec->ov_depth[i];
    if (h < tiny || land[i] < tiny) continue;
    const double vol = area * h;
    const double k = rec->ov_uptake[c][i];
    const double conc = rec->ov_conc[c][i];
    double v = 0.0;
    if (soil) {
      const double w = layer1_pore_water(rec, i);
      if (!(w > tiny)) continue;  // no pore water to take up from or give to
      const double m1 = rec->soil_mass[c][i][1];
      const double cs = rec->soil_frac_dissolved[c][i][1] * m1 / (area * w);
      v = dt * k * area * (cs - conc);
      if (v > 0.0) {
        v = std::min(v, m1);
        const double e = (v + vol * conc) / vol - cs;
        if (e > tiny) v -= vol * e;
      } else if (v + rec->ov_mass[c][i] < 0.0) {
        v = -rec->ov_mass[c][i];
      }
    } else {
      const double cmax = rec->ov_max_conc[c][i];
      if (cmax - conc > 0.0) {
        v = dt * k * area * (cmax - conc);
        v = std::min(v, land[i]);
        const double e = (v + vol * conc) / vol - cmax;
        if (e > tiny) v -= vol * e;
      }
    }
    rec->uptake_mass_acc[c][i] += v;
    land[i] -= v;
  }
}

void ov_contam_decay(model_record* rec, int c, double dt) {
  const int n = rec->num_active_cells;
  const double area = rec->gridsize * rec->gridsize;
  for (int i = 1; i <= n; ++i) {
    if (land_lake_cell(rec, i)) continue;
    const double h = rec->ov_depth[i];
    const double conc = rec->ov_conc[c][i];
    if (h < tiny || conc < tiny) continue;
    const double hp = rec->ov_depth_old[i];
    double& acc = rec->decay_mass_acc[c][i];
    acc += dt * area * conc * rec->ov_decay[c][i] * 0.5 * (h + hp);
    const double cap = area * std::min(h, hp) * conc;
    if (acc > cap) acc = cap;
  }
}

void ov_chan_lateral_mass(model_record* rec, int c, const std::vector<ov_chan_entry>& entries,
                          const double* chan_conc, double* chan_qlat_mass) {
  const int width = rec->maxnodes_plus1;
  for (const ov_chan_entry& e : entries) {
    if (e.cell < 1 || e.cell > rec->num_active_cells) continue;
    if (rec->ltype != nullptr && e.link >= 1 && e.link <= rec->num_links) {
      const int t = rec->ltype[e.link];
      if (t & (32 | 64)) continue;
      if ((t & (4 | 8 | 16)) && (t & 128)) continue;
    }
    if (land_lake_cell(rec, e.cell)) continue;
    const int node = e.link * width + e.node;
    double conc = rec->ov_conc[c][e.cell];
    if (e.volume < 0.0) conc = chan_conc != nullptr ? chan_conc[node] : 0.0;
    const double m = e.volume * conc;
    if (chan_qlat_mass != nullptr) chan_qlat_mass[node] += m;
    rec->qlat_mass_acc[c][e.cell] += m;
  }
}

void ov_contam_exchange_step(model_record* rec) {
  if (!rec->ov_con_trans) return;
  ensure_ov_constituent_tables(rec);
  const int nc = rec->num_constituents;
  const double step_days = rec->ov_contam_interval_days;

  // Rain-borne load. The clock runs on while no rain falls, so that the first
  // load after a dry spell covers one interval, as the rain on the cells does.
  if (schedule_due(rec, rec->ov_contam_precip_next_time)) {
    const double dt = span_seconds(rec, rec->ov_contam_precip_last_time);
    if (rec->rain_on_flag)
      for (int c = 1; c <= nc; ++c) ov_contam_precip_load(rec, c, dt);
    rec->ov_contam_precip_interval = dt;
    rec->ov_contam_precip_last_time = rec->julian_time;
    rec->ov_contam_precip_next_time = rec->overland_next_time;
  }

  // Loss to infiltration.
  if (schedule_due(rec, rec->ov_contam_infil_next_time)) {
    for (int c = 1; c <= nc; ++c) ov_contam_infil_transfer(rec, c);
    if (rec->infil_vol_cell != nullptr) rec->infil_vol_cell.fill(0.0);
    rec->ov_contam_infil_interval = span_seconds(rec, rec->ov_contam_infil_last_time);
    rec->ov_contam_infil_last_time = rec->julian_time;
    rec->ov_contam_infil_next_time = rec->infil_next_time;
  }

  // Land-surface transfer and decay of the contaminants.
  if (rec->contam_table_flag && schedule_due(rec, rec->ov_contam_exch1_next_time)) {
    const double dt = span_seconds(rec, rec->ov_contam_exch1_last_time);
    for (int c = 1; c <= nc; ++c)
      if (rec->constituent_type[c] == 1) ov_land_transfer(rec, c, dt);
    rec->ov_contam_exch1_interval = dt;
    rec->ov_contam_exch1_last_time = rec->julian_time;
    const double factor = rec->soil_con_trans ? 1.0 : kinetics_factor(rec);
    rec->ov_contam_exch1_next_time = rec->julian_time + step_days * factor;
  }
  if (rec->contam_table_flag && schedule_due(rec, rec->ov_contam_exch2_next_time)) {
    const double dt = span_seconds(rec, rec->ov_contam_exch2_last_time);
    for (int c = 1; c <= nc; ++c)
      if (rec->constituent_type[c] == 1) ov_contam_decay(rec, c, dt);
    rec->ov_contam_exch2_interval = dt;
    rec->ov_contam_exch2_last_time = rec->julian_time;
    rec->ov_contam_exch2_next_time = rec->julian_time + step_days * kinetics_factor(rec);
  }

  // Nutrient clocks and the soil-to-water nutrient transfer.
  if (rec->nutrients) {
    if (schedule_due(rec, rec->nsm_ov_next_time)) {
      rec->nsm_ov_interval = span_seconds(rec, rec->nsm_ov_last_time);
      rec->nsm_ov_last_time = rec->julian_time;
      rec->nsm_ov_next_time = rec->julian_time + step_days * kinetics_factor(rec);
    }
    if (rec->soil_con_trans && schedule_due(rec, rec->nsm_ov_soil_next_time)) {
      nsm_ov_transfer(rec);
      rec->nsm_ov_soil_interval = span_seconds(rec, rec->nsm_ov_soil_last_time);
      rec->nsm_ov_soil_last_time = rec->julian_time;
      rec->nsm_ov_soil_next_time = rec->julian_time + step_days * kinetics_factor(rec);
    }
  }

  if (rec->chan_explic == 0) {
    // Loss at the outlet with the water that left there.
    if (schedule_due(rec, rec->ov_contam_outlet_next_time)) {
      const int o = rec->outlet_cell;
      if (o >= 1 && o <= rec->num_active_cells)
        for (int c = 1; c <= nc; ++c) rec->ov_exit_mass[c] += rec->ov_conc[c][o] * rec->vol_outlet_contam;
      rec->vol_outlet_contam = 0.0;
      rec->ov_contam_outlet_interval = span_seconds(rec, rec->ov_contam_outlet_last_time);
      rec->ov_contam_outlet_last_time = rec->julian_time;
      rec->ov_contam_outlet_next_time = rec->julian_time + step_days;
    }
    return;
  }

  // Exchange with the channel network.
  if (schedule_due(rec, rec->ov_contam_lateral_next_time)) {
    for (int c = 1; c <= nc; ++c) {
      const double* conc = rec->stream_conc.row(c);
      double* qlat = rec->chan_qlat_mass_rows != nullptr ? rec->chan_qlat_mass_rows[c] : nullptr;
      ov_chan_lateral_mass(rec, c, rec->ov_chan_entries, conc, qlat);
    }
    for (ov_chan_entry& e : rec->ov_chan_entries) e.volume = 0.0;
    rec->ov_contam_lateral_interval = span_seconds(rec, rec->ov_contam_lateral_last_time);
    rec->ov_contam_lateral_last_time = rec->julian_time;
    rec->ov_contam_lateral_next_time = rec->julian_time + step_days;
  }
}
