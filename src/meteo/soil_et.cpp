// Soil evapotranspiration step of the soil-column infiltration methods: at
// each evapotranspiration time it evaporates ponded water, draws the
// evapotranspiration demand from the upper and lower soil zones, drains the
// zones (Brooks-Corey conductivity) and hands the drained water to the
// groundwater recharge.
#include <algorithm>
#include <cmath>

#include "meteo/hmet_internal.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"

bool hmet::lake_cell(const model_record* rec, int i) {
  if (rec->overland_lake_map_flag && rec->oland_lake_new && rec->oland_lake_new[i] > 0)
    return true;
  return rec->chan_lake_flag && rec->lake_mask && rec->lake_mask[i] > 0;
}

namespace {

using hmet::lake_cell;

constexpr double tiny = 1e-16;

// Share of the demand a zone of water x and depth d meets.
double moisture_factor(double x, double d, const soil_zone_props& z, bool deardorff) {
  const double fc = z.fc * d;
  double r = 0.0;
  if (deardorff) {
    // Without a field capacity a zone above its residual amount meets the demand.
    if (z.thr * d < x) r = fc > 0.0 ? x / fc : 1.0;
  } else if (x >= fc) {
    r = 1.0;
  } else if (x > z.wp * d) {
    r = (x - z.wp * d) / (fc - z.wp * d);
  }
  return std::min(r, 1.0);
}

double brooks_corey(double ksat, double theta, const soil_zone_props& z) {
  return ksat * std::pow((theta - z.thr) / (z.phi - z.thr), 3.0 / z.lambda + 2.0);
}

// Brings zone water x of depth d between its residual and saturated amounts;
// the water shed or lacking goes into the zone's outflow.
void clamp_zone(double& x, double d, const soil_zone_props& z, double& outflow) {
  const double theta = x / d;
  if (theta > z.phi) {
    outflow += x - z.phi * d;
    x = z.phi * d;
  } else if (theta < z.thr) {
    outflow -= z.thr * d - x;
    x = z.thr * d;
  }
}

struct column_totals {
  double evaporated = 0.0;  // m
  double infil_to_et = 0.0;  // m
  double et_from_gw = 0.0;   // m
};

// Writes the step's results of cell i back and books its totals.
void book_cell(model_record* rec, int i, const soil_et_column& c, column_totals& t) {
  if (rec->ov_depth) rec->ov_depth[i] = c.pond / 100.0;
  if (rec->pond_evap) rec->pond_evap[i] += c.pond_evaporated;
  t.evaporated += (c.pond_evaporated + c.y) / 100.0;
  rec->yes_exfil[i] = c.exfil;
  if (c.from_groundwater) {
    rec->recharge[i] -= c.y;
    rec->recharge_cum[i] -= c.y;
    t.et_from_gw += c.y / 100.0;
  }
  if (!c.drained) return;
  rec->layer1_water[i] = c.v;
  rec->layer2_water[i] = c.w;
  rec->column_water[i] = c.v + c.w;
  rec->recharge[i] += c.q;
  rec->recharge_cum[i] += c.q;
  if (rec->layer2_outflow) rec->layer2_outflow[i] += c.q;
  if (rec->layer1_outflow) rec->layer1_outflow[i] += c.p;
  t.infil_to_et += c.infiltrated / 100.0;
  rec->infil_since_et[i] = 0.0;
}

bool draws_et(const model_record* rec, int i) {
  if (!rec->long_term) return false;
  if (rec->rain_rate && rec->rain_rate[i] > tiny) return false;
  return !(rec->snow_present && rec->swe && !(rec->swe[i] < tiny));
}

soil_et_column cell_column(const model_record* rec, int i) {
  soil_et_column c;
  c.depth = rec->soil_column_depth[i];
  c.infiltrated = 100.0 * rec->infil_since_et[i];
  c.pet = rec->pet_rate ? rec->pet_rate[i] : 0.0;
  c.demand = rec->et_demand ? rec->et_demand[i] : 0.0;
  c.draw = draws_et(rec, i);
  c.deardorff = rec->et_calc_deardorff != 0;
  c.pond = rec->ov_depth ? 100.0 * rec->ov_depth[i] : 0.0;
  c.v = rec->layer1_water[i];
  c.w = rec->layer2_water[i];
  c.exfil = rec->yes_exfil[i];
  return c;
}

double finish_step(model_record* rec, const column_totals& t) {
  rec->vol_infil_to_et += t.infil_to_et;
  rec->vol_et_from_gw += t.et_from_gw;
  return t.evaporated;
}

}  // namespace

