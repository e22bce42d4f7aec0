// The soil constituent column of every cell at the soil step's interval: the
// layer water contents, the dissolved and sorbed parts of each layer's mass,
// decay of the dissolved part, what the surface steps sent down (infiltration,
// drying cells) and took up (land transfer), the movement of dissolved mass
// between the layers with the soil water, the exchange with groundwater below
// and, where groundwater exfiltrates, with the surface above; then the soil
// totals. Runs on the main thread.
#include <algorithm>
#include <cmath>

#include "run/model_record.h"
#include "run/run.h"
#include "transport/transport.h"

namespace {

// Advances work copies of the soil masses one constituent at a time, then writes them back.
// soil_contam_step checks the schedule, refreshes the water contents, loads the work arrays and
// sets the dissolved fractions, which soil_layer_decay and soil_layer_leach read, so decay and
// then leaching come after that. Both add grams to per-constituent accumulators, which the step
// books as kilograms and resets. The marks of used soil water move only after the constituent
// loop, because the constituents share the same fluxes. Between steps, soil_pending_of reads the
// surface amounts still waiting, without changing them.
constexpr double tiny = 1e-16;
constexpr double particle_density = 2.65;  // t/m3 of the soil grains

// Grams over kilograms of grains, times 1000, gives mg/kg. With porosity 0.4, 0.1 m and 100 m2 the
// grains weigh 15900 kg, so 159 g gives 10. A layer without grains or thickness gives 0 instead of
// dividing by zero.
double layer_conc(double mass, double porosity, double thickness, double area) {
  const double soil = (1.0 - porosity) * thickness * particle_density * 1000.0 * area;
  return soil > 0.0 ? mass / soil * 1000.0 : 0.0;
}

bool overland_lake(const model_record* rec, int i) {
  return rec->overland_lake_map_flag && rec->oland_lake_new != nullptr && rec->oland_lake_new[i] > 0;
}

// Increase of a cumulative soil-water flux since the soil step last used it, cm.
double flux_since(const owning_array<double>& cumulative, const owning_array<double>& used, int i) {
  // A flux array that was never allocated counts as no flow.
  if (cumulative == nullptr) return 0.0;
  return cumulative[i] - used[i];
}

}  // namespace

// Explicit first-order loss from the dissolved part only, so soil_work_fd must already be set for
// this layer. At 1e-5 per second over 3600 s, 80 g dissolved loses 2.88 g.
void soil_layer_decay(model_record* rec, int i, int k, int c, double dt, const soil_column_view& col) {
  double& mass = rec->soil_work_mass[i][k];
  const double dm = rec->soil_work_fd[i][k] * mass;
  // The cap matters once rate times dt exceeds 1, when the explicit formula would remove more than
  // is dissolved.
  const double loss = std::min(rec->soil_decay[c][i] * dm * dt, dm);
  // With static concentrations the loss is still booked below, but the layer keeps its mass.
  if (!rec->soil_static_conc) {
    mass -= loss;
    rec->soil_work_conc[i][k] =
        layer_conc(mass, col.porosity[k], col.thickness[k], rec->gridsize * rec->gridsize);
  }
  if (loss > 0.0) rec->soil_decay_dmt[c] += loss;
}

