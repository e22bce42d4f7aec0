// The grid-stream connectivity file: which channel nodes each stream cell of
// the grid is tied to, and the share of the node spacing that lies in it.
#include <cstdio>
#include <string>

#include "channel/chan_input.h"
#include "channel/channel.h"
#include "run/model_record.h"

namespace {

// Setup messages come from process 0 alone, so a run with several processes shows them once.
bool quiet_setup(const model_record* rec) {
  return rec->super_quiet || rec->toolbox_mode || process_info.process_number != 0;
}

// Reads the cards twice, because the tables can only be sized once the largest NUMNODES is known:
// the first pass counts, the second fills. Needs num_stream_cells and gst_ncellsingrid set up by
// the caller. Gives false as soon as a card is refused, with the tables possibly part filled.
bool read_ties(model_record* rec, chan_lines& in) {
  std::string line;
  // The whole file in bytes, position plus remainder. Every entry needs a line of its own, so a
  // larger NUMNODES cannot be genuine and is refused before it sizes a table.
  const long long file_size = file_bytes_left(in.h) + std::ftell(in.h.stream);
  // First read: the entry count of each stream cell, in file order.
  int cells = 0;
  while (in.next(line)) {
    if (chan_card_lookup(line) != cc_numnodes) continue;
    int n = 0;
    if (!card_int(line, n) || n < 0) return in.refuse("NUMNODES needs a whole number");
    if (n > file_size) return in.refuse("NUMNODES %d is more than the file holds", n);
    // Counted and checked before the store below, which would otherwise run past the end of
    // gst_ncellsingrid.
    if (++cells > rec->num_stream_cells)
      return in.refuse("more NUMNODES lines than STREAMCELLS (%d)", rec->num_stream_cells);
    rec->gst_ncellsingrid[cells] = n;
    if (n > rec->gst_max_nodes) rec->gst_max_nodes = n;
  }
  const int rows = rec->num_stream_cells, cols = rec->gst_max_nodes > 0 ? rec->gst_max_nodes : 1;
  // The product is taken in 64 bits, since two int factors could overflow. 9999 cells by 4999
  // nodes gives 10000 * 5000 = 50000000 and passes; 5000 nodes is refused.
  if (static_cast<long long>(rows + 1) * (cols + 1) > 50000000LL)
    return in.refuse("STREAMCELLS %d by NUMNODES %d is too large", rows, cols);
  rec->gst_link.alloc(rows, cols, "gst_link");
  rec->gst_node.alloc(rows, cols, "gst_node");
  rec->gst_gnum.alloc(rows, cols, "gst_gnum");
  rec->gst_pct.alloc(rows, cols, "gst_pct");
  rec->gst_sac_weight.alloc(rows, cols, "gst_sac_weight");
  rec->gst_Vlat.alloc(rows, cols, "gst_Vlat");

  in.rewind();
  int cell = 0, entry = 0, gnum = 0;
  // entry is the next free slot, so entry - 1 lines have been read: with NUMNODES 3, three
  // LINKNODE lines leave entry at 4. Cell 0 means no CELLIJ has come yet, and nothing is owed.
  auto cell_complete = [&]() {
    if (cell == 0 || entry - 1 == rec->gst_ncellsingrid[cell]) return true;
    return in.refuse("stream cell %d has %d LINKNODE lines, its NUMNODES is %d", cell, entry - 1,
                     rec->gst_ncellsingrid[cell]);
  };
  while (in.next(line)) {
    const int code = chan_card_lookup(line);
    if (code == cc_cellij) {
      // Checks the previous cell, so it must run before cell and entry move on.
      if (!cell_complete()) return false;
      int row = 0, col = 0;
      if (!card_int(line, row) || !card_int(line, col))
        return in.refuse("CELLIJ needs a row and a column");
      // The n-th CELLIJ line takes the n-th NUMNODES count; order is the only tie between them.
      if (++cell > rec->num_stream_cells)
        return in.refuse("more CELLIJ lines than STREAMCELLS (%d)", rec->num_stream_cells);
      if (row < 1 || row > rec->rows || col < 1 || col > rec->cols)
        return in.refuse("CELLIJ cell (%d, %d) is outside the %d x %d grid", row, col, rec->rows,
                         rec->cols);
      // Read only after the range check on row and col; the cell number is then kept for the
      // LINKNODE lines that follow.
      gnum = rec->mask[row][col];
      if (gnum == 0) return in.refuse("CELLIJ cell (%d, %d) is outside the watershed", row, col);
      entry = 1;
    } else if (code == cc_linknode) {
      if (cell == 0) return in.refuse("LINKNODE comes before any CELLIJ line");
      // Keeps entry inside the table's columns, which leaves cell_complete to catch too few lines.
      if (entry > rec->gst_ncellsingrid[cell])
        return in.refuse("stream cell %d has more LINKNODE lines than its NUMNODES (%d)", cell,
                         rec->gst_ncellsingrid[cell]);
      int link = 0, node = 0;
      double share = 0.0;
      if (!card_int(line, link) || !card_int(line, node) || !card_real(line, share))
        return in.refuse("LINKNODE needs a link, a node and a share");
      if (link < 1 || link > rec->num_links)
        return in.refuse("link %d of LINKNODE is outside 1..%d", link, rec->num_links);
      // The link is checked first because it indexes nx here.
      if (node < 1 || node > rec->nx[link])
        return in.refuse("node %d of LINKNODE is outside 1..%d of link %d", node, rec->nx[link],
                         link);
      rec->gst_link[cell][entry] = link;
      rec->gst_node[cell][entry] = node;
      rec->gst_pct[cell][entry] = share;
      rec->gst_gnum[cell][entry] = gnum;
      ++entry;
    }
  }
  // No CELLIJ follows the last cell, so its count is checked here.
  return cell_complete();
}

}  // namespace

// The file is optional: with none open this succeeds and leaves the record untouched.
bool read_grid_stream(model_record* rec) {
  file_handle& h = rec->grid_stream_file;
  if (!h.is_open()) return true;
  chan_lines in(h);
  std::string line;
  bool ok = true;
  std::string first;
  if (in.next(line) && next_token(first, line) && first.compare(0, 14, "GRIDSTREAMFILE") == 0) {
    int n = -1;
    if (!in.next(line) || chan_card_lookup(line) != cc_streamcells) {
      fail_input(4000,
                 "The second card in the grid-stream file must be STREAMCELLS\n"
                 "File format error, program terminating.\n");
      ok = false;
    } else if (!card_int(line, n)) {
      ok = in.refuse("STREAMCELLS needs a whole number");
    } else if (n < 1) {
      fail_input(4000,
                 "The number of STREAMCELLS in the grid-stream (.gst) file\n"
                 "must be greater than 0.  File format error, program terminating\n");
      ok = false;
    } else if (n > file_bytes_left(h)) {
      ok = in.refuse("STREAMCELLS %d is more than the file can describe", n);
    } else {
      rec->num_stream_cells = n;
      rec->gst_ncellsingrid.alloc(n, "gst_ncellsingrid");
      ok = read_ties(rec, in);
    }
  }
  // Reached after refusals too, so the file never stays open.
  file_close(h);
  if (ok && !quiet_setup(rec))
    std::printf("Finished reading non-orthogonal channel information from gst file.\n");
  return ok;
}
