// Link classes and flat node addressing shared by the channel constituent
// steps: ordinary links carry transported nodes, lake links stand for a lake,
// structure links pass mass on without holding it.
#pragma once

#include "run/model_record.h"

namespace chan_contam_net {

inline bool lake_link(int t) { return (t & 32) || ((t & 128) && (t & (4 | 8 | 16))); }
inline bool structure_link(int t) { return (t & 64) != 0; }
inline bool ordinary_link(int t) { return !lake_link(t) && !structure_link(t); }
// Last node of a link (lake and structure links may carry no computational node).
inline int last_node(const model_record* rec, int l) { return rec->nx[l] >= 1 ? rec->nx[l] : 1; }
inline int flat(const model_record* rec, int l, int j) { return l * rec->maxnodes_plus1 + j; }
// Row c of a flat per-constituent array over the channel nodes.
inline double* row(const owning_array<double>& a, const model_record* rec, int c) {
  return a.data() + static_cast<long long>(c) * (rec->link_node_size + 1);
}

}  // namespace chan_contam_net
