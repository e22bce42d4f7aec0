// A small channel network built by hand for the structure and lake tests:
// trapezoid links on uniform slopes, two-node structure links and lake links,
// joined by their downstream links, with optional grid cells for lakes.
#pragma once

#include <vector>

#include "channel/channel.h"
#include "run/model_record.h"
#include "support/record_fixture.h"

namespace test_support {

struct link_plan {
  int type = 4;  // 4 trapezoid, 32 lake, 64 structure
  int nodes = 1;
  int down = 0;  // downstream link, 0 at the outlet
  double dx = 50.0;
  double bed = 100.0;  // bed of node 1, m
  double slope = 0.001;
  double width = 5.0;
  double side = 0.0;
  double n = 0.03;
};

// The links in order (link k + 1 is links[k]); upstream lists follow from down.
inline record_ptr make_network(const std::vector<link_plan>& links, int cells = 0) {
  record_ptr rec(new model_record());
  model_record* r = rec.get();
  const int nl = static_cast<int>(links.size());
  int maxn = 1;
  for (const link_plan& s : links) maxn = s.nodes > maxn ? s.nodes : maxn;
  r->chan_explic = 1;
  r->num_links = nl;
  r->num_links_alloc = nl + 1;
  r->maxnodes = maxn;
  r->maxnodes_plus1 = maxn + 1;
  r->link_node_size = (nl + 1) * (maxn + 1);
  const int L = nl + 1, N = maxn + 1;
  for (auto* a : {&r->ltype, &r->ldex, &r->nx, &r->nx1, &r->og_nx1, &r->dslink, &r->ndep})
    a->alloc(L);
  r->link_dx.alloc(L);
  r->inv_mannings_n.alloc(L);
  r->uslinks.alloc(L, 4);
  for (auto* a : {&r->bel, &r->yp, &r->stream_area, &r->stream_flow, &r->chan_depth, &r->conv,
                  &r->bottom, &r->sslope, &r->bankfull_dep, &r->qp_vol, &r->qp_vol_sed})
    a->alloc(N, L);
  for (int l = 1; l <= nl; ++l) {
    const link_plan& s = links[l - 1];
    r->ltype[l] = s.type;
    r->ldex[l] = l;
    r->nx[l] = r->nx1[l] = r->og_nx1[l] = s.nodes;
    r->dslink[l] = s.down;
    if (s.down >= 1) r->uslinks[s.down][++r->ndep[s.down]] = l;
    r->link_dx[l] = s.dx;
    r->inv_mannings_n[l] = 1.0 / s.n;
    for (int k = 1; k <= s.nodes; ++k) {
      r->bel[k][l] = s.bed - s.slope * s.dx * (k - 1);
      r->yp[k][l] = r->bel[k][l];
      r->bottom[k][l] = s.width;
      r->sslope[k][l] = s.side;
      r->bankfull_dep[k][l] = 5.0;
    }
  }
  r->max_courant_number = 0.04;
  r->gridsize = 100.0;
  if (cells > 0) {
    r->num_active_cells = cells;
    r->ov_depth.alloc(cells);
    r->cell_elevation.alloc(cells);
  }
  return rec;
}

// A weir element: crest elevation, crest length and both coefficients.
inline struct_element weir(double crest, double length, double cd) {
  struct_element e;
  e.struct_type = 1;
  e.up_invert = crest;
  e.length = length;
  e.disch_coeff_forward = e.disch_coeff_reverse = cd;
  return e;
}

// Structure link `link` with the one element e.
inline void put_weir(model_record* r, int link, const struct_element& e) {
  r->link_structs.assign(r->num_links_alloc + 1, link_struct_info{});
  r->link_structs[link].struct_count = 1;
  r->link_structs[link].first_struct = r->link_structs[link].last_struct = 1;
  r->struct_elements.assign(2, struct_element{});
  r->struct_elements[1] = e;
  r->num_struct_elements = 1;
}

// A one-row grid of cells with the given ground and `lakes` lakes without
// tables; lake 1 is link lake_link and searches the cells in `search`.
inline void add_lake(model_record* r, int lake_link, const std::vector<double>& ground,
              const std::vector<int>& search, double initwse, int lakes = 1) {
  const int n = static_cast<int>(ground.size());
  r->rows = 1;
  r->cols = n;
  r->mask.alloc(2, n + 1, "mask");
  for (int c = 1; c <= n; ++c) r->mask[1][c] = c;
  r->num_active_cells = n;
  if (r->ov_depth.data() == nullptr) r->ov_depth.alloc(n);
  if (r->cell_elevation.data() == nullptr) r->cell_elevation.alloc(n);
  for (int c = 1; c <= n; ++c) r->cell_elevation[c] = ground[c - 1];
  r->chan_lake_flag = 1;
  r->num_lakes = lakes;
  for (auto* a : {&r->minwse, &r->initwse, &r->maxwse, &r->lake_wse, &r->lake_volume, &r->lake_area,
                  &r->lake_volume_prev, &r->lake_volume_old, &r->lake_evap, &r->lake_ov_capture,
                  &r->lake_ov_out_vol})
    a->alloc(lakes);
  for (auto* a :
       {&r->numpts, &r->yes_static_lake, &r->yes_defined_curve_lake, &r->numrate, &r->lake_cells})
    a->alloc(lakes);
  const int points = static_cast<int>(search.size());
  r->lake_search.alloc(lakes, points);
  r->lake_rate_elev.alloc(lakes, 4, "lake_rate_elev");
  r->lake_rate_volume.alloc(lakes, 4, "lake_rate_volume");
  r->lake_rate_area.alloc(lakes, 4, "lake_rate_area");
  r->lake2link.alloc(r->num_links_alloc, "lake2link");
  r->lake_mask.alloc(n, "lake_mask");
  r->new_flooded_grid.alloc(n, "new_flooded_grid");
  r->pct_flooded.alloc(r->maxnodes_plus1, r->num_links_alloc, "pct_flooded");
  r->lake2link[lake_link] = 1;
  r->numpts[1] = points;
  const double g2 = r->gridsize * r->gridsize;
  for (int k = 1; k <= points; ++k) {
    r->lake_search.at(1, 1, k) = 1;
    r->lake_search.at(1, 2, k) = search[k - 1];
    const int c = search[k - 1];
    if (ground[c - 1] + 1e-7 < initwse) {
      r->lake_mask[c] = 1;
      ++r->lake_cells[1];
      r->lake_volume[1] += (initwse - ground[c - 1]) * g2;
    }
  }
  r->initwse[1] = r->lake_wse[1] = initwse;
  r->lake_volume_prev[1] = r->lake_volume_old[1] = r->lake_volume[1];
  r->lake_area[1] = r->lake_cells[1] * g2;
}

// One channel interval of dt seconds through the channel step.
inline void channel_interval(model_record* r, double dt) {
  r->chan_interval_seconds = dt;
  r->chan_interval_days = dt / 86400.0;
  r->chan_last_time = r->julian_time;
  r->julian_time += r->chan_interval_days;
  r->chan_next_time = r->julian_time;
  channel_routing_step(r);
}

// Head link 1 (2 nodes) into reach 2 (3 nodes) into lake link 3 over its own
// cell 6, a weir (link 4, crest 95.5 m) and a routed link below; cells 1, 2
// lie under the head link and 3..5 under the reach (one grid-stream entry
// each), and the head link takes 20 m3/s.
inline record_ptr inflowing_lake_network() {
  link_plan head, reach, lake, structure, below;
  head.nodes = 2;
  head.dx = 100.0;
  head.bed = 98.0;
  head.slope = 0.005;
  head.down = 2;
  reach.nodes = 3;
  reach.dx = 100.0;
  reach.bed = 96.0;
  reach.slope = 0.005;
  reach.down = 3;
  lake.type = 32;
  lake.bed = 95.0;
  lake.down = 4;
  structure.type = 64;
  structure.nodes = 2;
  structure.down = 5;
  below.nodes = 3;
  below.dx = 100.0;
  below.bed = 90.0;
  below.slope = 0.005;
  record_ptr rec = make_network({head, reach, lake, structure, below});
  model_record* r = rec.get();
  add_lake(r, 3, {99.0, 98.5, 97.0, 96.5, 96.0, 95.0}, {6, 5, 4, 3}, 95.5);
  put_weir(r, 4, weir(95.5, 5.0, 0.6));
  r->num_stream_cells = 5;
  r->gst_max_nodes = 1;
  r->gst_ncellsingrid.alloc(5);
  r->gst_link.alloc(5, 1);
  r->gst_node.alloc(5, 1);
  r->gst_gnum.alloc(5, 1);
  r->gst_pct.alloc(5, 1);
  r->gst_qlat.alloc(5, 1);
  const int links[] = {0, 1, 1, 2, 2, 2}, nodes[] = {0, 1, 2, 1, 2, 3};
  for (int c = 1; c <= 5; ++c) {
    r->gst_ncellsingrid[c] = 1;
    r->gst_link[c][1] = links[c];
    r->gst_node[c][1] = nodes[c];
    r->gst_gnum[c][1] = c;
    r->gst_pct[c][1] = 1.0;
  }
  r->first_order_chan_q = 20.0;
  return rec;
}

}  // namespace test_support
