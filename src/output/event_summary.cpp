// The runoff summary of one event in the summary file: dates and data
// sources, the event's water budget and mass-conservation error, the Richards
// and groundwater sections, warnings and the lists of inputs, processes and
// outputs. Called by the event finish once per event.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "output/output.h"
#include "base/base.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// A budget line: the label and the value in "%16.1lf\n".
void vol(FILE* f, const char* label, double v) { std::fprintf(f, "%s%16.1lf\n", label, v); }
// The same with a blank line of one space after it.
void vol_spaced(FILE* f, const char* label, double v) { std::fprintf(f, "%s%16.1lf\n \n", label, v); }

// Writes the string as it stands, with no format pass, and adds no newline; each caller's string
// carries its own.
void text(FILE* f, const char* t) { std::fputs(t, f); }

// Leading run of upper-case letters of the weather station field.
std::string station_letters(const char* field, std::size_t size) {
  // The scan stops at the first character that is not an upper-case letter or at the end of the
  // field, so the field needs no terminator. "DENVER 12" gives "DENVER", and a field that starts
  // with anything else gives an empty name.
  std::string s;
  for (std::size_t k = 0; k < size && field[k] >= 'A' && field[k] <= 'Z'; ++k) s += field[k];
  return s;
}

// Takes one of two forms. A single-event run prints a title and the start date and returns; a
// long-term run goes on to the Julian dates, the weather data and the evaporation and soil
// moisture options.
void header(model_record* rec, FILE* f) {
  // The dashed rule separates an event from the one before it, so the first event of a long-term
  // run gets none.
  if (rec->long_term && rec->events_finished > 0) {
    text(f, "\n\n");
    text(f, std::string(78, '-').c_str());
    text(f, "\n");
  }
  if (!rec->long_term) {
    text(f, "         TORVA EVENT RUNOFF SIMULATION SUMMARY\n");
    std::fprintf(f, "            Event began on %2.2d/%2.2d/%4.4d at %2.2d:%2.2d\n",
                 rec->event_start_month, rec->event_start_day, rec->event_start_year,
                 rec->event_start_hour, rec->event_start_minute);
    return;
  }
  // The start comes from the table entry of this event, and from event_start_julian when the table
  // gives no entry.
  const double* slot = rec->event_start_times.at(rec->event_num);
  const double start = slot ? *slot : rec->event_start_julian;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0.0;
  // Fills the calendar fields through its reference arguments. The seconds are needed for the call
  // but are not printed.
  from_julian_date(start, y, mo, d, h, mi, s);
  std::fprintf(f, "       TORVA LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT %ld\n",
               static_cast<long>(rec->event_num));
  std::fprintf(f, "Event began on strict Julian date:                    %16.8lf\n", start);
  std::fprintf(f, "Event ended on strict Julian date:                    %16.8lf\n", rec->julian_time);
  std::fprintf(f, "Event began on %2.2ld/%2.2ld/%4.4ld at %2.2ld:%2.2ld  GMT %3.1f hours.\n\n",
               static_cast<long>(mo), static_cast<long>(d), static_cast<long>(y),
               static_cast<long>(h), static_cast<long>(mi), rec->gmt);
  // The field's length is taken with sizeof, so hmet_station_name has to remain an array member;
  // with a pointer the scan would be bounded by the pointer's size.
  if (rec->hmet_samson_flag)
    std::fprintf(f, "TORVA used NCDC/SAMSON hydrometeorological data from the %s station\n",
                 station_letters(rec->hmet_station_name, sizeof rec->hmet_station_name).c_str());
  if (rec->hmet_surfaways_flag) text(f, "TORVA used NCDC/Surface Airways hydrometeorological data.\n");
  std::fprintf(f, "Hydrometeorology data began on: %2.2d/%2.2d/%4d at %2d:00\n", rec->hmet_begin_month,
               rec->hmet_begin_day, rec->hmet_begin_year, rec->hmet_begin_hour);
  std::fprintf(f, "and ended on:                   %2.2d/%2.2d/%4d at %2d:00\n", rec->hmet_end_month,
               rec->hmet_end_day, rec->hmet_end_year, rec->hmet_end_hour);
  std::fprintf(f, "The following number of hydromet. data points were repaired:%d\n",
               rec->hmet_repaired_count);
  if (rec->et_calc_penman) text(f, "Penman-Montieth evapotranspiration was calculated.\n");
  if (rec->et_calc_deardorff) text(f, "Deardorff bare-soil evaporation was calculated.\n");
  if (rec->sacramento_flag) text(f, "Sacramento soil moisture accounting was used.\n");
  text(f, "\n");
}

