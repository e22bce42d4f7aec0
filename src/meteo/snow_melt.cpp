// Snow accumulation, melt and release on every cell of a long-term run: the
// temperature-index model with heat deficit and held liquid water, a simple
// energy balance, or the hybrid of the two; melt water reaches the overland
// water at once or through a per-cell lag store.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/channel.h"
#include "meteo/meteo.h"
#include "meteo/snowpack.h"
#include "run/model_record.h"

namespace {

// A row of Melt_Vol has lag_slots + 1 entries, 0 to 1000. Slot 0 is what the next release takes,
// and water in slot s gets there after s whole-hour shifts.
constexpr int lag_slots = 1000;
constexpr double tiny = 1e-16;

// What one cell's update reports back to the loop.
struct cell_outcome {
  double to_surface = 0.0;  // m of water put on the cell's overland depth
  // Older water still waiting plus the melt this step puts into the row, so it stands for the
  // whole row after the update.
  double lagged = 0.0;      // m of water left in the cell's lag row
  int present = 0;          // snow or lagged melt water remains
  int lag_slots_used = 0;   // slot count of the cell's lag distribution (0 none)
  int long_hour = 0;        // more than one hour of time was gathered
  int negative_deficit = 0;
  int both_melts = 0;
  int front_messages = 0;  // "error_code = 1" events of the layered pack
  int front_overflow = 0;  // a melt input found the cell's front list full
};

// Values shared by every cell in one call.
struct melt_call {
  double dt = 3600.0;  // s
  double dth = 1.0;    // h
  int day_number = 0;  // days since 21 March
  bool hybrid = false;
  // Set when dt is the weather step instead of the overland interval; the rain-on-snow test is
  // then off and the event step count returns to 0.
  bool from_weather_step = false;
  bool raining_event = false;
  bool cell_temps = false;
  bool olakes = false;
  bool intercept = false;
};

// Day of the snow season (0 on 21 March) of a calendar date; -1 for a month
// outside 1..12.
int season_day(int month, int day) {
  // Days from 21 March to the day before each month begins: 31 March is day 10, so 1 April gives 1
  // + 10 = 11 and 1 January 1 + 285 = 286. March is split at the 21st: the 20th gives 20 + 344 =
  // 364, the 21st gives 0.
  static const int offsets[13] = {0, 285, 316, 344, 10, 40, 71, 101, 132, 163, 193, 224, 254};
  if (month < 1 || month > 12) return -1;
  if (month == 3) return day >= 21 ? day - 21 : day + 344;
  return day + offsets[month];
}

double pow4(double x) { return x * x * x * x; }

// Shifts the hourly precipitation history by one hour, `newest` becoming the
// last completed hour.
void shift_history(model_record* rec, int i, double newest) {
  // Runs from the oldest entry down so that no hour is overwritten before it is copied; the value
  // in precip_hist[4] drops out.
  for (int k = 4; k >= 1; --k) rec->precip_hist[k][i] = rec->precip_hist[k - 1][i];
  rec->precip_hist[0][i] = rec->hour_precip[i];
  rec->hour_precip[i] = newest;
}

// Takes one cell through lag release, hourly precipitation, melt, heat deficit and the layered
// pack, then removes the outflow from swe. It writes the state of cell i and hands back the water
// for the surface, which the caller adds to ov_depth; that lets the caller run cells in parallel.
cell_outcome melt_cell(model_record* rec, int i, const melt_call& mc) {
  cell_outcome out;
  double* slots = rec->Melt_Vol ? rec->Melt_Vol[i] : nullptr;
  const double dt = mc.dt;
  const double dth = mc.dth;
  if (rec->sn_stat) rec->sn_stat[i][12] = rec->swe[i] * 100.0;

  // Release of melt water lagged by earlier hours.
  bool lag_left = false;
  if (slots && rec->varns_waves >= 1) {
    // A whole-hour step empties slot 0 and moves the row down one slot. The sum is taken after the
    // move, so `rest` is what still waits.
    if (!rec->eb_snow && dth >= 0.99) {
      out.to_surface += slots[0];
      double rest = 0.0;
      for (int s = 0; s < lag_slots; ++s) {
        slots[s] = slots[s + 1];
        rest += slots[s];
      }
      slots[lag_slots] = 0.0;
      lag_left = rest > 0.0;
      out.lagged = rest;
    } else {
      // Here slot 0 gives up the step's share of an hour of what it holds now, and the other slots
      // stay in place. At dth = 0.25, 0.08 m releases 0.02 m, and the next such step 0.015 m. The
      // cap at 1 keeps a long step from taking more than is there.
      const double part = std::min(dth, 1.0) * slots[0];
      out.to_surface += part;
      slots[0] -= part;
      double rest = 0.0;
      for (int s = 0; s <= lag_slots; ++s) rest += slots[s];
      lag_left = rest > 0.0;
      out.lagged = rest;
    }
  }
  // Set before the lake checks below, so a lake cell that returns early still reports its waiting
  // melt water.
  out.present = lag_left ? 1 : 0;

  // Lake cells get no pack update. The return comes after the release, so water already in transit
  // is not held back.
  if (chan_lake_cell(rec, i)) return out;
  if (mc.olakes && rec->oland_lake_new[i] > 0) return out;

  // Weather of the cell and the energy terms of the hour (cal/cm2).
  const double T = mc.cell_temps ? rec->cell_air_temperature.data[i] : rec->hmet_air_temperature;
  const double u = rec->hmet_wind_speed;
  const double rh = rec->hmet_relative_humidity;
  const double p = rec->hmet_pressure;
  const double w6 = u * 0.0002 / 1000.0 * 3600.0;
  const double es = 2.749e8 * std::exp(-4278.6 / (T + 242.8));
  // 6.11 is also what the formula for es gives at T = 0, so the latent term is zero for saturated
  // air at 0 deg C and negative, a loss of heat, when the air holds less vapour than that.
  const double lc = (es * rh / 100.0 - 6.11) * 600.0 * w6;
  const double sc = w6 * 600.0 * 0.00061 * p * T;
  const double lw = pow4(T + 273.15) * 4.956e-9;
  const double rate = mc.intercept && rec->net_rain_rate ? rec->net_rain_rate[i]
                                                          : (rec->rain_rate ? rec->rain_rate[i] : 0.0);
  // A factor of 0 or less counts as 1, which keeps the division below defined.
  const double scf = rec->scf[i] > 0.0 ? rec->scf[i] : 1.0;
  const double r = rate / scf;  // mm/h

  // Hourly precipitation bookkeeping.
  bool hour_complete = false;
  bool rain_on_snow = false;
  // Melt is worked out for one full hour at a time, whatever the length of the step; shorter steps
  // gather in acc_hours until an hour is complete.
  const double dtp = 1.0;
  if (!rec->eb_snow) {
    if (mc.raining_event && !mc.from_weather_step)
      rec->St_Event[i] += 1;
    else
      rec->St_Event[i] = 0;
    if (dth <= 0.99) {
      const bool first_of_hour = rec->acc_hours[i] <= 0.0;
      rec->precip_acc_hours[i] += dth;
      rec->acc_hours[i] += dth;
      if (rec->in_event)
        rec->precip_acc[i] = first_of_hour ? r * dth : rec->precip_acc[i] + r * dth;
      else
        rec->precip_acc[i] = 0.0;
      const bool over = rec->acc_hours[i] > 1.01;
      // The 0.01 h margin absorbs round-off in the summed steps: four steps of 900 s give 4 x 0.25
      // = 1.0 and complete the hour. Past 1.01 the hour closes too, and the caller prints a
      // message.
      if (std::fabs(rec->acc_hours[i] - 1.0) < 0.01 || over) {
        if (over) out.long_hour = 1;
        if (std::fabs(r - rec->precip_acc[i]) > 0.0001) rec->precip_acc[i] = r;
        rec->precip_acc_hours[i] = 0.0;
        shift_history(rec, i, rec->precip_acc[i]);
        rec->precip_acc[i] = 0.0;
        hour_complete = true;
      }
    } else {
      const bool gathered = rec->precip_acc_hours[i] > 0.1 || rec->acc_hours[i] > 0.1;
      if (gathered && (rec->precip_acc[i] > 0.0 || rec->hour_precip[i] > 0.0))
        shift_history(rec, i, 0.0);
      else
        shift_history(rec, i, r);
      rec->precip_acc_hours[i] = 0.0;
      rec->precip_acc[i] = 0.0;
      hour_complete = true;
    }
    if (hour_complete) {
      rec->acc_hours[i] = 0.0;
      const double hp = rec->hour_precip[i];
      rec->precip_cum[i] += hp;
      // Mean of the newest hour and the five before it, in mm/h. With 4 now and 2, 2, 1, 1, 0
      // before, the mean is 10 / 6 = 1.67, above 1.5, and the hour counts as rain on snow; with 3
      // now it is exactly 1.5 and does not.
      double mean = hp;
      for (int k = 0; k < 5; ++k) mean += rec->precip_hist[k][i];
      mean /= 6.0;
      rain_on_snow = !mc.from_weather_step && mean > 1.5 && hp > 0.25;
    }
  }

  double outflow = 0.0;  // m
  if (rec->swe[i] > tiny) {
    const double hr = rec->in_event ? r / 10.0 * T : 0.0;
    const double energy = hr + sc + lc + lw - rec->snow_heat_offset;
    const double hp = rec->hour_precip[i];
    double melt_mm = 0.0;
    double d_hd = 0.0;
    double mf = 0.0;
    if (!rec->eb_snow && hour_complete) {
      const double n_day = mc.day_number;
      // The melt factor swings over the year between mf_min and mf_max, with its peak about 91
      // days after 21 March; dtp / 6 scales it to one hour. With 0 and 1.2, day 0 gives 0.6 / 6 =
      // 0.1 mm per deg C.
      mf = dtp / 6.0 *
           (rec->mf_min[i] +
            (0.5 + 0.5 * std::sin(2.0 * M_PI * n_day / 366.0)) * (rec->mf_max[i] - rec->mf_min[i]));
    }
    // Kept from before the update, because the heat deficit gained this hour depends on the
    // difference between the pack's earlier temperature index and the air.
    const double old_ati = rec->snow_ati[i];
    const auto update_ati = [&]() {
      // More than 1.5 mm of fresh precipitation at or below 0 deg C sets the index to the air
      // temperature at once. Otherwise it moves part of the way: tipm is a six-hour weight, so 0.2
      // becomes 1 - 0.8^(1/6) = 0.036 for an hour. The index is held at or below 0.
      if (1.5 * dtp < hp && T <= 0.0)
        rec->snow_ati[i] = T;
      else
        rec->snow_ati[i] += (1.0 - std::pow(1.0 - rec->tipm[i], dtp / 6.0)) * (T - rec->snow_ati[i]);
      rec->snow_ati[i] = std::min(rec->snow_ati[i], 0.0);
    };
    if (rec->eb_snow) {
      // The terms are per hour in cal/cm2, so the quotient is cm of water per hour; 360000 is 3600
      // s times 100 cm. An energy of 40 over a divisor of 80 for 3600 s gives 0.005 m. A negative
      // result is dropped further down by the outflow test.
      outflow = energy / rec->snow_melt_divisor * dt / 360000.0;
    } else if (!mc.hybrid && hour_complete) {
      if (T <= tiny) {
        update_ati();
        const double ratio = rec->mf_max[i] > 0.0 ? mf / rec->mf_max[i] : 0.0;
        // Air colder than the index deepens the deficit; warmer air adds nothing here, since the
        // result is cut at 0.
        d_hd = std::max(0.0, dtp / 6.0 * rec->nmf[i] * ratio * (std::min(old_ati, 0.0) - T));
      } else {
        const double ros = (pow4(T + 273.15) - pow4(273.15)) * 6.12e-10 +
                           T * rec->fr_use[i] * 0.0125 * hp;
        // Temperature melt plus the heat of the rain; the rain water itself is added after the
        // choice. At T = 4, mf = 0.1, fr_use = 1 and hp = 2 this is 0.4 + 0.1 mm, and with the 2
        // mm of rain 2.5 mm enters the pack.
        const double plain = T * mf + T * rec->fr_use[i] * 0.0125 * hp;
        melt_mm = rain_on_snow ? ros : plain;
        melt_mm += rec->fr_use[i] * hp;
      }
    } else if (mc.hybrid && hour_complete) {
      const double tr = T > 0.0 ? T : 0.0;
      // The rain's heat hr is taken out because the rain-on-snow term below brings its own, and it
      // would count twice. `melt` is in m here and may be negative until it is cut at 0 in the
      // conversion to mm.
      double melt = dtp * 3600.0 * ((energy - hr) / rec->snow_melt_divisor) / 360000.0;
      if (rain_on_snow) {
        const double ros = (pow4(T + 273.15) - pow4(273.15)) * 6.12e-10 + hp * 0.0125 * tr;
        if (ros > 0.0) {
          if (melt > 0.0) out.both_melts = 1;
          melt += ros / 1000.0;
        }
      }
      update_ati();
      d_hd = std::max(0.0, dtp / 6.0 * rec->nmf[i] * (std::min(old_ati, 0.0) - T));
      melt_mm = std::max(0.0, melt * 1000.0);
    }

    // Heat deficit and held liquid water of the pack, in mm.
    if (!rec->eb_snow && hour_complete) {
      const double plwhc = rec->plwhc[i];
      const double swe_mm = rec->swe[i] * 1000.0;
      const double d_hds = hp > 0.0 && T <= 0.0 ? std::min(T, 0.0) * hp / -40.0 : 0.0;
      double& ice = rec->snow_ice[i];
      // Ice is rebuilt from swe when none is recorded, and capped so that swe keeps room for the
      // liquid water the pack can hold.
      if (ice <= tiny) ice = (1.0 - plwhc) * swe_mm;
      if (rec->swe[i] <= 0.0) ice = 0.0;
      ice = std::min(ice, (1.0 - plwhc) * swe_mm);
      const double wc = ice * plwhc;
      double& hd = rec->heat_deficit[i];
      hd = std::max(0.0, hd + d_hd + d_hds);
      if (rec->swe[i] < tiny) hd = 0.0;
      double& liquid = rec->snow_liquid[i];
      // Water beyond what the pack can refreeze and hold. Refreezing hd turns it into ice, which
      // holds hd x plwhc more. With ice 100, plwhc 0.05, liquid 4, hd 2 and melt 6, the excess is
      // 6 + 4 - 5 - 2 - 0.1 = 2.9 mm, and 5 mm stays as liquid.
      const double excess = melt_mm + liquid - wc - hd - hd * plwhc;
      double out_mm = 0.0;
      if (excess >= 0.0) {
        out_mm = excess;
        liquid = wc;
        ice += hd;
        hd = 0.0;
      } else if (melt_mm + liquid - hd > 0.0) {
        // Enough water to clear the deficit but not to overfill the pack: the rest after
        // refreezing is held and nothing flows out.
        liquid = melt_mm + liquid - hd;
        ice += hd;
        hd = 0.0;
      } else {
        // Too little water to clear the deficit: the melt refreezes, lowering the deficit and
        // adding to the ice by the same amount.
        hd -= melt_mm;
        ice += melt_mm;
      }
      ice = std::max(0.0, ice - out_mm - liquid);
      if (hd < 0.0) out.negative_deficit = 1;
      outflow = out_mm / 1000.0;
    }
  }

  // The layered pack of the cell: its depth, permeability and porosity shape
  // the lag of the melt; its own outflow stays within the pack's bookkeeping.
  const bool pack_step = rec->eb_snow ? dth >= 0.99 : hour_complete;
  if (rec->snap_retention && rec->sn_stat && rec->wave && pack_step) {
    if (rec->swe[i] > 0.0) rec->sn_stat[i][ss_state_saved] = 0.0;
    const snowpack_report rep =
        snowpack_update(rec->sn_stat[i], rec->wave[i], rec->snow_step_seconds, r / 10.0, T, u, 0.0, 0.0);
    out.front_messages = rep.messages;
    out.front_overflow = rep.overflow;
  }

  // The melt leaves the snow water equivalent.
  if (T >= 0.0 && outflow > tiny) {
    rec->swe[i] -= outflow;
    if (rec->swe[i] < 0.0) {
      // Limits the outflow to the snow that was there: 0.003 m of swe and 0.005 m of outflow leave
      // swe at -0.002, so the outflow becomes 0.003 and swe 0.
      outflow += rec->swe[i];
      rec->swe[i] = 0.0;
    }
    // The outflow of an exhausted pack already holds its liquid water.
    if (rec->swe[i] <= tiny) rec->snow_liquid[i] = 0.0;
    if (outflow > tiny) {
      if (rec->eb_snow) {
        out.to_surface += outflow;
      } else if (hour_complete) {
        if (rec->varns_waves >= 1 && slots) {
          // Without the layered pack the depth assumes snow at a tenth of the density of water, so
          // 0.02 m of swe is 0.2 m deep. With it, depth and permeability come from sn_stat,
          // divided by 100.
          double depth = rec->swe[i] / 0.1, k = 19.98, porosity = 0.67;
          if (rec->snap_retention && rec->sn_stat) {
            depth = rec->sn_stat[i][2] / 100.0;
            k = rec->sn_stat[i][20] / 100.0;
            porosity = rec->sn_stat[i][10];
          }
          // swe is passed after the outflow has left it, so that a pack exhausted in this hour
          // sends its row to slot 0.
          out.lag_slots_used =
              melt_lag_distribution(slots, rec->varns_waves, rec->swe[i], outflow, depth, k, porosity);
          out.lagged += outflow;
          out.present = 1;
        } else {
          out.to_surface += outflow;
        }
      }
    }
  }
  if (rec->swe[i] > tiny) out.present = 1;
  if (rec->swe[i] <= 0.0) rec->snow_ice[i] = 0.0;
  return out;
}

// Allocates a missing array and leaves an existing one alone, since these arrays carry the snow
// state from one call to the next.
void make_sure(owning_array<double>& a, int n) {
  if (!a) a.alloc(n);
}

void write_melt_line(model_record* rec, int last_slots, double lagged) {
  if (!rec->total_snowmelt_file.is_open()) {
    // A failed open is remembered, so the warning appears once and later calls skip the file.
    if (rec->total_snowmelt_file_failed) return;
    if (!file_open("w", rec->total_snowmelt_file, std::string("totalsnowmelt.out"))) {
      rec->total_snowmelt_file_failed = 1;
      echo_message("Warning: totalsnowmelt.out cannot be written; the snow melt goes on without it.\n");
      return;
    }
  }
  const int n = rec->num_active_cells;
  // The swe and depth columns show one sample cell: cell 10, or the last cell of a smaller grid.
  const int c = std::min(10, n);
  std::fprintf(rec->total_snowmelt_file.stream, "%lf\t%lf\t%3.4lf\t%3.4lf\t%d\n",
               rec->snow_melt_to_surface, lagged, c > 0 ? rec->swe[c] : 0.0,
               c > 0 && rec->ov_depth ? rec->ov_depth[c] : 0.0, last_slots);
}

}  // namespace

