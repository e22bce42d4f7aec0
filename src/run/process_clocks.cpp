// The table of process clocks and the lists of clocks that follow another:
// the overland constituent sub-steps follow the overland, infiltration and
// soil clocks, the channel constituent sub-steps follow the channel clock.
#include "run/process_clocks.h"

namespace {

// Maps each clock_id to member pointers into the model record and copies times between those
// fields by lists of follower and leader pairs. The table holds no times of its own; they live in
// the record passed in. The set-up, event-jump and channel functions pick a list and a
// clock_context and hand both to follow_clocks, which tests a row's condition, looks up both
// clocks and copies the times. Nothing here computes a time, so the leading clocks must already
// hold their new values when a list is applied.
constexpr process_clock clocks[] = {
    {clock_id::overland, "overland", &model_record::timestep_seconds,
     &model_record::timestep_days, &model_record::overland_last_time,
     &model_record::overland_next_time},
    {clock_id::infiltration, "infiltration", &model_record::infil_interval_seconds,
     &model_record::infil_interval_days, &model_record::infil_last_time,
     &model_record::infil_next_time},
    {clock_id::channel, "channel", &model_record::chan_interval_seconds,
     &model_record::chan_interval_days, &model_record::chan_last_time,
     &model_record::chan_next_time},
    {clock_id::hmet, "hmet", &model_record::hmet_interval_seconds,
     &model_record::hmet_interval_days, &model_record::hmet_last_time,
     &model_record::hmet_next_time},
    {clock_id::et, "et", &model_record::et_interval_seconds, &model_record::et_interval_days,
     &model_record::et_last_time, &model_record::et_next_time},
    {clock_id::groundwater, "groundwater", &model_record::gw_interval_seconds,
     &model_record::gw_interval_days, &model_record::gw_last_time, &model_record::gw_next_time},
    {clock_id::sacramento, "sacramento", &model_record::sacramento_interval_seconds,
     &model_record::sacramento_interval_days, nullptr, &model_record::sacramento_next_time},
    {clock_id::conceptual_gw, "conceptual_gw", &model_record::congw_interval_seconds,
     &model_record::congw_interval_days, nullptr, &model_record::congw_next_time},
    {clock_id::superlink, "superlink", &model_record::superlink_interval_seconds,
     &model_record::superlink_interval_days, &model_record::superlink_last_time,
     &model_record::superlink_next_time},
    {clock_id::ov_contam, "ov_contam", &model_record::ov_contam_interval_seconds,
     &model_record::ov_contam_interval_days, &model_record::ov_contam_last_time,
     &model_record::ov_contam_next_time},
    {clock_id::ov_contam_precip, "ov_contam_precip", nullptr, nullptr,
     &model_record::ov_contam_precip_last_time, &model_record::ov_contam_precip_next_time},
    {clock_id::ov_contam_infil, "ov_contam_infil", nullptr, nullptr,
     &model_record::ov_contam_infil_last_time, &model_record::ov_contam_infil_next_time},
    {clock_id::ov_contam_exch1, "ov_contam_exch1", nullptr, nullptr,
     &model_record::ov_contam_exch1_last_time, &model_record::ov_contam_exch1_next_time},
    {clock_id::ov_contam_exch2, "ov_contam_exch2", nullptr, nullptr,
     &model_record::ov_contam_exch2_last_time, &model_record::ov_contam_exch2_next_time},
    {clock_id::ov_contam_outlet, "ov_contam_outlet", nullptr, nullptr,
     &model_record::ov_contam_outlet_last_time, &model_record::ov_contam_outlet_next_time},
    {clock_id::ov_contam_lateral, "ov_contam_lateral", nullptr, nullptr,
     &model_record::ov_contam_lateral_last_time, &model_record::ov_contam_lateral_next_time},
    {clock_id::nsm_ov, "nsm_ov", nullptr, nullptr, &model_record::nsm_ov_last_time,
     &model_record::nsm_ov_next_time},
    {clock_id::nsm_ov_soil, "nsm_ov_soil", nullptr, nullptr, &model_record::nsm_ov_soil_last_time,
     &model_record::nsm_ov_soil_next_time},
    {clock_id::soil_contam, "soil_contam", nullptr, nullptr, &model_record::soil_contam_last_time,
     &model_record::soil_contam_next_time},
    {clock_id::chan_contam, "chan_contam", nullptr, nullptr, &model_record::chan_contam_last_time,
     &model_record::chan_contam_next_time},
    {clock_id::chan_contam_outlet, "chan_contam_outlet", nullptr, nullptr,
     &model_record::chan_contam_outlet_last_time, &model_record::chan_contam_outlet_next_time},
    {clock_id::chan_contam_decay, "chan_contam_decay", nullptr, nullptr,
     &model_record::chan_contam_decay_last_time, &model_record::chan_contam_decay_next_time},
    {clock_id::chan_contam_gw, "chan_contam_gw", nullptr, nullptr,
     &model_record::chan_contam_gw_last_time, &model_record::chan_contam_gw_next_time},
    {clock_id::nsm_st, "nsm_st", nullptr, nullptr, &model_record::nsm_st_last_time,
     &model_record::nsm_st_next_time},
    {clock_id::nsm_soil, "nsm_soil", nullptr, nullptr, &model_record::nsm_soil_last_time,
     &model_record::nsm_soil_next_time},
};

// Evaluated at compile time: it proves that a row's position equals its id, which lets
// process_clock_of index the table instead of searching it.
constexpr bool rows_follow_ids() {
  // The length is compared first because the loop sees only rows that exist; a table missing its
  // last row would otherwise pass. With nsm_soil as id 24, count is 25 and so must be the number
  // of rows.
  if (sizeof(clocks) / sizeof(clocks[0]) != static_cast<std::size_t>(clock_id::count)) return false;
  for (std::size_t i = 0; i < sizeof(clocks) / sizeof(clocks[0]); ++i)
    if (clocks[i].id != static_cast<clock_id>(i)) return false;
  return true;
}
// Swapping two rows or adding an id without a row stops the build here; otherwise a lookup would
// silently hand back another process's time fields.
static_assert(rows_follow_ids(), "one clock row per clock_id, in the order of the ids");

bool always(const model_record*, const clock_context&) { return true; }
bool contam_table(const model_record* rec, const clock_context&) {
  return rec->contam_table_flag != 0;
}
bool nutrients(const model_record* rec, const clock_context&) { return rec->nutrients != 0; }
// Needs both flags, so the nsm_ov_soil clock stays untouched in a run with nutrients but no soil
// transport.
bool soil_nutrients(const model_record* rec, const clock_context&) {
  return rec->nutrients && rec->soil_con_trans;
}
bool soil_transport(const model_record* rec, const clock_context&) {
  return rec->soil_con_trans != 0;
}
// Exact opposite of soil_transport. The two soil_contam rows of the set-up list use this pair, so
// exactly one of them applies and the clock takes its times from either et or infiltration, never
// both.
bool no_soil_transport(const model_record* rec, const clock_context&) {
  return !rec->soil_con_trans;
}
bool explicit_channels(const model_record* rec, const clock_context&) {
  return rec->chan_explic != 0;
}
// Together with explicit_channels this selects one of the lateral and outlet clocks at set-up; the
// other keeps the times it had.
bool no_explicit_channels(const model_record* rec, const clock_context&) {
  return !rec->chan_explic;
}
// Reads the caller's context, not the record, so the event jump picks between lateral and outlet
// by its argument, while the set-up picks by chan_explic.
bool channel(const model_record*, const clock_context& c) { return c.channel; }
bool no_channel(const model_record*, const clock_context& c) { return !c.channel; }
bool gw_exchange(const model_record*, const clock_context& c) { return c.gw_exchange; }

// The overland constituent clocks at the schedule set-up, before a point
// source moves the water clocks.
constexpr clock_follow overland_setup_first[] = {
    {clock_id::ov_contam, clock_id::overland, true, always},
    {clock_id::ov_contam_precip, clock_id::overland, true, always},
    {clock_id::ov_contam_infil, clock_id::infiltration, true, always},
    {clock_id::ov_contam_exch1, clock_id::overland, true, contam_table},
    {clock_id::ov_contam_exch2, clock_id::overland, true, contam_table},
    {clock_id::nsm_ov, clock_id::overland, true, nutrients},
    {clock_id::nsm_ov_soil, clock_id::overland, true, soil_nutrients},
};

// ... and after it: the outflow clocks and the soil constituent clock.
constexpr clock_follow overland_setup_then[] = {
    {clock_id::ov_contam_lateral, clock_id::overland, true, explicit_channels},
    {clock_id::ov_contam_outlet, clock_id::overland, true, no_explicit_channels},
    {clock_id::soil_contam, clock_id::et, true, soil_transport},
    {clock_id::soil_contam, clock_id::infiltration, true, no_soil_transport},
};

// The overland constituent clocks moved to the start of the next event.
constexpr clock_follow overland_jump[] = {
    {clock_id::ov_contam, clock_id::overland, true, always},
    {clock_id::ov_contam_precip, clock_id::overland, false, always},
    {clock_id::ov_contam_lateral, clock_id::overland, false, channel},
    {clock_id::ov_contam_outlet, clock_id::overland, false, no_channel},
    {clock_id::ov_contam_exch1, clock_id::overland, false, contam_table},
    {clock_id::ov_contam_exch2, clock_id::overland, false, contam_table},
    {clock_id::ov_contam_infil, clock_id::infiltration, false, always},
};

// The channel constituent clocks follow the channel water clock.
constexpr clock_follow channel_constituents[] = {
    {clock_id::chan_contam, clock_id::channel, true, always},
    {clock_id::chan_contam_outlet, clock_id::channel, true, always},
    {clock_id::chan_contam_decay, clock_id::channel, true, contam_table},
    {clock_id::nsm_st, clock_id::channel, true, nutrients},
    {clock_id::chan_contam_gw, clock_id::channel, true, gw_exchange},
};

// At the schedule set-up the soil nutrient clock follows the soil water clock.
constexpr clock_follow channel_setup_then[] = {
    {clock_id::nsm_soil, clock_id::et, true, nutrients},
};

}  // namespace

