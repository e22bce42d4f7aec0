// Explicit routing of the stream network over one channel interval: Manning
// flows driven by the water-surface slope, a node-centred continuity balance,
// a predictor and a corrector per sub-step, and sub-steps under a Courant
// limit. Lakes taking and releasing nodes and the structure flows live with
// the lake and structure code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/channel.h"
#include "channel/channel_routing.h"
#include "input/input.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"

namespace {

// A link whose last node flows into a lake: a lake link or a link taken by one.
bool lake_like(int ltype) {
  return (ltype & 32) || ((ltype & (4 | 8 | 16)) && (ltype & 128));
}

double stage(const model_record* rec, int j, int l) { return rec->bel[j][l] + rec->chan_depth[j][l]; }

// Manning flow from node a to node b (signed) for the slope s.
double slope_flow(double s, double k_up, double k_down) {
  return s >= 0.0 ? std::sqrt(s) * k_up : -std::sqrt(-s) * k_down;
}

// Point-source series value of a node at the time, 0 without one.
double node_series(const model_record* rec, int j, int l, double julian_time) {
  if (rec->stream_pointsource.empty()) return 0.0;
  time_series* ts = rec->stream_pointsource[j][l];
  return ts ? time_series_value(ts, julian_time) : 0.0;
}

double point_flow(const model_record* rec, int j, int l) {
  if (!rec->chan_point_flag || rec->chan_point_flow.data() == nullptr) return 0.0;
  return rec->chan_point_flow[l * rec->maxnodes_plus1 + j];
}

bool any_routed_negative(const model_record* rec) {
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j)
      if (rec->stream_area[j][l] < -1e-8) return true;
  }
  return false;
}

// The head inflow FIRST_ORDER_CHAN_Q at node j of link l: the first node of
// a link without upstream links receives it.
double head_inflow(const model_record* rec, int j, int l) {
  return j == 1 && rec->ndep[l] == 0 ? rec->first_order_chan_q : 0.0;
}

// What the point sources, the point-source series and the head inflow bring
// to node j of link l, m3/s (negative: they draw from it).
double node_point_inflow(const model_record* rec, int j, int l, double julian_time) {
  return point_flow(rec, j, l) + node_series(rec, j, l, julian_time) + head_inflow(rec, j, l);
}

// A routed node that a point sink has drawn below empty in a sub-step of
// dt: a node whose point inflow (file, series and head inflow together) is
// negative and whose area would not have fallen below empty without it.
// Gives false when no such node exists.
bool sink_drawn_node(const model_record* rec, double dt, double julian_time, int& node,
                     int& link) {
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) {
      const double a = rec->stream_area[j][l];
      if (a >= -1e-8) continue;
      const double draw = node_point_inflow(rec, j, l, julian_time);
      if (draw < 0.0 && a - draw * dt / rec->link_dx[l] >= -1e-8) {
        node = j;
        link = l;
        return true;
      }
    }
  }
  return false;
}

// Stops the run on a point sink that takes more than its node holds and
// receives (lake 0), or more than lake `lake` holds: the channel cannot give
// that water, and smaller sub-steps never make it able to.
void refuse_point_sink(const model_record* rec, int j, int l, double julian_time, int lake = 0) {
  std::string source;
  const int address = l * rec->maxnodes_plus1 + j;
  if (point_flow(rec, j, l) < 0.0)
    for (int p = 1; p <= rec->chan_point_count && rec->chan_point_address.data(); ++p)
      if (rec->chan_point_address[p] == address) {
        source = "point " + std::to_string(p) + " of the channel point-source file " +
                 rec->chan_point_input_file_name;
        break;
      }
  if (node_series(rec, j, l, julian_time) < 0.0) {
    if (!source.empty()) source += " and ";
    source += "the POINTSOURCE series " + rec->stream_pointsource[j][l]->name;
  }
  if (lake == 0 && head_inflow(rec, j, l) < 0.0) {
    if (!source.empty()) source += " and ";
    source += "the head inflow FIRST_ORDER_CHAN_Q";
  }
  const double draw = lake > 0 ? point_flow(rec, j, l) + node_series(rec, j, l, julian_time)
                               : node_point_inflow(rec, j, l, julian_time);
  const std::string store = lake > 0 ? "lake " + std::to_string(lake) + " holds"
                                     : std::string("the node holds and receives");
  fail_input(4000,
             "Error: the channel point sink at node %d of link %d (%s) draws %g m3/s, more than "
             "%s; the channel cannot give that water.\n"
             "Reduce the sink or give it at a node that carries more water.\n"
             "Program stopped.\n",
             j, l, source.c_str(), -draw, store.c_str());
}