// Builds the rain description from fragments: the data source ends in a space without a newline,
// and the interpolation text completes the sentence and adds the blank line. Changing the order of
// these tests would break the sentence.
void rain_and_run_lines(model_record* rec, FILE* f) {
  if (rec->precip_unif)
    std::fprintf(f, "   With uniform rainfall of %6.1lf mm/h for %6.1lf minutes.\n\n", rec->rain_intensity,
                 rec->rain_duration);
  if (rec->precip_file_flag && rec->radar_flag == 0) text(f, "With raingage data ");
  if (rec->radar_flag != 0) text(f, "With radar-rainfall estimates ");
  if (rec->rain_inv_distance) text(f, "using inverse-distance squared interpolation.\n\n");
  if (rec->rain_thiessen) text(f, "using Thiessen polygon interpolation.\n\n");
  text(f, rec->units == 0 ? "elevation and gridsize are in meters\n"
                          : "elevation and gridsize were converted from feet to meters\n");
  std::fprintf(f, "timestep                                   %5.1lf seconds\n", rec->timestep);
  // The saturation is held as a fraction, so 0.25 prints as 25.00 percent.
  if (rec->long_term)
    std::fprintf(f, "initial basin-averaged soil water content: %5.2lf percent\n",
                 rec->event_init_saturation * 100.0);
  std::fprintf(f, "number of timesteps with rain:             %d\n", rec->rain_steps);
  // The begin time is that of the first interval whose rain reached the
  // ground; an event in which none did (no rain, or all of it held on the
  // canopy) has none to give.
  if (rec->rain_not_begun == 1)
    text(f, "elapsed time when rain began:              none, no rain reached the ground\n \n");
  else
    std::fprintf(f, "elapsed time when rain began:              %5.2lf\n \n",
                 rec->rain_begin_time - rec->timestep / 60.0);
  // Without a positive peak there is no moment to date, so the date lines are left out, while the
  // discharge line below still prints 0.0000.
  if (rec->peak_q > 0.0) {
    std::fprintf(f, "peak occured on strict Julian date:       %16.8lf\n", rec->peak_julian);
    std::fprintf(f, "date/time of peak discharge:              %d/%d/%d  %d:%2.2d:%2.2d\n", rec->peak_month,
                 rec->peak_day, rec->peak_year, rec->peak_hour, rec->peak_minute, rec->peak_second);
  }
  std::fprintf(f, "Event peak discharge (cubic meters per second):  %12.4lf\n\n", rec->peak_q);
}