void soil_et_column_step(soil_et_column& c, double dt) {
  c.pond_evaporated = c.y = c.p = c.q = 0.0;
  c.drained = c.from_groundwater = false;
  const double h = c.depth;
  // Without an upper-zone depth the column is one zone.
  const bool two = c.top > 0.0 && c.top < h;
  const double d1 = two ? c.top : h;
  const double d2 = two ? h - c.top : 0.0;
  const bool three = c.layered && two && c.third_top <= h;
  const soil_zone_props& z1 = c.zone[0];
  const soil_zone_props& z2 = c.layered ? c.zone[1] : c.zone[0];
  const double aj = c.infiltrated;

  double y1 = 0.0, y2 = 0.0;
  if (c.draw) {
    const double a = c.pet * dt;
    const double threshold = c.layered ? 1e-14 : tiny;
    double need = dt * c.demand;
    if (c.pond > threshold) {
      if (c.pond >= a) {
        c.pond -= a;
        c.pond_evaporated = a;
        need = 0.0;
      } else {
        c.pond_evaporated = c.pond;
        need = (dt - dt * c.pond / a) * c.demand;
        c.pond = 0.0;
      }
    }
    if (need > tiny) {
      double r = 1.0, o = 1.0;
      if (h >= tiny) {
        r = moisture_factor(c.v, d1, z1, c.deardorff);
        o = two ? moisture_factor(c.w, d2, z2, c.deardorff) : 0.0;
        if (two) {
          r *= d1 / h;
          o *= d2 / h;
        }
      } else {
        o = 0.0;
      }
      y1 = need * r;
      const double deficit = z1.thr * d1 - (c.v - y1);
      if (deficit > 0.0 && deficit > aj) y1 -= deficit - aj;
      y2 = need * o;
      if (two) {
        const double deficit2 = z2.thr * d2 - (c.w - y2);
        if (deficit2 > 0.0) y2 -= deficit2;
      }
      // Evapotranspiration never adds water to a zone below its residual amount.
      y1 = std::max(y1, 0.0);
      y2 = std::max(y2, 0.0);
      c.y = y1 + y2;
    }
  }

  if (c.exfil == 1) {
    c.from_groundwater = true;
    return;
  }
  if (h < tiny) {
    c.exfil = 1;
    c.from_groundwater = true;
    c.p = c.q = aj;
    c.drained = true;
    return;
  }

  const double theta1 = c.v / d1;
  double p = 0.0, q = 0.0;
  if (!c.layered) {
    if (theta1 >= z1.phi) p = aj;
    else if (theta1 > z1.fc) p = dt * brooks_corey(z1.ksat, theta1, z1) * 100.0;
    if (two) {
      const double theta2 = c.w / d2;
      if (theta2 >= z2.phi) q = p;
      else if (theta2 > z2.fc) q = dt * brooks_corey(z2.ksat, theta2, z2) * 100.0;
    }
  } else {
    if (theta1 >= z1.phi) {
      p = aj;
    } else if (!(theta1 - z1.fc < tiny)) {
      const double k1 = brooks_corey(z1.ksat, theta1, z1);
      if (two) {
        const double se = (theta1 - z1.thr) / (z1.phi - z1.thr);
        const double k2 = c.zone[1].ksat * std::pow(se, 3.0 / c.zone[1].lambda + 2.0);
        p = std::sqrt(k1 * k2) * dt / 3600.0;
      } else {
        p = k1 * dt / 3600.0;
      }
    }
    if (two) {
      const double theta2 = c.w / d2;
      if (theta2 >= z2.phi) {
        q = p;
      } else if (!(theta2 - z2.fc < tiny)) {
        const double k2 = brooks_corey(z2.ksat, theta2, z2);
        if (three) {
          const double se = (theta2 - z2.thr) / (z2.phi - z2.thr);
          const double k3 = c.zone[2].ksat * std::pow(se, 3.0 / c.zone[2].lambda + 2.0);
          q = std::sqrt(k2 * k3) * dt / 3600.0;
        } else {
          q = k2 * dt / 3600.0;
        }
      }
      p = std::min(p, q);
    }
  }

  c.v = c.v + aj - p - y1;
  clamp_zone(c.v, d1, z1, p);
  // The upper zone's clamp changes what it passes down: its water balance
  // is v_new = v + aj - p - y1 with the final p.
  if (two) {
    c.w = c.w + p - q - y2;
    clamp_zone(c.w, d2, z2, q);
  } else {
    q = p;
  }
  c.p = p;
  c.q = q;
  c.drained = true;
}

