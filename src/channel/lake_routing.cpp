// Lakes in the routing of the stream network: a lake takes the channel nodes
// whose cells it covers, working up from its shore, and gives them back when
// their cells are dry again; after every sub-step it stores what its inflowing
// links bring and loses what its structure passes on; the channel step books
// the lake exchange volumes into the run totals.
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "channel/lake_moves.h"
#include "run/model_record.h"

void into_lake(model_record* rec, int lake, double v) {
  rec->lake_volume[lake] += v;
  if (v >= 0.0)
    rec->lake_ov_capture[lake] += v;
  else
    rec->lake_ov_out_vol[lake] -= v;
}

namespace {

bool is_lake(int ltype) { return (ltype & 32) != 0; }
bool is_taken(int ltype) { return (ltype & (4 | 8 | 16)) && (ltype & 128); }

// Lake number of a lake link or of the lake that has taken a link, 0 for none.
int lake_of(const model_record* rec, int link) {
  if (link < 1 || link > rec->num_links) return 0;
  if (!is_lake(rec->ltype[link]) && !is_taken(rec->ltype[link])) return 0;
  const int k = rec->lake2link[link];
  return k >= 1 && k <= rec->num_lakes ? k : 0;
}

// Shares of every node's cells that lie in a lake.
void flooded_shares(model_record* rec) {
  for (int l = 1; l <= rec->num_links; ++l) {
    if (rec->ltype[l] & (32 | 64)) continue;
    for (int j = 1; j <= rec->og_nx1[l]; ++j) rec->pct_flooded[j][l] = 0.0;
  }
  for (int i = 1; i <= rec->num_stream_cells; ++i)
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) {
      const int l = rec->gst_link[i][k], j = rec->gst_node[i][k], c = rec->gst_gnum[i][k];
      if (l < 1 || l > rec->num_links || (rec->ltype[l] & (32 | 64))) continue;
      if (j < 1 || j > rec->og_nx1[l] || c < 1 || c > rec->num_active_cells) continue;
      if (rec->lake_mask[c] > 0) rec->pct_flooded[j][l] += rec->gst_pct[i][k];
    }
  for (int l = 1; l <= rec->num_links; ++l) {
    if (rec->ltype[l] & (32 | 64)) continue;
    for (int j = 1; j <= rec->og_nx1[l]; ++j)
      if (rec->pct_flooded[j][l] > 1.001)
        std::printf(
            "Problem with the stream capturing routine, verify channel setup [%d][%d]:%.10lf\n", j,
            l, rec->pct_flooded[j][l]);
  }
}

void take_nodes(model_record* rec, double interval) {
  for (int l = rec->num_links - 1; l >= 1; --l) {
    if (!routed_link(rec->ltype[l])) continue;
    const int d = rec->dslink[l];
    const int lake = lake_of(rec, d);
    if (lake == 0) continue;  // only a link that ends in a lake can be taken from its lower end
    for (int j = rec->nx[l]; j >= 1; --j) {
      const double p = rec->pct_flooded[j][l];
      if (!(p > 0.999 && p < 1.001) || rec->status_node[j][l] != 0) continue;
      const bool below_is_lake =
          j < rec->og_nx1[l]
              ? rec->status_node[j + 1][l] == 1
              : (rec->status_node[1][d] == 1 || is_taken(rec->ltype[d]) || is_lake(rec->ltype[d]));
      if (!below_is_lake || j != rec->nx[l]) continue;
      rec->status_node[j][l] = 1;
      node_into_lake(rec, lake, j, l);
      // The bank exchange of this interval has already drawn the node's
      // lateral inflow from its cells (or put its overbank water on them):
      // that water comes to the lake with the node.
      const double lateral = rec->qlat[j][l] * rec->link_dx[l] * interval;
      if (lateral != 0.0) into_lake(rec, lake, lateral);
      rec->qlat[j][l] = 0.0;
      if (rec->qlat_base.data()) rec->qlat_base[j][l] = 0.0;
      --rec->nx[l];
      std::printf("node taken: [%d][%d] lake_elev: %7.2lf, dslink:%d nx: %d\n", j, l,
                  rec->lake_wse[lake], d, rec->nx[l]);
      if (rec->nx[l] == 0) {
        std::printf("***TORVA  has overtaken link: %d***\n", l);
        rec->ltype[l] |= 128;
        rec->lake2link[l] = lake;
      }
    }
  }
}