// Prints the budget in the order initial storage, gains and losses, final storage. A line for an
// optional part of the model appears only when its flag is set, so the number of lines varies
// between runs; the values are read from the record and not changed here.
void water_budget(model_record* rec, FILE* f) {
  const bool chan = rec->chan_explic == 1;
  text(f, "Note: all volumes in cubic meters.\n");
  if (rec->chan_lake_flag) vol(f, "initial volume in lakes               ", rec->vol_lakes_init);
  vol(f, "initial volume of overland flow:      ", rec->vol_surface_init_evt);
  if (chan) vol(f, "initial volume in channels:           ", rec->vol_chan_init_evt);
  if (rec->storm_sewer_flag == 1) vol_spaced(f, "initial volume in sub-surface drains: ", rec->vol_drains_init);
  vol_spaced(f, "initial liquid-equiv. volume of snow: ", rec->vol_snow_init);
  // The intercepted volume is added back to the rain that reached the ground, so this line is the
  // gross rainfall. With 900 on the ground and 100 held on the canopy it prints 1000.0, and the
  // next line shows the 100.0 that was held.
  vol(f, "volume of rainfall to overland:      ", rec->vol_rain_to_overland + rec->vol_interception_evt);
  vol(f, "volume of interception:              ", rec->vol_interception_evt);
  if (rec->sacramento_flag) {
    vol(f, "volume of base flow from Sacramento:   ", rec->sac_baseflow_vol);
    vol(f, "volume of subsurface at event start:   ", rec->vol_subsurface_evt_start);
    vol(f, "volume of subsurface at event end:     ", rec->vol_subsurface_evt_end);
    vol(f, "volume of et removed water:            ", rec->vol_et_removed);
    vol(f, "volume of infil water SAC recieves:    ", rec->sac_infil_vol);
  }
  vol(f, "volume of direct evaporation:        ", rec->vol_et_removed);
  vol(f, "volume of infiltrated water:         ", rec->vol_infiltrated_evt);
  vol(f, "volume of water exfiltrated:         ", rec->vol_exfiltrated);
  vol(f, "volume of discharge:                 ", rec->vol_discharge_evt);
  if (rec->infil_layers_flag) vol(f, "volume of groundwater recharge:      ", rec->vol_gw_recharge_evt);
  if (chan) {
    // The lateral volumes are running totals, so the event's share is the total less its value at
    // the event start. Inflow going from 120 to 500 gives 380, outflow going from 40 to 90 gives
    // 50, and the net line prints 330.0; a negative net means that the channels lost water
    // sideways.
    const double in = rec->vol_chan_lateral_inflow - rec->vol_chan_lateral_inflow_begin;
    const double out = rec->vol_chan_lateral_outflow - rec->vol_chan_lateral_outflow_begin;
    vol(f, "net volume of lateral inflow:        ", in - out);
    vol(f, "lateral flow into channel            ", in);
    vol(f, "lateral flow out of channel          ", out);
    // The exchange between stream and groundwater is listed only when stream loss is on and the
    // Sacramento model is off.
    if (rec->stream_loss && !rec->sacramento_flag) {
      vol(f, "volume of gw to chan:                ", rec->vol_gw_to_chan);
      vol(f, "volume of water from chan to gw:     ", rec->vol_chan_to_gw);
    }
    if (rec->chan_lake_flag) {
      vol(f, "volume precip to lake:               ", rec->vol_precip_to_lake_evt);
      vol(f, "volume overland to lake:             ", rec->vol_ov_to_lake);
      vol(f, "volume overland from lake:           ", rec->vol_lake_to_ov);
      if (rec->lake_loss_flag) {
        vol(f, "volume of gw to lakes:               ", rec->vol_gw_to_lakes);
        vol(f, "volume of water from lakes to gw:    ", rec->vol_lakes_to_gw);
      }
    }
    vol(f, "volume of stream point sources:      ", rec->vol_stream_point_sources);
    vol(f, "volume of stream point sinks:        ", rec->vol_stream_point_sinks);
    vol(f, "volume of lake point sources:        ", rec->vol_lake_point_sources);
    vol(f, "volume of lake point sinks:          ", rec->vol_lake_point_sinks);
    vol(f, "volume of lake evaporation:          ", rec->vol_lake_evap_evt);
  }
  if (rec->long_term && rec->inf_richards)
    vol(f, "volume of total evaporation:         ", rec->vol_total_evap_evt);
  vol(f, "volume from overland point sources:  ", rec->vol_ov_point_sources_evt);
  if (rec->ov_boundary || rec->xybdyinput_ovdep_flag) {
    text(f, "\n");
    // The boundary lines come from the shared table of volume accounts. An account is printed when
    // it has an event label and its reported test accepts this record; its value is read through a
    // pointer to a member, so a new account with both needs no change here.
    for (const volume_account& a : run_volume_accounts())
      if (a.event_label != nullptr && a.reported(rec)) vol(f, a.event_label, rec->*a.event);
    text(f, "\n");
  }
  if (rec->storm_sewer_flag) {
    vol(f, "overland inputs to superlink:        ", rec->vol_ov_to_superlink);
    vol(f, "volume of superlink to overland:     ", rec->vol_superlink_to_ov);
    if (chan) vol(f, "volume of superlink to channels:     ", rec->vol_superlink_to_chan);
    if (rec->leaky_pipes_flag) vol(f, "volume of gw to tile drains:         ", rec->vol_gw_to_tile_evt);
    vol(f, "volume created by the drain solver:  ", rec->vol_drains_solver_evt);
  }
  text(f, "\n");
  if (rec->chan_lake_flag) vol(f, "volume remaining in lakes            ", rec->vol_lakes_final);
  vol(f, "volume remaining on surface:         ", rec->vol_surface_final);
  if (chan) vol(f, "final volume in channels (cu. m):    ", rec->vol_chan_final);
  if (rec->storm_sewer_flag) vol(f, "volume remaining in drains:          ", rec->vol_drains_final);
  vol_spaced(f, "final volume of snow (cu. m):        ", rec->vol_snow_final_evt);
  // The threshold is zero: however small, a positive snow volume at the end prints the warning,
  // even when the line above rounds to 0.0.
  if (rec->vol_snow_final_evt > 0.0)
    text(f, "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!\n");
}

