// The channel constituent steps together: first-order decay in a closed
// reach and a lake converging on the exponential, and a network of two
// tributaries, a structure and a lake whose per-constituent budget closes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transport/chan_contam_fixture.h"

namespace {

using chan_test::link_spec;
using chan_test::make_network;
using chan_test::node_mass;

// Clocks of the channel constituent steps for intervals of dt_days from time 0.
void start_clocks(model_record* r, double dt_days) {
  // Time is in days. The steps compare these next times with julian_time, so the first interval is
  // due one dt_days after zero and its elapsed time counts from the zeroed last times. A second
  // call restarts only the clocks; masses and running totals in the record carry on.
  r->julian_time = 0.0;
  r->chan_interval_days = dt_days;
  r->kinetics_timestep_factor = 1.0;
  r->chan_contam_next_time = r->chan_contam_decay_next_time = dt_days;
  r->chan_contam_outlet_next_time = r->chan_contam_gw_next_time = dt_days;
  r->chan_contam_last_time = r->chan_contam_decay_last_time = 0.0;
  r->chan_contam_outlet_last_time = r->chan_contam_gw_last_time = 0.0;
}

// One clock step: the clock moves on, the channel's next time is set as its
// step would set it (one channel interval on, the clock step by default),
// then the three steps run.
void step(model_record* r, double dt_days, double interval_days = 0.0) {
  // The clock has to move first, because chan_next_time is built from the new time. With steps of
  // 0.02 day and an interval of 0.0125, the first call sets the clock to 0.02 and the next channel
  // time to 0.0325, which the following clock step at 0.04 has already passed.
  r->julian_time += dt_days;
  r->chan_next_time = r->julian_time + (interval_days > 0.0 ? interval_days : dt_days);
  // Sediment exchange comes before the dissolved exchange and transport, so all three see the same
  // interval's flows and areas, which the caller must have set by now.
  chan_sed_contam_step(r);
  chan_contam_exchange_step(r);
  chan_contam_transport_step(r);
}

// Closed reach (no flow) draining into a lake link that is the outlet, over
// `intervals` clock steps of one day in all; the channel interval is the
// clock step over `shorter` (1: the same).
std::pair<double, double> decay_ratios(int intervals, double shorter = 1.0) {
  // A five-node reach feeds a one-node lake link of type 32 with a volume of 800. No flow volumes
  // are set, so decay is what changes the masses, and reach and lake can each be held against the
  // same exponential.
  auto rec = make_network({link_spec{5, 4, 2, 0}, link_spec{1, 32, 0, 1}}, 50.0, 2.0, 1, 1, 800.0);
  model_record* r = rec.get();
  r->contam_table_flag = 1;
  r->chan_decay_coef = 0.5;
  r->init_chan_conc = 3.0;
  setup_chan_contam(r);
  init_chan_contam_state(r);
  // The baselines are read after the start state has been derived, as the masses come from the
  // starting concentration of 3.0. Returning ratios to them makes the result independent of reach
  // size and lake volume.
  const double m0 = node_mass(r, 1), l0 = r->lake_mass[1][1];
  const double dt = 1.0 / intervals, interval = dt / shorter;
  start_clocks(r, interval);
  // julian_time is a running sum of rounded steps and may land a hair off a due time. The slack of
  // 1e-9 day is about 0.09 ms, far below the shortest step used here, 1/128 day.
  r->time_tolerance = 1e-9;
  for (int s = 0; s < intervals; ++s) step(r, dt, interval);
  return {node_mass(r, 1) / m0, r->lake_mass[1][1] / l0};
}

TEST(ChanContamStep, DecayConvergesToTheExponentialAtFirstOrder) {
  // The whole run lasts one day with a coefficient of 0.5 per day, so the exact remaining fraction
  // is exp(-0.5), about 0.6065, however many intervals divide the day.
  const double exact = std::exp(-0.5);
  double last_reach = 0.0, last_lake = 0.0;
  for (int n = 8; n <= 128; n *= 2) {
    const auto ratio = decay_ratios(n);
    const double er = std::fabs(ratio.first - exact), el = std::fabs(ratio.second - exact);
    // The first pass has no earlier error to compare with. After that, doubling n should halve the
    // error: a plain explicit step would leave (1 - 0.5/8)^8 = 0.5967 and (1 - 0.5/16)^16 =
    // 0.6017, errors of 0.0098 and 0.0048, a ratio of 2.03.
    if (last_reach > 0.0) {
      EXPECT_NEAR(last_reach / er, 2.0, 0.15) << n << " intervals";
      EXPECT_NEAR(last_lake / el, 2.0, 0.15) << n << " intervals";
    }
    last_reach = er;
    last_lake = el;
  }
  // The ratios alone would also hold for a scheme with a large error constant, so the last error,
  // at 128 intervals, is bounded as well.
  EXPECT_LT(last_reach, 2e-3);
}

// Links: 1 and 2 tributaries into 3; 3 into a structure (4); the structure
// into a lake (5); the lake into the outlet link 6.
struct network_case {
  test_support::record_ptr rec;
  // Grams handed to the model by run_network, summed over both constituents and over repeated
  // calls. They are kept apart from the model's own totals so that the booking can be checked
  // against an independent count.
  double supplied_lateral = 0.0, supplied_point = 0.0, supplied_rain = 0.0, supplied_attached = 0.0;
};

network_case build_network(double disp, bool sediment = false) {
  network_case n;
  // Each spec gives node count, link type, downstream link and lake number. Type 64 marks the
  // structure and type 32 the lake; both have one node and are left out when the channel's stored
  // mass is summed.
  n.rec = make_network({link_spec{8, 4, 3, 0}, link_spec{6, 4, 3, 0}, link_spec{10, 4, 4, 0},
                        link_spec{1, 64, 5, 0}, link_spec{1, 32, 6, 1}, link_spec{10, 4, 0, 0}},
                       100.0, 1.5, 2, 1, 5000.0);
  model_record* r = n.rec.get();
  r->contam_table_flag = 1;
  r->chan_decay_coef = 0.5;
  r->chan_disp_coef = disp;
  r->init_chan_conc = 2.0;
  r->chan_point_flag = 1;
  // These arrays and flags have to exist before setup_chan_contam and the first step, since
  // run_network writes into them at every interval when sediment_contam is set.
  if (sediment) {
    // One fine class whose fluxes and volumes the test sets.
    r->sediment_contam = 1;
    r->sed_options.num_sed = 1;
    r->num_fine_classes = 1;
    r->ov_sed.reset(new sed_data());
    r->ov_sed->sed_class.alloc(1);
    r->ov_sed->sed_class[1] = 1;
    r->sed_density.alloc(1);
    r->sed_density[1] = 2.65e6;
    r->qsmax.alloc(r->link_node_size, 1);
    r->ch_wash_vol.alloc(r->maxnodes_plus1, r->num_links + 1, 1);
    for (auto* a : {&r->SS_conc_lake, &r->SS_conc_vol_lake, &r->SS_vol_lake_settled}) a->alloc(1, 1);
    array1d_grow(r->water_soil_partition_coef, 2);
    // The two coefficients lie a factor of 250 apart, so one constituent stays mostly dissolved
    // while the other has a much stronger pull towards the sediment, and the budget is tried at
    // both ends.
    r->water_soil_partition_coef.data[1] = 0.8;
    r->water_soil_partition_coef.data[2] = 200.0;
  }
  r->precip_conc.data[1] = 0.3;
  r->precip_conc.data[2] = 1.0;
  // Set-up precedes the start state, and both follow the coefficients and the starting
  // concentration, because the initial masses that the budget begins from are derived here.
  setup_chan_contam(r);
  init_chan_contam_state(r);
  return n;
}

// Steady flows with areas that swell and shrink, lateral inflow (and a
// withdrawal larger than a node holds), a point source, rain on the lake and
// the outlet volume, for 200 intervals of 30 s.
int run_network(network_case& n, int intervals) {
  int restarts = 0;
  model_record* r = n.rec.get();
  // The same 30 s interval in two units: days for the clocks, seconds for turning flow rates into
  // volumes per interval, such as 0.4 * 30 = 12 for link 1.
  const double dt_days = 30.0 / 86400.0, dt = 30.0;
  start_clocks(r, dt_days);
  const int M = r->maxnodes_plus1;
  for (int s = 0; s < intervals; ++s) {
    const double Q1 = 0.4, Q2 = 0.3, Q3 = 0.8;
    for (int l = 1; l <= r->num_links; ++l)
      for (int j = 1; j <= r->nx[l]; ++j) {
        const double Q = l == 1 ? Q1 : l == 2 ? Q2 : Q3;
        r->qp_vol[j][l] = Q * dt;
        // The old area must be saved before the new one is written. As it is copied from the
        // current area, it also stays continuous when a second call starts the sine again at s =
        // 0.
        r->area_old[j][l] = r->stream_area[j][l];
        // The area stays between 1.2 and 1.8, so it never reaches zero, and the phase in j and l
        // makes neighbouring nodes swell and shrink at different moments.
        r->stream_area[j][l] = 1.5 + 0.3 * std::sin(0.05 * s + 0.2 * j + l);
      }
    r->lake_volume_old[1] = r->lake_volume[1];
    r->lake_volume[1] = 5000.0 + 200.0 * std::sin(0.03 * s);
    for (int c = 1; c <= 2; ++c) {
      // Both source arrays are flat: constituent c starts at c * (link_node_size + 1), and node j
      // of link l lies at l * M + j within that block.
      double* qlat = r->chan_qlat_mass.data() + c * (r->link_node_size + 1);
      double* point = r->chan_point_mass_flux.data() + c * (r->link_node_size + 1);
      qlat[3 * M + 4] += 0.7 * c;
      // A node starts with 2.0 * 1.5 * 100 = 300 g, so taking 400 g cannot be met at once. The
      // sources are added with += because an unmet part stays pending in the array and plain
      // assignment would lose it. In 200 intervals the withdrawal falls 12 times.
      qlat[1 * M + 2] += (s % 17 == 0) ? -400.0 : 0.2;
      point[3 * M + 7] += 1.5;
      n.supplied_lateral += 0.7 * c + ((s % 17 == 0) ? -400.0 : 0.2);
      n.supplied_point += 1.5;
      n.supplied_rain += 12.0 * r->precip_conc.data[c];
    }
    // Rain is a water volume shared by the constituents, so it is added once, outside their loop;
    // each one's mass is this volume times its own rain concentration.
    r->lake_precip_vol[1] += 12.0;
    if (r->sediment_contam) {
      for (int l = 1; l <= r->num_links; ++l)
        for (int j = 1; j <= r->nx[l]; ++j) {
          r->qsmax[l * M + j][1] = 2e-4 * (1.0 + 0.5 * std::sin(0.1 * s + j));
          // With a single fine class, slots 0 and 1 of the last index get the same volume.
          r->ch_wash_vol[j][l][1] = r->ch_wash_vol[j][l][0] = 0.02 + 0.01 * std::cos(0.07 * s + l);
        }
      r->SS_conc_lake[1][1] = 300.0;
      r->SS_conc_vol_lake[1][1] = 0.5;
      r->SS_vol_lake_settled[1][1] = 1e-3;
      // The call both books the attached mass in the model and returns the amount, which is summed
      // here for comparison with attached_in at the end.
      for (int c = 1; c <= 2; ++c)
        n.supplied_attached += chan_lateral_sorbed_mass(r, c, 3, 2, 1, 0.01, 40.0 * c, 0.002, 10.0);
    }
    // The volume leaving at the outlet matches the flow through link 6, 0.8 * 30 = 24 per
    // interval.
    r->chan_outlet_vol_step = Q3 * dt;
    step(r, dt_days);
    // The record's counter is added after each step, so the sum covers the whole run and not just
    // its last interval.
    restarts += r->route_restarts;
    EXPECT_EQ(status.code, 0);
  }
  return restarts;
}

// Initial + booked inputs - booked outputs - stored - clean-up, g, and the scale.
std::pair<double, double> imbalance(const network_case& n, int c) {
  const model_record* r = n.rec.get();
  const chan_mass_totals& t = r->chan_run_totals;
  // Totals are kept in kg and node and lake masses in g, hence the factor 1000. Flows between
  // channel and lake are left out because they only move mass inside the system and would cancel.
  double out = 1000.0 * (t.outlet[c] + t.decay[c] + t.lake_decay[c] + t.cleanup[c] + t.lake_cleanup[c]);
  double in_attached = 0.0;
  if (r->sediment_contam) {
    // Totals of the nodes and lakes hold dissolved and attached mass; what
    // the dissolved side has not yet taken of the exchange is still pending.
    in_attached = 1000.0 * t.attached_in[c];
    // Mass that changes between dissolved and attached form stays in the system, so sed_exchange
    // has no place here; only attached mass that leaves or settles counts as output.
    out += 1000.0 * (t.attached_out[c] + t.lake_attached_settled[c]);
    const double* pend = r->chan_node_sed_source_mass.data() + c * (r->link_node_size + 1);
    for (int l = 1; l <= r->num_links; ++l)
      for (int j = 1; j <= r->nx[l]; ++j)
        if (!(r->ltype[l] & (32 | 64)))
          out += r->chan_tot_node_mass[c][l * r->maxnodes_plus1 + j] + pend[l * r->maxnodes_plus1 + j];
    // The pending exchange is added to the node total with its sign. Without it the budget would
    // be off by whatever the last interval's sediment step left for the next dissolved step.
    out += r->lake_tot_mass[c][1] + r->lake_sed_contam_source[c][1];
  } else {
    // Without sediment the dissolved masses are the entire store, and in_attached stays zero.
    out += node_mass(r, c) + r->lake_mass[c][1];
  }
  const double in = 1000.0 * (r->chan_mass_run_init[c] + r->lake_mass_run_init[c]) +
                    1000.0 * (t.ov_in[c] + t.point[c] + t.lake_precip[c]) + in_attached;
  // The second value is the total input, which callers use to scale the tolerance, so the check is
  // relative to the mass handled.
  return {in - out, in};
}

// A channel interval shorter than the clock step (a lake spilling in a dry
// spell takes one of 60 s): the channel step runs at every clock step after
// its time, and the constituent steps follow it, as on a clock of the same
// steps whose interval fits.
TEST(ChanContamStep, StepsFollowAChannelIntervalThatDoesNotFitTheClock) {
  // The second run has clock steps of 0.02 day and a channel interval of 0.02 / 1.6 = 0.0125 day.
  // It must decay over the full clock step each time, not over the shorter interval.
  const std::pair<double, double> fits = decay_ratios(50), shorter = decay_ratios(50, 1.6);
  EXPECT_NEAR(shorter.first, fits.first, 1e-12);
  EXPECT_NEAR(shorter.second, fits.second, 1e-12);
  // Two runs in which nothing decayed would agree as well. The expected fraction is near 0.607, so
  // a bound of 0.7 shows that decay really took place.
  EXPECT_LT(fits.first, 0.7);
}

TEST(ChanContamStep, NetworkBudgetClosesPerConstituent) {
  network_case n = build_network(5.0);
  run_network(n, 200);
  const model_record* r = n.rec.get();
  for (int c = 1; c <= 2; ++c) {
    const auto b = imbalance(n, c);
    EXPECT_NEAR(b.first, 0.0, 1e-10 * b.second) << "constituent " << c;
    // A budget closes trivially if nothing moves, so these checks require that every path through
    // outlet, lake and decay carried mass.
    EXPECT_GT(r->chan_run_totals.outlet[c], 0.0);
    EXPECT_GT(r->chan_run_totals.chan_to_lake[c], 0.0);
    EXPECT_GT(r->chan_run_totals.lake_to_chan[c], 0.0);
    EXPECT_GT(r->chan_run_totals.decay[c], 0.0);
  }
  // What was supplied is booked or still pending.
  double booked = 0.0, pending = 0.0;
  for (int c = 1; c <= 2; ++c) {
    booked += 1000.0 * (r->chan_run_totals.ov_in[c] + r->chan_run_totals.point[c] +
                        r->chan_run_totals.lake_precip[c]);
    const double* qlat = r->chan_qlat_mass.data() + c * (r->link_node_size + 1);
    const double* point = r->chan_point_mass_flux.data() + c * (r->link_node_size + 1);
    // The whole block is summed, not only the nodes that were fed, so a remainder pending at any
    // index is counted.
    for (int k = 0; k <= r->link_node_size; ++k) pending += qlat[k] + point[k];
  }
  // The tolerance leaves out the lateral supply because its sum is negative here: about -9105 g,
  // against 600 g from the point source and 3120 g from rain. Adding it would turn the tolerance
  // negative.
  EXPECT_NEAR(booked + pending, n.supplied_lateral + n.supplied_point + n.supplied_rain,
              1e-10 * (n.supplied_point + n.supplied_rain));
}

TEST(ChanContamStep, NetworkBudgetClosesWithAttachedMass) {
  network_case n = build_network(5.0, true);
  run_network(n, 200);
  const model_record* r = n.rec.get();
  for (int c = 1; c <= 2; ++c) {
    const auto b = imbalance(n, c);
    EXPECT_NEAR(b.first, 0.0, 1e-10 * b.second) << "constituent " << c;
    EXPECT_GT(r->chan_run_totals.attached_out[c], 0.0);
    // The exchange may run either way between water and sediment, so only its being non-zero is
    // required.
    EXPECT_NE(r->chan_run_totals.sed_exchange[c], 0.0);
  }
  // supplied_attached is one sum over both constituents, so the booked amounts are added together
  // before comparing.
  EXPECT_NEAR(1000.0 * (r->chan_run_totals.attached_in[1] + r->chan_run_totals.attached_in[2]),
              n.supplied_attached, 1e-10 * n.supplied_attached);
}

TEST(ChanContamStep, NetworkBudgetClosesThroughRestarts) {
  // The dispersion coefficient is 600 times that of the other cases, which drives the transport
  // step into restarts. The check that some occurred keeps the test from passing on an ordinary
  // run; the budget then shows that a restarted step books nothing twice.
  network_case n = build_network(3000.0);
  EXPECT_GT(run_network(n, 20), 0);
  for (int c = 1; c <= 2; ++c) {
    const auto b = imbalance(n, c);
    EXPECT_NEAR(b.first, 0.0, 1e-10 * b.second) << "constituent " << c;
  }
}

}  // namespace

