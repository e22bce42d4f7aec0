// Growth of the per-constituent mass accounts when constituents (contaminants
// or nutrient species) are added to a run; called by the constituent set-up.
#include "transport/constituent_accounts.h"

namespace {

// Calls f on every array1d<double> of the record by reference, so f can resize the list itself.
// constituent_type is left out because it holds int and is filled with the kind instead of 0.0. A
// new double list has to be entered here too, or it stays shorter than the rest and the index of a
// later constituent falls outside it.
template <class F>
void for_each_list(constituent_accounts& a, F f) {
  array1d<double>* lists[] = {
      &a.precip_conc, &a.OV_MASS_INIT, &a.OV_MASS_FINAL, &a.OV_MASS_OUT, &a.OV_QLAT_MASS,
      &a.OV_MASS_DECAY, &a.OV_POINT_MASS, &a.OV_EXFIL_MASS, &a.OV_PRECIP_MASS, &a.OV_INFIL_MASS,
      &a.SOIL_UPTAKE_MASS, &a.OV_MASS_ERROR, &a.OV_LAND_MASS, &a.OV_LAND_MASS_INIT,
      &a.OV_LAND_MASS_FINAL, &a.OV_UPTAKE_MASS, &a.SOIL_MASS_LEACHED, &a.OV_NSM_MASS_IN,
      &a.OV_NSM_MASS_OUT, &a.event_ov_mass_init, &a.event_ov_decay_mass, &a.event_ov_nsm_mass_in,
      &a.event_ov_nsm_mass_out, &a.event_ov_uptake_mass, &a.event_ov_soil_uptake_mass,
      &a.event_ov_soil_leached_mass, &a.event_ov_cleanup_mass, &a.event_ov_infil_mass,
      &a.event_ov_soil_exchange_mass, &a.event_ov_exfil_mass, &a.event_ov_qlat_mass,
      &a.event_ov_mass_out, &a.event_ov_point_mass, &a.event_ov_precip_mass,
      &a.event_ov_land_mass, &a.event_ov_neg_mass, &a.ov_out_dmt, &a.ov_point_dmt,
      &a.ov_decay_dmt, &a.ov_infil_dmt, &a.ov_qlat_dmt, &a.ov_uptake_dmt, &a.ov_nsm_dmt,
      &a.ov_nsm_dmt_in, &a.ov_nsm_dmt_out, &a.ov_precip_dmt, &a.ov_exfil_dmt,
      &a.constituent_reference, &a.constituent_working, &a.ov_exit_mass,
      &a.GLOBAL_MASS_CON_ERROR, &a.GLOBAL_MASS_DECAY, &a.GLOBAL_MASS_INIT, &a.GLOBAL_MASS_FINAL,
      &a.GLOBAL_POINT_SOURCE, &a.GLOBAL_MASS_OUT, &a.GLOBAL_GW_MASS, &a.GLOBAL_CHAN_MASS_IN,
      &a.GLOBAL_CHAN_MASS_OUT, &a.GLOBAL_CHAN_MASS_DECAY, &a.soil_decay_coef, &a.soil_uptake_coef,
      &a.soil_mass_init, &a.soil_mass_final, &a.soil_mass_infil, &a.soil_mass_exfil,
      &a.water_soil_partition_coef, &a.ov_sed_bound_final, &a.ov_sed_class_bound_final,
      &a.chan_mass_init, &a.chan_mass_final, &a.lake_mass_init, &a.lake_mass_final};
  for (array1d<double>* l : lists) f(*l);
  for (array1d<double>& l : a.event_soil_totals) f(l);
  for (array1d<double>& l : a.event_sed_bound_totals) f(l);
  for (array1d<double>& l : a.chan_sed_bound_final) f(l);
  for (array1d<double>& l : a.event_chan_totals) f(l);
}

// Adds count rows to t: lent rows from list where given, fresh zero rows otherwise.
void add_table_rows(array2d<double>& t, int count, int cells, double* const* list, int listed) {
  if (!array2d_check(t)) return;
  array2d_take_row_length(t, cells);
  // Fresh rows are sized from the row length the table holds, so they match its other rows. The
  // extra element is index 0, since cells count from 1.
  const std::size_t width = static_cast<std::size_t>(t.row_length) + 1;
  array2d_append_rows(t, count, [&](int j) {
    // j counts the added rows from 1. With 13 rows added and 9 listed, rows 1 to 9 can be lent,
    // while rows 10 to 13 are fresh because the list is not read past its end.
    double* lent = (list != nullptr && j - 1 < listed) ? list[j - 1] : nullptr;
    if (lent != nullptr) return std::pair<double*, bool>(lent, false);
    // The trailing parentheses zero the new row. The flag tells the table whether it owns the row:
    // true here, false for a lent row that its owner frees.
    return std::pair<double*, bool>(new double[width](), true);
  });
}

}  // namespace