// The error is held as a fraction and printed as a percentage, so 0.0125 appears as 1.250000. The
// value -1 is a marker for an event with nothing to balance: it prints as -100.000000 percent, and
// the note at the end explains it.
void mass_conservation(model_record* rec, FILE* f) {
  const double e = rec->event_mass_balance_error;
  // The comparison is exact, so only -1.0 itself is the marker; -0.999 still counts as a real
  // error.
  const bool nothing = e == -1.0;
  std::fprintf(f, "mass conservation error:                         %9.6lf percent\n", e * 100.0);
  if (e < 0.0 && !nothing)
    text(f, "Note: negative mass conservation error indicates mass was gained.\n");
  else
    text(f, "Note: positive mass conservation error indicates mass was created.\n");
  std::fprintf(f, "Mass input + original mass:           %9.6lf m3\n", rec->mass_in_plus_initial);
  std::fprintf(f, "Mass output + final mass:             %9.6lf m3\n", rec->mass_out_plus_final);
  std::fprintf(f, "mass cleanup error from overland:     %9.6lf m3\n", rec->ov_mass_cleanup_error);
  text(f, "\n");
  if (rec->long_term)
    std::fprintf(f, "final basin-averaged soil water content: %5.2lf percent\n",
                 rec->event_final_saturation * 100.0);
  // Comes last so that it qualifies the error and the volumes printed above it.
  if (nothing) text(f, "Note: no rainfall was input.\n");
}