// The index is not range-checked: clock_id::count is not a clock and would read past the table.
const process_clock& process_clock_of(clock_id id) { return clocks[static_cast<std::size_t>(id)]; }

// Rows run in order and write straight into the record, so a later row would see a time changed by
// an earlier one. In the lists here no leader is also a follower, so their row order does not
// affect the result.
void follow_clocks(model_record* rec, const clock_follow* rows, std::size_t count,
                   const clock_context& c) {
  for (std::size_t i = 0; i < count; ++i) {
    const clock_follow& row = rows[i];
    // A row that does not apply leaves both times of its follower as they were; nothing is reset
    // to zero.
    if (!row.applies(rec, c)) continue;
    const process_clock& to = process_clock_of(row.follower);
    const process_clock& from = process_clock_of(row.leader);
    // With a leader at last 10.25 and next 10.5, the follower's next becomes 10.5; its last
    // becomes 10.25 only if the row sets with_last.
    rec->*to.next_time = rec->*from.next_time;
    // The sacramento and conceptual_gw rows have a null last_time, so neither may appear as leader
    // or follower in a row with with_last set; going through a null member pointer is undefined.
    if (row.with_last) rec->*to.last_time = rec->*from.last_time;
  }
}

// Overwrites from the channel clock on each call, so it can be repeated whenever that clock moves.
// With gw false the chan_contam_gw clock keeps its old times.
void align_channel_contaminant_clocks(model_record* rec, bool gw) {
  clock_context c;
  c.gw_exchange = gw;
  follow_clocks(rec, channel_constituents, c);
}

void set_channel_constituent_clocks(model_record* rec) {
  align_channel_contaminant_clocks(rec, rec->gw_simulation != 0);
  // Kept apart from the channel list because nsm_soil follows et; a call to
  // align_channel_contaminant_clocks alone therefore never moves it.
  follow_clocks(rec, channel_setup_then, clock_context());
}

// Needs two calls, true and then false, with any point-source change to the water clocks between
// them. Each call handles different followers, so the first group keeps the times from before the
// change. The conditions in both lists read only the record, so a default context is enough.
void set_overland_constituent_clocks(model_record* rec, bool before_point_source) {
  if (before_point_source)
    follow_clocks(rec, overland_setup_first, clock_context());
  else
    follow_clocks(rec, overland_setup_then, clock_context());
}

// Apart from ov_contam, the followers keep their last times while their next times move. The
// nsm_ov, nsm_ov_soil and soil_contam clocks are not in this list and stay where they are.
void jump_overland_constituent_clocks(model_record* rec, bool has_channel) {
  clock_context c;
  c.channel = has_channel;
  follow_clocks(rec, overland_jump, c);
}
