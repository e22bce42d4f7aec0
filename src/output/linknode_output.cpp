// Link/node files: channel depth, flow, stage, velocity and sediment flux,
// pipe-network flows, heads and tile flows, and the constituent
// concentration and mass along the network, one value per node of every link
// at each output time. Headers at set-up; records from the time-series step.
#include <cstdio>
#include <string>

#include "output/map_files.h"
#include "output/output.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// Writes text files holding, for each output time, one line of node values per link of a channel
// network or per superlink of a pipe network. The run's own files get a header from
// write_linknode_headers and one record per call of write_linknode_series, with files and record
// counters kept in the model record. Constituent files instead go through chanout objects, which
// must be bound to their source arrays before they are opened, and then copy those arrays into a
// table at each write. Both routes share write_linknode_header and write_linknode_record. Nutrient
// outputs are only opened here, and a failure there sets the fatal status.
const char* const linknode_names[32] = {
    "STREAM_DEPTH",  "STREAM_FLOW",   "STREAM_STAGE",  "STREAM_VELOCITY",
    "FLOOD_STREAM_DEPTH", "SUPERLINK_FLOW", "SUPERLINK_HEAD", "SUPERLINK_TILE_FLOW",
    "NO2_MASS",      "NO3_MASS",      "NH4_MASS",      "ON_MASS",
    "OP_MASS",       "DP_MASS",       "ALG_MASS",      "CBOD_MASS",
    "DO_MASS",       "NO2_CONC",      "NO3_CONC",      "NH4_CONC",
    "ON_CONC",       "OP_CONC",       "DP_CONC",       "ALG_CONC",
    "CBOD_CONC",     "DO_CONC",       "MASS",          "CONCENTRATION",
    "TOTAL_NITROGEN", "TOTAL_KJELDAHL_NITROGEN", "TOTAL_PHOSPHORUS", "STREAM_SED_FLUX",
};

// Link types are bit sets, so they are tested with & and not compared. The record writer tests the
// lake bit first, then structure, then channel: a type of 36 (32 + 4) is written as a lake.
constexpr int lake_bit = 32;
constexpr int structure_bit = 64;
constexpr int channel_bits = 4 | 8 | 16;

// Stands in for a whole link or for a single node. The leading 0 takes the place of the 1, -1 or
// -2 that precedes a real value.
constexpr const char* no_data = "0  -999.999   ";

// Header of a file of the run: NUM_LINKS links, the output interval, the
// records of the run and the start of the simulation.
void run_header(model_record* rec, int kind, file_handle& f, int links) {
  if (!f.is_open()) return;
  // The interval is worked out once and also handed to linknode_num_steps, so TIME_STEP and NUM_TS
  // in the header agree.
  const int step = linknode_time_step(rec->hyd_freq_steps, rec->timestep);
  const run_parameters& rp = rec->run_parameters;
  write_linknode_header(kind, f.stream, links, step,
                        linknode_num_steps(rec->tot_time, step, rec->hyd_freq_steps, rec->timestep),
                        rp.start_date[0], rp.start_date[1], rp.start_date[2], rp.start_time[0],
                        rp.start_time[1]);
}

// One stream record of a link/node file with its own record counter.
void stream_record(model_record* rec, file_handle& f, int& counter, const double* const* first,
                   const double* const* second, int form) {
  // These tests come before the counter moves, so a skipped record leaves no gap in the numbering.
  // Only the difference and ratio forms read the second table.
  if (!f.is_open() || first == nullptr || (form != linknode_plain && second == nullptr)) return;
  const int record = counter;
  counter += 1;
  write_linknode_record(record, f.stream, rec->num_links, rec->nx, rec->og_nx1, rec->ltype, first,
                        second, form, rec->lake2link, rec->lake_wse);
}

