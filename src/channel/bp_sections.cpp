// Natural (break-point) cross sections: their property tables at equal depth
// steps, and the tables of the nodes between the sections given along a link.
#include "channel/channel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/base.h"
#include "channel/bp_sections.h"
#include "run/model_record.h"
#include "run/test_seams.h"

namespace {

// Turns cross sections given as points into tables of flow area, top width, wetted perimeter and
// conveyance at equal depth steps. interp_bp_xsecs checks the sections of a link and reserves its
// table numbers. An erodible link then gets its own points at every node and bp_xsec_table works
// from those; any other link has its given sections tabulated and the tables between them blended.
// Both ways end in tabulate_section, which asks wetted_pieces what lies under water at each level.
// Points and rows count from 1 in the record, and the table counter there runs on from link to
// link.
bp_sections_watcher sections_watcher = nullptr;

constexpr double two_thirds = 2.0 / 3.0;
// Largest number of separate wet pieces at one level; opening a fiftieth is refused.
constexpr int max_pieces = 49;

void islands_message(int link, bool input_path) {
  fail_input(4000,
             "%sThere is a serious problem with a channel cross-section in\n"
             "link %d.  The cross-section interpolation routine has found\n"
             "that this cross-section is very jagged, with over 50 'islands'\n"
             "for certain depths.  Calculating cross-section properties in\n"
             "this case is very dubious.  Check your cross section, smooth\n"
             "it if necessary and try again.\n",
             input_path ? "\n\n" : "", link);
}

// Where the water level z crosses the segment from point a to point b; a
// level segment (equal elevations) gives the edge at point b, or, on the input
// path, refuses the section.
bool crossing(const double* x, const double* y, int a, int b, double z, bool input_path,
              int link, double& edge) {
  const double dy = y[b] - y[a];
  // Equal elevations would make the interpolation below divide by zero.
  if (dy == 0.0) {
    if (input_path) {
      fail_input(4000, "Error in your channel (%d). Each Z values must be different from it's neighbor\n",
                 link);
      pause_before_exit();
      return false;
    }
    edge = x[b];
    return true;
  }
  // From point (0, 4) to point (10, 2) with the water at 3, the edge is 0 + 10 * (3 - 4) / (-2) =
  // 5.
  edge = x[a] + (x[b] - x[a]) * (z - y[a]) / dy;
  return true;
}

// Bed elevation at x on the segment from point a to point a + 1.
double bed_at(const double* x, const double* y, int a, double xe) {
  const double dx = x[a + 1] - x[a];
  // A vertical segment has no slope to interpolate along, so its lower end is taken.
  if (dx == 0.0) return std::min(y[a], y[a + 1]);
  return y[a] + (y[a + 1] - y[a]) * (xe - x[a]) / dx;
}

}  // namespace

// Walks the points from left to right, opening a piece at a point at or below z and closing it at
// the next one at or above z. The start and end of a piece are the points just outside its water
// edges. With x = 0, 4, 8, y = 2, 0, 2 and z = 1 it yields one piece with start 1, end 3, left 2
// and right 6.
bool wetted_pieces(const double* x, const double* y, int np, double z, int link, bool input_path,
                   std::vector<wet_piece>& pieces) {
  pieces.clear();
  bool wet = false;
  int opened_at = 0;
  wet_piece cur;
  // When the first point is already under water there is no segment to cross, so the left edge is
  // the end of the section.
  if (y[1] <= z) {
    cur = wet_piece{1, 0, x[1], 0.0};
    wet = true;
    opened_at = 1;
  }
  for (int l = 1; l <= np; ++l) {
    if (!wet && y[l] <= z) {
      // Tested on opening, while pieces holds only the closed ones.
      if (static_cast<int>(pieces.size()) >= max_pieces) {
        islands_message(link, input_path);
        return false;
      }
      cur = wet_piece{l == 1 ? 1 : l - 1, 0, x[1], 0.0};
      if (l > 1 && !crossing(x, y, l - 1, l, z, input_path, link, cur.left)) return false;
      wet = true;
      opened_at = l;
    }
    // A point exactly at the water level satisfies both tests. Without the opened_at condition it
    // would close the piece it has just opened.
    if (wet && y[l] >= z && l != opened_at) {
      cur.end = l;
      if (!crossing(x, y, l - 1, l, z, input_path, link, cur.right)) return false;
      pieces.push_back(cur);
      wet = false;
    }
  }
  // The water still covers the last point, so the piece ends at the limit of the section.
  if (wet) {
    cur.end = np;
    cur.right = x[np];
    pieces.push_back(cur);
  }
  return true;
}