// Writes two independent sections, either of which may be absent. The Richards section is skipped
// by its own test and the groundwater section by the early return, so anything added after that
// return appears only in groundwater runs.
void richards_and_groundwater(model_record* rec, FILE* f) {
  if (rec->inf_richards) {
    text(f, "\n \n Richard's EQ. Computations \n \n");
    std::fprintf(f, "volume lost due to dir. evap (cu. m):  %9.1lf\n", rec->vol_et_removed);
    std::fprintf(f, "net vol infiltrated to soil (cu. m.):  %9.1lf\n", rec->vol_net_infil_soil);
    std::fprintf(f, "vol groundwater recharge (cu. m):      %9.1lf\n", rec->vol_gw_recharge_evt);
    std::fprintf(f, "Initial volume in soils (cu. m.):      %9.1lf\n", rec->vol_soil_init_evt);
    std::fprintf(f, "Final volume in soils (cu. m.):        %9.1lf\n", rec->vol_soil_final);
    std::fprintf(f, "Richard equation mass balance error         %5.4lf percent\n", rec->richards_mass_error);
    std::fprintf(f, "Number of cells at start of event   %12d\n", rec->cells_at_event_start);
    std::fprintf(f, "Number of cells at end of event     %12d\n", rec->cells_at_event_end);
    text(f, "net volume of infiltration is infiltration minus evaporation\n");
  }
  if (!rec->gw_simulation) return;
  // Does the work of vol with a narrower number field. The labels are padded by hand to one width,
  // which keeps the numbers in a column, so a new label needs the same padding.
  auto gw = [f](const char* label, double v) { std::fprintf(f, "%s%9.1lf\n", label, v); };
  text(f, "\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n");
  gw("volume of water directly to surface from groundwater (cu. m): ", rec->vol_exfiltrated);
  gw("beginning vol of water exfiltrated this event (cu. m):        ", rec->vol_exfiltrated_begin);
  gw("total vol of water exfiltrated this run (cu. m):              ", rec->vol_exfiltration);
  gw("vol from gw to unsat this event, w/o recharge (cu. m):        ", rec->vol_gw_to_unsat_evt);
  gw("vol groundwater recharge (cu. m):                             ", rec->vol_gw_recharge_evt);
  if (rec->chan_explic == 1) {
    gw("vol from gw to chan  this event (cu. m):                      ", rec->vol_gw_to_chan);
    gw("vol from chan to gw  this event (cu. m):                      ", rec->vol_chan_to_gw);
    if (rec->chan_lake_flag) {
      gw("vol from gw to lakes this event (cu. m):                      ", rec->vol_gw_to_lakes);
      gw("vol from lakes to gw this event (cu. m):                      ", rec->vol_lakes_to_gw);
    }
  }
  if (rec->storm_sewer_flag)
    gw("vol gw to tile dtrains (cu. m):                               ", rec->vol_gw_to_tile_evt);
  // Either volume being nonzero brings out both lines, so a gain is shown together with a loss of
  // 0.0.
  if (rec->vol_xy_bdy_gain_evt != 0.0 || rec->vol_xy_bdy_loss_evt != 0.0) {
    gw("vol gain for gw from XY boundaries:                           ", rec->vol_xy_bdy_gain_evt);
    gw("vol loss for gw from XY boundaries:                           ", rec->vol_xy_bdy_loss_evt);
  }
  text(f, "\n");
}

// Collects the conditions first and prints afterwards. The count serves only to decide on the "No
// Warnings." line, so a new condition has to raise it as well as print its own text.
void warnings(model_record* rec, FILE* f) {
  const double e = rec->event_mass_balance_error;
  int count = rec->xsec_table_exceeded ? 1 : 0;
  // The limit is 5 percent of the rain that reached the ground. With 1000 cubic metres of rain, 51
  // left on the surface raises the count and 50 does not; with no rain, a positive remainder is
  // enough.
  if (rec->vol_rain_to_overland * 0.05 < rec->vol_surface_final) count += 1;
  // An event with nothing to balance (-1) is no mass-balance warning.
  const bool mass_warning = e != -1.0 && std::fabs(e) * 100.0 > 2.0;
  if (mass_warning) count += 1;
  text(f, "THE FOLLOWING WARNINGS ARE GIVEN:\n");
  // The sign does not matter: errors of 0.03 and -0.03 both count as 3 percent and pass the limit
  // of 2.
  if (mass_warning) {
    text(f, "-Mass conservation error (absolute) is larger than typical values (<2 percent).\n");
    text(f, " This indicates a problem with your data set, or that you are using the model\n");
    text(f, " to simulate an extreme event which violates one or more assumptions made\n");
    text(f, " in the development of TORVA.  You should first check for errors in the\n");
    text(f, " channel inputs, including cross-sectional data.  A decrease in the model\n");
    text(f, " time step may also help alleviate this problem.\n\n");
  }
  if (rec->xsec_table_exceeded) {
    text(f, "-Depths exceeded the range of look-up table X-section data.\n");
    text(f, " This is usually a source of error, particularly near hydrograph peaks.\n");
  }
  if (count == 0) text(f, "No Warnings.\n");
}

// One optional line of a closing list: the text, with its newline, is printed when the flag is
// nonzero. Flags are copied as integers when a table is built, so negated or combined conditions
// can be stored as well.
struct flagged_line {
  int flag;
  const char* line;
};

// Prints in table order, so the order of the rows is the order in the file. The length is passed
// separately because the array arrives as a pointer.
void flagged(FILE* f, const flagged_line* lines, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    if (lines[k].flag) text(f, lines[k].line);
}

