// How the outflow of the two lumped subsurface models is spread over the
// channel pieces of the grid: the Sacramento outflow by channel length and
// (with TOPO_INDEX) the topographic index of the channel cells, the
// conceptual groundwater outflow by the area each link drains itself. The
// channel set-up calls both once per run.
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"

namespace {

bool quiet(const model_record* rec) { return rec->super_quiet != 0; }

// A return inside f ends the work on that piece, not the walk, so callers set a flag and test it
// afterwards.
template <class F>
void for_pieces(const model_record* rec, F f) {
  for (int i = 1; i <= rec->num_stream_cells; ++i)
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) f(i, k);
}

bool cell_in_range(const model_record* rec, int c) { return c >= 1 && c <= rec->num_active_cells; }

}  // namespace

// Gives a piece its share of the channel length times its cell's share of the index sum, then
// rescales, because products of shares need not add up to 1. Lengths 100 and 300 in cells of index
// 6 and 2 give 0.25 * 0.75 and 0.75 * 0.25, both 0.1875; divided by their total 0.375, the weights
// are 0.5 and 0.5.
void sacramento_channel_weights(model_record* rec) {
  if (!rec->sacramento_flag || !rec->chan_explic) return;
  const int n = rec->num_active_cells;
  // Without the index each channel cell counts 1.0; that equal factor cancels in the rescaling and
  // leaves weights by length alone.
  const bool topo = rec->topo_index != 0 && rec->topo_index_cells.size() > static_cast<std::size_t>(n);
  std::vector<double> work(static_cast<std::size_t>(n) + 1, 0.0);
  double length = 0.0;
  double index_sum = 0.0;
  int channel_cells = 0;
  bool bad_cell = false;
  for_pieces(rec, [&](int i, int k) {
    const int c = rec->gst_gnum[i][k];
    if (!cell_in_range(rec, c)) {
      bad_cell = true;
      return;
    }
    length += rec->gst_pct[i][k] * rec->link_dx[rec->gst_link[i][k]];
    // work also marks the cells already met: a cell with an index of at least 1e-10 enters the sum
    // once, however many pieces lie in it.
    if (work[c] < 1e-10) {
      ++channel_cells;
      const double v = topo ? rec->topo_index_cells[c] : 1.0;
      index_sum += v;
      work[c] = v;
    }
  });
  if (bad_cell || channel_cells == 0 || !(length > 0.0)) {
    fail_input(4000,
               "Problem, the channel pieces of the grid have no length to receive the "
               "Sacramento outflow\nProgram terminated\n");
    return;
  }
  for (int c = 1; c <= n; ++c) {
    // Skips cells without a channel, still 0, and channel cells whose index is not positive; the
    // latter give a weight that fails the non_positive test below.
    if (!(work[c] > 0.0)) continue;
    if (index_sum < 1e-10) {
      fail_input(4000,
                 "Problem, sum of the topographic indices in all channel-containing grids is <=0.0\n"
                 "Program terminated\n");
      return;
    }
    work[c] /= index_sum;
  }
  double sum = 0.0;
  bool non_positive = false;
  for_pieces(rec, [&](int i, int k) {
    const double w = rec->gst_pct[i][k] * rec->link_dx[rec->gst_link[i][k]] / length *
                     work[rec->gst_gnum[i][k]];
    rec->gst_sac_weight[i][k] = w;
    if (!(w > 0.0)) non_positive = true;
    sum += w;
  });
  if (non_positive) {
    fail_input(4000, "Problem, gst_sac_weight <=0.0\nProgram terminated\n");
    return;
  }
  const double total = sum;
  sum = 0.0;
  for_pieces(rec, [&](int i, int k) {
    rec->gst_sac_weight[i][k] /= total;
    sum += rec->gst_sac_weight[i][k];
  });
  if (!quiet(rec)) std::printf("Sac Weights: %lf\n", sum);
  if (std::fabs(sum - 1.0) > 1e-9)
    fail_input(4000,
               "Problem, summation of the Sacramento weights is not equal to 1.0.\n"
               "Program terminated.\n");
}