// --- summaries and series
#include <cstdarg>
#include <fstream>
#include <sstream>
#include <string>

#include "output/output.h"
#include "support/program_runner.h"

namespace {

// The attribute lets the compiler check arguments against the format, as for printf. Text beyond
// 511 characters would be cut off, which is ample for a single summary line.
__attribute__((format(printf, 1, 2))) std::string fmt(const char* f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// A file that cannot be opened yields an empty string, so the comparison in the calling test fails
// instead of an exception being thrown.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Two events of 100 intervals: the event start between them takes the
// channel and lake masses of that moment as the event's initial masses.
struct two_events {
  // The member initializer runs before the constructor body, so the network is already set up and
  // in its start state when the first event begins.
  network_case n = build_network(5.0);
  two_events() {
    model_record* r = n.rec.get();
    r->con_trans_any = 1;
    run_network(n, 100);
    for (int c = 1; c <= 2; ++c) {
      // The event's initial masses are stored in kg and have to be in place before
      // start_chan_contam_event opens the second event.
      r->chan_mass_init.data[c] = node_mass(r, c) / 1000.0;
      r->lake_mass_init.data[c] = r->lake_mass[c][1] / 1000.0;
    }
    start_chan_contam_event(r);
    // Clocks and forcing start again from zero, while masses and run totals continue, so the run
    // totals span both events and the event totals only this one.
    run_network(n, 100);
    for (int c = 1; c <= 2; ++c) r->chan_mass_final.data[c] = node_mass(r, c) / 1000.0;
  }
};

TEST(ChanContamSummary, RunSummaryChannelLakeAndGlobalBlocks) {
  two_events e;
  model_record* r = e.n.rec.get();
  test_support::temp_folder dir;
  ASSERT_TRUE(file_open("w", r->summary_file, dir.file("run.sum")));
  write_transport_run_summary(r);
  file_close(r->summary_file);
  const std::string got = slurp(dir.file("run.sum"));
  const chan_mass_totals& t = r->chan_run_totals;
  std::string want = "\n\n *************   Channel Transport Summaries   **************** \n\n";
  for (int c = 1; c <= 2; ++c) {
    // The channel balance pairs the run's totals with the run's initial masses.
    EXPECT_NEAR(r->chan_mass_error[c], 0.0, 1e-9) << c;
    EXPECT_NEAR(r->lake_mass_error[c], 0.0, 1e-9) << c;
    // The run's and the second event's initial masses must differ, otherwise a summary that paired
    // run totals with the event's start would go unnoticed.
    EXPECT_NE(r->chan_mass_run_init[c], r->chan_mass_init.data[c]);
    want += "\n \n";
    want += fmt("Channel Contaminant Transport Summary for Contaminant %5d \n", c);
    want += "Amounts are total for simulations in (Kg) \n \n";
    want += "Dissolved\n";
    want += fmt("Initial Mass in Channels      %14.2lf \n", r->chan_mass_run_init[c]);
    want += fmt("Final Mass in Channels        %14.2lf \n \n", node_mass(r, c) / 1000.0);
    want += fmt("Mass gain from overland       %14.2lf \n", t.ov_in[c]);
    want += fmt("Point source mass gain        %14.2lf \n", t.point[c]);
    // Flows between channel and lake appear in both blocks from the same total: lake_to_chan is a
    // gain here and the outlet flow in the lake block.
    want += fmt("Flux from lake                %14.2lf \n", t.lake_to_chan[c]);
    want += fmt("Outlet mass flux              %14.2lf \n", t.outlet[c]);
    want += fmt("Mass decay loss               %14.2lf \n", t.decay[c]);
    want += fmt("Flux to lake                  %14.2lf \n", t.chan_to_lake[c]);
    want += fmt("Exchange with lake            %14.2lf \n", t.lake_exchange[c]);
    want += "\n";
    want += fmt("Dissolved mass balance error       %14.4lf percent \n", r->chan_mass_error[c]);
    want += "\nAttached\n\n";
    want += "\n \n";
    want += fmt("Lake Contaminant Transport Summary for Constituent %5d \n", c);
    want += "Amounts are total for simulations in (Kg) \n \n";
    want += fmt("Initial Mass in Lakes         %14.2lf \n", r->lake_mass_run_init[c]);
    want += fmt("Final Mass in Lakes           %14.2lf \n \n", r->lake_mass[c][1] / 1000.0);
    want += fmt("Mass gain from overland       %14.2lf \n", t.lake_ov_in[c]);
    want += fmt("Mass channel trib inflow      %14.2lf \n", t.chan_to_lake[c]);
    want += fmt("Mass lake outlet flow         %14.2lf \n", t.lake_to_chan[c]);
    want += fmt("Lake chan exchange mass       %14.2lf \n", t.lake_exchange[c]);
    want += fmt("Point source mass gain        %14.2lf \n", t.lake_point[c]);
    want += fmt("Groundwater mass gain/loss    %14.2lf \n \n", t.lake_gw[c]);
    want += fmt("Precip mass flux              %14.2lf \n", t.lake_precip[c]);
    want += fmt("Mass decay loss               %14.2lf \n \n", t.lake_decay[c]);
    want += fmt("Contam mass balance error       %14.4lf percent \n \n", r->lake_mass_error[c]);
    want += fmt("Final Mass in lake %d = %14.2lf \n", 1, r->lake_mass[c][1] / 1000.0);
    want += fmt("Final Conc in lake %d = %14.2lf \n \n", 1, r->lake_conc[c][1]);
  }
  want += "\n\n *************   Global Transport Summaries   **************** \n\n";
  for (int c = 1; c <= 2; ++c) {
    const double init = r->GLOBAL_MASS_INIT.data[c], fin = r->GLOBAL_MASS_FINAL.data[c];
    EXPECT_NEAR(fin, (node_mass(r, c) + r->lake_mass[c][1]) / 1000.0, 1e-12);
    // The global balance is worked out again from the printed terms, with the error as a
    // percentage of initial mass plus inputs. Transfers between channel and lake do not appear,
    // being internal to the whole system.
    const double in = r->GLOBAL_POINT_SOURCE.data[c] + init + r->GLOBAL_PRECIP_MASS[c];
    const double out = r->GLOBAL_MASS_OUT.data[c] + fin + r->GLOBAL_MASS_DECAY.data[c];
    want += "\n \n";
    want += fmt("Contaminant Transport Global Summary for Contaminant %5d \n", c);
    want += "Amounts are total for simulations in (Kg) \n \n";
    want += fmt("Total initial mass            %14.2lf \n", init);
    want += fmt("Total final Mass              %14.2lf \n \n", fin);
    want += fmt("Point source inputs           %14.2lf\n", r->GLOBAL_POINT_SOURCE.data[c]);
    want += fmt("Precipitation inputs          %14.2lf \n", r->GLOBAL_PRECIP_MASS[c]);
    want += fmt("Flux from GW to streams       %14.2lf \n", r->GLOBAL_GW_MASS.data[c]);
    want += fmt("Total mass out of system      %14.2lf \n \n", r->GLOBAL_MASS_OUT.data[c]);
    want += fmt("Mass decay loss               %14.2lf \n", r->GLOBAL_MASS_DECAY.data[c]);
    want += "\n";
    want += fmt("Contam mass balance error       %14.4lf percent \n", (in - out) / in * 100.0);
  }
  EXPECT_EQ(got, want);
}

// An aligned event-summary line as the summary writes it.
std::string aligned(const char* format, const char* label, double v, int extra = 0) {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  if (std::string(format) == "%14.4lf") print_summary_line("%14.4lf", f, label, extra, v);
  else print_summary_line("%14.2lf", f, label, extra, v);
  // With open_memstream, buf and size are only dependable after a flush or close, so the stream is
  // closed before the string is built; the buffer then belongs to the caller and must be freed.
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

TEST(ChanContamSummary, EventSummaryChannelAndLakeLinesUseTheEventTotals) {
  two_events e;
  model_record* r = e.n.rec.get();
  // Constituents count from 1, so slot 0 holds an unused empty name.
  r->contam_names = {"", "tracer", "salt"};
  test_support::temp_folder dir;
  ASSERT_TRUE(file_open("w", r->summary_file, dir.file("event.sum")));
  write_event_transport_summary(r);
  file_close(r->summary_file);
  const std::string got = slurp(dir.file("event.sum"));
  const chan_mass_totals& t = r->chan_event_totals;
  const char* names[] = {"", "tracer", "salt"};
  std::string want;
  for (int c = 1; c <= 2; ++c) {
    EXPECT_NEAR(r->chan_event_error[c], 0.0, 1e-9);
    EXPECT_NEAR(r->lake_event_error[c], 0.0, 1e-9);
    // The first event also sent mass through the outlet, so the event total has to be smaller than
    // the run total; equal values would mean the event totals were not reset between events.
    EXPECT_LT(t.outlet[c], r->chan_run_totals.outlet[c]);
    want += "\n \n";
    want += fmt("Channel Contaminant Transport Summary for %s \n", names[c]);
    want += "Amounts are total for event in (Kg) \n \n";
    want += "Dissolved State Mass Balance... \n \n";
    want += aligned("%14.2lf", "Initial Dissolved Mass in Channels", r->chan_mass_init.data[c]);
    want += aligned("%14.2lf", "Final Dissolved Mass in Channels", r->chan_mass_final.data[c], 1);
    want += aligned("%14.2lf", "Mass gain from overland", t.ov_in[c]);
    want += aligned("%14.2lf", "Point source mass gain", t.point[c]);
    want += aligned("%14.2lf", "Flow from lake to channel", t.lake_to_chan[c]);
    want += aligned("%14.2lf", "Exchange with lakes (-)", t.lake_exchange[c]);
    want += aligned("%14.2lf", "Flows to lake", t.chan_to_lake[c]);
    want += aligned("%14.2lf", "Outlet mass flux", t.outlet[c]);
    want += aligned("%14.2lf", "Mass decay loss", t.decay[c]);
    want += "\n";
    want += aligned("%14.4lf", "Contam mass balance error", r->chan_event_error[c]);
    want += "\n";
    want += fmt("Lake Contaminant Transport Summary for %s \n", names[c]);
    want += "Amounts are total mass for event (Kg) \n \n";
    want += "Dissolved State Mass Balance...\n";
    want += aligned("%14.2lf", "Initial Dissolved in Lakes", r->lake_mass_init.data[c]);
    // two_events stores final masses for the channels only, so the lake's final mass is taken from
    // its current state.
    want += aligned("%14.2lf", "Final Dissolved in Lakes", r->lake_mass[c][1] / 1000.0);
    want += "\n";
    want += aligned("%14.2lf", "Precip", t.lake_precip[c]);
    want += aligned("%14.2lf", "Inflow", t.chan_to_lake[c]);
    want += aligned("%14.2lf", "Lake/chan exchange", t.lake_exchange[c]);
    want += aligned("%14.2lf", "Overland flux", t.lake_ov_in[c]);
    want += aligned("%14.2lf", "Point source", t.lake_point[c]);
    want += aligned("%14.2lf", "Groundwater flux", t.lake_gw[c], 1);
    want += aligned("%14.2lf", "Outflow", t.lake_to_chan[c]);
    want += aligned("%14.2lf", "Dissolved decay loss", t.lake_decay[c]);
    want += "\n";
    want += aligned("%14.4lf", "Dissolved mass balance error", r->lake_event_error[c]);
    want += "\n";
    want += fmt("Final Mass in lake %d =        %14.2lf \n", 1, r->lake_mass[c][1] / 1000.0);
    want += fmt("Final Conc in lake (mg/L) %d = %14.2lf \n \n", 1, r->lake_conc[c][1]);
  }
  want += "\n";
  EXPECT_EQ(got, want);
}

TEST(ChanContamSummary, LocatedConcentrationAndMassSeries) {
  network_case n = build_network(5.0);
  model_record* r = n.rec.get();
  run_network(n, 10);
  r->num_hyd_locations = 2;
  r->hlink.alloc(2);
  r->hnode.alloc(2);
  // One location lies inside link 3, the other is the last node of the outlet link, where the flux
  // can also be checked as outflow.
  r->hlink[1] = 3;
  r->hnode[1] = 4;
  r->hlink[2] = 6;
  r->hnode[2] = 10;
  r->out_con_location_flag = r->out_mass_location_flag = 1;
  r->elapsed_time = 12.5;
  test_support::temp_folder dir;
  ASSERT_TRUE(file_open("w", r->out_con_file, dir.file("con.out")));
  ASSERT_TRUE(file_open("w", r->out_mass_file, dir.file("mass.out")));
  write_channel_location_series(r);
  file_close(r->out_con_file);
  file_close(r->out_mass_file);
  // Both files begin their row with the elapsed time, so mass starts as a copy of con before the
  // values are appended, location by location and constituent by constituent within each.
  std::string con = fmt("%14.8lf ", 12.5), mass = con;
  const int M = r->maxnodes_plus1;
  for (int j = 1; j <= 2; ++j) {
    const int k = r->hlink[j] * M + r->hnode[j];
    for (int c = 1; c <= 2; ++c) {
      // Concentrations are held as a separate row per constituent, while the fluxes sit in one
      // flat block with a stride of link_node_size + 1; the node index k is the same in both.
      con += fmt("%12.6lf ", r->stream_conc.row(c)[k]);
      mass += fmt("%12.6lf ", r->dissolved_chan_flux[c * (r->link_node_size + 1) + k]);
    }
  }
  EXPECT_EQ(slurp(dir.file("con.out")), con + "\n");
  EXPECT_EQ(slurp(dir.file("mass.out")), mass + "\n");
  // The outlet node's flux is the interval's outlet mass per second.
  const int outlet = 6 * M + 10;
  EXPECT_GT(r->dissolved_chan_flux[1 * (r->link_node_size + 1) + outlet], 0.0);
}

}  // namespace