// The link tables a record needs; the lake-to-link table exists only in a
// network with lakes, and a network without lakes is written all the same.
bool network_known(const model_record* rec) {
  // og_nx1 is not required, because write_linknode_record falls back to nx for the node count
  // without it.
  return rec->num_links > 0 && rec->nx && rec->ltype;
}

// Sediment flux of every node summed over the classes, m3/s x 1,000,000: the
// total sediment discharge, with the bed material scoured from an erodible
// bed, which moves in the slot after the classes.
void sum_sediment_flux(model_record* rec) {
  const int classes = rec->sed_options.num_sed + 1;
  for (int l = 1; l <= rec->num_links; ++l)
    for (int n = 1; n <= rec->nx[l]; ++n) {
      // The flux table keeps all nodes in one run of rows, maxnodes_plus1 rows to a link: with 11
      // rows per link, node 3 of link 2 is row 2 * 11 + 3 = 25. The total is laid out differently,
      // as [node][link].
      const int row = l * rec->maxnodes_plus1 + n;
      // A node outside either table is passed over, and its total stays as it was.
      if (row > rec->qsmax.rows() || n > rec->qsmax_total.rows() || l > rec->qsmax_total.cols())
        continue;
      // Values are added to what the total already holds, so it must be zero on entry;
      // clear_sediment_flux sees to that after each record.
      for (int k = 1; k <= classes && k <= rec->qsmax.cols(); ++k)
        rec->qsmax_total[n][l] += rec->qsmax[row][k] * 1000000.0;
    }
}

// Zeroes the same node and link range that sum_sediment_flux adds into, with the same bounds on
// the total table.
void clear_sediment_flux(model_record* rec) {
  for (int l = 1; l <= rec->num_links; ++l)
    for (int n = 1; n <= rec->nx[l]; ++n)
      if (n <= rec->qsmax_total.rows() && l <= rec->qsmax_total.cols()) rec->qsmax_total[n][l] = 0.0;
}

// Works like stream_record for the pipe network: the counter advances only when a record is really
// written. A null index_map means that the values are read in their own order.
void pipe_record(file_handle& f, int& counter, const pipe_linknode_view& p,
                 const double* const* values, bool flow_form, const int* const* index_map) {
  if (!f.is_open() || values == nullptr || p.pipe_count == nullptr) return;
  const int record = counter;
  counter += 1;
  write_pipe_record(record, f.stream, p.num_superlinks, p.pipe_count, values, flow_form,
                    index_map);
}

}  // namespace

// Gives the output interval in whole minutes, with the fraction cut off. Ten steps of 30 s give 5;
// one step of 30 s gives 0, which sends linknode_num_steps to its branch for short intervals.
int linknode_time_step(int hyd_freq_steps, double timestep_s) {
  return static_cast<int>(hyd_freq_steps * timestep_s / 60.0);
}

// Counts the records announced in the header, with tot_time and time_step in minutes. For
// whole-minute intervals this is a truncating division: 62 minutes at 5 give 12.
int linknode_num_steps(int tot_time, int time_step, int hyd_freq_steps, double timestep_s) {
  if (time_step > 0) return tot_time / time_step;
  // An interval below a minute: the records the run writes (step 0 included).
  if (hyd_freq_steps <= 0 || !(timestep_s > 0.0)) return 0;
  // Turns the run length into computation steps before dividing by the output frequency. A run of
  // 10 minutes with 10 s steps has 60 steps; output every 3 steps then gives 60 / 3 + 1 = 21
  // records.
  const long long steps = static_cast<long long>(tot_time * 60.0 / timestep_s);
  return static_cast<int>(steps / hyd_freq_steps + 1);
}

