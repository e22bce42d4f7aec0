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

}  // namespace test_support
