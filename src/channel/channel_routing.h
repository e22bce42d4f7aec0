// Routing of the stream network and the exchange with the overland grid:
// the steps the channel time-loop step calls, open to the tests.
#pragma once

#include <functional>

struct model_record;
struct struct_element;

// Work arrays of the routing, sized by the run's network (kept when present).
void alloc_routing_state(model_record* rec);
// Discharge at every node of every link from the current depths and stages
// into q; -1 after a fatal stop.
int chan_link_flows(model_record* rec, double** q, double dt, double julian_time);
// Continuity of the routed nodes over dt with the flows q: new areas into
// area. Gives the positive lateral volume and adds the negative one to
// negative_volume.
double chan_node_continuity(model_record* rec, double** q, double** area, double dt,
                            double julian_time, double& negative_volume);
// One channel interval of explicit routing; -1 after a fatal stop, else the
// last stream-aquifer exchange result (0 without one). The outlet volume goes
// to chan_outlet_vol_step, the overbank water left on head-boundary cells to
// chan_bdy_vol_step, the lateral volumes onto vol_chan_lat_in/_out.
int ex_flow_route(model_record* rec, double interval, double max_courant, double julian_time);

// Bank exchange between the grid cells and the channel nodes for one channel
// interval: qlat, gst_qlat and the overland depths. Gives the base-flow
// volume; the overbank water put onto head-boundary cells goes to
// bdy_loss, the water they give to the channels to bdy_gain.
double lateral_inflow(model_record* rec, double interval, double& bdy_loss, double& bdy_gain);
// The grid-stream entries of the overland-channel constituent exchange, one
// per entry of the grid-stream table (stream cell i, entry k at
// (i - 1) x gst_qlat.cols() + k - 1), made once when overland constituents
// are transported.
void ensure_bank_exchange_entries(model_record* rec);
// Water of entry k of stream cell i exchanged over the banks, m3, + into the
// channel: booked per entry for the constituents that ride with it.
void book_bank_exchange_volume(model_record* rec, int i, int k, double volume);
// Base flow of the lumped groundwater models over the channel interval that
// ends now: the rates of the interval (m3/s over the network: the outflow
// the stores have handed over that is due by now, the rest of each hour's
// outflow kept in transit) and the volumes delivered so far (m3).
struct base_flow_step {
  double sac_rate = 0.0, cgw_rate = 0.0;
  double sac = 0.0, cgw = 0.0;
};
base_flow_step begin_base_flow(const model_record* rec, double interval);
// The share of grid-stream piece k of stream cell i: into qlat of its routed
// node, or into the lake that covers its cell, holds its node or is its
// link; on a structure link, into the first routed node or lake below (above
// at the outlet).
void deliver_base_flow(model_record* rec, base_flow_step& step, int i, int k, double interval);
// Books the delivered volumes (no longer in transit; the conceptual stores'
// run total) and gives their sum.
double finish_base_flow(model_record* rec, const base_flow_step& step);
// Base flow of the lumped groundwater models alone into qlat; gives its volume.
double lateral_base_flow(model_record* rec, double interval);
// Drowned-weir factor for s = (downstream / upstream head)^1.5.
double weir_submergence_factor(double s);
// Flow area and conveyance of one node from its stage; false after a stop.
bool node_section_area(model_record* rec, int k, int l);

// Starting stages of the channel hotstart file, one line per routed node in
// network order; false after a refusal (a short file or a line without a stage).
bool read_chan_hotstart(model_record* rec);

// Lakes in the routing. At the start of a routing call over `interval` s the
// lakes take the nodes their cells cover, with the lateral inflow already
// drawn for them over the interval, and give back the uncovered ones (-1
// after a stop); after each sub-step of dt they store their inflows and lose
// their outflows; before routing, the channel step lets them take and give
// back cells.
int lake_node_exchange(model_record* rec, double interval);
// Volume v (m3, + into the lake) added to lake `lake` and booked on its
// exchange accounts.
void into_lake(model_record* rec, int lake, double v);
// The lake that takes the point inflow of node j of link l: the lake of a
// lake link, or the lake that holds a node of a routed link; 0 for a node
// that is routed (or a structure link's).
int point_source_lake(const model_record* rec, int j, int l);
void lake_substep_accounts(model_record* rec, double dt);
void lake_cells_step(model_record* rec);

// Hydraulic structures. Stages su upstream and sd downstream, m; discharges
// in m3/s, positive from the upstream link towards the downstream one.
double weir_flow(const struct_element& e, double su, double sd);
double sag_weir_flow(const struct_element& e, double su, double sd);
// Flow area (m2), top width and wetted perimeter (m) of a culvert barrel of
// shape 1 round (rise D the diameter), 2 oval or 3 rectangular (width W) at depth y.
struct barrel_section {
  double area = 0.0;
  double top_width = 0.0;
  double perimeter = 0.0;
};
barrel_section culvert_section(int shape, double D, double y, double W);
double culvert_flow_area(int shape, double D, double W, double y);
// Critical depth of a barrel for the discharge Q; an oval barrel raises status
// 123, a round one that does not converge 122 (both fatal).
double crit_calc(int shape, double D, double W, double Q);
// Q less the inlet-control discharge at critical depth under head h with the
// inlet coefficient cb.
double culvert_inlet_residual(int shape, double D, double W, double cb, double h, double Q);
// Root of f between x1 and x2 to tol by Brent's method; -9999.99 (after its
// message) when the ends do not bracket a root or 100 iterations do not reach it.
double zbrent(const std::function<double(double)>& f, double x1, double x2, double tol);
// Discharge of a culvert element between the headwater hw and the tailwater
// tw with its flow class (negative for reverse flow), the critical or barrel
// depth and the flow area; q = -9999.99 after a failure message.
struct culvert_result {
  double q = 0.0;
  int flow_class = 0;
  double depth = 0.0;
  double area = 0.0;
};
culvert_result culv_flow(const struct_element& e, int element, double hw, double tw);
// Discharge of structure link `link` from the stages on both sides into q[1]
// and q[2] of the link, limited to what the side it draws from holds over dt.
void structure_link_flow(model_record* rec, double** q, int link, double dt, double julian_time);