void write_linknode_header(int kind, std::FILE* f, int links, int time_step, int num_steps,
                           int day, int month, int year, int hour, int minute) {
  if (f == nullptr) return;
  // A kind outside the name table leaves out the title line, but the rest of the header is still
  // written.
  if (kind >= 0 && kind < 32) std::fprintf(f, "TORVA_LINKNODE_%s\n", linknode_names[kind]);
  std::fprintf(f, "NUM_LINKS     %d\n", links);
  std::fprintf(f, "TIME_STEP     %d\n", time_step);
  std::fprintf(f, "NUM_TS        %d\n", num_steps);
  std::fprintf(f, "START_TIME    %2d %2d %4d %2d %2d %2d\n", day, month, year, hour, minute, 0);
}

// Writes one block: the record number, a line per link, then an empty line. Value tables are
// indexed [node][link] from 1. The form selects the first table as it stands, the first minus the
// second, or the first divided by the second; the caller must supply the second table for the last
// two.
void write_linknode_record(int record, std::FILE* f, int links, const int* nx, const int* og_nx1,
                           const int* ltype, const double* const* first,
                           const double* const* second, int form, const int* lake2link,
                           const double* lake_wse) {
  if (f == nullptr) return;
  std::fprintf(f, "TS    %d\n", record);
  for (int i = 1; i <= links; ++i) {
    const int type = ltype[i];
    if (type & lake_bit) {
      // A lake has one water surface elevation instead of node values, marked with -1 and found
      // through lake2link. The plain form, or a missing lake array, gives the no-data text.
      if (form == linknode_plain || lake_wse == nullptr || lake2link == nullptr)
        std::fputs(no_data, f);
      else
        std::fprintf(f, "-1 %6.5lf   ", lake_wse[lake2link[i]]);
    } else if (type & structure_bit) {
      // A structure has a single value, taken from node 1 and marked with -2, and only the plain
      // form writes it.
      if (form == linknode_plain)
        std::fprintf(f, "-2  %6.5lf   ", first[1][i]);
      else
        std::fputs(no_data, f);
    } else if (type & channel_bits) {
      // The line announces the og_nx1 count even where nx is smaller, and must then hold that many
      // entries. With og_nx1 = 5 and nx = 3, nodes 4 and 5 are filled with the no-data text.
      const int count = og_nx1 != nullptr ? og_nx1[i] : nx[i];
      std::fprintf(f, "%d   ", count);
      for (int j = 1; j <= count; ++j) {
        if (j > nx[i]) {
          std::fputs(no_data, f);
          continue;
        }
        double v = first[j][i];
        if (form == linknode_difference) {
          v -= second[j][i];
        } else if (form == linknode_ratio) {
          // A divisor of 1e-7 or less gives 0, which avoids dividing by zero and the huge
          // quotients of a nearly dry section.
          v = second[j][i] > 1e-7 ? first[j][i] / second[j][i] : 0.0;
        }
        std::fprintf(f, "1  %6.5lf   ", v);
      }
    }
    // The line ends outside the type tests, so a link with none of the known bits still takes up
    // an empty line and later links keep their position.
    std::fputs("\n", f);
  }
  std::fputs("\n", f);
}

void write_pipe_record(int record, std::FILE* f, int superlinks, const int* pipe_count,
                       const double* const* values, bool flow_form,
                       const int* const* index_map) {
  if (f == nullptr) return;
  std::fprintf(f, "TS    %d\n", record);
  for (int i = 1; i <= superlinks; ++i) {
    // A superlink has one more node than it has pipes: with 3 pipes, the flow form writes 3 values
    // and the head form 4.
    const int count = flow_form ? pipe_count[i] : pipe_count[i] + 1;
    std::fprintf(f, "%d   ", count);
    for (int j = 1; j <= count; ++j) {
      // The map changes only which row is read. Position j on the line belongs to the map's
      // numbering, and index_map[j][i] is the row where the value is stored.
      const int k = index_map != nullptr ? index_map[j][i] : j;
      std::fprintf(f, "1  %6.5lf   ", values[k][i]);
    }
    std::fputs("\n", f);
  }
  std::fputs("\n", f);
}