// Fills rows 1 to numhts of table t. The caller must have set numhts and xsec_dh for it first.
bool tabulate_section(model_record* rec, int t, const double* x, const double* y, int np,
                      double inv_n, int link, bool input_path) {
  const int nh = rec->numhts[t];
  double ymin = y[1];
  for (int i = 2; i <= np; ++i) ymin = std::min(ymin, y[i]);
  const double dh = rec->xsec_dh[t];
  std::vector<wet_piece> pieces;
  for (int j = 1; j <= nh; ++j) {
    // Row 1 lies one step above the lowest point, and there is no row for zero depth. With a
    // lowest point of 10 and a step of 0.5, row 1 is at level 10.5.
    const double z = ymin + j * dh;
    if (!wetted_pieces(x, y, np, z, link, input_path, pieces)) return false;
    double tw = 0.0, area = 0.0, per = 0.0;
    for (const wet_piece& p : pieces) {
      tw += p.right - p.left;
      const int s = p.start, e = p.end;
      // No point lies between the two outer ones, for instance when the first point is wet and the
      // second is not. The general sums below would then use a point outside the water.
      if (e <= s + 1) {
        // One bed segment under the water: from edge to edge along it.
        const double dl = z - bed_at(x, y, s, p.left), dr = z - bed_at(x, y, s, p.right);
        area += (p.right - p.left) * 0.5 * (dl + dr);
        per += std::hypot(p.right - p.left, dr - dl);
        continue;
      }
      // The triangle between the left edge and the first inner point. In the example of
      // wetted_pieces, with inner point (4, 0) and z = 1, it adds an area of 2 * 0.5 * 1 = 1 and a
      // perimeter of about 2.24; the right triangle adds the same.
      per += std::hypot(x[s + 1] - p.left, z - y[s + 1]);
      area += (x[s + 1] - p.left) * 0.5 * (z - y[s + 1]);
      // Trapezoids between neighbouring inner points; a piece with a single inner point has none.
      for (int m = s + 2; m <= e - 1; ++m) {
        per += std::hypot(x[m] - x[m - 1], y[m] - y[m - 1]);
        area += (x[m] - x[m - 1]) * 0.5 * ((z - y[m]) + (z - y[m - 1]));
      }
      per += std::hypot(p.right - x[e - 1], z - y[e - 1]);
      area += (p.right - x[e - 1]) * 0.5 * (z - y[e - 1]);
    }
    rec->xarea[j][t] = area;
    rec->xp[j][t] = per;
    rec->xtw[j][t] = tw;
    // Manning conveyance, area times hydraulic radius to the power 2/3 over n. Area 2, perimeter
    // 4.47 and inv_n 20 give about 23.4. A dry row gets 0 instead of a division by zero.
    rec->xk[j][t] = per > 0.0 ? inv_n * area * std::pow(area / per, two_thirds) : 0.0;
  }
  return true;
}

// Builds the table of one node from the points stored for it, so table_num, bplink, numpairs and
// numhts must be set. The depth step is derived again from the present lowest and highest points,
// which makes the last row reach the highest one. Level segments are accepted here, unlike on the
// input path.
void bp_xsec_table(model_record* rec, int link, int node) {
  const int t = rec->table_num[node][link];
  const int o = rec->bplink[link];
  const int np = rec->numpairs[t];
  const double* x = rec->xbp_lnn[o][node];
  const double* y = rec->ybp_lnn[o][node];
  double ymin = y[1], ymax = y[1];
  for (int i = 2; i <= np; ++i) {
    ymin = std::min(ymin, y[i]);
    ymax = std::max(ymax, y[i]);
  }
  rec->xsec_dh[t] = (ymax - ymin) / rec->numhts[t];
  tabulate_section(rec, t, x, y, np, rec->inv_mannings_n[link], link, false);
}

