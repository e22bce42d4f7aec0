// Output location lists: the channel nodes, cells and pipe-network points at
// which the time-series output writes its values. Read once at set-up: the
// soil-moisture list by the input set-up, the others by the channel set-up.
#include <cstdio>
#include <string>
#include <vector>

#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"

namespace {

// Stops the set-up with a message on the console and in the summary file
// (status 4000: already printed; the set-up sequence hands it to the status
// reporter, which ends the run).
void stop_with(const std::string& text) { fail_input(4000, "%s", text.c_str()); }

// One whole number of a list file. On a missing number prints the end-of-file
// message (or, for text where a number belongs, a message saying so) and stops.
bool read_number(file_handle& f, int& value) {
  const int got = std::fscanf(f.stream, "%d", &value);
  if (got == 1) return true;
  if (got == EOF) {
    stop_with("End of file reached in file " + f.name + ", exiting\n");
  } else {
    stop_with("Error: the location file " + f.name +
              " holds text where a whole number is expected, exiting\n");
  }
  return false;
}

// The list file must be open when its switch is on (the file opener stops
// the run otherwise); a reader called without it stops rather than read nothing.
bool list_open(file_handle& f, const char* what) {
  if (f.is_open()) return true;
  stop_with(std::string("Error: the ") + what + " location file is not open, exiting\n");
  return false;
}

// The count of a list, whose entries need at least entry_bytes characters
// each (a digit and a separator per number): a count the rest of the file
// cannot hold is refused before the list arrays are sized.
bool read_count(file_handle& f, int& count, long long entry_bytes) {
  count = 0;
  int m = 0;
  if (!read_number(f, m)) return false;
  if (m < 0) {
    stop_with("Error: the count " + std::to_string(m) + " on line " +
              std::to_string(last_line_number(f)) + " of the location file " + f.name +
              " is negative, exiting\n");
    return false;
  }
  if (m > 0 && static_cast<long long>(m) * entry_bytes - 1 > file_bytes_left(f)) {
    stop_with("Error: the count " + std::to_string(m) + " on line " +
              std::to_string(last_line_number(f)) + " of the location file " + f.name +
              " gives more locations than the rest of the file can hold, exiting\n");
    return false;
  }
  count = m;
  return true;
}

// The arrays of a list, elements 0..count; false (with a message, the run
// stopping) when the memory cannot be had.
bool alloc_list(owning_array<int>& p, int count, const char* name) {
  p.release();
  if (count <= 0) return true;
  if (p.alloc(count, name)) return true;
  stop_with(std::string("Error: no memory for the location list ") + name + ", exiting\n");
  return false;
}

bool within_rows_and_columns(const model_record* rec, int row, int col) {
  return row >= 1 && row <= rec->rows && col >= 1 && col <= rec->cols;
}

bool inside_grid(const model_record* rec, int row, int col) {
  return within_rows_and_columns(rec, row, col) && rec->mask != nullptr;
}

bool refuse_outside(const file_handle& f, int k, int row, int col, const model_record* rec) {
  stop_with("Error: location " + std::to_string(k) + " (row " + std::to_string(row) +
            ", column " + std::to_string(col) + ") of the location file " + f.name +
            " lies outside the grid of " + std::to_string(rec->rows) + " rows and " +
            std::to_string(rec->cols) + " columns, exiting\n");
  return false;
}

// A list of count lines of two numbers (link and node, or superlink and node).
bool read_pair_list(file_handle& f, const char* what, int& count, owning_array<int>& a,
                    const char* a_name, owning_array<int>& b, const char* b_name) {
  if (!list_open(f, what)) return false;
  if (!read_count(f, count, 4)) return false;
  if (!alloc_list(a, count, a_name) || !alloc_list(b, count, b_name)) return false;
  for (int i = 1; i <= count; ++i) {
    int x = 0, y = 0;
    if (!read_number(f, x) || !read_number(f, y)) return false;
    a[i] = x;
    b[i] = y;
  }
  return true;
}

}  // namespace

bool read_cell_locations(model_record* rec, file_handle& f, const char* what, int& count,
                         owning_array<int>& rows, const char* row_name, owning_array<int>& cols,
                         const char* col_name) {
  if (read_pair_list(f, what, count, rows, row_name, cols, col_name)) {
    int k = 1;
    while (k <= count && within_rows_and_columns(rec, rows[k], cols[k])) ++k;
    if (k > count) return true;
    refuse_outside(f, k, rows[k], cols[k], rec);
  }
  count = 0;
  return false;
}

// A location on a channel link (a hydrograph, groundwater-flux or sediment
// location) must name a node that holds the link's values: one of the
// computational nodes of a trapezoid or break-point link (a link of n input
// nodes has n - 1), node 1 or 2 of a structure link (both carry its
// discharge), and the node of a lake link (node 1, or up to the link's node
// count when it gives more). Any other position has no value and is refused
// rather than written as a series of zeros.
static int last_listed_node(const model_record* rec, int link) {
  const int t = rec->ltype[link];
  if (t & (4 | 8 | 16)) return rec->og_nx1[link];
  if (t & 64) return 2;
  if (t & 32) return rec->og_nx1[link] > 1 ? rec->og_nx1[link] : 1;
  return -1;  // a link without a type: its nodes are not checked
}