// Writes the headers of the files whose flags are set; run_header passes over any that are not
// open, so the files must be opened before this call.
void write_linknode_headers(model_record* rec) {
  if (rec->chan_explic) {
    if (rec->chan_depth_flag)
      run_header(rec, linknode_stream_depth, rec->chan_depth_file, rec->num_links);
    if (rec->chan_sed_flux_flag)
      run_header(rec, linknode_stream_sed_flux, rec->chan_sed_flux_file, rec->num_links);
    if (rec->chan_discharge_flag)
      run_header(rec, linknode_stream_flow, rec->chan_discharge_file, rec->num_links);
    if (rec->chan_stage_flag)
      run_header(rec, linknode_stream_stage, rec->chan_stage_file, rec->num_links);
    if (rec->chan_velocity_flag)
      run_header(rec, linknode_stream_velocity, rec->chan_velocity_file, rec->num_links);
  }
  if (rec->flood_stream_flag)
    run_header(rec, linknode_flood_stream_depth, rec->flood_stream_file, rec->num_links);
  if (rec->storm_sewer_flag) {
    // Pipe files count superlinks, not channel links, in NUM_LINKS.
    const int superlinks = rec->pipe_linknode.num_superlinks;
    const project_options& po = rec->project_options;
    if (po.pipe_flow_flag)
      run_header(rec, linknode_superlink_flow, rec->pipe_flow_file, superlinks);
    if (po.pipe_head_flag)
      run_header(rec, linknode_superlink_head, rec->pipe_head_file, superlinks);
    if (po.pipe_tile_flag)
      run_header(rec, linknode_superlink_tile_flow, rec->pipe_tile_file, superlinks);
  }
}

// Adds one record to each selected file. The channel part needs the link tables, while the pipe
// part depends only on the storm sewer flag and still runs when the channel tables are absent.
void write_linknode_series(model_record* rec) {
  if (network_known(rec)) {
    // Depth is the water surface yp less the bed level bel, node by node: 12.5 over a bed at 10.0
    // is written as 2.5.
    if (rec->chan_depth_flag && rec->chan_explic)
      stream_record(rec, rec->chan_depth_file, rec->chan_depth_ts_count, rec->yp, rec->bel,
                    linknode_difference);
    if (rec->chan_sed_flux_flag && rec->chan_sediment_flag && rec->chan_sed_flux_file.is_open() &&
        rec->qsmax_total.data() != nullptr) {
      // The order matters: sum, write, clear. Without the clearing, the next record would contain
      // this one's flux as well.
      sum_sediment_flux(rec);
      stream_record(rec, rec->chan_sed_flux_file, rec->chan_sed_flux_ts_count, rec->qsmax_total,
                    nullptr, linknode_plain);
      clear_sediment_flux(rec);
    }
    if (rec->chan_discharge_flag && rec->chan_explic)
      stream_record(rec, rec->chan_discharge_file, rec->chan_discharge_ts_count, rec->stream_flow,
                    nullptr, linknode_plain);
    // Velocity is not stored; it is flow divided by flow area, and the ratio form gives 0 where
    // the area is almost nil.
    if (rec->chan_velocity_flag && rec->chan_explic)
      stream_record(rec, rec->chan_velocity_file, rec->chan_velocity_ts_count, rec->stream_flow,
                    rec->stream_area, linknode_ratio);
    if (rec->chan_stage_flag && rec->chan_explic)
      stream_record(rec, rec->chan_stage_file, rec->chan_stage_ts_count, rec->yp, nullptr,
                    linknode_plain);
  }
  if (!rec->storm_sewer_flag) return;
  const pipe_linknode_view& p = rec->pipe_linknode;
  const project_options& po = rec->project_options;
  // When this option is set, flows and heads are looked up through the otc maps; otherwise they
  // are written in the order in which they are stored.
  const bool input_numbering = rec->superlink_c_opt != 0;
  if (po.pipe_flow_flag)
    pipe_record(rec->pipe_flow_file, rec->pipe_flow_ts_count, p, p.pipe_flow, true,
                input_numbering ? p.otc_pipe : nullptr);
  if (po.pipe_head_flag)
    pipe_record(rec->pipe_head_file, rec->pipe_head_ts_count, p, p.node_head, false,
                input_numbering ? p.otc_node : nullptr);
  // The tile inflows are kept per pipe as read, whatever the computational numbering.
  if (po.pipe_tile_flag && p.has_tile_drains)
    pipe_record(rec->pipe_tile_file, rec->pipe_tile_ts_count, p, p.tile_flow, true, nullptr);
}