double soil_et_one_column(model_record* rec, double dt) {
  const int n = rec->num_active_cells;
  column_totals t;
  for (int i = 1; i <= n; ++i) {
    if (lake_cell(rec, i)) continue;
    soil_et_column c = cell_column(rec, i);
    c.top = rec->top_layer_depth;
    soil_zone_props& z = c.zone[0];
    z.phi = rec->phi ? rec->phi[i] : 0.0;
    z.thr = rec->thr ? rec->thr[i] : 0.0;
    z.fc = rec->field_cap ? rec->field_cap[i] : 0.0;
    z.wp = rec->wilting_point ? rec->wilting_point[i] : 0.0;
    z.ksat = rec->ksat ? rec->ksat[i] : 0.0;
    z.lambda = rec->pore_index ? rec->pore_index[i] : 1.0;
    soil_et_column_step(c, dt);
    book_cell(rec, i, c, t);
  }
  return finish_step(rec, t);
}

double soil_et_layered(model_record* rec, double dt) {
  const int n = rec->num_active_cells;
  column_totals t;
  for (int i = 1; i <= n; ++i) {
    if (lake_cell(rec, i)) continue;
    soil_et_column c = cell_column(rec, i);
    const soil_type_entry& st = rec->soil_type_record[rec->soiltype[i]];
    c.layered = true;
    c.top = st.value[22];
    c.third_top = st.value[22] + st.value[23];
    for (int k = 0; k < 3; ++k) {
      soil_zone_props& z = c.zone[k];
      z.ksat = st.value[4 + k];
      z.phi = st.value[7 + k];
      z.wp = st.value[13 + k];
      z.fc = st.value[16 + k];
      z.thr = st.value[19 + k];
      z.lambda = st.value[25 + k];
    }
    soil_et_column_step(c, dt);
    book_cell(rec, i, c, t);
  }
  return finish_step(rec, t);
}

void soil_et_step(model_record* rec) {
  if (!rec->infil_layers_flag) return;
  // At the first clock step at or after the evapotranspiration time: a time
  // step that does not divide the interval must not skip the step for good.
  if (!schedule_due(rec, rec->et_next_time)) return;
  // Ponded water evaporated here is booked in pond_evap until the event
  // books take it as direct evaporation; a record switched to long-term
  // after its set-up gets the array here, so that no evaporated pond water
  // leaves the surface unbooked.
  if (rec->long_term && rec->ov_depth && !rec->pond_evap &&
      !rec->pond_evap.alloc(rec->num_active_cells))
    return;
  // The interval in seconds, rounded to the millisecond: the round-off of
  // Julian dates (some 1e-5 s) does not scale the drawn depths.
  const double dt = std::round((rec->julian_time - rec->et_last_time) * 86400.0 * 1000.0) / 1000.0;
  double depth = 0.0;
  if (rec->inf_redist) depth = soil_et_one_column(rec, dt);
  else if (rec->inf_layered_soil) depth = soil_et_layered(rec, dt);
  rec->vol_evaporation += depth * rec->gridsize * rec->gridsize;
  rec->et_last_time = rec->julian_time;
  rec->et_next_time = rec->julian_time + rec->et_interval_days;

  const int n = rec->num_active_cells;
  if (!rec->surface_soil_moisture) return;
  for (int i = 1; i <= n; ++i) {
    const double h = rec->soil_column_depth[i];
    if (rec->inf_redist) {
      if (h < tiny) rec->surface_soil_moisture[i] = rec->phi ? rec->phi[i] : 0.0;
      else if (rec->inf_redist_init == 0 && rec->upper_theta)
        rec->surface_soil_moisture[i] = rec->upper_theta[i];
      else if (rec->top_layer_depth > 0.0)
        rec->surface_soil_moisture[i] = rec->layer1_water[i] / rec->top_layer_depth;
    } else if (rec->inf_layered_soil) {
      const soil_type_entry& st = rec->soil_type_record[rec->soiltype[i]];
      if (h < tiny) rec->surface_soil_moisture[i] = st.value[7];
      else if (st.value[22] > 0.0) rec->surface_soil_moisture[i] = rec->layer1_water[i] / st.value[22];
    }
  }
}