// Interface k lies under layer k, with 0 at the surface and L at the column bottom; positive F is
// downward. F first holds water and is then overwritten with grams, computed from the masses
// before any movement, so mass crosses at most one interface per step.
void soil_layer_leach(model_record* rec, int c) {
  const int n = rec->num_active_cells;
  const double area = rec->gridsize * rec->gridsize;
  const int type = rec->constituent_type[c];
  const bool nutrient = type == 2 || type == 3;
  int gw_row = c;
  // Groundwater concentrations are looked up under the water species paired with this soil
  // species; -1 means no partner, and then groundwater brings in no mass.
  if (nutrient) gw_row = rec->first_nsm_index > 0 ? nsm_partner(c, rec->first_nsm_index, 0) : -1;
  for (int i = 1; i <= n; ++i) {
    if (overland_lake(rec, i) || ov_contam_lake_cell(rec, i)) continue;
    const soil_column_view col = soil_column_of(rec, i);
    const int L = col.layers;
    if (L < 1) continue;
    double* m = rec->soil_work_mass[i];
    const double* fd = rec->soil_work_fd[i];
    if (rec->sediment_contam && rec->sed_soil_mass_acc.row(c) != nullptr) {
      double& s = rec->sed_soil_mass_acc[c][i];
      // Eroded sorbed mass is negative here. If the layer holds 5 g and 8 g was eroded, it is set
      // to 0 and the 3 g shortfall is booked as cleared mass.
      if (std::fabs(s) > tiny) m[1] += s;
      if (m[1] < -tiny) {
        rec->soil_cleared_dmt[c] -= m[1];
        m[1] = 0.0;
      }
    }
    // Layer water depths (m) and the water through each interface.
    double W[4] = {}, F[4] = {};
    const bool exfil = rec->water_table_flag && rec->yes_exfil != nullptr && rec->yes_exfil[i] == 1 &&
                       rec->soil_exfil_vol != nullptr;
    // Plain Green-Ampt has only a surface moisture, so just W[1] is set and F stays 0: no mass
    // moves between layers in this mode.
    if (rec->green_ampt && !rec->inf_redist && !rec->inf_layered_soil) {
      W[1] = (rec->surface_soil_moisture != nullptr ? rec->surface_soil_moisture[i] : 0.0) *
             rec->soil_contam_depth / 100.0;
    } else {
      for (int k = 1; k <= L; ++k) W[k] = rec->contam_layer_theta[i][k] * col.thickness[k];
      // For nutrients F stays 0 too, so their layers change here only through the pending surface
      // and sediment amounts.
      if (!nutrient) {
        if (exfil) {
          // One volume in m3 rises through the whole column, hence the same negative value at each
          // interface.
          for (int k = 0; k <= L; ++k) F[k] = -rec->soil_exfil_vol[i];
        } else {
          // Centimetres to metres. Unlike the exfiltration volume, this is a depth, so the area is
          // multiplied in later.
          const double f12 = flux_since(rec->layer1_outflow, rec->soil_layer1_outflow_used, i) / 100.0;
          const double fout = flux_since(rec->layer2_outflow, rec->soil_layer2_outflow_used, i) / 100.0;
          if (L == 1) {
            F[1] = fout;
          } else {
            const bool no_lower =
                rec->inf_redist && rec->soil_moist_depth - rec->soil_contam_depth <= tiny;
            F[1] = no_lower ? 0.0 : f12;
            // Layers 1 and 2 then both lie above the interface that f12 describes, so the same
            // water crosses both of their undersides.
            if (L == 3) F[2] = f12;
            F[L] = fout;
          }
        }
      }
    }
    // Mass through the interfaces: each layer passes on at most its dissolved mass.
    double cw[4] = {};
    // Dissolved grams per m3 of pore water; a dry layer gets 0 and so passes nothing on.
    for (int k = 1; k <= L; ++k) cw[k] = W[k] > tiny ? m[k] * fd[k] / (W[k] * area) : 0.0;
    if (!exfil) {
      for (int k = 1; k <= L; ++k) {
        // With 5 g dissolved in 0.02 m of water over 100 m2, the concentration is 2.5 g/m3: 0.005
        // m carries 1.25 g, while 0.03 m would carry 7.5 g and is cut to 5 g.
        F[k] = cw[k] * F[k] * area;
        const double dissolved = std::max(m[k] * fd[k], 0.0);
        if (F[k] > dissolved) F[k] = dissolved;
      }
    } else {
      for (int k = 0; k < L; ++k) {
        // Rising water carries the concentration of the layer below the interface. F[L] is left as
        // a volume for the groundwater concentration to be applied after the loop.
        F[k] = cw[k + 1] * F[k];
        const double dissolved = std::max(m[k + 1] * fd[k + 1], 0.0);
        if (-F[k] > dissolved) F[k] = -dissolved;
      }
      const double cg = gw_row > 0 && rec->gw_conc.row(gw_row) != nullptr ? rec->gw_conc[gw_row][i] : 0.0;
      F[L] = cg * F[L];
      rec->soil_surface_out_acc[c][i] -= F[0];
    }
    // Booked before the static check, so the bottom exchange is counted even when the layer masses
    // are held.
    if (F[L] <= 0.0) rec->soil_gw_dmt[c] -= F[L];
    else rec->soil_leach_dmt[c] += F[L];
    if (rec->soil_static_conc) continue;
    m[1] = m[1] - rec->soil_uptake_acc[c][i] + rec->soil_infil_acc[c][i];
    for (int k = 1; k <= L; ++k) {
      // Net gain is inflow from above minus outflow below: with F of 0, 1.25 and 0.5, layer 1
      // loses 1.25 g and layer 2 gains 0.75 g.
      m[k] += F[k - 1] - F[k];
      rec->soil_work_conc[i][k] = layer_conc(m[k], col.porosity[k], col.thickness[k], area);
    }
  }
}