// Brings a chanout to its unbound state. Binding -1 matches neither source layout, so a write
// before binding finds no values to copy, and factor 1.0 leaves values unscaled.
void chanout_init(chanout& c) {
  c.record = 0;
  c.binding = -1;
  c.flat_values = nullptr;
  c.node_values = nullptr;
  file_close(c.file);
  c.kind = 0;
  c.links = 0;
  c.nx1 = c.og_nx1 = c.ltype = c.lake2link = nullptr;
  c.lake_values = nullptr;
  c.maxnodes_plus1 = 0;
  c.factor = 1.0;
  c.lakes = 0;
  c.table.release();
  c.lake_table.release();
}

// Releases only the file and the two tables the object allocated. The link arrays and value arrays
// belong to the caller and are left alone.
void chanout_destroy(chanout& c) {
  if (c.file.is_open()) file_close(c.file);
  c.table.release();
  c.lake_table.release();
}

namespace {

// Common part of both set functions. It stores the pointers without copying the arrays, so these
// must outlive the chanout, and later changes to them show up in the next record.
void chanout_bind(chanout& c, int lakes, int kind, const int* nx1, const int* og_nx1,
                  const int* ltype, const int* lake2link, const double* lake_values, int links,
                  int maxnodes_plus1) {
  c.lakes = lakes;
  c.kind = kind;
  c.nx1 = nx1;
  c.og_nx1 = og_nx1;
  c.ltype = ltype;
  c.lake2link = lake2link;
  c.lake_values = lake_values;
  c.links = links;
  c.maxnodes_plus1 = maxnodes_plus1;
  // The table must have a row for every node chanout_write fills, and that loop runs to og_nx1.
  // With maxnodes_plus1 = 11 and a link of 14 nodes, 14 rows are allocated. The stored
  // maxnodes_plus1 stays 11, since it is the stride of the flat array.
  int nodes = maxnodes_plus1;
  for (int i = 1; og_nx1 != nullptr && i <= links; ++i)
    if (og_nx1[i] > nodes) nodes = og_nx1[i];
  c.table.alloc(nodes, links, "chanout table");
  c.lake_table.alloc(lakes, "chanout lake table");
}

}  // namespace

// Binds a one-dimensional source, where node a of link i sits at i * maxnodes_plus1 + a.
void chanout_set_flat(chanout& c, int lakes, int kind, const double* flat, const int* nx1,
                      const int* og_nx1, const int* ltype, const int* lake2link,
                      const double* lake_values, int links, int maxnodes_plus1) {
  chanout_bind(c, lakes, kind, nx1, og_nx1, ltype, lake2link, lake_values, links, maxnodes_plus1);
  c.binding = 1;
  c.flat_values = flat;
}

// Binds a source indexed [node][link], the same layout as the output table.
void chanout_set_nodes(chanout& c, int lakes, int kind, const double* const* values,
                       const int* nx1, const int* og_nx1, const int* ltype, const int* lake2link,
                       const double* lake_values, int links, int maxnodes_plus1) {
  chanout_bind(c, lakes, kind, nx1, og_nx1, ltype, lake2link, lake_values, links, maxnodes_plus1);
  c.binding = 2;
  c.node_values = values;
}

