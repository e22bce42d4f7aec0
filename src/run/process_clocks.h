// The process clocks of the record: one row per process with its interval
// and the times of its last and next action, and the lists of clocks that
// follow another clock (a constituent sub-step acts with the water process
// it rides on). Field names are the record's; only the description is here.
#pragma once

#include <cstddef>

#include "run/model_record.h"

enum class clock_id {
  overland,
  infiltration,
  channel,
  hmet,
  et,
  groundwater,
  sacramento,
  conceptual_gw,
  superlink,
  ov_contam,
  ov_contam_precip,
  ov_contam_infil,
  ov_contam_exch1,
  ov_contam_exch2,
  ov_contam_outlet,
  ov_contam_lateral,
  nsm_ov,
  nsm_ov_soil,
  soil_contam,
  chan_contam,
  chan_contam_outlet,
  chan_contam_decay,
  chan_contam_gw,
  nsm_st,
  nsm_soil,
  count
};

struct process_clock {
  clock_id id;
  const char* name;
  double model_record::*interval_seconds;  // null: the clock steps with the clock it follows
  double model_record::*interval_days;
  double model_record::*last_time;         // null: the clock keeps only its next time
  double model_record::*next_time;
};

// The row of a clock.
const process_clock& process_clock_of(clock_id id);

// What a list of following clocks is applied for: whether the run routes
// channels and whether the channel constituents exchange with groundwater.
struct clock_context {
  bool channel = false;
  bool gw_exchange = false;
};

// One following clock: where its times come from and when the row applies.
struct clock_follow {
  clock_id follower;
  clock_id leader;
  bool with_last;  // false: only the next action time is moved
  bool (*applies)(const model_record* rec, const clock_context& c);
};

// Copies the leader's times into every follower whose row applies, in row order.
void follow_clocks(model_record* rec, const clock_follow* rows, std::size_t count,
                   const clock_context& c);
template <std::size_t N>
void follow_clocks(model_record* rec, const clock_follow (&rows)[N], const clock_context& c) {
  follow_clocks(rec, rows, N, c);
}

// Copies the channel clock into the channel contaminant, decay, nutrient
// stream and groundwater-exchange clocks. `gw_exchange` says whether the
// groundwater-exchange clock is kept for this run.
void align_channel_contaminant_clocks(model_record* rec, bool gw_exchange);

// The channel constituent clocks as the schedule set-up gives them: the
// channel's, and the soil nutrient clock from the soil water clock.
void set_channel_constituent_clocks(model_record* rec);

// The overland constituent clocks as the schedule set-up gives them: those
// taken before a point source moves the water clocks, and those after.
void set_overland_constituent_clocks(model_record* rec, bool before_point_source);

// The overland constituent clocks moved with the water clocks to the start of
// the next event (only their next times, apart from the constituent clock
// itself). `channel` says whether the run routes channels.
void jump_overland_constituent_clocks(model_record* rec, bool channel);