soil_column_view soil_column_of(const model_record* rec, int i) {
  soil_column_view col;
  if (rec->inf_layered_soil) {
    col.layers = soil_column_geometry(rec, i, col.thickness);
    const soil_type_entry* st =
        rec->soiltype != nullptr ? rec->soil_type_record.at(rec->soiltype[i]) : nullptr;
    const double p1 = st != nullptr ? st->value[7] : 0.0;
    const double p2 = st != nullptr ? st->value[8] : 0.0;
    // Only the bottom layer takes the second porosity; three layers get p1, p1, p2. Without a soil
    // type record both are 0.
    for (int k = 1; k <= col.layers; ++k) col.porosity[k] = k == col.layers ? p2 : p1;
    return col;
  }
  col.layers = rec->soil_contam_layers;
  for (int k = 1; k <= col.layers && k <= 3; ++k) {
    col.thickness[k] = k <= rec->soil_layer_thickness.size() ? rec->soil_layer_thickness.data[k] : 0.0;
    col.porosity[k] = rec->phi != nullptr ? rec->phi[i] : 0.0;
  }
  return col;
}

// Sums grams over the cells into kilograms. Uptake of 3000 g in one cell and -1000 g in another
// gives drawn_up 2, from_soil 3 and to_soil 1. Missing or shorter rows add nothing.
soil_pending_mass soil_pending_of(const model_record* rec, int c) {
  soil_pending_mass p;
  const int n = rec->num_active_cells;
  const double* sent = rec->soil_infil_acc.row(c);
  const double* drawn = rec->soil_uptake_acc.row(c);
  for (int i = 1; i <= n; ++i) {
    if (sent != nullptr && i <= rec->soil_infil_acc.row_length) p.infiltrated += sent[i] / 1000.0;
    if (drawn != nullptr && i <= rec->soil_uptake_acc.row_length) {
      const double up = drawn[i] / 1000.0;
      p.drawn_up += up;
      // Split by cell as the soil step books it.
      if (up > 0.0) p.from_soil += up;
      else p.to_soil -= up;
    }
  }
  if (rec->sediment_contam) {
    const double* exchanged = rec->sed_soil_mass_acc.row(c);
    for (int i = 1; exchanged != nullptr && i <= n && i <= rec->sed_soil_mass_acc.row_length; ++i)
      p.sediment += exchanged[i] / 1000.0;
  }
  return p;
}