// Call this after one of the set functions, because the header takes its kind and link count from
// the binding. If the file cannot be opened, the object remains usable and each later write
// reports the problem.
void chanout_open(chanout& c, const std::string& extension1, const std::string& extension2,
                  const std::string& folder, double factor) {
  const std::string name = folder + extension1 + extension2;
  c.factor = factor;
  if (!file_open("w", c.file, name)) {
    std::printf("Error: unable to open file %s\n", name.c_str());
    return;
  }
  write_linknode_header(c.kind, c.file.stream, c.links, 15, 15, 0, 0, 0, 0, 0);
}

// Refreshes the table from the bound arrays, then writes it as a plain record.
void chanout_write(chanout& c) {
  // Flat values are divided by the factor, so a zero is replaced by 1.
  const double factor = c.factor != 0.0 ? c.factor : 1.0;
  for (int i = 1; i <= c.links && c.table.data() != nullptr; ++i) {
    const int type = c.ltype[i];
    if (type & channel_bits) {
      for (int a = 1; a <= c.og_nx1[i]; ++a) {
        double v = 0.0;
        // Nodes beyond nx1 hold 0 in the table, but the record writer shows them as no data.
        if (a <= c.nx1[i]) {
          // The factor works in opposite directions for the two layouts: with factor 2, a source
          // value of 10 becomes 5 from a flat array and 20 from a node table.
          if (c.binding == 1 && c.flat_values != nullptr)
            v = c.flat_values[i * c.maxnodes_plus1 + a] / factor;
          else if (c.binding == 2 && c.node_values != nullptr)
            v = factor * c.node_values[a][i];
        }
        c.table[a][i] = v;
      }
    } else if (type & lake_bit) {
      const int lake = c.lake2link[i];
      // The lake number is checked before it is used as an index into either lake array.
      if (lake >= 1 && lake <= c.lakes && c.lake_values != nullptr)
        c.lake_table[lake] = c.lake_values[lake] / factor;
    } else if (type & structure_bit) {
      c.table[1][i] = 0.0;
    }
  }
  if (c.file.is_open())
    write_linknode_record(c.record, c.file.stream, c.links, c.nx1, c.og_nx1, c.ltype, c.table,
                          nullptr, linknode_plain, c.lake2link, c.lake_table);
  else
    std::printf("Error writing to link/node file...\n");
  // The number advances even if the file is not open, so it counts calls and not records written.
  c.record += 1;
}

// Finds the highest flat index that chanout_write can reach. With maxnodes_plus1 = 11, link 3 with
// 10 nodes needs index 43. Without og_nx1 the answer is 0.
int flat_nodes_needed(const model_record* rec) {
  int last = 0;
  for (int l = 1; rec->og_nx1 && l <= rec->num_links; ++l) {
    const int n = l * rec->maxnodes_plus1 + rec->og_nx1[l];
    if (n > last) last = n;
  }
  return last;
}

void setup_contam_chan_output(model_record* rec) {
  // Drops the objects of any earlier set-up, so a second call does not leave two writers for one
  // constituent.
  rec->chanout_array.clear();
  if (rec->constituent_output_count <= 0 || !rec->chan_con_trans) return;
  for (int i = 1; i <= rec->constituent_output_count; ++i) {
    const std::string name = contam_output_name(rec, i);
    // Each constituent gets two files, concentration in slot 0 and mass in slot 1.
    for (int slot = 0; slot < 2; ++slot) {
      std::unique_ptr<chanout> c(new chanout());
      chanout_init(*c);
      const array2d<double>& table = slot == 0 ? rec->stream_conc : rec->stream_mass;
      const double* flat = table.row(i);
      // A row that is too short would be read past its end. Dropping the pointer keeps the file
      // and makes its channel values zero.
      if (flat != nullptr && table.row_length < flat_nodes_needed(rec)) {
        std::printf("Warning: the channel constituent table of constituent %d is shorter than "
                    "the channel network; its link/node file gets zeros.\n",
                    i);
        flat = nullptr;
      }
      const owning_array2d<double>& lake = slot == 0 ? rec->lake_conc : rec->lake_mass;
      const double* lake_values =
          lake.data() != nullptr && i <= lake.rows() ? lake[i] : nullptr;
      // Binding comes before opening, since the header written on opening needs the kind and the
      // number of links.
      chanout_set_flat(*c, rec->num_lakes, slot == 0 ? linknode_concentration : linknode_mass,
                       flat, rec->nx1, rec->og_nx1, rec->ltype, rec->lake2link, lake_values,
                       rec->num_links, rec->maxnodes_plus1);
      chanout_open(*c, ".chan", slot == 0 ? ".conc" : ".mass", name, 1.0);
      rec->chanout_array.push_back(std::move(c));
    }
  }
}

