// Channel and lake constituent arrays of a run: the per-constituent node
// tables (nutrient species borrow the nutrient object's stream rows), the
// pending masses of the source and sink steps, the lake and sediment-bound
// arrays, their starting values, and the channel constituent output file;
// around them, the nutrient object's stream and lake compartments. Called by
// the channel set-up; the start state by the channel start state.
#include <cstdio>
#include <string>
#include <vector>

#include "transport/chan_contam_network.h"
#include "transport/transport.h"

using namespace chan_contam_net;

namespace {

// The run and event totals share this list, so a new total in the struct needs an entry here to be
// allocated and cleared.
void totals_alloc(chan_mass_totals& t, int nc) {
  owning_array<double>* all[] = {
      &t.ov_in,       &t.point,        &t.gw,          &t.outlet,       &t.decay,
      &t.nsm_gain,    &t.nsm_loss,     &t.sed_exchange, &t.cleanup,     &t.lake_to_chan,
      &t.chan_to_lake, &t.lake_exchange, &t.lake_ov_in, &t.lake_point,   &t.lake_gw,
      &t.lake_precip, &t.lake_decay,   &t.lake_nsm_gain, &t.lake_nsm_loss, &t.lake_sed_exchange,
      &t.lake_cut,    &t.attached_in,  &t.attached_out, &t.lake_attached_in,
      &t.lake_attached_ov_in, &t.lake_cleanup, &t.lake_attached_settled};
  for (owning_array<double>* a : all) a->alloc(nc, "channel constituent totals");
}

// One table row per constituent: borrowed nutrient rows where the stream
// part has them (never freed here), own zero rows otherwise.
void add_table_rows(array2d<double>& table, int N, const std::vector<double*>& borrowed) {
  // Rows are appended in constituent order, so a null entry must still add a row; leaving it out
  // would shift the later constituents by one.
  for (double* row : borrowed) {
    if (row != nullptr) {
      double* list[2] = {nullptr, row};
      table.own_rows = 0;
      array2d_add_rows_from(N, 1, table, list);
    } else {
      array2d_add_rows(N, table, 1);
    }
  }
}

}  // namespace

static void chan_contam_totals_clear(chan_mass_totals& t, int nc) { totals_alloc(t, nc); }

