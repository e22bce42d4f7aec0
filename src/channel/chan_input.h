// Reading of the channel input file: the line source of its passes, the card
// codes, and the passes that live in their own files (lakes, grid-stream).
#pragma once

#include <string>

#include "base/base.h"

struct model_record;

// Card codes of the channel input and grid-stream files.
enum chan_card {
  cc_alpha = 1,
  cc_beta,
  cc_theta,
  cc_dx,
  cc_links,
  cc_maxnodes,
  cc_connect,
  cc_link,
  cc_nodes,
  cc_trapezoid,
  cc_trap_sub,
  cc_trap_erode,
  cc_trap_sub_erode,
  cc_breakpoint,
  cc_bp_erode,
  cc_bp_sub,
  cc_bp_sub_erode,
  cc_erodible,
  cc_subsurface,
  cc_lake,
  cc_mlake,
  cc_structure,
  cc_structtype,
  cc_mannings_n,
  cc_max_erosion,
  cc_gw_bed_k,
  cc_gw_bed_m,
  cc_dispersion,
  cc_decay,
  cc_num_outlets,
  cc_static,
  cc_numrate,
  cc_node,
  cc_elev,
  cc_xsec,
  cc_bottom_width,
  cc_bankfull_depth,
  cc_side_slope,
  cc_x1,
  cc_x_y,
  cc_npairs,
  cc_streamcells,
  cc_cellij,
  cc_numnodes,
  cc_linknode,
  cc_numstructs,
  cc_upinvert,
  cc_downinvert,
  cc_inlet_disch = 50,
  cc_rev_disch = 52,
  cc_slope,
  cc_length,
  cc_width,
  cc_height,
  cc_diameter = 58,
  cc_rough,
  cc_a_value,
  cc_b_value,
  cc_minwse,
  cc_initwse,
  cc_maxwse,
  cc_numpts,
  cc_crest_length,
  cc_crest_low_elev,
  cc_crest_low_loc,
  cc_disch_forward,
  cc_disch_reverse,
  cc_steep_slope,
  cc_shallow_slope,
  cc_pointsource,
  cc_num_interp,
  cc_pumpto,
  cc_unknown
};

// The lines of one open input file, pass after pass, with the number of the
// line read last.
struct chan_lines {
  file_handle& h;
  int line_no = 0;
  explicit chan_lines(file_handle& fh) : h(fh) {}
  bool next(std::string& line) {
    if (!read_line(h, line)) return false;
    ++line_no;
    return true;
  }
  void rewind() {
    if (h.stream != nullptr) std::rewind(h.stream);
    line_no = 0;
  }
  // A refused line: file, line and why; status 4000.
  __attribute__((format(printf, 2, 3))) bool refuse(const char* format, ...);
};

// Whole integer or number arguments; false when missing or not a number.
bool card_int(std::string& args, int& value);
bool card_real(std::string& args, double& value);

// The lake pass (lake cards, start levels, volumes and cells); false on a
// refusal or a failed lookup.
bool read_chan_lakes(model_record* rec, chan_lines& in);
// The grid-stream connectivity file; false on a refusal.
bool read_grid_stream(model_record* rec);
