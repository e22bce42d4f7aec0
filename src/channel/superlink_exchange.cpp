// One call of the storm-drain network: grate inlets take overland water into
// the superjunctions and the internal nodes, pressurised water is released
// onto the ground, tile drains join, the network is solved, and the outfalls
// hand their discharge to channels, to the ground or out of the model. Every
// volume the call moves is booked, and what the scheme itself creates or
// loses in storage is booked as the solver's own imbalance.
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "channel/channel.h"
#include "run/model_record.h"

namespace {

const char* const log_name = "superlink_flows.out";

bool is_grate(int type) { return type >= 1 && type <= 9; }

// Takes up to `wanted` m3 from the overland water of cell c (never more than
// it holds); the volume taken.
double take_from_cell(model_record* rec, int c, double wanted) {
  const double area = rec->gridsize * rec->gridsize;
  const double held = rec->ov_depth[c] * area;
  if (!(wanted > 0.0) || !(held > 0.0)) return 0.0;
  if (wanted >= held) {
    rec->ov_depth[c] = 0.0;
    return held;
  }
  rec->ov_depth[c] -= wanted / area;
  return wanted;
}

// Puts v m3 onto cell c; a negative v takes at most the cell's water. The
// volume that did not reach (or come from) the cell.
double put_on_cell(model_record* rec, int c, double v) {
  if (v >= 0.0) {
    rec->ov_depth[c] += v / (rec->gridsize * rec->gridsize);
    return 0.0;
  }
  return v + take_from_cell(rec, c, -v);
}

bool valid_cell(const model_record* rec, int c) { return c >= 1 && c <= rec->num_active_cells; }

// Water the channel node that outfall j discharges into can give it, m3: the
// node's own water with what the node's other outfalls hand it (or draw from
// it) until the routing takes their volumes; 0 when the node is not one of
// the routed channel's.
double channel_node_water(const model_record* rec, int j) {
  if (rec->superlink_chan_con_link.data() == nullptr || rec->stream_area.data() == nullptr ||
      rec->link_dx.data() == nullptr || rec->nx.data() == nullptr)
    return 0.0;
  const int link = rec->superlink_chan_con_link[j], node = rec->superlink_chan_con_node[j];
  if (link < 1 || link > rec->num_links || node < 1 || node > rec->nx[link]) return 0.0;
  double held = std::fmax(rec->stream_area[node][link], 0.0) * rec->link_dx[link];
  for (int k = 1; k <= rec->n_sjunc; ++k)
    if (k != j && rec->inlet_type[0][k] == 999 && rec->superlink_chan_con_link[k] == link &&
        rec->superlink_chan_con_node[k] == node)
      held += rec->sjunc_chan_volume[k];
  return std::fmax(held, 0.0);
}

int create_log(model_record* rec) {
  file_handle f;
  if (!file_open("w", f, log_name)) {
    return fail_input(4000, "Can't open file superlink_flows.out'\n");
  }
  std::fprintf(f.stream, "Call# VtoSL VtoTORVA   QtoSL    QtoTORVA \n");
  file_close(f);
  rec->superlink_log_ready = 1;
  return 0;
}

void append_log(model_record* rec, double in, double out, double dt) {
  file_handle f;
  if (!file_open("a", f, log_name)) return;
  std::fprintf(f.stream, "%d %8.3lf %8.3lf %8.3lf %8.3lf \n", rec->superlink_calls, in, out, in / dt, out / dt);
  file_close(f);
}

}  // namespace

double grate_inlet_capacity(double side, double dia, int grates, double depth) {
  if (!(depth > 0.0)) return 0.0;
  const double yf = 3.28 * depth;
  const double P = 3.0 * 3.28 * side;
  const double A = dia * dia * 0.785 * 10.764;
  const double qw = 3.0 * P * std::pow(yf, 1.5);
  const double qo = 0.67 * A * std::sqrt(64.4 * yf);
  double q = 0.0;
  if (yf <= 0.4)
    q = qw;
  else if (yf >= 1.0)
    q = qo;
  else
    q = std::fmin(qw, qo);
  return grates * 0.02832 * q;
}