// Builds the tables first, then the flat and lake arrays, then the starting values, and sets
// chan_contam_ready last. An early return leaves that flag untouched, and init_chan_contam_state
// and start_chan_contam_event do nothing without it. The nutrient object's stream part must
// already be allocated, since its rows are taken here.
void setup_chan_contam(model_record* rec) {
  if (!rec->chan_con_trans) return;
  const int NC = rec->num_constituents;
  const int N = rec->link_node_size;
  const int L = rec->num_lakes > 0 ? rec->num_lakes : 0;
  if (N < 1) {
    std::printf("Error: Attempting to allocate array of size 0\n");
    return;
  }
  // Rows of the three tables, in constituent order.
  nsm_st_part* st = rec->nsm_object ? &rec->nsm_object->st : nullptr;
  std::vector<double*> conc_rows, mass_rows, disp_rows;
  int water = 0;
  for (int c = 1; c <= NC; ++c) {
    double* cr = nullptr;
    double* mr = nullptr;
    double* dr = nullptr;
    // Constituents of type 2 take the nutrient species in the order they appear. Types 2, 1, 2
    // give constituent 1 species 0, constituent 2 a row of its own and constituent 3 species 1.
    // Once nsm_water_species are used up, further ones get their own rows.
    if (rec->constituent_type[c] == 2 && st != nullptr && water < nsm_water_species) {
      nsm_species& s = st->species[water];
      // A row too short for all nodes is left null, which gives the constituent its own row; the
      // species still counts as used.
      if (s.conc.data && s.conc.n >= N) cr = s.conc.data;
      if (s.mass.data && s.mass.n >= N) mr = s.mass.data;
      // All species share this one dispersion row, so a value set through one constituent shows in
      // the others.
      if (static_cast<int>(st->dispersion.size()) > N) dr = st->dispersion.data();
      ++water;
    }
    conc_rows.push_back(cr);
    mass_rows.push_back(mr);
    disp_rows.push_back(dr);
  }
  if (rec->stream_conc.n == 0) add_table_rows(rec->stream_conc, N, conc_rows);
  if (rec->stream_mass.n == 0) add_table_rows(rec->stream_mass, N, mass_rows);
  if (rec->chan_disp_rows.n == 0) add_table_rows(rec->chan_disp_rows, N, disp_rows);

  // alloc takes the highest index, not the count. Rows 0..NC hold N + 1 slots each, so with NC 2
  // and N 10 the last slot is 2 * 11 + 10 = 32, which matches the stride used by row().
  const int flat_size = (NC + 1) * (N + 1) - 1;
  struct named {
    owning_array<double>* a;
    const char* name;
  };
  const named flat_arrays[] = {
      {&rec->chan_nsm_source, "chan_nsm_source"},   {&rec->q_node_mass, "q_node_mass"},
      {&rec->chan_point_mass_flux, "chan_point_mass_flux"}, {&rec->conc_qlat, "conc_qlat"},
      {&rec->chan_qlat_mass, "chan_qlat_mass"},     {&rec->chan_point_conc, "chan_point_conc"},
      {&rec->chan_decay_rate, "chan_decay_rate"},   {&rec->chan_disp, "chan_disp"},
      {&rec->chan_mass, "chan_mass"},               {&rec->chan_gw_mass, "chan_gw_mass"},
      {&rec->dissolved_chan_flux, "dissolved_chan_flux"}};
  for (const named& n : flat_arrays) n.a->alloc(flat_size, n.name);
  // The overland-channel exchange adds its grams straight into these rows.
  rec->chan_qlat_mass_row_list.assign(NC + 1, nullptr);
  // These pointers reach into chan_qlat_mass, so they are taken after its allocation and have to
  // be rebuilt if it is ever allocated again.
  for (int c = 1; c <= NC; ++c) rec->chan_qlat_mass_row_list[c] = row(rec->chan_qlat_mass, rec, c);
  rec->chan_qlat_mass_rows = rec->chan_qlat_mass_row_list.data();
  if (rec->stream_loss || rec->lake_loss_flag) rec->qriv_mass.alloc(NC, N, "qriv_mass");
  // Seepage of each grid-stream entry, booked by the routed seepage.
  if (rec->stream_loss && rec->num_stream_cells > 0)
    rec->gst_gw_exchange_vol.alloc(rec->num_stream_cells,
                                   rec->gst_max_nodes > 0 ? rec->gst_max_nodes : 1,
                                   "gst_gw_exchange_vol");
  owning_array<double>* per_constituent[] = {
      &rec->chan_outlet_mass,   &rec->lake_nsm_total,
      &rec->GLOBAL_NSM_MASS_IN, &rec->GLOBAL_NSM_MASS_OUT, &rec->chan_mass_run_init,
      &rec->lake_mass_run_init, &rec->chan_mass_error,    &rec->lake_mass_error,
      &rec->chan_attached_final, &rec->chan_partition_coef, &rec->chan_event_error,
      &rec->lake_event_error};
  for (owning_array<double>* a : per_constituent) a->alloc(NC, "channel constituent totals");
  // The global totals (rain on the lakes among them) live with the overland tables.
  ensure_ov_constituent_tables(rec);
  totals_alloc(rec->chan_run_totals, NC);
  totals_alloc(rec->chan_event_totals, NC);
  chan_route_arrays(rec);

  // Output file: opened, never written.
  file_handle& out = rec->chan_contam_out_file;
  // A file that cannot be opened ends the set-up here, before the lake and sediment arrays are
  // made and the ready flag is set.
  if (!rec->chan_contam_out_name.empty() && !out.is_open()) {
    std::string name = rec->chan_contam_out_name;
    if (!file_open("w", out, name)) {
      fail_input(4000, "Can't open %s to write channel contam data \n",
                 rec->chan_contam_out_name.c_str());
      return;
    }
  }

  if (rec->chan_lake_flag) {
    owning_array2d<double>* lake_arrays[] = {
        &rec->lake_conc,        &rec->lake_mass,          &rec->lake_nsm_source,
        &rec->lake_decay_coef,  &rec->lake_chan_inflow_mass, &rec->lake_ov_inflow_mass,
        &rec->lake_point_mass,  &rec->lake_decay_mass,    &rec->lake_precip_mass,
        &rec->lake_gw_mass,     &rec->lake_chan_outflow_mass, &rec->lake_chan_exchange_mass};
    for (owning_array2d<double>* a : lake_arrays) a->alloc(NC, L, "lake constituents");
    if (rec->lake_precip_vol.data() == nullptr) rec->lake_precip_vol.alloc(L, "lake_precip_vol");
    rec->lake_seepage_volume.alloc(rec->num_active_cells, "lake_seepage_volume");
    if (rec->lake_loss_flag == 1 && rec->qriv_mass.data() == nullptr)
      rec->qriv_mass.alloc(NC, N, "qriv_mass");
  }
  if (rec->sediment_contam) {
    const int S = rec->sed_options.num_sed > 0 ? rec->sed_options.num_sed : 1;
    rec->chan_tot_node_mass.alloc(NC, N, "chan_tot_node_mass");
    rec->chan_node_fraction_dissolved.alloc(flat_size, "chan_node_fraction_dissolved");
    rec->chan_node_sed_source_mass.alloc(flat_size, "chan_node_sed_source_mass");
    rec->attached_chan_flux.alloc(NC, N, "attached_chan_flux");
    rec->chan_qlat_sed_mass.alloc(NC, N, S, "chan_qlat_sed_mass");
    rec->chan_sed_contam_node_conc.alloc(NC, N, S, "chan_sed_contam_node_conc");
    rec->chan_sed_fract_attached.alloc(NC, N, S, "chan_sed_fract_attached");
    rec->sed_move_out.alloc(N, "sed_move_out");
    rec->sed_move_in.alloc(N, "sed_move_in");
    for (int c = 1; c <= NC; ++c) {
      // Everything counts as dissolved at the start, which is why init_chan_contam_state can copy
      // the node mass straight into chan_tot_node_mass.
      double* fd = row(rec->chan_node_fraction_dissolved, rec, c);
      for (int k = 0; k <= N; ++k) fd[k] = 1.0;
    }
    if (rec->chan_lake_flag) {
      owning_array2d<double>* lake_sed[] = {&rec->ov_lake_sed_source, &rec->chan_lake_sed_source,
                                            &rec->lake_tot_mass, &rec->lake_settled_sed_mass,
                                            &rec->lake_sed_contam_source,
                                            &rec->lake_fraction_dissolved};
      for (owning_array2d<double>* a : lake_sed) a->alloc(NC, L, "lake sediment constituents");
      rec->lake_sed_contam_conc.alloc(NC, L, S, "lake_sed_contam_conc");
      rec->lake_sed_fract_attached.alloc(NC, L, S, "lake_sed_fract_attached");
      rec->lake_fraction_dissolved.fill(1.0);
    }
    // Channel partition coefficient, L/kg (no input changes it).
    for (int c = 1; c <= NC; ++c) rec->chan_partition_coef[c] = 0.5;
  }

  // Starting values.
  const double rate = rec->chan_decay_coef / 86400.0;
  for (int l = 1; l <= rec->num_links; ++l) {
    const int t = rec->ltype[l];
    if (structure_link(t)) continue;
    if (t & 32) {
      const int lake = rec->lake2link.data() ? rec->lake2link[l] : 0;
      // A link without a valid lake number is passed over, because the number indexes the lake
      // tables below.
      if (!rec->chan_lake_flag || lake < 1 || lake > L) continue;
      for (int c = 1; c <= NC; ++c) {
        rec->lake_conc[c][lake] = rec->init_chan_conc;
        // Mass follows from the volume at set-up time, so lake_volume must be filled before this
        // runs; concentration 2 in a volume of 5000 gives 10000.
        rec->lake_mass[c][lake] = rec->init_chan_conc * rec->lake_volume[lake];
        rec->lake_decay_coef[c][lake] = rate;
      }
      continue;
    }
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const int k = flat(rec, l, j);
      for (int c = 1; c <= NC; ++c) {
        row(rec->chan_decay_rate, rec, c)[k] = rate;
        if (double* d = rec->chan_disp_rows.row(c)) d[k] = rec->chan_disp_coef;
        // Every node starts at the card's concentration; the start state
        // clears the dry ones once flow areas exist.
        if (double* cr = rec->stream_conc.row(c)) cr[k] = rec->init_chan_conc;
      }
    }
  }
  // Lake masses enter the run's starting balance here and the channel's in init_chan_contam_state,
  // both divided by 1000: a lake mass of 10000 adds 10. GLOBAL_MASS_INIT is added to rather than
  // set, so a second call would count the lakes twice.
  if (rec->chan_lake_flag && L > 0) {
    for (int c = 1; c <= NC; ++c) {
      double m = 0.0;
      for (int lake = 1; lake <= L; ++lake) m += rec->lake_mass[c][lake] / 1000.0;
      if (c <= rec->GLOBAL_MASS_INIT.n) rec->GLOBAL_MASS_INIT.data[c] += m;
      rec->lake_mass_run_init[c] = m;
    }
  }
  rec->chan_contam_ready = 1;
}