static bool channel_locations_in_network(const model_record* rec, const file_handle& f,
                                         const char* what, int count, const owning_array<int>& links,
                                         const owning_array<int>& nodes) {
  if (!rec->chan_explic || rec->num_links < 1 || !rec->og_nx1 || !rec->ltype) return true;
  for (int k = 1; k <= count; ++k) {
    const int link = links[k], node = nodes[k];
    const bool known_link = link >= 1 && link <= rec->num_links;
    const int last = known_link ? last_listed_node(rec, link) : 0;
    if (known_link && (last < 0 || (node >= 1 && node <= last))) continue;
    std::string where = "lies outside the channel network of " + std::to_string(rec->num_links) +
                        " links";
    if (known_link) {
      const int t = rec->ltype[link];
      const std::string nodes_are = "nodes are 1 to " + std::to_string(last);
      if (t & (4 | 8 | 16))
        where = "lies outside link " + std::to_string(link) + ", whose computational " + nodes_are;
      else if (t & 64)
        where = "lies outside structure link " + std::to_string(link) + ", whose " + nodes_are;
      else
        where = "lies outside lake link " + std::to_string(link) + ", whose " +
                (last == 1 ? std::string("one node is 1") : nodes_are);
    }
    stop_with(std::string("Error: ") + what + " location " + std::to_string(k) + " (link " +
              std::to_string(link) + ", node " + std::to_string(node) + ") of the location file " +
              f.name + " " + where + ", exiting\n");
    return false;
  }
  return true;
}

void read_hyd_locations(model_record* rec) {
  if (!rec->in_hyd_location_flag) return;
  if (!read_pair_list(rec->hyd_location_file, "hydrograph", rec->num_hyd_locations, rec->hlink,
                      "hlink", rec->hnode, "hnode"))
    return;
  const bool known = channel_locations_in_network(rec, rec->hyd_location_file, "hydrograph",
                                                  rec->num_hyd_locations, rec->hlink, rec->hnode);
  file_close(rec->hyd_location_file);
  if (!known) rec->num_hyd_locations = 0;
}

void read_gwflux_locations(model_record* rec) {
  if (!rec->in_gwflux_location_flag) return;
  file_handle& f = rec->gwflux_location_file;
  if (!read_pair_list(f, "groundwater flux", rec->num_gwflux_locations, rec->gwflink, "gwflink",
                      rec->gwfnode, "gwfnode"))
    return;
  const bool known = channel_locations_in_network(rec, f, "groundwater flux",
                                                  rec->num_gwflux_locations, rec->gwflink,
                                                  rec->gwfnode);
  file_close(f);
  if (!known) rec->num_gwflux_locations = 0;
}

void read_celldepdis_locations(model_record* rec) {
  if (!rec->in_celldepdis_location_flag) return;
  file_handle& f = rec->depdis_location_file;
  if (!read_pair_list(f, "cell depth/discharge", rec->num_depdis_locations, rec->celrowloc,
                      "celrowloc", rec->celcolloc, "celcolloc"))
    return;
  const int count = rec->num_depdis_locations;
  if (!alloc_list(rec->gnumlocater, count, "gnumlocater")) return;
  for (int i = 1; i <= count; ++i) {
    const int r = rec->celrowloc[i], c = rec->celcolloc[i];
    if (!inside_grid(rec, r, c)) {
      refuse_outside(f, i, r, c, rec);
      return;
    }
    const int cell = rec->mask[r][c];
    if (cell <= 0) continue;  // outside the watershed: stays 0, nothing is written for it
    rec->gnumlocater[i] = cell;
    std::printf("%d  %d   %d \n", r, c, cell);
  }
  file_close(f);
}

void read_sed_locations(model_record* rec) {
  if (!rec->in_sed_loc_flag || !rec->chan_sediment_flag) return;
  if (!read_pair_list(rec->sed_location_file, "sediment", rec->num_sed_locations, rec->slink,
                      "slink", rec->snode, "snode"))
    return;
  const bool known = channel_locations_in_network(rec, rec->sed_location_file, "sediment",
                                                  rec->num_sed_locations, rec->slink, rec->snode);
  file_close(rec->sed_location_file);
  if (!known) {
    rec->num_sed_locations = 0;
    return;
  }
  FILE* out = rec->out_sed_file.stream;
  if (out == nullptr) return;
  std::fprintf(out, "%d\n", rec->num_sed_locations);
  for (int i = 1; i <= rec->num_sed_locations; ++i)
    std::fprintf(out, "%4d %4d\n", rec->slink[i], rec->snode[i]);
}

void read_sjunc_locations(model_record* rec) {
  if (!rec->superlink_junc_location_flag) return;
  file_handle& f = rec->superlink_junc_loc_file;
  if (!list_open(f, "pipe junction")) return;
  if (!read_count(f, rec->num_sjunc_locations, 2)) return;
  const int count = rec->num_sjunc_locations;
  if (!alloc_list(rec->sjunc, count, "sjunc")) return;
  for (int i = 1; i <= count; ++i)
    if (!read_number(f, rec->sjunc[i])) return;
}