// Rates a link by the upslope area it adds, spread over its spacings; a piece gets that factor
// times its gst_pct, rescaled to a sum of 1. Links are handled in number order, and an upstream
// link or sibling counts only if its number is lower.
void cgw_channel_weights(model_record* rec) {
  if (!rec->conceptual_gw_flag || !rec->chan_explic) return;
  const int n = rec->num_active_cells;
  const int links = rec->num_links;
  const double dx2 = rec->gridsize * rec->gridsize;
  const bool have_areas = rec->upslope_area_cells.size() > static_cast<std::size_t>(n);

  // Upslope area of every cell on a channel link; 0 off the channels.
  std::vector<double> cell_area(static_cast<std::size_t>(n) + 1, 0.0);
  // Stays negative if no channel cell supplies an area; no factor is then positive, and the sum
  // test at the end fails the run.
  double a_max = -999.0;
  if (rec->con_link.data() != nullptr && have_areas) {
    for (int i = 1; i <= n; ++i) {
      if (rec->con_link[i] <= 0) continue;
      cell_area[i] = rec->upslope_area_cells[i];
      std::printf("%d  link  %d area %8.2lf \n", i, rec->con_link[i], cell_area[i]);
      if (cell_area[i] > a_max) a_max = cell_area[i];
    }
  }

  // The cells of each link's grid-stream pieces.
  std::vector<std::vector<double>> link_areas(static_cast<std::size_t>(links) + 1);
  bool bad_piece = false;
  for_pieces(rec, [&](int i, int k) {
    const int l = rec->gst_link[i][k], c = rec->gst_gnum[i][k];
    if (l < 1 || l > links || !cell_in_range(rec, c)) {
      bad_piece = true;
      return;
    }
    link_areas[l].push_back(cell_area[c]);
  });
  if (bad_piece) {
    fail_input(4000, "Problem, a grid-stream piece names no channel link or cell\nProgram terminated\n");
    return;
  }

  rec->cgw_link_max_area.alloc(links, "cgw_link_max_area");
  rec->cgw_link_min_area.alloc(links, "cgw_link_min_area");
  rec->cgw_link_second_area.alloc(links, "cgw_link_second_area");
  rec->cgw_link_own_area.alloc(links, "cgw_link_own_area");
  rec->cgw_link_factor.alloc(links, "cgw_link_factor");
  double* max_a = rec->cgw_link_max_area;
  double* min_a = rec->cgw_link_min_area;
  double* second = rec->cgw_link_second_area;
  std::vector<char> done(static_cast<std::size_t>(links) + 1, 0);
  for (int L = 1; L <= links; ++L) {
    double hi = -99999.0, lo = 999999999999.0;
    for (double a : link_areas[L]) {
      if (a > hi) hi = a;
      if (a < lo) lo = a;
    }
    // Taken before lo may be replaced by the upstream link's maximum, so the search below starts
    // from the link's own smallest area.
    double sec = lo;
    const int ndep = rec->ndep[L];
    bool settled = false;
    if (ndep >= 1) {
      // The link starts where its first upstream link ends.
      const int u = rec->uslinks[L][1];
      lo = (u >= 1 && u <= links && done[u]) ? max_a[u] : 0.0;
      if (hi - lo <= 0.0) {
        sec = lo;
        settled = true;
      }
    }
    // Finds the largest area strictly below the maximum: 10, 14, 20 gives 14, while 10, 20, 20
    // stays at 10.
    if (!settled && lo != hi && lo <= hi) {
      const double below = sec;
      for (double a : link_areas[L])
        if (a > below && a < hi && a > sec) sec = a;
    }
    max_a[L] = hi;
    min_a[L] = lo;
    second[L] = sec;

    // The area the link drains itself, less what its siblings at the
    // confluence below already carry.
    double own = ndep >= 1 ? hi - lo : hi;
    if (own <= 0.0) {
      own = dx2;
    } else {
      const int d = rec->dslink[L];
      if (d >= 1 && d <= links && rec->ndep[d] > 1) {
        for (int m = 1; m <= rec->ndep[d]; ++m) {
          const int u = rec->uslinks[d][m];
          // Siblings not yet handled have no areas to subtract, so the first one keeps its full
          // amount. If it has areas 10, 14 and 20 and no upstream link, it owns 20; a second
          // headwater reaching 30 then owns 30 - 14 = 16.
          if (u == L || u < 1 || u > links || !done[u]) continue;
          if (max_a[u] - min_a[u] > 0.0) own -= second[u];
        }
        if (own <= 0.0) own = dx2;
      }
    }
    rec->cgw_link_own_area[L] = own;
    const int spacings = rec->nx1[L] - 1;
    // A link without a spacing gets 0 rather than a division by zero. With own 16, nx1 5 and a_max
    // 40 the factor is 16 / 4 / 40 = 0.1, and a piece with gst_pct 0.5 starts at 0.05.
    rec->cgw_link_factor[L] = spacings >= 1 ? own / spacings / a_max : 0.0;
    done[L] = 1;
  }

  rec->gst_cgw_weight.alloc(rec->num_stream_cells, rec->gst_max_nodes > 0 ? rec->gst_max_nodes : 1,
                            "gst_cgw_weight");
  double sum = 0.0;
  for_pieces(rec, [&](int i, int k) {
    rec->gst_cgw_weight[i][k] = rec->cgw_link_factor[rec->gst_link[i][k]] * rec->gst_pct[i][k];
    sum += rec->gst_cgw_weight[i][k];
  });
  if (!quiet(rec)) std::printf("CGW Weights: %lf\n", sum);
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    fail_input(4000,
               "The conceptual groundwater weights of the channel pieces sum to %g: no channel "
               "cell of the link map carries upslope area to spread the stores' outflow.\n"
               "Program terminated.\n",
               sum);
    return;
  }
  // The factors are relative areas that need not add up to 1, so another sum is no error.
  if (std::fabs(sum - 1.0) > 1e-9) {
    std::printf("Summation of the cgw weights is not equal to 1.0.\n");
    // The channels receive the stores' whole outflow.
    for_pieces(rec, [&](int i, int k) { rec->gst_cgw_weight[i][k] /= sum; });
  }
}