int superlink_solver(model_record* rec, double dt, superlink_call_volumes& out) {
  superlink_fields& s = *rec;
  out = superlink_call_volumes{};
  rec->superlink_flag = 0;
  rec->superlink_chan_flag = 0;
  if (!(dt > 0.0)) return 0;
  if (!rec->superlink_log_ready && create_log(rec) != 0) return -1;
  const int c_opt = rec->superlink_c_opt;
  const double stored_before = superlink_stored_volume(s);
  if (rec->superlink_first_call) {
    rec->superlink_init_volume = stored_before;
    rec->superlink_first_call = 0;
  }
  superlink_setup(s, c_opt);
  const bool release = rec->high_head_release != 0;
  double vin = 0.0, vout = 0.0;

  // Superjunctions: high-head release onto the ground, or grate inflow.
  for (int j = 1; j <= s.n_sjunc; ++j) {
    const int type = s.inlet_type[0][j];
    if (type < 888) s.superlink_junc_q[j] = 0.0;
    const int c = s.superlink_junc_gnum[j];
    if (!is_grate(type) || !valid_cell(rec, c)) continue;
    if (release && s.sjunc_head[j] > s.sjunc_ground_elev[j]) {
      const double q = -(s.sjunc_head[j] - s.sjunc_ground_elev[j]) * s.sjunc_area[j] / dt;
      s.superlink_junc_q[j] = q;
      put_on_cell(rec, c, -q * dt);
      s.sjunc_surface_volume[j] += -q * dt;
      vout += -q * dt;
      if (std::fabs(q) > 1e-8) rec->superlink_flag = 1;
    } else if (rec->ov_depth[c] > 1e-8) {
      const double q = grate_inlet_capacity(s.sjunc_grate_side[j], s.sjunc_grate_dia[j], type, rec->ov_depth[c]);
      const double v = take_from_cell(rec, c, q * dt);
      s.superlink_junc_q[j] = v / dt;
      out.surface_inflow += v;
      vin += v;
    }
  }
  // Tile drains join at the upstream superjunction of their superlink.
  if (rec->leaky_pipes_flag && rec->superlink_tile_flow.data() != nullptr) {
    for (int l = 1; l <= s.num_superlinks; ++l) {
      double q = 0.0;
      for (int k = 1; k <= s.nnodes[l]; ++k) q += rec->superlink_tile_flow[k][l];
      out.tile_inflow += q * dt;
      vin += q * dt;
      // A fixed-head superjunction keeps its head: the tile water that joins
      // there leaves across the boundary, as the water its superlinks draw
      // from it enters.
      if (s.bound[s.us_sjunc[l]] == 1) {
        vout += q * dt;
        out.to_boundary += q * dt;
        continue;
      }
      s.superlink_junc_q[s.us_sjunc[l]] += q;
    }
  }
  // Internal nodes: high-head release, or grate inflow where overland water moves.
  for (int l = 1; l <= s.num_superlinks; ++l) {
    const int n = s.slv.numnodes[l];
    for (int k = 2; k <= n; ++k) {
      const int type = s.inlet_type[k][l];
      const int c = s.superlink_node_gnum[k][l];
      double& qn = s.Q_node[k][l];
      qn = 0.0;
      if (type < 0 || type > 9 || !valid_cell(rec, c)) continue;
      const double over = s.slink_node_Zinv[k][l] + s.slink_node_depth[k][l] - s.node_ground_elev[k][l];
      if (release && over > 0.0) {
        qn = -over * s.As[k][l] / dt;
        const double v = -qn * dt;
        put_on_cell(rec, c, v);
        s.sjunc_surface_volume[s.ds_sjunc[l]] += v;
        vout += v;
        if (std::fabs(qn) > 1e-8) rec->superlink_flag = 1;
      } else if (s.flow_to_superlink[k][l] != 0.0 && is_grate(type)) {
        const double q =
            grate_inlet_capacity(s.grate_sidelength_node[k][l], s.grate_dia_node[k][l], type, rec->ov_depth[c]);
        const double v = take_from_cell(rec, c, q * dt);
        qn = v / dt;
        out.surface_inflow += v;
        vin += v;
      }
    }
  }

  if (superlink_hydraulics(s, c_opt, dt) != 0) return -1;

  // Outfalls. A superlink ending in a boundary superjunction hands it Q_d; one
  // starting there draws Q_u from it (each less what its end pipe's half next
  // to the boundary took up).
  bool any_channel_outfall = false, any_flowing = false;
  for (int l = 1; l <= s.num_superlinks; ++l) {
    if (superlink_end_flow(s, l, 1) > 1e-8) any_flowing = true;
    const int j = s.ds_sjunc[l];
    if (s.bound[j] != 1) continue;
    const int type = s.inlet_type[0][j];
    const double v = superlink_boundary_volume(s, l, 1, dt);
    s.superlink_junc_q[j] -= v;
    vout += v;
    const int c = s.superlink_junc_gnum[j];
    if (type == 999) {
      any_channel_outfall = true;
      // The channel node gives the pipes no more than it holds with what
      // they handed it since the routing last took it: the rest (the film a
      // dry node cannot give) enters across the boundary, as at an outfall
      // onto a dry cell.
      double missing = 0.0;
      const double after = s.sjunc_chan_volume[j] + v;
      if (after < 0.0) missing = std::fmin(after + channel_node_water(rec, j), 0.0);
      s.sjunc_chan_volume[j] += v - missing;
      out.to_channel += v - missing;
      out.to_boundary += missing;
    } else if (type == 888 && valid_cell(rec, c)) {
      const double missing = put_on_cell(rec, c, v);
      s.sjunc_surface_volume[j] += v - missing;
      out.to_boundary += missing;
      if (std::fabs(v / dt) > 1e-8) rec->superlink_flag = 1;
    } else {
      out.to_boundary += v;
    }
  }
  for (int l = 1; l <= s.num_superlinks; ++l) {
    const int j = s.us_sjunc[l];
    if (s.bound[j] != 1 || j == s.ds_sjunc[l]) continue;
    const double v = superlink_boundary_volume(s, l, 0, dt);
    s.superlink_junc_q[j] -= v;
    vout += v;
    out.to_boundary += v;
  }
  if (any_channel_outfall && any_flowing) rec->superlink_chan_flag = 1;

  const double stored_after = superlink_stored_volume(s);
  rec->superlink_volume_in += vin;
  rec->superlink_volume_out += vout;
  rec->vol_drains_final = stored_after;
  out.solver_gain = stored_after - stored_before - vin + vout;
  rec->vol_drains_solver += out.solver_gain;
  rec->vol_drains_to_boundary += out.to_boundary;
  for (int j = 1; j <= s.n_sjunc; ++j)
    if (s.inlet_type[0][j] > 10) s.superlink_junc_q[j] /= dt;
  out.inflow = vin;
  out.outflow = vout;
  append_log(rec, vin, vout, dt);
  return 0;
}

double superlink_channel_inflow(const model_record* rec, int node, int link) {
  if (!rec->storm_sewer_flag || rec->sjunc_chan_volume.data() == nullptr || rec->superlink_chan_con_node.data() == nullptr ||
      !(rec->drain_route_interval > 0.0))
    return 0.0;
  double q = 0.0;
  for (int k = 1; k <= rec->n_sjunc; ++k) {
    if (rec->superlink_chan_con_node[k] != node || rec->superlink_chan_con_link[k] != link) continue;
    const double v = rec->sjunc_chan_volume[k];
    if (std::fabs(v) > 1e-16) q += v / rec->drain_route_interval;
  }
  return q;
}

void superlink_channel_taken(model_record* rec) {
  if (!rec->storm_sewer_flag || rec->sjunc_chan_volume.data() == nullptr) return;
  for (int k = 1; k <= rec->n_sjunc; ++k) rec->sjunc_chan_volume[k] = 0.0;
}