void read_sl_node_locations(model_record* rec) {
  if (!rec->superlink_node_location_flag) return;
  read_pair_list(rec->superlink_node_loc_file, "pipe node", rec->num_sl_node_locations,
                 rec->sl_link, "sl_link", rec->sl_node, "sl_node");
}

void check_pipe_locations(model_record* rec) {
  if (!rec->storm_sewer_flag) return;
  if (rec->superlink_junc_location_flag) {
    const file_handle& f = rec->superlink_junc_loc_file;
    for (int k = 1; k <= rec->num_sjunc_locations; ++k) {
      const int j = rec->sjunc[k];
      if (j >= 1 && j <= rec->n_sjunc) continue;
      stop_with("Error: pipe junction location " + std::to_string(k) + " (junction " +
                std::to_string(j) + ") of the location file " + f.name +
                " lies outside the pipe network of " + std::to_string(rec->n_sjunc) +
                " junctions, exiting\n");
      rec->num_sjunc_locations = 0;
      return;
    }
  }
  if (rec->superlink_node_location_flag) {
    const file_handle& f = rec->superlink_node_loc_file;
    for (int k = 1; k <= rec->num_sl_node_locations; ++k) {
      const int l = rec->sl_link[k], n = rec->sl_node[k];
      const bool known_link = l >= 1 && l <= rec->num_superlinks && rec->nnodes;
      if (known_link && n >= 1 && n <= rec->nnodes[l] + 1) continue;
      const std::string where =
          known_link ? "lies outside superlink " + std::to_string(l) + ", whose nodes are 1 to " +
                           std::to_string(rec->nnodes[l] + 1)
                     : "lies outside the pipe network of " + std::to_string(rec->num_superlinks) +
                           " superlinks";
      stop_with("Error: pipe node location " + std::to_string(k) + " (superlink " +
                std::to_string(l) + ", node " + std::to_string(n) + ") of the location file " +
                f.name + " " + where + ", exiting\n");
      rec->num_sl_node_locations = 0;
      return;
    }
  }
}

void read_theta_locations(model_record* rec) {
  if (rec->in_theta_location_flag != 1) return;
  file_handle& f = rec->theta_location_file;
  if (!list_open(f, "soil moisture")) return;
  if (!read_count(f, rec->num_theta_locations, 4)) return;
  const int count = rec->num_theta_locations;
  int widest = 0;
  if (rec->inf_richards && count > 0 && !read_number(f, widest)) return;
  if (count <= 0) return;
  if (!alloc_list(rec->cell_loc, count, "cell_loc")) return;
  if (rec->inf_richards) {
    if (widest < 1) {
      stop_with("Error: the soil moisture location file " + f.name +
                " gives no Richards node count after the location count, exiting\n");
      return;
    }
    if (!alloc_list(rec->cell_num, count, "cell_num")) return;
  }
  // The node lists are read first and the node table sized by the longest
  // list the file holds, not by the count it announces.
  std::vector<std::vector<int>> nodes;
  int longest = 1;
  for (int i = 1; i <= count; ++i) {
    int r = 0, c = 0;
    if (!read_number(f, r) || !read_number(f, c)) return;
    if (!inside_grid(rec, r, c)) {
      refuse_outside(f, i, r, c, rec);
      return;
    }
    rec->cell_loc[i] = rec->mask[r][c];
    if (!rec->inf_richards) continue;
    int n = 0;
    if (!read_number(f, n)) return;
    if (n < 0 || n > widest) {
      stop_with("Error: location " + std::to_string(i) + " of the soil moisture location file " +
                f.name + " lists " + std::to_string(n) + " Richards nodes, more than the " +
                std::to_string(widest) + " given in its first line, exiting\n");
      return;
    }
    rec->cell_num[i] = n;
    std::vector<int> list;
    for (int k = 1; k <= n; ++k) {
      int node = 0;
      if (!read_number(f, node)) return;
      // A node beyond the soil columns would be read outside their tables.
      if (rec->richards_max_nodes > 0 && (node < 1 || node > rec->richards_max_nodes)) {
        stop_with("Error: location " + std::to_string(i) + " of the soil moisture location file " +
                  f.name + " lists Richards node " + std::to_string(node) +
                  ", outside the soil columns' nodes 1 to " +
                  std::to_string(rec->richards_max_nodes) + ", exiting\n");
        rec->num_theta_locations = 0;
        return;
      }
      list.push_back(node);
    }
    if (n > longest) longest = n;
    nodes.push_back(std::move(list));
  }
  if (!rec->inf_richards) return;
  if (!rec->theta_nodes.alloc(count, longest, "cell_num")) {
    stop_with("Error: no memory for the Richards nodes of the soil moisture location file " +
              f.name + ", exiting\n");
    return;
  }
  for (int i = 1; i <= count; ++i)
    for (int k = 1; k <= rec->cell_num[i]; ++k)
      rec->theta_nodes[i][k] = nodes[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
}
