// Sizing of the overland and soil constituent tables of the record: the
// per-constituent rows follow the registered constituents, the per-cell work
// vectors are made once.
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Only the shortfall is appended, so running totals in the existing rows survive: a list of 3 with
// want 5 gains two zeros, and a second call adds nothing. A list longer than want is never cut.
void grow_list(array1d<double>& l, int want) {
  if (l.size() < want) array1d_append(l, want - l.size(), 0.0);
}

void grow_rows(array2d<double>& t, int want, int cells) {
  if (t.size() < want) array2d_add_rows(cells, t, want - t.size());
}

// Only the plane count is compared, so planes already made keep their cell and class extents even
// if those counts change later.
void grow_planes(array3d<double>& t, int want, int cells, int classes) {
  if (t.size() < want) array3d_add_planes_filled(classes, cells, t, want - t.size(), 0.0);
}

// Allocates once, on null; a later call with another n leaves the array at its first size.
void ensure(owning_array<double>& a, int n) {
  if (a == nullptr) a.alloc(n);
}

}  // namespace

// The exchange and transport steps both call this before they touch the tables, so it must be
// harmless to repeat.
void ensure_ov_constituent_tables(model_record* rec) {
  const int n = rec->num_active_cells;
  const int nc = rec->num_constituents;
  // Solver scratch stands here beside state that outlives a step, such as ov_depth_old, which the
  // next rain load reads; refilling on every call would lose it.
  owning_array<double>* cells[] = {
      &rec->ade_conc_work,  &rec->ade_mass_work, &rec->ade_disp_work, &rec->ade_source_work,
      &rec->ade_disp_face,  &rec->ade_adv_face,  &rec->ade_disp_corr, &rec->ade_adv_corr,
      &rec->ade_mass_pred,  &rec->ade_conc_pred, &rec->ade_cleared,   &rec->ade_lake_flux,
      &rec->ov_face_q_x,    &rec->ov_face_q_y,   &rec->ov_depth_old,  &rec->infil_vol_cell,
      &rec->soil_layer1_outflow_used, &rec->soil_layer2_outflow_used};
  for (owning_array<double>* a : cells) ensure(*a, n);
  const int sed_classes = rec->sed_options.num_sed;
  // The first array's null test stands for all six, so they have to be allocated together.
  if (rec->sediment_contam && sed_classes > 0 && rec->ov_vol_sed_susp == nullptr) {
    rec->ov_vol_sed_susp.alloc(n, sed_classes, "ov_vol_sed_susp");
    rec->ov_sed_vol_qsx.alloc(n, sed_classes, "ov_sed_vol_qsx");
    rec->ov_sed_vol_qsy.alloc(n, sed_classes, "ov_sed_vol_qsy");
    rec->ov_sed_outlet_vol.alloc(sed_classes, "ov_sed_outlet_vol");
    rec->sed_soil_fd1.alloc(n, "sed_soil_fd1");
    rec->sed_soil_m1.alloc(n, "sed_soil_m1");
  }
  // The suspended volumes the sediment-bound step starts from and leaves.
  if (rec->sediment_contam && sed_classes > 0 && rec->ov_sed_vol_susp == nullptr)
    rec->ov_sed_vol_susp.alloc(n, sed_classes, "ov_sed_vol_susp");
  const int classes = rec->sed_options.num_sed;
  array1d<double>* lists[] = {
      &rec->soil_leach_dmt,     &rec->soil_gw_dmt,        &rec->soil_decay_dmt,
      &rec->SOIL_GW_MASS_IN,    &rec->SOIL_MASS_DECAY,    &rec->event_soil_uptake_out,
      &rec->sed_source_dmt,     &rec->OV_SED_SOURCE_MASS, &rec->event_ov_sed_source_mass,
      &rec->SED_SOIL_MASS,      &rec->SED_OUTLET_MASS,    &rec->event_sed_outlet_mass,
      &rec->GLOBAL_PRECIP_MASS, &rec->soil_cleared_dmt,  &rec->SOIL_MASS_CLEARED,
      &rec->OV_MASS_CLEARED,    &rec->OV_ATTACHED_MASS,   &rec->SOIL_MASS_ERROR,
      &rec->event_soil_mass_error, &rec->event_ov_mass_error, &rec->ov_lake_dmt,
      &rec->OV_LAKE_MASS,       &rec->event_ov_lake_mass};
  for (array1d<double>* l : lists) grow_list(*l, nc);
  array2d<double>* tables[] = {&rec->soil_surface_out_acc, &rec->sed_total_mass,
                               &rec->sed_frac_dissolved,   &rec->sed_source_acc,
                               &rec->sed_soil_mass_acc,    &rec->sed_outlet_mass_acc};
  // Read before the growth below, which changes it. With 2 rows before and 5 after, only rows 3 to
  // 5 are seeded; totals already carried forward are not overwritten.
  const int totals_before = rec->sed_total_mass.size();
  for (array2d<double>* t : tables) grow_rows(*t, nc, n);
  // A cell's total starts as the mass dissolved in its water.
  for (int c = totals_before + 1; c <= rec->sed_total_mass.size(); ++c) {
    const double* water = rec->ov_mass.row(c);
    double* total = rec->sed_total_mass.row(c);
    // A missing row ends the loop at once, and row_length guards against a water row shorter than
    // the cell count.
    for (int i = 1; water != nullptr && total != nullptr && i <= n && i <= rec->ov_mass.row_length; ++i)
      total[i] = water[i];
  }
  if (rec->sediment_contam && classes > 0) {
    grow_planes(rec->sed_sorbed_conc, nc, n, classes);
    grow_planes(rec->sed_frac_attached, nc, n, classes);
  }
  rec->ov_constituent_rows = nc;
  rec->ov_constituent_cells = n;
  rec->ov_constituent_classes = classes;
}
