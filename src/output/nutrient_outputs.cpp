// Nutrient outputs of the map times: the overland total nitrogen and total
// phosphorus maps, the overland mass and concentration maps of each water
// species asked for, the channel total nitrogen, Kjeldahl nitrogen and
// phosphorus along the network, and the channel mass and concentration of
// each species asked for. The series and writers are set on the nutrient
// object's arrays at set-up, write at every map time, get their dataset end
// markers at the end of the run and close with the run's other files.
#include <cstdio>
#include <string>
#include <vector>

#include "output/map_files.h"
#include "output/output.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Series names of the species, in species order.
const char* const ov_series_species[nsm_output_species] = {"no2", "no3", "nh4", "on", "op",
                                                           "dp",  "alg", "cbod", "do"};
// Dataset object ids of the species' overland mass series (concentration one above).
const int ov_mass_objid[nsm_output_species] = {1025, 1028, 1031, 1034, 1037,
                                               1040, 1046, 1049, 1052};

constexpr int objid_total_ov_n = 1055;
constexpr int objid_total_ov_p = 1056;

// Link/node kinds of the nutrient files.
constexpr int linknode_species_mass = 8;    // species 1..9: 8..16
constexpr int linknode_species_conc = 17;   // species 1..9: 17..25
constexpr int linknode_total_n = 28;
constexpr int linknode_total_kn = 29;
constexpr int linknode_total_p = 30;

// Grams per kilogram: the channel masses are written in kg.
constexpr double grams_per_kg = 1000.0;

// A per-cell array that covers every active cell, or null.
const double* cell_values(const model_record* rec, const double* data, long last_index) {
  if (data == nullptr || last_index < rec->num_active_cells) return nullptr;
  return data;
}
const double* cell_values(const model_record* rec, const std::vector<double>& v) {
  return cell_values(rec, v.empty() ? nullptr : v.data(), static_cast<long>(v.size()) - 1);
}

// A link-major node array that covers every node of the network, or null.
const double* node_values(const model_record* rec, const double* data, long last_index) {
  if (data == nullptr || last_index < flat_nodes_needed(rec)) return nullptr;
  return data;
}
const double* node_values(const model_record* rec, const std::vector<double>& v) {
  return node_values(rec, v.empty() ? nullptr : v.data(), static_cast<long>(v.size()) - 1);
}

// Per-lake values of the lake compartment, or null without channel lakes.
const double* lake_values(const model_record* rec, const double* data, long last_index) {
  if (!rec->chan_lake_flag || data == nullptr || last_index < rec->num_lakes) return nullptr;
  return data;
}
const double* lake_values(const model_record* rec, const std::vector<double>& v) {
  return lake_values(rec, v.empty() ? nullptr : v.data(), static_cast<long>(v.size()) - 1);
}

bool network_known(const model_record* rec) {
  return rec->num_links > 0 && rec->nx1 && rec->og_nx1 && rec->ltype;
}

bool open_series(model_record* rec, mapout& m, const double* values, const std::string& folder,
                 const char* extension1, int objid, const std::string& name) {
  mapout_init(m);
  mapout_set_grid(m, values, rec->mask, rec->grid_north, rec->grid_east, rec->grid_south,
                  rec->grid_west, rec->grid_rows, rec->grid_cols, rec->gridsize);
  return mapout_open(rec, map_series_mode(rec), m, folder, extension1, ".asc", objid, name);
}

// A channel writer on a link-major node array; values divided by the factor.
void open_channel(model_record* rec, chanout& c, int kind, const double* flat,
                  const double* lakes, const std::string& file, const char* extension,
                  double factor) {
  chanout_init(c);
  const bool network = network_known(rec);
  chanout_set_flat(c, rec->chan_lake_flag ? rec->num_lakes : 0, kind, flat, rec->nx1, rec->og_nx1,
                   rec->ltype, rec->lake2link, lakes, network ? rec->num_links : 0,
                   rec->maxnodes_plus1);
  chanout_open(c, extension, "", file, factor);
}

void open_channel_totals(model_record* rec, nsm_data* nsm) {
  const project_options& po = rec->project_options;
  nsm_output_objects& out = rec->nsm_outputs;
  struct total {
    int flag;
    chanout* object;
    int kind;
    const std::vector<double>* stream;
    const std::vector<double>* lake;
    const std::string* file;
  };
  const total totals[] = {
      {po.total_chan_n_flag, &out.total_chan_n, linknode_total_n, &nsm->st.total_n,
       &nsm->lake.total_n, &po.total_chan_n},
      {po.total_chan_kn_flag, &out.total_chan_kn, linknode_total_kn, &nsm->st.tkn,
       &nsm->lake.tkn, &po.total_chan_kn},
      {po.total_chan_p_flag, &out.total_chan_p, linknode_total_p, &nsm->st.total_p,
       &nsm->lake.total_p, &po.total_chan_p},
  };
  for (const total& t : totals) {
    if (!t.flag) continue;
    open_channel(rec, *t.object, t.kind, node_values(rec, *t.stream), lake_values(rec, *t.lake),
                 *t.file, "", grams_per_kg);
  }
}

void open_channel_species(model_record* rec, nsm_data* nsm) {
  nsm_output_objects& out = rec->nsm_outputs;
  for (int k = 0; k < nsm_output_species; ++k) {
    const nsm_output_file& request = nsm->st_output[k];
    if (!request.flag) continue;
    const nsm_species& st = nsm->st.species[k];
    const nsm_species& lake = nsm->lake.species[k];
    open_channel(rec, out.st_mass[k], linknode_species_mass + k,
                 node_values(rec, st.mass.data, st.mass.n),
                 lake_values(rec, lake.mass.data, lake.mass.n), request.file, ".mass",
                 grams_per_kg);
    open_channel(rec, out.st_conc[k], linknode_species_conc + k,
                 node_values(rec, st.conc.data, st.conc.n),
                 lake_values(rec, lake.conc.data, lake.conc.n), request.file, ".conc", 1.0);
  }
}