// Point sources at the nodes of a lake link, and at the nodes a lake holds,
// feed the lake, as the channel step books them. A sink that draws its lake
// below empty stops the run (false, reported).
bool lake_point_sources(model_record* rec, double dt, double julian_time) {
  if (!rec->chan_lake_flag || rec->lake2link.data() == nullptr) return true;
  bool drawn = false;  // a sink drew from a lake: the second pass looks for one overdrawn
  for (int pass = 0; pass < 2 && (pass == 0 || drawn); ++pass) {
    for (int l = 1; l <= rec->num_links; ++l) {
      if (rec->ltype[l] & 64) continue;
      const int top = (rec->ltype[l] & 32) ? rec->nx[l] : rec->og_nx1[l];
      for (int j = 1; j <= top; ++j) {
        const int lake = point_source_lake(rec, j, l);
        if (lake < 1) continue;
        const double v = (point_flow(rec, j, l) + node_series(rec, j, l, julian_time)) * dt;
        if (pass == 0) {
          if (v != 0.0) into_lake(rec, lake, v);
          if (v < 0.0) drawn = true;
        } else if (v < 0.0 && rec->lake_volume[lake] < 0.0) {
          // Every source and sink of the sub-step is in: the lake is overdrawn.
          refuse_point_sink(rec, j, l, julian_time, lake);
          return false;
        }
      }
    }
  }
  return true;
}

template <class F>
void for_routed_nodes(const model_record* rec, F f) {
  for (int l = 1; l <= rec->num_links; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    for (int j = 1; j <= rec->nx[l]; ++j) f(j, l);
  }
}

}  // namespace

int point_source_lake(const model_record* rec, int j, int l) {
  if (!rec->chan_lake_flag || rec->lake2link.data() == nullptr) return 0;
  const auto lake_number = [&](int link) {
    const int k = rec->lake2link[link];
    return k >= 1 && k <= rec->num_lakes ? k : 0;
  };
  const int t = rec->ltype[l];
  if (t & 64) return 0;
  if (t & 32) return j >= 1 && j <= rec->nx[l] ? lake_number(l) : 0;
  if (rec->status_node.data() == nullptr || j <= rec->nx[l] || j > rec->og_nx1[l] ||
      rec->status_node[j][l] != 1)
    return 0;
  // A link taken whole carries its lake's mark; otherwise the lake is the one
  // the link drains into.
  if (t & 128) return lake_number(l);
  const int d = rec->dslink[l];
  if (d < 1 || d > rec->num_links) return 0;
  const int td = rec->ltype[d];
  return (td & 32) || ((td & (4 | 8 | 16)) && (td & 128)) ? lake_number(d) : 0;
}

void alloc_routing_state(model_record* rec) {
  const int rows = rec->maxnodes_plus1 + 1, cols = rec->num_links_alloc + 1;
  owning_array2d<double>* blocks[] = {&rec->area_old, &rec->area_iter, &rec->qp_old,
                                      &rec->qp_iter,  &rec->qp_last,   &rec->qlat_old};
  const char* names[] = {"area_old", "area_iter", "qp_old", "qp_iter", "qp_last", "qlat_old"};
  for (int i = 0; i < 6; ++i)
    if (blocks[i]->data() == nullptr) blocks[i]->alloc(rows, cols, names[i]);
  if (rec->qlat.data() == nullptr) rec->qlat.alloc(rows, cols, "qlat");
  if (rec->qlat_base.data() == nullptr) rec->qlat_base.alloc(rows, cols, "qlat_base");
  if (rec->flood_stream_flag && rec->yp_max_flood.data() == nullptr)
    rec->yp_max_flood.alloc(rows, cols, "yp_max_flood");
  if (rec->ov_depth_copy.data() == nullptr && rec->num_active_cells > 0)
    rec->ov_depth_copy.alloc(rec->num_active_cells, "ov_depth_copy");
}