namespace {

// Value of a table column at depth y: row 1 scaled below the first row,
// linear between rows, extrapolated from the last two rows beyond.
double read_column(double** col, int t, int nh, double dh, double y) {
  // Below the first row the value falls in a straight line to zero at zero depth.
  if (y < dh) return col[1][t] * y / dh;
  if (y > nh * dh) return col[nh][t] + (y - nh * dh) * (col[nh][t] - col[nh - 1][t]) / dh;
  int i = static_cast<int>(y / dh);
  // At exactly nh * dh the index would be nh, and row nh + 1 does not exist. With 4 rows of 0.5
  // and y = 2, i drops from 4 to 3 and the result is row 4 itself.
  if (i > nh - 1) i = nh - 1;
  return col[i][t] + (y - i * dh) * (col[i + 1][t] - col[i][t]) / dh;
}

bool check_rows(int nh, double dh, int s, int link) {
  if (nh < 1 || nh > 30000) {
    fail_input(4000,
               "\n\nError: The number of interpolation points [%d] for table %d in link %d is "
               "invalid. (Range is 1-30000.) \n",
               nh, s, link);
    return false;
  }
  // Written as a negated range so that a step that is not a number is refused too.
  if (!(dh >= 0.0001 && dh <= 1.0)) {
    fail_input(4000,
               "\n\nError: The interpolation distance [%6.5lf] produced by the number of "
               "interpolation points [%d]\nfor table %d in link %d is invalid. (Range is 0.0001 "
               "to 1.0)\n",
               dh, nh, s, link);
    return false;
  }
  return true;
}

// Resamples the given points of one section to np points evenly spaced in x.
void resample(const std::vector<double>& gx, const std::vector<double>& gy, int np, double* x,
              double* y) {
  const int ng = static_cast<int>(gx.size());
  const double x_min = *std::min_element(gx.begin(), gx.end());
  const double x_max = *std::max_element(gx.begin(), gx.end());
  for (int i = 1; i <= np; ++i) {
    // Divides by np - 1, so at least two points are needed; the check on npairs in interp_bp_xsecs
    // ensures that.
    const double xi = x_min + (i - 1) * (x_max - x_min) / (np - 1);
    x[i] = xi;
    // Ends at the first given point at or beyond xi. The given points count from 0, the resampled
    // ones from 1.
    int k = 0;
    while (k < ng - 1 && gx[k] < xi) ++k;
    // The last point takes the final elevation directly, whatever rounding did to xi.
    if (i == np) {
      y[i] = gy[ng - 1];
    } else if (i == 1 || k == 0 || gx[k] == gx[k - 1]) {
      y[i] = gy[k];
    } else {
      // Between (0, 4) and (10, 2), xi = 2.5 gives 4 - 2 * 0.25 = 3.5.
      y[i] = gy[k - 1] + (gy[k] - gy[k - 1]) * (xi - gx[k - 1]) / (gx[k] - gx[k - 1]);
    }
  }
}

}  // namespace

void set_bp_sections_watcher(bp_sections_watcher watcher) { sections_watcher = watcher; }