// Turns the starting concentrations into node masses, which needs the flow areas and the tables of
// setup_chan_contam. It writes through the table rows, so borrowed nutrient rows receive the
// values too.
void init_chan_contam_state(model_record* rec) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  const int NC = rec->num_constituents;
  for (int c = 1; c <= NC; ++c) {
    double* cr = rec->stream_conc.row(c);
    double* mr = rec->stream_mass.row(c);
    if (!cr || !mr) continue;
    double total = 0.0;
    for (int l = 1; l <= rec->num_links; ++l) {
      if (!ordinary_link(rec->ltype[l])) continue;
      for (int j = 1; j <= rec->nx[l]; ++j) {
        const int k = flat(rec, l, j);
        const double V = rec->stream_area[j][l] * rec->link_dx[l];
        // Must come before the mass is formed, so that the dry node gets zero mass as well. A wet
        // node with concentration 2, area 3 and dx 100 gets 600 and adds 0.6 to the stored
        // starting mass.
        if (!(rec->stream_area[j][l] > 1e-16)) cr[k] = 0.0;  // a dry node starts clean
        mr[k] = cr[k] * V;
        total += mr[k];
        if (rec->sediment_contam && rec->chan_tot_node_mass.data())
          rec->chan_tot_node_mass[c][k] = mr[k];
      }
    }
    rec->chan_mass_run_init[c] = total / 1000.0;
    if (c <= rec->GLOBAL_MASS_INIT.n) rec->GLOBAL_MASS_INIT.data[c] += total / 1000.0;
    // The dissolved fraction starts at 1, so the total lake mass equals the dissolved mass set by
    // setup_chan_contam.
    if (rec->sediment_contam && rec->chan_lake_flag && rec->lake_tot_mass.data())
      for (int lake = 1; lake <= rec->num_lakes; ++lake)
        rec->lake_tot_mass[c][lake] = rec->lake_mass[c][lake];
  }
}