int chan_link_flows(model_record* rec, double** q, double dt, double julian_time) {
  const int last = rec->num_links;
  for (int l = last; l >= 1; --l) {
    const int lt = rec->ltype[l];
    if (lt & 64) {
      structure_link_flow(rec, q, l, dt, julian_time);
      continue;
    }
    if (!routed_link(lt)) continue;
    const int n = rec->nx[l];
    if (n < 1) continue;
    const double dx = rec->link_dx[l];
    if (l != last || rec->dslink[l] != 0) {
      const int d = rec->dslink[l];
      if (d >= 1 && d <= rec->num_links) {
        const int dt_ = rec->ltype[d];
        if (dt_ & 64) {
          q[n][l] = q[1][d];
        } else if (lake_like(dt_)) {
          const int lake = rec->lake2link.data() ? rec->lake2link[d] : 0;
          const double wse = (lake >= 1 && rec->lake_wse.data()) ? rec->lake_wse[lake] : -1e30;
          const double s = (stage(rec, n, l) - wse) / (2.0 * dx);
          q[n][l] = s > 0.0 ? std::sqrt(s) * rec->conv[n][l] : 0.0;
        } else {
          const double s =
              (stage(rec, n, l) - stage(rec, 1, d)) / (0.5 * (dx + rec->link_dx[d]));
          q[n][l] = slope_flow(s, rec->conv[n][l], rec->conv[1][d]);
        }
      }
    }
    for (int j = n - 1; j >= 1; --j) {
      const double s = (stage(rec, j, l) - stage(rec, j + 1, l)) / dx;
      q[j][l] = slope_flow(s, rec->conv[j][l], rec->conv[j + 1][l]);
    }
    if (l == last) {
      if (rec->head_bound) {
        double out = rec->qlat[n][l] * dx + (n > 1 ? q[n - 1][l] : 0.0);
        if (rec->stream_loss && rec->qriv.data()) out += rec->qriv[n][l] * dx;
        out += point_flow(rec, n, l) + node_series(rec, n, l, julian_time);
        if (n == 1) {
          for (int k = 1; k <= rec->ndep[l]; ++k) {
            const int u = rec->uslinks[l][k];
            if (rec->nx[u] >= 1) out += q[rec->nx[u]][u];
          }
          if (rec->ndep[l] == 0) out += rec->first_order_chan_q;
        }
        q[n][l] = out;
      } else if (n >= 2) {
        const double s0 = (rec->bel[n - 1][l] - rec->bel[n][l]) / dx;
        if (s0 < 0.0) {
          fail_input(4000,
                     "The outlet slope is negative.  Make sure that the bed\n"
                     "elevation of the most downstream node is lower than\n"
                     "the bed elevation of the node just upstream from it.\n"
                     "Program stopped.\n");
          return -1;
        }
        q[n][l] = std::sqrt(s0) * rec->conv[n][l];
      } else {
        q[n][l] = 0.0;
      }
    }
  }
  return 0;
}

