// Routing of the stream network and the exchange with the overland grid:
// the steps the channel time-loop step calls, open to the tests.
#pragma once

struct model_record;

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
// Base flow of the lumped groundwater models alone into qlat; gives its volume.
double lateral_base_flow(model_record* rec, double interval);
// Drowned-weir factor for s = (downstream / upstream head)^1.5.
double weir_submergence_factor(double s);
// Flow area and conveyance of one node from its stage; false after a stop.
bool node_section_area(model_record* rec, int k, int l);

// Starting stages of the channel hotstart file, one line per routed node in
// network order; false after a refusal (a short file or a line without a stage).
bool read_chan_hotstart(model_record* rec);

// Stand-in until the structure code lands.
void structure_link_flows(model_record* rec, double** q, int link);