void interp_bp_xsecs(model_record* rec, const bp_link_sections& sec) {
  // A watcher takes the place of the calculation: no table numbers are reserved and no tables are
  // filled here.
  if (sections_watcher != nullptr) {
    sections_watcher(rec, sec);
    return;
  }
  const int link = sec.link;
  const int S = static_cast<int>(sec.node.size());
  const int nx1 = rec->nx1[link];
  const bool erodible = (rec->ltype[link] & 2) != 0;
  const char* file = rec->chan_input_file.name.c_str();
  if (S < 1) return;
  for (int s = 0; s < S; ++s) {
    if (sec.npairs[s] < 2) {
      fail_input(4000,
                 "Error in the channel input file %s: section %d of link %d has %d point(s); a "
                 "cross section needs at least 2.\n",
                 file, s + 1, link, sec.npairs[s]);
      return;
    }
    // Strictly increasing nodes keep the divisor up - lo from being zero further down, and the
    // searches for the section below a node rely on the order.
    if (sec.node[s] < 1 || sec.node[s] > nx1 || (s > 0 && sec.node[s] <= sec.node[s - 1])) {
      fail_input(4000,
                 "Error in the channel input file %s: the sections of link %d must be given at "
                 "nodes 1..%d in increasing order (section %d is at node %d).\n",
                 file, link, nx1, s + 1, sec.node[s]);
      return;
    }
  }
  const int first = sec.node[0], last = sec.node[S - 1];
  const double inv_n = 1.0 / sec.mannings_n;

  // Table numbers, row and point counts.
  int nh = sec.num_interp[0], np = sec.npairs[0];
  // An erodible link takes its counts from the first section alone, because all its sections are
  // resampled to that number of points. Other links use the most rows and the fewest points of
  // their sections, so 12 and 9 points give 9.
  if (!erodible && S > 1) {
    if (sec.npairs[0] != sec.npairs[1]) {
      std::printf(
          "\nWARNING!!!! When using two break-point cross-sections the number of pairs \n"
          "            must be equal, which they are not for link %d.\n\n",
          link);
      if (sec.npairs[1] > sec.npairs[0])
        std::printf("  ---> Disregarding the last %d pairs of the second cross-section. <---\n",
                    sec.npairs[1] - sec.npairs[0]);
      else
        std::printf("  ---> Disregarding the last %d pairs of the first cross-section. <---\n",
                    sec.npairs[0] - sec.npairs[1]);
    }
    if (sec.num_interp[0] != sec.num_interp[1])
      std::printf(
          "Using the greater of the two number of interpolation points \nfor both "
          "cross-section in link %d.\n",
          link);
    for (int s = 0; s < S; ++s) {
      nh = std::max(nh, sec.num_interp[s]);
      np = std::min(np, sec.npairs[s]);
    }
  }
  // The tables were sized by the first pass over the file; a section that asks for
  // more rows or points than that pass counted is refused, never written past.
  if (nh > rec->xarea.rows() || np > rec->max_npairs) {
    fail_input(4000,
               "Error in the channel input file %s: a section of link %d asks for %d rows and "
               "%d points, more than the file's NUM_INTERP (%d) and NPAIRS (%d) cards give.\n",
               file, link, nh, np, rec->xarea.rows(), rec->max_npairs);
    return;
  }
  const int t0 = rec->xsec_table_count + 1;
  // One table per node when the link can erode, one per node from the first to the last section
  // otherwise, and a single shared one for a lone section. Sections at nodes 3 and 7 take 5
  // tables.
  const int count = erodible ? nx1 : (S > 1 ? last - first + 1 : 1);
  if (t0 + count - 1 > rec->num_xsec_tables) {
    fail_input(4000, "Error in the channel input file %s: link %d needs more section tables than were counted.\n",
               file, link);
    return;
  }
  // Advanced only after the capacity check, so a refused link uses up no table numbers.
  rec->xsec_table_count = t0 + count - 1;
  for (int k = 1; k <= nx1; ++k) {
    int t = t0;
    if (erodible) t = t0 + k - 1;
    else if (S > 1) t = t0 + std::min(std::max(k, first), last) - first;
    rec->table_num[k][link] = t;
  }
  for (int t = t0; t < t0 + count; ++t) {
    rec->numhts[t] = nh;
    rec->numpairs[t] = np;
  }

  if (erodible) {
    const int o = rec->bplink[link];
    for (int s = 0; s < S; ++s) {
      const int k = sec.node[s];
      // Every section ends up with np points, so that point i of one can be paired with point i of
      // the next.
      resample(sec.x[s], sec.y[s], np, rec->xbp_lnn[o][k], rec->ybp_lnn[o][k]);
      const double* y = rec->ybp_lnn[o][k];
      const double lo = *std::min_element(y + 1, y + np + 1), hi = *std::max_element(y + 1, y + np + 1);
      // Checks the step of the resampled points, since bp_xsec_table will derive its step from
      // those. The inner test on nh avoids dividing by zero before check_rows refuses the count.
      if (!check_rows(nh, nh >= 1 ? (hi - lo) / nh : 0.0, s + 1, link)) return;
    }
    int below = 0;  // index of the last section at or below the node
    for (int k = 1; k <= nx1; ++k) {
      while (below + 1 < S && sec.node[below + 1] <= k) ++below;
      if (sec.node[below] == k) continue;
      double* x = rec->xbp_lnn[o][k];
      double* y = rec->ybp_lnn[o][k];
      const int from = k < first ? first : last;
      // Beyond the outer sections the nearest one is copied unchanged.
      if (k < first || k > last) {
        std::copy(rec->xbp_lnn[o][from] + 1, rec->xbp_lnn[o][from] + np + 1, x + 1);
        std::copy(rec->ybp_lnn[o][from] + 1, rec->ybp_lnn[o][from] + np + 1, y + 1);
        continue;
      }
      const int lo = sec.node[below], up = sec.node[below + 1];
      // Weight of the section at lo: node 4 between 3 and 7 gives (4 - 7) / (3 - 7) = 0.75.
      const double w = static_cast<double>(k - up) / (lo - up);
      for (int i = 1; i <= np; ++i) {
        x[i] = rec->xbp_lnn[o][up][i] + (rec->xbp_lnn[o][lo][i] - rec->xbp_lnn[o][up][i]) * w;
        y[i] = rec->ybp_lnn[o][up][i] + (rec->ybp_lnn[o][lo][i] - rec->ybp_lnn[o][up][i]) * w;
      }
    }
    for (int k = 1; k <= nx1; ++k) {
      bp_xsec_table(rec, link, k);
      // bp_xsec_table returns nothing, so the shared status is the only sign that a table failed.
      if (status.code != 0) return;
    }
    return;
  }

  // Link that cannot erode: tabulate each section, then blend the tables of
  // the nodes between them.
  std::vector<double>& x = rec->xsec_work_x;
  std::vector<double>& y = rec->xsec_work_y;
  x.assign(static_cast<std::size_t>(np) + 1, 0.0);
  y.assign(static_cast<std::size_t>(np) + 1, 0.0);
  for (int s = 0; s < S; ++s) {
    const int t = rec->table_num[sec.node[s]][link];
    for (int i = 1; i <= np; ++i) {
      // Moves the points from counting at 0 to counting at 1; points beyond np are dropped.
      x[i] = sec.x[s][i - 1];
      y[i] = sec.y[s][i - 1];
    }
    const double lo = *std::min_element(y.begin() + 1, y.end());
    const double hi = *std::max_element(y.begin() + 1, y.end());
    // Tested ahead of the division by nh. The step of 0.0 is a filler, as check_rows refuses the
    // count before it looks at the step.
    if (nh < 1 || nh > 30000) {
      check_rows(nh, 0.0, s + 1, link);
      return;
    }
    rec->xsec_dh[t] = (hi - lo) / nh;
    if (!check_rows(nh, rec->xsec_dh[t], s + 1, link)) return;
    if (!tabulate_section(rec, t, x.data(), y.data(), np, inv_n, link, true)) return;
  }
  // With one section every node already refers to its table.
  if (S < 2) return;
  int below = 0;
  double** cols[] = {rec->xarea, rec->xtw, rec->xp, rec->xk};
  for (int k = first + 1; k < last; ++k) {
    while (below + 1 < S && sec.node[below + 1] <= k) ++below;
    if (sec.node[below] == k) continue;
    const int lo = sec.node[below], up = sec.node[below + 1];
    const int tk = rec->table_num[k][link], tl = rec->table_num[lo][link],
              tu = rec->table_num[up][link];
    const double dl = rec->xsec_dh[tl], du = rec->xsec_dh[tu];
    // The depth step is blended as well: steps 0.1 at node 3 and 0.3 at node 7 give 0.15 at node
    // 4.
    const double dk = dl + (k - lo) * (du - dl) / (up - lo);
    rec->xsec_dh[tk] = dk;
    const double w = static_cast<double>(k - up) / (lo - up);
    for (int r = 1; r <= nh; ++r) {
      // Both neighbours are read at the same depth, not the same row, because their steps differ.
      // With 10 rows, depth 1.5 at node 4 lies beyond the 1.0 covered by node 3, and read_column
      // extrapolates there.
      const double depth = r * dk;
      for (double** col : cols) {
        const double vl = read_column(col, tl, nh, dl, depth);
        const double vu = read_column(col, tu, nh, du, depth);
        col[r][tk] = vu + (vl - vu) * w;
      }
    }
  }
}