void write_constituent_linknode_series(model_record* rec) {
  if (rec->constituent_output_count <= 0 || !rec->chan_con_trans) return;
  for (const std::unique_ptr<chanout>& c : rec->chanout_array)
    if (c) chanout_write(*c);
}

namespace {

// A nutrient output that cannot be created: status 4 with its kind and name.
void nutrient_open_failed(const char* kind, const std::string& name) {
  status_set(4, kind, name);
  // The caller tests this flag before going on to further files, so the first failure ends the
  // opening sequence.
  status.fatal = 1;
}

// Tests that a channel-total file can be created (the nutrient link/node
// writers create and write it).
void check_creatable(file_handle& f, const std::string& name, const char* kind) {
  // Opening with "w" creates the file, or empties one that already exists, and it is closed again
  // at once.
  std::string path = name;
  if (file_open("w", f, path)) {
    file_close(f);
    return;
  }
  nutrient_open_failed(kind, name);
}

// The order must match the index of hyd_output and of the two outlet file arrays, since one k
// selects from all of them.
const char* const nsm_species_names[nsm_water_species] = {"NO2", "NO3", "NH4", "ON", "OP",
                                                          "DP",  "ALG", "CBOD", "DO"};

}  // namespace

// Tests the channel-total files first, then opens the species files and leaves these open for
// later writing. Without a nutrient object, only the totals are tested.
void open_nutrient_chan_outputs(model_record* rec) {
  const project_options& po = rec->project_options;
  if (po.total_chan_n_flag)
    check_creatable(rec->total_chan_n_file, po.total_chan_n, "output total channel nitrogen");
  if (!status.fatal && po.total_chan_kn_flag)
    check_creatable(rec->total_chan_kn_file, po.total_chan_kn,
                    "output total channel Kjeldahl nitrogen");
  if (!status.fatal && po.total_chan_p_flag)
    check_creatable(rec->total_chan_p_file, po.total_chan_p, "output total channel phosphorus");
  const nsm_data* nsm = rec->nsm_object;
  if (status.fatal || nsm == nullptr) return;
  for (int k = 0; k < nsm_water_species; ++k) {
    const nsm_output_file& out = nsm->hyd_output[k];
    if (!out.flag) continue;
    const char* forms[2] = {"concentration", "mass"};
    file_handle* files[2] = {&rec->nsm_outlet_conc_file[k], &rec->nsm_outlet_mass_file[k]};
    for (int f = 0; f < 2; ++f) {
      std::string name = out.file + (f == 0 ? ".conc" : ".mass");
      if (file_open("w", *files[f], name)) continue;
      std::printf(
          "Error opening nutrient %s output file (hydrograph style )\nfor the %s hydrograph "
          "file. \nGiven filename: %s\n",
          forms[f], nsm_species_names[k], name.c_str());
      nutrient_open_failed(f == 0 ? "nutrient concentration" : "nutrient mass", name);
      // Files opened before the failure stay open, and the remaining species are not tried.
      return;
    }
  }
}