double chan_node_continuity(model_record* rec, double** q, double** area, double dt,
                            double julian_time, double& negative_volume) {
  double positive = 0.0;
  const int last = rec->num_links;
  for (int l = 1; l <= last; ++l) {
    if (!routed_link(rec->ltype[l])) continue;
    const double dx = rec->link_dx[l];
    const int n = rec->nx[l];
    for (int j = 1; j <= n; ++j) {
      const double v = area[j][l] * dx;
      double g = rec->qlat[j][l] * dx * dt;
      if (g > 0.0) positive += g;
      else negative_volume += g;
      const bool fixed = l == last && j == n && rec->head_bound == 1;
      if (j == 1) {
        double in = 0.0;
        if (rec->ndep[l] == 0) {
          in = rec->first_order_chan_q;
        } else {
          for (int k = 1; k <= rec->ndep[l]; ++k) {
            const int u = rec->uslinks[l][k];
            if (rec->nx[u] >= 1) in += q[rec->nx[u]][u];
          }
        }
        g += dt * in - dt * q[1][l];
      } else {
        g += dt * (q[j - 1][l] - q[j][l]);
      }
      if (fixed) continue;  // the head boundary passes everything on
      g += dt * point_flow(rec, j, l);
      g += dt * node_series(rec, j, l, julian_time);
      g += dt * superlink_channel_inflow(rec, j, l);
      if (rec->stream_loss && rec->qriv.data()) {
        double& qr = rec->qriv[j][l];
        // A loss the node cannot hold is cut to what it has; a node that the
        // flows alone drain takes nothing from the seepage either way.
        if (v + g + qr * dx * dt < 0.0 && qr < 0.0)
          qr = -std::max(g < 0.0 ? g + v : v, 0.0) / (dx * dt);
        area[j][l] = (v + g + qr * dx * dt) / dx;
      } else {
        area[j][l] = (v + g) / dx;
      }
    }
  }
  return positive;
}

namespace {

// Moves the overbank outflow still due for the remaining time R back at
// once when the channel has fallen below the bank or the cell's surface, and
// rebuilds qlat from the base flow and the bank exchange. Returns the change
// of the volume left on head-boundary cells.
double overbank_return(model_record* rec, double remaining) {
  double bdy = 0.0;
  const double g2 = rec->gridsize * rec->gridsize;
  for_routed_nodes(rec, [&](int j, int l) { rec->qlat[j][l] = rec->qlat_base[j][l]; });
  for (int i = 1; i <= rec->num_stream_cells; ++i) {
    for (int k = 1; k <= rec->gst_ncellsingrid[i]; ++k) {
      const int l = rec->gst_link[i][k], j = rec->gst_node[i][k], c = rec->gst_gnum[i][k];
      if (!routed_link(rec->ltype[l])) continue;
      if (j > rec->nx[l]) continue;  // held by a lake
      double& gq = rec->gst_qlat[i][k];
      if (gq < -1e-16) {
        const double s = rec->yp[j][l];
        const bool below = s < rec->bel[j][l] + rec->bankfull_dep[j][l] ||
                           s < rec->cell_elevation[c] + rec->ov_depth[c];
        if (below) {
          const double due = -gq * remaining;  // water already put on the cell for time R
          const bool head = rec->ov_boundary && rec->boundary_type.data() &&
                            (rec->boundary_type[c] == 2 || rec->boundary_type[c] == 3 ||
                             rec->boundary_type[c] == 9);
          double back = due;
          if (head) {
            bdy -= back;
          } else {
            back = std::min(due, std::max(rec->ov_depth[c], 0.0) * g2);
            rec->ov_depth[c] -= back / g2;
          }
          // What the cell cannot give back keeps leaving the channel.
          gq = remaining > 0.0 ? -(due - back) / remaining : 0.0;
          book_bank_exchange_volume(rec, i, k, back);
        }
      }
      rec->qlat[j][l] += gq / rec->link_dx[l];
    }
  }
  return bdy;
}

void copy_routed(model_record* rec, double** to, double** from) {
  for_routed_nodes(rec, [&](int j, int l) { to[j][l] = from[j][l]; });
}

}  // namespace