void soil_contam_step(model_record* rec) {
  if (!rec->soil_con_trans || !schedule_due(rec, rec->soil_contam_next_time)) return;
  ensure_ov_constituent_tables(rec);
  const int n = rec->num_active_cells;
  const int nc = rec->num_constituents;
  // Interval to the millisecond, as the other constituent sub-steps measure it.
  const double dt =
      std::round((rec->julian_time - rec->soil_contam_last_time) * 86400.0 * 1000.0) / 1000.0;
  if (rec->soil_work_mass == nullptr) {
    rec->soil_work_mass.alloc(n, 3, "soil_work_mass");
    rec->soil_work_conc.alloc(n, 3, "soil_work_conc");
    rec->soil_work_fd.alloc(n, 3, "soil_work_fd");
  }

  // Must come before the constituent loop: the dissolved fractions and the layer water depths both
  // use contam_layer_theta.
  refresh_soil_theta(rec);

  // Nutrient clock of the soil step.
  if (rec->nsm_object != nullptr && schedule_due(rec, rec->nsm_soil_next_time)) {
    rec->nsm_soil_interval = dt;
    rec->nsm_soil_last_time = rec->julian_time;
    rec->nsm_soil_next_time =
        rec->julian_time + rec->et_interval_days * rec->project_options.soil_kinetics_timestep_factor;
  }

  for (int c = 1; c <= nc; ++c) {
    double** mass = rec->soil_mass.plane(c);
    double** conc = rec->soil_conc.plane(c);
    double** frac = rec->soil_frac_dissolved.plane(c);
    if (mass == nullptr || conc == nullptr || frac == nullptr) continue;
    const int type = rec->constituent_type[c];
    for (int i = 1; i <= n; ++i) {
      const soil_column_view col = soil_column_of(rec, i);
      for (int k = 1; k <= col.layers; ++k) {
        rec->soil_work_mass[i][k] = mass[i][k];
        rec->soil_work_conc[i][k] = conc[i][k];
        if (type == 1) {
          const double theta = rec->contam_layer_theta[i][k];
          const double porosity = rec->inf_layered_soil ? rec->contam_layer_thetas[i][k]
                                                        : (rec->phi != nullptr ? rec->phi[i] : 0.0);
          // Sorption capacity relative to water, from the grain density in kg/m3. With theta 0.3,
          // porosity 0.4 and Kd 1 it is 1.59, so the dissolved fraction is 0.3 / 1.89, about 0.16.
          const double sorbing = (1.0 - porosity) * rec->soil_kd[c][i] * 2650.0 / 1000.0;
          const double fd = theta + sorbing > 0.0 ? theta / (theta + sorbing) : 1.0;
          rec->soil_work_fd[i][k] = fd;
          frac[i][k] = fd;
          soil_layer_decay(rec, i, k, c, dt, col);
        } else {
          // Other types are treated as fully dissolved and skip this decay.
          rec->soil_work_fd[i][k] = 1.0;
          frac[i][k] = 1.0;
        }
      }
    }
    soil_layer_leach(rec, c);

    for (int i = 1; i <= n; ++i) {
      const soil_column_view col = soil_column_of(rec, i);
      double land = 0.0;
      for (int k = 1; k <= col.layers; ++k) {
        double m = rec->soil_work_mass[i][k];
        double cc = rec->soil_work_conc[i][k];
        // Uptake can exceed what layer 1 holds. The negative mass is raised to 0 and the amount
        // added is booked, so the budget can account for it.
        if (m < 0.0) {
          rec->soil_cleared_dmt[c] -= m;
          m = 0.0;
          cc = 0.0;
        }
        mass[i][k] = m;
        conc[i][k] = cc;
        land += m;
      }
      rec->ov_land_mass[c][i] = land;
      const double up = rec->soil_surface_out_acc[c][i];
      // Handed to the overland side in grams, on top of what is still pending there; the run and
      // event totals take kilograms.
      rec->exfil_mass_acc[c][i] += up;
      rec->soil_mass_exfil[c] += up / 1000.0;
      rec->event_soil_totals[evt_soil_exfil][c] += up / 1000.0;
      rec->soil_surface_out_acc[c][i] = 0.0;
      const double infil = rec->soil_infil_acc[c][i] / 1000.0;
      rec->event_soil_totals[evt_soil_infil][c] += infil;
      rec->soil_mass_infil[c] += infil;
      const double uptake = rec->soil_uptake_acc[c][i] / 1000.0;
      // Split by sign in each cell, matching soil_pending_of: positive left the soil, negative was
      // given back and is booked as a positive amount.
      if (uptake > 0.0) rec->event_soil_totals[evt_soil_uptake][c] += uptake;
      else rec->event_soil_uptake_out[c] -= uptake;
      rec->SOIL_UPTAKE_MASS[c] += uptake;
      rec->soil_infil_acc[c][i] = 0.0;
      rec->soil_uptake_acc[c][i] = 0.0;
      if (rec->sediment_contam && rec->sed_soil_mass_acc.row(c) != nullptr) {
        const double s = rec->sed_soil_mass_acc[c][i] / 1000.0;
        rec->SED_SOIL_MASS[c] += s;
        rec->event_soil_totals[evt_soil_sed][c] += s;
        rec->sed_soil_mass_acc[c][i] = 0.0;
      }
    }
    const double leached = rec->soil_leach_dmt[c] / 1000.0;
    rec->SOIL_MASS_LEACHED[c] += leached;
    rec->GLOBAL_MASS_OUT[c] += leached;
    rec->event_soil_totals[evt_soil_leached][c] += leached;
    const double gw = rec->soil_gw_dmt[c] / 1000.0;
    rec->SOIL_GW_MASS_IN[c] += gw;
    rec->event_soil_totals[evt_soil_gw_in][c] += gw;
    const double decay = rec->soil_decay_dmt[c] / 1000.0;
    rec->SOIL_MASS_DECAY[c] += decay;
    rec->event_soil_totals[evt_soil_decay][c] += decay;
    rec->GLOBAL_MASS_DECAY[c] += decay;
    rec->SOIL_MASS_CLEARED[c] += rec->soil_cleared_dmt[c] / 1000.0;
    // Emptied once booked, or the next step would count the same grams again.
    rec->soil_leach_dmt[c] = rec->soil_gw_dmt[c] = rec->soil_decay_dmt[c] = 0.0;
    rec->soil_cleared_dmt[c] = 0.0;
  }

  // Every constituent has seen this interval's soil water: start the next one.
  for (int i = 1; i <= n; ++i) {
    // Moving these marks inside the constituent loop would leave later constituents with no flux.
    if (rec->layer1_outflow != nullptr) rec->soil_layer1_outflow_used[i] = rec->layer1_outflow[i];
    if (rec->layer2_outflow != nullptr) rec->soil_layer2_outflow_used[i] = rec->layer2_outflow[i];
  }
  if (rec->soil_exfil_vol != nullptr) rec->soil_exfil_vol.fill(0.0);
  rec->soil_contam_last_time = rec->julian_time;
  // The next soil step falls due together with the next evapotranspiration time.
  rec->soil_contam_next_time = rec->et_next_time;
}