// Spreads `melt` (m) over slots 1 to n of a cell's row, adding to what waits there, and returns n.
// The slot count is the time the melt takes through the pack, in hours.
int melt_lag_distribution(double* slots, int method, double swe, double melt, double depth,
                          double k, double porosity) {
  // Speed of the melt wave, which grows with the melt and the permeability. A zero, negative or
  // non-finite speed, as from a porosity of 0.05 or less, falls back to 0.001.
  double c = std::pow(melt, 2.0 / 3.0) * std::cbrt(k) * 3.0 / (porosity - 0.05);
  if (!(c > 0.0) || !std::isfinite(c)) c = 0.001;
  const double lag = depth / c;
  int n = lag_slots;
  // With melt 0.001, k 19.98 and porosity 0.67 the speed is about 0.131; a depth of 0.2 gives a
  // lag of 1.52 and so 2 slots. A lag of 1000 or more, or a non-finite one, keeps the full row.
  if (std::isfinite(lag) && lag >= 0.0 && lag < lag_slots) n = std::min(lag_slots, static_cast<int>(lag) + 1);
  // Weights of the shape over slots 1..n, scaled to put exactly the melt in.
  double sum = 0.0;
  const auto weight = [&](int s) -> double {
    switch (method) {
      case 1: return n - s + 1;
      case 3: return s;
      case 4: return 1.0;
      // Rises to the middle and falls to 0 at slot n: for n = 4 the weights are 1, 2, 1, 0. For n
      // = 1 the sum is 0, the loop below is skipped and slot 1 takes the whole melt.
      default: return s <= n / 2 ? s : n - s;
    }
  };
  for (int s = 1; s <= n; ++s) sum += weight(s);
  double given = 0.0;
  if (sum > 0.0)
    for (int s = 1; s < n; ++s) {
      const double part = melt * weight(s) / sum;
      slots[s] += part;
      given += part;
    }
  // The last slot takes the remainder instead of its weighted share, so round-off loses no water.
  // Method 1 with n = 4 splits 0.010 m into 0.004, 0.003, 0.002 and the remaining 0.001.
  slots[n] += std::max(0.0, melt - given);
  // With the pack practically gone nothing is left to delay the water: the row, older melt
  // included, moves to slot 0 for the next release.
  if (swe <= 0.00001) {
    for (int s = 1; s <= lag_slots; ++s) {
      slots[0] += slots[s];
      slots[s] = 0.0;
    }
  }
  return n;
}

