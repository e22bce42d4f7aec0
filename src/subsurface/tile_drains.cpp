// Groundwater into the tile drains of the storm-drain network: the steady
// Hooghoudt drainage flow of every pipe listed in the grid-pipe table, driven
// by the height of the water table above the water surface in the pipe, with
// the equivalent depth of the flow region either from Moody's formulas or from
// the series form. The storm-drain step calls it once per pipe step and turns
// the rates into the volumes that the next groundwater solve removes.
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double pi_approx = 3.14;  // the drainage formulas' own value of pi

// Computational nodes a, b of pipe j of superlink s, and the node carrying the
// pipe's properties.
struct pipe_nodes {
  int a = 0, b = 0, p = 0;
};

bool nodes_of(const model_record* rec, int s, int j, pipe_nodes& n) {
  if (s < 1 || s > rec->num_superlinks || j < 1 || j > rec->nnodes[s]) return false;
  if (rec->superlink_c_opt && rec->otc_node.data() != nullptr && rec->otc_pipe.data() != nullptr) {
    n.a = rec->otc_node[j][s];
    n.b = rec->otc_node[j + 1][s];
    n.p = rec->otc_pipe[j][s];
  } else {
    n.a = j;
    n.b = j + 1;
    n.p = j;
  }
  return n.a >= 1 && n.b >= 1 && n.p >= 1;
}

// Ground over computational node a: its cell's elevation, or the node's own
// ground where the node lies outside the watershed.
double node_ground(const model_record* rec, int s, int a) {
  const int c = rec->superlink_node_gnum[a][s];
  if (c >= 1 && c <= rec->num_active_cells) return rec->cell_elevation[c];
  return rec->node_ground_elev.data() ? rec->node_ground_elev[a][s] : 0.0;
}

// Mean depth of the pipe invert below the ground, m.
double invert_depth(const model_record* rec, int s, const pipe_nodes& n) {
  return ((node_ground(rec, s, n.a) - rec->slink_node_Zinv[n.a][s]) +
          (node_ground(rec, s, n.b) - rec->slink_node_Zinv[n.b][s])) /
         2.0;
}

// Water-surface elevation in the pipe, referred to the ground of cell c, m.
double pipe_surface(const model_record* rec, int s, const pipe_nodes& n, int c, double u) {
  return (rec->slink_node_depth[n.a][s] + rec->slink_node_depth[n.b][s]) / 2.0 +
         rec->cell_elevation[c] - u;
}

double series_term(double y) {
  const double e = std::exp(-y);
  return 4.0 * e / (1.0 - e);
}

}  // namespace

double hooghoudt_drain_flow(double K, double m, double d, double Ls, double diameter,
                            int moody) {
  const double r = diameter / 2.0;
  if (moody) {
    const double ratio = d / Ls;
    double de;
    if (d == 0.0)
      de = 0.0;  // a drain on the impervious base: the limit of the first formula
    else if (ratio < 0.3)
      de = d / (1.0 + ratio * ((8.0 / pi_approx) * std::log(d / r) -
                               (3.55 - 1.6 * ratio + 2.0 * ratio * ratio)));
    else
      de = pi_approx * Ls / (8.0 * (std::log(Ls / r) - 1.15));
    return (8.0 * K * de * m + 4.0 * K * m * m) / (Ls * Ls) * (pi_approx * diameter / 3600.0);
  }
  const double L = Ls / 2.0;
  const double x = 6.28 * d / L;
  const double de = (pi_approx * L / 8.0) /
                    (std::log(L / (pi_approx * r)) + series_term(2.0 * x) + series_term(6.0 * x) +
                     series_term(10.0 * x));
  return (m * m + 2.0 * de * m) * (K / L) * 2.0 / 3600.0;
}

int gw_tile_exchange(model_record* rec, double dt) {
  (void)dt;  // the exchange returns rates; the caller multiplies by its step
  if (rec->num_pipe_cells < 1 || rec->gpi_ncellsingrid.data() == nullptr ||
      rec->water_table_elev.data() == nullptr || rec->aquifer_bottom_elev.data() == nullptr ||
      rec->cell_tile_flux.data() == nullptr || rec->superlink_tile_flow.data() == nullptr)
    return 0;
  const int cells = rec->num_active_cells;
  const double* h = rec->water_table_elev;
  auto entry = [&](int g, int k, int& s, int& j, int& c, pipe_nodes& n) {
    s = rec->gpi_link[g][k];
    j = rec->gpi_node[g][k];
    c = rec->gpi_gnum[g][k];
    return c >= 1 && c <= cells && nodes_of(rec, s, j, n);
  };

  // Screening: some pipe runs below the water table.
  bool below = false;
  for (int g = 1; g <= rec->num_pipe_cells && !below; ++g) {
    for (int k = 1; k <= rec->gpi_ncellsingrid[g]; ++k) {
      int s, j, c;
      pipe_nodes n;
      if (!entry(g, k, s, j, c, n)) continue;
      if (pipe_surface(rec, s, n, c, invert_depth(rec, s, n)) < h[c]) {
        below = true;
        break;
      }
    }
  }
  if (!below) return 0;

  for (int g = 1; g <= rec->num_pipe_cells; ++g) {
    for (int k = 1; k <= rec->gpi_ncellsingrid[g]; ++k) {
      int s, j, c;
      pipe_nodes n;
      if (!entry(g, k, s, j, c, n)) continue;
      const double u = invert_depth(rec, s, n);
      const double m = h[c] - pipe_surface(rec, s, n, c, u);
      const double K = rec->superlink_pipe_conductivity[n.p][s] / 100.0;
      const double Ls = rec->drain_spacing[n.p][s];
      if (!(m > tiny) || !(K >= tiny) || !(Ls >= tiny)) continue;
      const double d = (rec->cell_elevation[c] - u) - rec->aquifer_bottom_elev[c];
      if (d < 0.0) {
        status_set(131);
        status.fatal = 1;
        std::printf(
            "\n Node elevation must be above bottom of groundwater media: Link %d Node %d Comp "
            "Node %d",
            s, j, n.a);
        return 1;
      }
      // The pipe's own length as read, whatever the computational numbering.
      const double q = hooghoudt_drain_flow(K, m, d, Ls, rec->diameter[n.p][s],
                                            rec->superlink_drainmod) *
                       rec->gpi_pct[g][k] * rec->dx[j][s];
      if (!std::isfinite(q)) {
        status_set(133);
        status.fatal = 1;
        std::printf("\n NaN error in groundwater tile exchange: Link %d Node %d Comp Node %d", s,
                    j, n.a);
        return 1;
      }
      rec->cell_tile_flux[c] += q;
      rec->superlink_tile_flow[j][s] += q;
    }
  }
  return 1;
}