int ex_flow_route(model_record* rec, double interval, double max_courant, double julian_time) {
  alloc_routing_state(rec);
  rec->chan_outlet_vol_step = 0.0;
  rec->chan_bdy_vol_step = 0.0;
  rec->routing_substeps = 0;
  rec->drain_route_interval = interval;
  const int iter_limit =
      (rec->overbank_flow || rec->chan_sediment_flag || rec->chan_con_trans || rec->chan_lake_flag)
          ? 2
          : 1;
  if (max_courant <= 0.0) max_courant = 0.04;
  int result = 0;
  double lat_in = 0.0, lat_out = 0.0, outlet = 0.0, bdy = 0.0;
  double remaining = interval, dt = interval;
  const int last = rec->num_links;
  const int cells = rec->num_active_cells;
  if (rec->chan_lake_flag && lake_node_exchange(rec, interval) < 0) return -1;
  while (interval > 1e-16 && remaining > 1e-16) {
    // Courant limit on the sub-step.
    double cr = 0.0;
    bool have = false;
    for (int l = 1; l <= rec->num_links; ++l) {
      if (!routed_link(rec->ltype[l])) continue;
      for (int j = 1; j <= rec->nx[l]; ++j) {
        const double a = rec->stream_area[j][l];
        if (std::isnan(a)) {
          fail_input(4000,
                     "In ex_flow_route 1:  cross-sectional area is not a number at link %d node %d\n",
                     l, j);
          rec->stream_area[j][l] = 0.0;
          rec->yp[j][l] = rec->bel[j][l];
          return -1;
        }
        if (rec->yp[j][l] - rec->bel[j][l] < 0.0) {
          fail_input(4000, "in ex_flow_route 2, negative depth at link %d node %d\nprogram stopped.\n",
                     l, j);
          return -1;
        }
        if (a > 1e-16) {
          const double c = rec->stream_flow[j][l] / a * dt / rec->link_dx[l];
          if (!have || c > cr) cr = c;
          have = true;
        }
      }
    }
    if (!have) cr = 0.0;
    if (cr >= max_courant) {
      const int n = static_cast<int>(cr / max_courant) + 1;
      dt /= n;
      if (dt < 0.001) dt = 0.0015;
    }
    if (rec->stream_loss || rec->lake_loss_flag) result = stream_aquifer_exchange(rec);

    copy_routed(rec, rec->area_old, rec->stream_area);
    copy_routed(rec, rec->qp_old, rec->stream_flow);
    if (!rec->routing_seeded) {
      copy_routed(rec, rec->qp_last, rec->stream_flow);
      copy_routed(rec, rec->qp_iter, rec->stream_flow);
      rec->routing_seeded = 1;
    }
    if (rec->overbank_flow) {
      copy_routed(rec, rec->qlat_old, rec->qlat);
      for (int c = 1; c <= cells; ++c) rec->ov_depth_copy[c] = rec->ov_depth[c];
    }
    ++rec->routing_calls;
    ++rec->routing_substeps;

    double sub_in = 0.0, sub_out = 0.0;
    int sink_node = 0, sink_link = 0;  // a point sink that drew its node below empty
    for (;;) {
      if (dt < 0.001) {
        if (sink_link != 0) {
          refuse_point_sink(rec, sink_node, sink_link, julian_time);
          return -1;
        }
        fail_input(4000,
                   "The channel routing time step is getting really small\n"
                   "less than 1/1000 of a second\n"
                   "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
                   "Program stopped.\n");
        return -1;
      }
      remaining -= dt;
      if (remaining <= 0.001) {
        dt += remaining;
        remaining = 0.0;
      }
      double change = 1.0;
      for (int it = 0; change > 0.01 && it < iter_limit; ++it) {
        if (it > 0) {
          ex_section(rec, 1);
          if (status.code != 0) return -1;
        }
        if (chan_link_flows(rec, rec->qp_last, dt, julian_time) < 0) return -1;
        // Predictor on the start state.
        copy_routed(rec, rec->stream_area, rec->area_old);
        double scratch = 0.0;
        chan_node_continuity(rec, rec->qp_last, rec->stream_area, dt, julian_time, scratch);
        for_routed_nodes(rec, [&](int j, int l) {
          if (rec->stream_area[j][l] < 0.0) rec->stream_area[j][l] = 0.0;
        });
        ex_section(rec, 1);
        if (status.code != 0) return -1;
        copy_routed(rec, rec->area_iter, rec->stream_area);
        if (chan_link_flows(rec, rec->qp_iter, dt, julian_time) < 0) return -1;
        for (int l = 1; l <= rec->num_links; ++l) {
          if (lake_like(rec->ltype[l])) continue;
          const int top = (rec->ltype[l] & 64) ? 2 : rec->nx[l];
          for (int j = 1; j <= top; ++j)
            rec->stream_flow[j][l] = 0.5 * (rec->qp_last[j][l] + rec->qp_iter[j][l]);
        }
        // Corrector on the start state.
        copy_routed(rec, rec->stream_area, rec->area_old);
        sub_out = 0.0;
        sub_in = chan_node_continuity(rec, rec->stream_flow, rec->stream_area, dt, julian_time,
                                      sub_out);
        change = 0.0;
        for_routed_nodes(rec, [&](int j, int l) {
          change = std::max(change, std::fabs(rec->stream_area[j][l] - rec->area_iter[j][l]));
        });
        // A node drawn below empty repeats the sub-step before any further
        // iteration evaluates its section.
        if (any_routed_negative(rec)) break;
      }
      if (!any_routed_negative(rec)) break;
      if (!sink_drawn_node(rec, dt, julian_time, sink_node, sink_link)) sink_node = sink_link = 0;
      // Repeat the sub-step with half the step from the saved state.
      remaining += dt;
      dt *= 0.5;
      copy_routed(rec, rec->stream_area, rec->area_old);
      copy_routed(rec, rec->stream_flow, rec->qp_old);
      copy_routed(rec, rec->qp_last, rec->qp_old);
      copy_routed(rec, rec->qp_iter, rec->qp_old);
      if (rec->overbank_flow) {
        copy_routed(rec, rec->qlat, rec->qlat_old);
        for (int c = 1; c <= cells; ++c) rec->ov_depth[c] = rec->ov_depth_copy[c];
      }
      ex_section(rec, 1);
      if (status.code != 0) return -1;
    }
    book_routed_seepage(rec, dt);
    lat_in += sub_in;
    lat_out += sub_out;
    // Areas a hair below zero are cleared; the water this adds is booked.
    for_routed_nodes(rec, [&](int j, int l) {
      if (rec->stream_area[j][l] < 0.0) {
        rec->vol_chan_area_clip -= rec->stream_area[j][l] * rec->link_dx[l];
        rec->stream_area[j][l] = 0.0;
      }
    });
    ex_section(rec, 1);
    if (status.code != 0) return -1;
    lake_substep_accounts(rec, dt);
    if (!lake_point_sources(rec, dt, julian_time)) return -1;

    if (rec->overbank_flow && remaining > 1e-16) bdy += overbank_return(rec, remaining);
    if (rec->chan_sediment_flag || rec->chan_con_trans) {
      for (int l = 1; l <= rec->num_links; ++l) {
        if (lake_like(rec->ltype[l])) continue;
        for (int j = 1; j <= rec->nx[l]; ++j) {
          if (rec->chan_con_trans) rec->qp_vol[j][l] += rec->stream_flow[j][l] * dt;
          if (rec->chan_sediment_flag) rec->qp_vol_sed[j][l] += rec->stream_flow[j][l] * dt;
        }
      }
    }
    if (rec->nx[last] >= 1) outlet += rec->stream_flow[rec->nx[last]][last] * dt;
    // The event volume past each hydrograph location of a calibration run.
    if (rec->optimize_flag && !rec->optimize_sed && rec->in_hyd_location_flag && rec->optim_volume &&
        rec->hlink && rec->hnode) {
      const int n = std::min(rec->num_hyd_locations, rec->optim_volume.size());
      for (int i = 1; i <= n; ++i)
        rec->optim_volume[i] += rec->stream_flow[rec->hnode[i]][rec->hlink[i]] * dt;
    }
  }
  rec->chan_outlet_vol_step = outlet;
  rec->chan_bdy_vol_step = bdy;
  rec->vol_chan_lat_in += lat_in;
  rec->vol_chan_lat_out += lat_out;
  return result;
}