// Rebinds a writer to its array (the totals are recomputed into it).
void rebind(chanout& c, const model_record* rec, const std::vector<double>& stream,
            const std::vector<double>& lake) {
  c.flat_values = node_values(rec, stream);
  c.lake_values = lake_values(rec, lake);
}

}  // namespace

bool setup_nsm_map_outputs(model_record* rec) {
  nsm_data* nsm = rec->nsm_object;
  if (!rec->nutrients || nsm == nullptr) return true;
  const project_options& po = rec->project_options;
  nsm_output_objects& out = rec->nsm_outputs;
  if (po.total_ov_n_flag &&
      !open_series(rec, out.total_ov_n, cell_values(rec, nsm->ov.total_n), po.total_ov_n, "",
                   objid_total_ov_n, "Total_ov_N"))
    return false;
  if (po.total_ov_p_flag &&
      !open_series(rec, out.total_ov_p, cell_values(rec, nsm->ov.total_p), po.total_ov_p, "",
                   objid_total_ov_p, "Total_ov_P"))
    return false;
  open_channel_totals(rec, nsm);
  open_channel_species(rec, nsm);
  for (int k = 0; k < nsm_output_species; ++k) {
    const nsm_output_file& request = nsm->ov_output[k];
    if (!request.flag) continue;
    const nsm_species& s = nsm->ov.species[k];
    const std::string species = ov_series_species[k];
    if (!open_series(rec, out.ov_mass[k], cell_values(rec, s.mass.data, s.mass.n), request.file,
                     ".mass", ov_mass_objid[k], "OV_" + species + "_mass"))
      return false;
    if (!open_series(rec, out.ov_conc[k], cell_values(rec, s.conc.data, s.conc.n), request.file,
                     ".conc", ov_mass_objid[k] + 1, "OV_" + species + "_conc"))
      return false;
  }
  return true;
}

bool write_nsm_map_outputs(model_record* rec) {
  nsm_data* nsm = rec->nsm_object;
  if (!rec->nutrients || nsm == nullptr) return true;
  const project_options& po = rec->project_options;
  nsm_output_objects& out = rec->nsm_outputs;
  const double t = rec->elapsed_time;
  if (rec->chan_lake_flag) {
    nsm_lake_nh3(nsm->lake);
    nsm_lake_total_n(nsm->lake);
    nsm_lake_total_p(nsm->lake);
    nsm_lake_tkn(nsm->lake);
  }
  if (po.total_ov_n_flag) {
    nsm_ov_nh3(nsm->ov);
    out.total_ov_n.values = cell_values(rec, nsm_ov_total_n(nsm->ov));
    if (!mapout_write(out.total_ov_n, t)) return false;
  }
  if (po.total_ov_p_flag) {
    out.total_ov_p.values = cell_values(rec, nsm_ov_total_p(nsm->ov));
    if (!mapout_write(out.total_ov_p, t)) return false;
  }
  if (po.total_chan_n_flag || po.total_chan_kn_flag) nsm_st_nh3(nsm->st);
  if (po.total_chan_n_flag) {
    rebind(out.total_chan_n, rec, nsm_st_total_n(nsm->st), nsm->lake.total_n);
    chanout_write(out.total_chan_n);
  }
  if (po.total_chan_kn_flag) {
    rebind(out.total_chan_kn, rec, nsm_st_tkn(nsm->st), nsm->lake.tkn);
    chanout_write(out.total_chan_kn);
  }
  if (po.total_chan_p_flag) {
    rebind(out.total_chan_p, rec, nsm_st_total_p(nsm->st), nsm->lake.total_p);
    chanout_write(out.total_chan_p);
  }
  for (int k = 0; k < nsm_output_species; ++k) {
    if (nsm->ov_output[k].flag) {
      if (!mapout_write(out.ov_conc[k], t)) return false;
      if (!mapout_write(out.ov_mass[k], t)) return false;
    }
    if (nsm->st_output[k].flag) {
      chanout_write(out.st_conc[k]);
      chanout_write(out.st_mass[k]);
    }
  }
  return true;
}

void write_nsm_dataset_ends(model_record* rec) {
  const nsm_data* nsm = rec->nsm_object;
  if (!rec->nutrients || nsm == nullptr) return;
  nsm_output_objects& out = rec->nsm_outputs;
  // The overland totals are datasets like the species series and end the same way.
  for (mapout* m : {&out.total_ov_n, &out.total_ov_p})
    write_dataset_end(m->file, m->mode == 3);
  for (int k = 0; k < nsm_output_species; ++k) {
    if (nsm->ov_output[k].flag) {
      write_dataset_end(out.ov_mass[k].file, out.ov_mass[k].mode == 3);
      write_dataset_end(out.ov_conc[k].file, out.ov_conc[k].mode == 3);
    }
    if (nsm->st_output[k].flag) {
      write_dataset_end(out.st_mass[k].file, false);
      write_dataset_end(out.st_conc[k].file, false);
    }
  }
}

void close_nsm_outputs(model_record* rec, void (*close)(file_handle&)) {
  nsm_output_objects& out = rec->nsm_outputs;
  close(out.total_ov_n.file);
  close(out.total_ov_p.file);
  close(out.total_chan_n.file);
  close(out.total_chan_kn.file);
  close(out.total_chan_p.file);
  for (int k = 0; k < nsm_output_species; ++k) {
    close(out.ov_mass[k].file);
    close(out.ov_conc[k].file);
    close(out.st_mass[k].file);
    close(out.st_conc[k].file);
  }
}