// The headings are printed even when no flag below them is set, so a heading with nothing under it
// means that none of its items applied.
void closing_lists(model_record* rec, FILE* f) {
  text(f, "\n THE FOLLOWING INPUTS WERE READ:\n");
  text(f, "A KVO Project File was used.\n");
  // These tables are built anew on each call. Making them static would freeze the flags at their
  // values for the first event.
  const flagged_line inputs[] = {
      {rec->float_maps_flag, "Floating point GRASS maps were read.\n"},
      {rec->in_hyd_location_flag, "Locations where discharge hydrographs are to be written.\n"},
      {rec->in_gwflux_location_flag, "Point stream/groundwater fluxes were written.\n"},
      {rec->in_celldepdis_location_flag, "cell depth, discharge were written.\n"},
  };
  // The row count is derived from the array, so rows can be added or removed without touching this
  // call.
  flagged(f, inputs, sizeof inputs / sizeof inputs[0]);

  text(f, "\n THE FOLLOWING PROCESSES WERE SIMULATED:\n");
  // The two soil moisture rows test opposite states of one flag, so exactly one of them is
  // printed.
  const flagged_line processes[] = {
      {rec->chan_explic, "Explicit diffusive-wave channel routing.\n"},
      {rec->chan_drain, "This was a channel initialation run using the DRAIN method.\n"},
      {rec->project_options.explic_backwater_flag,
       "This was a channel initialzation run using thep backwater method.\n"},
      {rec->trapezoid_slot_flag, "Trapezoidal cross-sections with Preissmann slots were simulated.\n"},
      {rec->lookup_slot_flag, "Look-up table cross-sections with Preissmann slots were simulated.\n"},
      {rec->lookup_data_flag, "Look-up table data were read.\n"},
      {rec->interception_coeff_flag, "Interception losses.\n"},
      {rec->roughness_flag, "Distributed overland roughness.\n"},
      {rec->manning_n_flag, "Uniform overland roughness.\n"},
      {rec->moisture_flag, "Distributed initial soil moisture.\n"},
      {!rec->moisture_flag, "Uniform initial soil moisture.\n"},
      {rec->chan_lake_flag, "Lakes were simulated.\n"},
      {rec->reten_depth_flag, "Spatially varied retention.\n"},
      {rec->retention_flag, "Uniform retention depth.\n"},
      {rec->inf_redist, "Infiltration with redistribution.\n"},
      {rec->green_ampt, "Green & Ampt infiltration.\n"},
      {rec->inf_richards, "Infiltration by Richards Eq.\n"},
      {rec->inf_layered_soil, "G&A Infiltration through layered soils.\n"},
      {rec->sed_options.soil_erosion_flag, "Overland soil erosion.\n"},
      {rec->chan_sediment_flag, "Sediment transport in channels using Yang's eqn. for sand.\n"},
      {rec->sacramento_flag, "Base flow using the Sacramento Soil Moisture Accounting Model.\n"},
  };
  flagged(f, processes, sizeof processes / sizeof processes[0]);

  std::fprintf(f, "\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY %d TIMESTEP(S):\n", rec->map_freq_steps);
  // A flag may drive more than one row: inf_redist brings out both the surface moisture and the
  // infiltration rate lines.
  const flagged_line maps[] = {
      {rec->map_per_time_grids, "Floating point GRASS output maps were written.\n"},
      {rec->inf_redist, "Soil surface moisture maps were output.\n"},
      {rec->inf_redist, "Infiltration rate maps were output.\n"},
      {rec->map_dataset_output, "ASCII KVO maps of:\n"},
      {rec->map_dataset_binary, "BINARY KVO maps of:\n"},
      {rec->depth_flag, "     overland flow depth.\n"},
      {rec->discharge_flag, "     discharge.\n"},
      {rec->out_list_chan_discharge, "     discharge in channels.\n"},
      {rec->dis_rain_flag, "     distributed rainfall rate.\n"},
      {rec->inf_depth_flag, "     distributed infiltration depth.\n"},
      {rec->rate_of_infil_flag, "     distributed infiltration rate.\n"},
      {rec->surf_moist_flag, "     distributed surface moisture.\n"},
      {rec->gw_recharge_cum_flag, "     groundwater recharge cumulative.\n"},
      {rec->gw_recharge_inc_flag, "     groundwater recharge incremental.\n"},
      {rec->out_list_chan_depth, "     channel depth.\n"},
      {rec->out_list_chan_discharge, "     channel discharge.\n"},
      {rec->sed_options.net_sed_volume_flag, "     net volume of erosion/deposition.\n"},
      {rec->sed_options.vol_sed_susp_flag, "     suspended sediment volume.\n"},
      {rec->sed_options.max_sed_flux_flag, "     sediment flux.\n"},
      {rec->out_list_chan_sed_flux, "      channel sediment flux.\n"},
  };
  flagged(f, maps, sizeof maps / sizeof maps[0]);

  std::fprintf(f, "\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY %d TIMESTEP(S):\n",
               rec->hyd_freq_steps);
  // The outlet hydrograph depends on no flag, so it stands outside the table and is listed for
  // each event.
  text(f, "     hydrograph at the catchment outlet.\n");
  const flagged_line series[] = {
      {rec->in_hyd_location_flag, "     hydrographs at selected locations.\n"},
      {rec->sed_options.soil_erosion_flag, "     sediment outflow at the catchment outlet.\n"},
      {rec->in_sed_loc_flag, "     sediment hydrographs at selected locations.\n"},
      {rec->superlink_junc_flow_flag, "Flows to/from selected superjunctions.\n"},
      {rec->superlink_node_flow_flag, "Flows to/from selected superlink nodes.\n"},
      {rec->in_gwflux_location_flag, "Stream/groundwater exchange fluxes.\n"},
  };
  flagged(f, series, sizeof series / sizeof series[0]);
}

}  // namespace