double snow_lag_volume(const model_record* rec, bool land_only) {
  if (!rec->Melt_Vol) return 0.0;
  const double g2 = rec->gridsize * rec->gridsize;
  double v = 0.0;
  for (int i = 1; i <= rec->num_active_cells; ++i) {
    // `land_only` leaves out channel lake cells; cells of overland lakes still count.
    if (land_only && chan_lake_cell(rec, i)) continue;
    double cell = 0.0;
    for (int s = 0; s <= lag_slots; ++s) cell += rec->Melt_Vol[i][s];
    v += cell * g2;
  }
  return v;
}

// Prepares missing arrays and the shared values, runs melt_cell on each cell, then totals the
// results and writes the output line. Returns 1 while snow or lagged melt remains on some cell,
// else 0; apply_rain_step keeps that as snow_present, which decides whether it calls again.
int snow_melt_step(model_record* rec) {
  const int n = rec->num_active_cells;
  if (!rec->long_term || !rec->swe || n <= 0) return 0;
  if (!rec->ov_depth) rec->ov_depth.alloc(n);
  make_sure(rec->scf, n);
  for (auto* a : {&rec->snow_ati, &rec->heat_deficit, &rec->snow_liquid, &rec->snow_ice,
                  &rec->precip_acc, &rec->precip_acc_hours, &rec->acc_hours, &rec->hour_precip,
                  &rec->precip_cum, &rec->precip_hist[0], &rec->precip_hist[1],
                  &rec->precip_hist[2], &rec->precip_hist[3], &rec->precip_hist[4]})
    make_sure(*a, n);
  if (!rec->St_Event) rec->St_Event.alloc(n);
  if (!rec->eb_snow) {
    // Parameters the set-up did not fill take their defaults.
    const std::pair<owning_array<double>*, double> defaults[] = {
        {&rec->mf_max, 1.2}, {&rec->mf_min, 0.0}, {&rec->fr_use, 0.0}, {&rec->tipm, 0.2},
        {&rec->nmf, 0.2},    {&rec->fua, 0.18},  {&rec->plwhc, 0.05}};
    for (const auto& d : defaults)
      if (!*d.first) {
        d.first->alloc(n);
        d.first->fill(d.second);
      }
  }

  melt_call mc;
  mc.from_weather_step = rec->snow_melt_from_weather != 0;
  mc.dt = mc.from_weather_step ? rec->hmet_step_seconds : overland_interval_seconds(rec);
  // Written as a negated test so that a NaN interval takes the fallback as well as one of 0 or
  // less.
  if (!(mc.dt > 0.0)) mc.dt = mc.from_weather_step ? 3600.0 : rec->timestep;
  mc.dth = mc.dt / 3600.0;
  mc.hybrid = !rec->nwsrfs_snow && !rec->eb_snow;
  mc.raining_event = rec->in_event && rec->precip_state == 1;
  mc.cell_temps = (rec->hmet_ascii_flag || rec->orogvar_hmet) && rec->cell_air_temperature.data &&
                  rec->cell_air_temperature.n >= n;
  mc.olakes = rec->overland_lake_map_flag && rec->oland_lake_new;
  mc.intercept = rec->interception_coeff_flag != 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  // The added 1e-7 day, about 0.009 s, keeps round-off just before midnight from giving the
  // previous day.
  from_julian_date(rec->julian_time + 1e-7, year, month, day, hour, minute, second);
  mc.day_number = season_day(month, day);
  if (mc.day_number < 0) {
    echo_message("WE HAVE A PROBLEM WITH THE DATES!!!\n");
    mc.day_number = day;
  }

  // The parallel loop stores each cell's amounts here instead of summing them, and the serial loop
  // after it adds them in cell order, so the floating-point totals do not depend on the number of
  // threads.
  rec->snow_surface_cell.resize(static_cast<std::size_t>(n) + 1);
  rec->snow_slots_cell.resize(static_cast<std::size_t>(n) + 1);
  rec->snow_lag_cell.resize(static_cast<std::size_t>(n) + 1);
  double* to_surface = rec->snow_surface_cell.data();
  double* lagged = rec->snow_lag_cell.data();
  int* slots_used = rec->snow_slots_cell.data();
  int present = 0, long_hour = 0, negative = 0, both = 0, overflow = 0, messages = 0;
#pragma omp parallel for schedule(static) if (n >= 2048) \
    reduction(| : present, long_hour, negative, both, overflow) reduction(+ : messages)
  for (int i = 1; i <= n; ++i) {
    const cell_outcome o = melt_cell(rec, i, mc);
    rec->ov_depth[i] += o.to_surface;
    to_surface[i] = o.to_surface;
    lagged[i] = o.lagged;
    slots_used[i] = o.lag_slots_used;
    present |= o.present;
    long_hour |= o.long_hour;
    negative |= o.negative_deficit;
    both |= o.both_melts;
    overflow |= o.front_overflow;
    messages += o.front_messages;
  }
  const double g2 = rec->gridsize * rec->gridsize;
  double lag_volume = 0.0;
  for (int i = 1; i <= n; ++i) {
    rec->snow_melt_to_surface += to_surface[i] * g2;
    lag_volume += lagged[i] * g2;
    // Running in cell order, this leaves the slot count of the highest-numbered cell that spread
    // melt; with none, the earlier value stays.
    if (slots_used[i] > 0) rec->snow_last_lag_slots = slots_used[i];
  }
  if (long_hour)
    echo_message("\nTime Step Became Greater Than 1 hour in Snow Melt\nChanging dtp to 1.0 hour \n");
  if (negative) echo_message("\nThe Heat Deficit(s) are below 0, THIS IS A PROBLEM!!!\n");
  if (both) echo_message("ERROR, Can't have melting form non-precip and precip functions\n\n");
  // Messages are counted in the parallel loop and printed here, so that threads do not mix their
  // output.
  for (int k = 0; k < messages; ++k) std::fputs("error_code = 1", stdout);
  if (overflow && !rec->snow_front_overflow_warned) {
    rec->snow_front_overflow_warned = 1;
    echo_message(
        "Warning: a snowpack holds 51 wetting fronts; further melt joins the newest front.\n");
  }
  write_melt_line(rec, rec->snow_last_lag_slots, lag_volume);
  return present;
}