void grow_constituent_accounts(constituent_accounts& a, int count, int kind, int cells, int layers,
                               const lent_rows* lent) {
  if (count <= 0) return;
  for_each_list(a, [count](array1d<double>& l) { array1d_append(l, count, 0.0); });
  array1d_append(a.constituent_type, count, kind);
  // Without cells there are no rows to size, so only the lists above grow.
  if (cells > 0) {
    // This one count bounds all four lent lists, so each list that is given must have at least
    // that many entries.
    const int listed = lent != nullptr ? lent->count : 0;
    struct table_source {
      array2d<double>* table;
      double* const* list;
    };
    // Only the first four tables can take lent rows; the null entries make the others start from
    // zero.
    const table_source tables[] = {
        {&a.ov_conc, lent ? lent->ov_conc : nullptr},
        {&a.ov_mass, lent ? lent->ov_mass : nullptr},
        {&a.ov_max_conc, lent ? lent->ov_max_conc : nullptr},
        {&a.ov_disp, lent ? lent->ov_disp : nullptr},
        {&a.ov_decay, nullptr},        {&a.ov_uptake, nullptr},
        {&a.gw_conc, nullptr},         {&a.soil_kd, nullptr},
        {&a.soil_decay, nullptr},      {&a.ov_land_mass, nullptr},
        {&a.precip_mass_acc, nullptr}, {&a.exfil_mass_acc, nullptr},
        {&a.infil_mass_acc, nullptr},  {&a.decay_mass_acc, nullptr},
        {&a.uptake_mass_acc, nullptr}, {&a.nsm_mass_acc, nullptr},
        {&a.qlat_mass_acc, nullptr},   {&a.soil_infil_acc, nullptr},
        {&a.soil_uptake_acc, nullptr}, {&a.sed_bound_mass, nullptr},
        {&a.sed_bound_soil_mass, nullptr}};
    for (const table_source& t : tables) add_table_rows(*t.table, count, cells, t.list, listed);
    if (layers > 0) {
      // Stays 0 when no plane list is given, which keeps the lambda below from reading through a
      // null soil_mass.
      const int soil_listed = lent != nullptr && lent->soil_mass != nullptr ? lent->soil_count : 0;
      array3d_append_planes(layers, cells, a.soil_mass, count, [&](int j) {
        double** plane = j - 1 < soil_listed ? lent->soil_mass[j - 1] : nullptr;
        if (plane != nullptr) return std::pair<double**, bool>(plane, false);
        return std::pair<double**, bool>(checked_matrix_filled<double>(cells, layers, 0.0), true);
      });
      // These two columns get their own zero planes even where the soil_mass plane is lent.
      array3d<double>* columns[] = {&a.soil_conc, &a.soil_frac_dissolved};
      for (array3d<double>* c : columns) array3d_add_planes_filled(layers, cells, *c, count, 0.0);
    }
  }
}