int release_nodes(model_record* rec) {
  for (int l = 1; l <= rec->num_links - 1; ++l) {
    const int t = rec->ltype[l];
    if (t & (32 | 64)) continue;
    if (is_taken(t) && rec->pct_flooded[1][l] > 1e-16) continue;
    // The lake that holds the lower nodes: the link's own mark when it is
    // taken whole, else that of the lake it drains into.
    const int lake = is_taken(t) ? lake_of(rec, l) : lake_of(rec, rec->dslink[l]);
    if (lake == 0) continue;
    for (int j = rec->nx[l] + 1; j <= rec->og_nx1[l]; ++j) {
      if (rec->status_node[j][l] != 1 || rec->pct_flooded[j][l] != 0.0) continue;
      if (j > 1 && rec->status_node[j - 1][l] == 1) continue;
      rec->status_node[j][l] = 0;
      ++rec->nx[l];
      if (rec->nx[l] == 1) {
        rec->lake2link[l] = 0;
        rec->ltype[l] &= ~128;
      }
      double depth = rec->lake_wse[lake] - rec->bel[j][l];
      if (depth < 0.0) {
        if (j == 1) {
          double sum = 0.0;
          for (int k = 1; k <= rec->ndep[l]; ++k) {
            const int u = rec->uslinks[l][k];
            sum += rec->yp[rec->nx[u]][u];
          }
          depth = 0.5 * (sum / (rec->ndep[l] + 1) - rec->bel[j][l]);
        } else if (rec->chan_depth[j - 1][l] > 0.0) {
          depth = 0.5 * (rec->yp[j - 1][l] - rec->bel[j][l]);
        }
        if (depth < 0.0) depth = 0.0;
      }
      if (std::isnan(depth)) {
        fail_input(4000, "In ex_flow_route A:  Channel depth is not a number at link %d node %d\n",
                   l, j);
        return -1;
      }
      rec->yp[j][l] = rec->bel[j][l] + depth;
      if (!node_section_area(rec, j, l)) return -1;
      node_out_of_lake(rec, lake, j, l);
      std::printf(
          "node released:[%d][%d], elev:%.1lf, depth:%.3lf, lakeelev:%.1lf, dslink:%d,nx: %d, "
          "nx1_og: %d\n",
          j, l, rec->bel[j][l], depth, rec->lake_wse[lake], rec->dslink[l], rec->nx[l],
          rec->og_nx1[l]);
    }
  }
  return 0;
}

}  // namespace

int lake_node_exchange(model_record* rec, double interval) {
  if (!rec->chan_lake_flag || rec->num_lakes < 1) return 0;
  if (rec->status_node.data() == nullptr)
    rec->status_node.alloc(rec->maxnodes_plus1, rec->num_links_alloc, "status_node");
  if (rec->pct_flooded.data() == nullptr)
    rec->pct_flooded.alloc(rec->maxnodes_plus1, rec->num_links_alloc, "pct_flooded");
  if (rec->chan_con_trans)
    for (int k = 1; k <= rec->num_lakes; ++k) rec->lake_volume_old[k] = rec->lake_volume[k];
  flooded_shares(rec);
  take_nodes(rec, interval);
  return release_nodes(rec);
}

void lake_substep_accounts(model_record* rec, double dt) {
  if (!rec->chan_lake_flag || rec->num_lakes < 1) return;
  for (int l = 1; l <= rec->num_links; ++l) {
    const int t = rec->ltype[l];
    if (is_lake(t)) {
      const int lake = lake_of(rec, l);
      if (lake == 0) continue;
      const int d = rec->dslink[l];
      if (d >= 1) {
        const double v = rec->stream_flow[1][d] * dt;
        rec->lake_volume[lake] -= v;
        if (v <= 0.0)
          rec->lake_ov_capture[lake] -= v;
        else
          rec->lake_ov_out_vol[lake] += v;
      }
      for (int k = 1; k <= rec->ndep[l]; ++k) {
        const int u = rec->uslinks[l][k];
        if (is_taken(rec->ltype[u]) || rec->nx[u] < 1) continue;
        into_lake(rec, lake, rec->stream_flow[rec->nx[u]][u] * dt);
      }
    } else if (is_taken(t)) {
      const int lake = lake_of(rec, l);
      if (lake == 0) continue;
      // A head link under the lake: its head inflow goes into the lake.
      if (rec->ndep[l] == 0) into_lake(rec, lake, rec->first_order_chan_q * dt);
      for (int k = 1; k <= rec->ndep[l]; ++k) {
        const int u = rec->uslinks[l][k];
        if (is_taken(rec->ltype[u]) || is_lake(rec->ltype[u]) || rec->nx[u] < 1) continue;
        into_lake(rec, lake, rec->stream_flow[rec->nx[u]][u] * dt);
      }
    }
  }
  // Seepage through the lake beds of the sub-step.
  lake_bed_seepage(rec, dt);
}

void book_lake_exchange(model_record* rec) {
  if (!rec->chan_lake_flag || rec->lake_ov_capture.data() == nullptr ||
      rec->lake_ov_out_vol.data() == nullptr)
    return;
  for (int k = 1; k <= rec->num_lakes; ++k) {
    rec->vol_into_lakes += rec->lake_ov_capture[k];
    rec->vol_ov_to_lake += rec->lake_ov_capture[k];
    rec->vol_from_lakes += rec->lake_ov_out_vol[k];
    rec->vol_lake_to_ov += rec->lake_ov_out_vol[k];
    rec->lake_ov_capture[k] = 0.0;
    rec->lake_ov_out_vol[k] = 0.0;
  }
}

void lake_cells_step(model_record* rec) {
  if (!rec->chan_lake_flag) return;
  rec->channel_water_flag = 1;
  book_lake_exchange(rec);
  chan_lake_extent(rec);
  if (rec->chan_first_step && rec->lake_mask.data() && rec->new_flooded_grid.data()) {
    for (int c = 1; c <= rec->num_active_cells; ++c)
      if (rec->lake_mask[c] > 0) rec->new_flooded_grid[c] = 1;
    rec->chan_first_step = 0;
  }
  book_lake_exchange(rec);
}