// Prints a label, a dotted leader and one number so that the decimal points of successive lines
// fall in the same column. The format must take exactly one argument, and its type must match what
// the caller passes after extra_lines, since a variadic argument is not converted to fit. The line
// is assembled in full and then written with one call.
void print_summary_line(const char* format, FILE* f, const std::string& label, int extra_lines, ...) {
  char number[128];
  va_list value;
  // extra_lines has to stay the last named parameter: va_start may not be given a reference such
  // as label.
  va_start(value, extra_lines);
  // Text beyond 127 characters is cut off, so a very long number cannot overrun the buffer.
  std::vsnprintf(number, sizeof number, format, value);
  va_end(value);
  std::string out = label + " ";
  // Label, space and dots together make 50 characters: a label of 20 gets 29 dots. A label of 49
  // or more gets none and pushes the number to the right.
  if (label.size() < 49) out.append(49 - label.size(), '.');
  const char* point = std::strchr(number, '.');
  int blanks = 1;
  // The blanks and the digits before the point add up to 15. "12.50" has its point at position 2
  // and gets 13 blanks, "1234.5" has it at 4 and gets 11. Padding made by the format counts as
  // digits here. A number without a point, or with 14 or more characters before it, gets a single
  // blank.
  if (point != nullptr) {
    const int at = static_cast<int>(point - number);
    if (at < 14) blanks = 15 - at;
  }
  out.append(static_cast<std::size_t>(blanks), ' ');
  out += number;
  // One newline ends the line and each extra one leaves a blank line after it, so extra_lines of 2
  // writes three. A negative count is treated as zero, since the conversion to an unsigned size
  // would otherwise make it huge.
  out.append(static_cast<std::size_t>(extra_lines > 0 ? extra_lines : 0) + 1, '\n');
  std::fputs(out.c_str(), f);
}

// Writes the sections in the order in which they are read. The summary file has to be open
// already; it is neither opened nor closed here, so successive events can add to the same stream.
void write_event_summary(model_record* rec) {
  FILE* f = rec->summary_file.stream;
  // Without an open summary file the whole step is skipped, including the transport and sediment
  // summaries called below.
  if (f == nullptr) return;
  header(rec, f);
  rain_and_run_lines(rec, f);
  water_budget(rec, f);
  mass_conservation(rec, f);
  richards_and_groundwater(rec, f);
  // These two take the record instead of the stream. Their place in the sequence puts them after
  // the water sections and before the warnings.
  write_event_transport_summary(rec);
  write_event_sediment_summary(rec);
  warnings(rec, f);
  closing_lists(rec, f);
}
