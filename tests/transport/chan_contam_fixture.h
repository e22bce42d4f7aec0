// Hand-built channel networks for the channel constituent tests: links of
// equal node spacing with steady flow volumes and areas set by the test, and
// the record's constituent arrays sized for them.
#pragma once

#include <vector>

#include "run/model_record.h"
#include "support/record_fixture.h"
#include "transport/transport.h"

namespace chan_test {

struct link_spec {
  int nodes = 1;
  int type = 4;       // 4 trapezoid, 32 lake, 64 structure
  int down = 0;       // downstream link, 0 at the outlet
  int lake = 0;       // lake number of a lake link
};

// Links 1..n as given (upstream links from the down entries), node spacing
// dx, every node area `area` at both ends of the interval; nc constituents
// of kind `kind`; lakes of volume lake_volume.
inline test_support::record_ptr make_network(const std::vector<link_spec>& links, double dx,
                                             double area, int nc, int lakes = 0,
                                             double lake_volume = 0.0, int kind = 1) {
  test_support::record_ptr rec(new model_record());
  model_record* r = rec.get();
  const int L = static_cast<int>(links.size());
  int maxn = 1;
  for (const link_spec& s : links) maxn = s.nodes > maxn ? s.nodes : maxn;
  r->chan_explic = 1;
  r->num_links = L;
  r->num_links_alloc = L + 1;
  r->maxnodes = maxn;
  r->maxnodes_plus1 = maxn + 1;
  r->link_node_size = (L + 1) * (maxn + 1);
  for (auto* a : {&r->ltype, &r->nx, &r->nx1, &r->og_nx1, &r->dslink, &r->ndep, &r->lake2link})
    a->alloc(L + 1);
  r->link_dx.alloc(L + 1);
  r->uslinks.alloc(L + 1, 4);
  for (auto* a : {&r->stream_area, &r->area_old, &r->qp_vol, &r->stream_flow})
    a->alloc(maxn + 1, L + 1);
  for (int l = 1; l <= L; ++l) {
    const link_spec& s = links[l - 1];
    r->ltype[l] = s.type;
    r->nx[l] = r->nx1[l] = r->og_nx1[l] = s.nodes;
    r->dslink[l] = s.down;
    r->lake2link[l] = s.lake;
    r->link_dx[l] = dx;
    if (s.down > 0) r->uslinks[s.down][++r->ndep[s.down]] = l;
    for (int j = 1; j <= s.nodes; ++j) r->stream_area[j][l] = r->area_old[j][l] = area;
  }
  r->num_lakes = lakes;
  if (lakes > 0) {
    r->chan_lake_flag = 1;
    r->lake_volume.alloc(lakes);
    r->lake_volume_old.alloc(lakes);
    for (int k = 1; k <= lakes; ++k) r->lake_volume[k] = r->lake_volume_old[k] = lake_volume;
  }
  r->num_constituents = nc;
  array1d_grow(r->constituent_type, nc);
  for (int c = 1; c <= nc; ++c) r->constituent_type.data[c] = kind;
  for (auto* g : {&r->GLOBAL_MASS_INIT, &r->GLOBAL_MASS_OUT, &r->GLOBAL_POINT_SOURCE,
                  &r->GLOBAL_MASS_DECAY, &r->GLOBAL_GW_MASS, &r->precip_conc, &r->GLOBAL_MASS_FINAL,
                  &r->GLOBAL_MASS_CON_ERROR, &r->chan_mass_init, &r->chan_mass_final,
                  &r->lake_mass_init, &r->lake_mass_final})
    array1d_grow(*g, nc);
  r->chan_con_trans = 1;
  r->chan_contam_out_name.clear();
  return rec;
}

// Total dissolved mass of constituent c in the ordinary nodes, g.
inline double node_mass(const model_record* r, int c) {
  double m = 0.0;
  const double* row = r->stream_mass.row(c);
  for (int l = 1; l <= r->num_links; ++l) {
    if (r->ltype[l] & (32 | 64)) continue;
    for (int j = 1; j <= r->nx[l]; ++j) m += row[l * r->maxnodes_plus1 + j];
  }
  return m;
}

}  // namespace chan_test