// Only the event totals start over; the run totals are left alone. Clearing is done by allocating
// again, so it relies on alloc handing back zeros.
void start_chan_contam_event(model_record* rec) {
  if (!rec->chan_con_trans || !rec->chan_contam_ready) return;
  chan_contam_totals_clear(rec->chan_event_totals, rec->num_constituents);
}

// The order follows from who needs what: the nutrient stream part is allocated first because
// setup_chan_contam borrows its rows, and the nutrient set-up comes after because it takes
// chan_nsm_source and lake_nsm_source, which setup_chan_contam allocates. Without nutrients only
// the constituent arrays are made.
void setup_chan_constituents(model_record* rec) {
  nsm_data* nsm = rec->nutrients ? rec->nsm_object : nullptr;
  const double* partition = rec->project_options.soil_nutrient_constants.get();
  const double water_temp = rec->project_options.water_temp;
  const double pH = rec->project_options.chan_ph;
  const bool lakes = rec->chan_lake_flag != 0;
  // Sized before the constituent tables, which take the species rows.
  if (nsm != nullptr) {
    nsm_st_alloc(rec->maxnodes, rec->num_links, nsm->st, rec->stream_area.data(),
                 rec->link_dx.data(), rec->chan_depth.data(), rec->bel.data(), partition, water_temp);
    if (lakes)
      nsm_lake_alloc(rec->num_lakes, nsm->lake, rec->lake_volume.data(), partition, water_temp);
  }
  setup_chan_contam(rec);
  // setup_chan_contam returns nothing, so status.fatal is how a failure there is noticed; going on
  // could hand the nutrient set-up a lake source array that was not allocated.
  if (nsm == nullptr || status.fatal) return;
  nsm_st_setup(rec->maxnodes_plus1, rec->num_links + 1, nsm->st, rec->nx.data(), rec->ltype.data(),
               rec->first_nsm_index, &rec->chan_nsm_source, nsm, pH);
  if (lakes)
    nsm_lake_setup(nsm, nsm->lake, rec->num_lakes, &rec->lake_nsm_source, rec->num_links,
                   rec->ltype.data(), rec->lake2link.data(), pH);
  read_aq_env_st_map(rec, nsm->aq_env);
  if (status.fatal) return;
  assign_st_nsm_params(nsm, rec);
  nsm_lake_take_routed(rec);
}
