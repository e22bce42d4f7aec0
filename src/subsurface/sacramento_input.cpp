// The Sacramento parameter file: eleven model parameters, the lower-zone
// reserve and the five initial contents (fractions of their capacities), and
// with TOPO_INDEX the topographic index of every cell.
#include <cstdio>
#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "subsurface/subsurface.h"

namespace {

constexpr int counted_cards = 17;

// A name's place is its card number, shared with card_target and with the numbers tested in
// read_sacramento_input; moving a name means changing all three.
const char* const card_names[counted_cards] = {
    "uztwm", "uzfwm", "uzk",   "zperc", "rexp",  "lztwm", "lzfsm", "lzfpm", "lzsk",
    "lzpk",  "pfree", "uztwc", "uzfwc", "lztwc", "lzfsc", "lzfpc", "saved"};

double* card_target(sacramento_state_record& s, int card) {
  double* const targets[counted_cards] = {&s.uztwm, &s.uzfwm, &s.uzk,   &s.zperc, &s.rexp,
                                          &s.lztwm, &s.lzfsm, &s.lzfpm, &s.lzsk,  &s.lzpk,
                                          &s.pfree, &s.uztwc, &s.uzfwc, &s.lztwc, &s.lzfsc,
                                          &s.lzfpc, &s.saved};
  return targets[card];
}

// Keeps an out-of-range content off the ends of its store: 1.2 becomes 0.99 and -0.3 becomes 0.01,
// while exactly 0 or 1 is accepted.
void clip_fraction(double& value, const char* name) {
  if (value > 1.0) {
    value = 0.99;
    std::fprintf(stderr, "WARNING:%s changed!\n", name);
  }
  if (value < 0.0) {
    value = 0.01;
    std::fprintf(stderr, "WARNING:%s changed!\n", name);
  }
}

// A rate above 1 would make sac_sma_step raise the negative 1 - rate to a power that may be
// fractional, which gives no number; 1.3 becomes 0.5 and -0.2 becomes 0.05.
void clip_rate(double& value, const char* name) {
  if (value > 1.0) {
    value = 0.5;
    std::fprintf(stderr, "WARNING:%s changed!\n", name);
  }
  if (value < 0.0) {
    value = 0.05;
    std::fprintf(stderr, "WARNING:%s changed!\n", name);
  }
}

}  // namespace

// Takes the keyword off the line, leaving the value for the caller's following next_token. Case
// does not matter. A blank line or an unknown word gives sacramento_card_other, which the reader
// skips.
int sacramento_keyword(std::string& line) {
  std::string token;
  if (!next_token(token, line)) return sacramento_card_other;
  lower_case(token);
  for (int card = 0; card < counted_cards; ++card)
    if (token == card_names[card]) return card;
  if (token == "num_basins") return sacramento_card_num_basins;
  if (token == "basin") return sacramento_card_basin;
  return sacramento_card_other;
}

// Takes the cards in any order, then clips, scales and derives pbase, in that sequence. Returns 0
// on success; without topo_flag the elevation, mask and grid arguments are not used.
int read_sacramento_input(double* topo_index_out, int** mask, file_handle& file, int& num_basins,
                          sacramento_state_record& sac, int topo_flag, const double* elevation,
                          int rows, int cols, double dx) {
  std::string line;
  if (!read_line(file, line)) line.clear();
  std::string header;
  next_token(header, line);
  // Compares 16 characters with case kept, so a longer first word beginning this way passes too.
  if (header.compare(0, 16, "TORVA_SACRAMENTO") != 0)
    return fail_input(4000,
                      "The specified Sacramento model input parameter file does not\n"
                      "have the proper header: TORVA_SACRAMENTO \n"
                      "Program terminated in read_sacramento\n");
  int count[counted_cards] = {};
  int read = 0;
  // Stops at the 17th counted card: whatever follows, a num_basins line included, is not read.
  while (read < counted_cards) {
    if (!read_line(file, line))
      return fail_input(4000,
                        "Premature end-of-file in the Sacramento parameter input file.\n"
                        "Program terminated in read_sacramento_input.\n");
    const int card = sacramento_keyword(line);
    if (card == sacramento_card_other || card == sacramento_card_basin) continue;
    std::string token;
    next_token(token, line);
    if (card == sacramento_card_num_basins) {
      int value = 0;
      if (!whole_int(token, value))
        return fail_input(4000, "Sacramento parameter file %s, line %d: num_basins \"%s\" is not an integer.\n",
                          file.name.c_str(), last_line_number(file), token.c_str());
      num_basins = value;
      continue;
    }
    double value = 0.0;
    if (!whole_number(token, value))
      return fail_input(4000, "Sacramento parameter file %s, line %d: %s \"%s\" is not a number.\n",
                        file.name.c_str(), last_line_number(file), card_names[card], token.c_str());
    // Capacities are divided by in every step.
    if (card == 0 || card == 1 || card == 5 || card == 6 || card == 7) {
      if (value <= 0.0)
        return fail_input(4000,
                          "Sacramento parameter file %s, line %d: the capacity %s must be above 0 (%g).\n",
                          file.name.c_str(), last_line_number(file), card_names[card], value);
    }
    // The percolation multiplier and exponent shape the demand of a dry lower
    // zone, pfree is a share of the percolation and saved a depth of water:
    // outside these ranges percolation runs back up or the store makes water.
    if ((card == 3 || card == 4 || card == 16) && value < 0.0)
      return fail_input(4000, "Sacramento parameter file %s, line %d: %s must not be below 0 (%g).\n",
                        file.name.c_str(), last_line_number(file), card_names[card], value);
    if (card == 10 && (value < 0.0 || value > 1.0))
      return fail_input(4000,
                        "Sacramento parameter file %s, line %d: pfree is the share of percolation that "
                        "goes straight to the lower-zone free water and must lie from 0 to 1 (%g).\n",
                        file.name.c_str(), last_line_number(file), value);
    *card_target(sac, card) = value;
    ++count[card];
    ++read;
  }
  // Seventeen cards were read, so a name given twice means another is absent, and this one test
  // covers both: with uzk read twice, saved may be the one left out.
  for (int card = 0; card < counted_cards; ++card)
    if (count[card] > 1)
      return fail_input(4000,
                        "Duplicate cards read in Sacramento parameter file.\n"
                        "Program terminated in read_sacramento\n");

  // The contents are still fractions here and must be clipped before scaling, or a depth above 1
  // would be cut to 0.99. A uztwc of 0.4 with uztwm 50 becomes 20.
  clip_fraction(sac.uztwc, "uztwc");
  clip_fraction(sac.uzfwc, "uzfwc");
  clip_fraction(sac.lztwc, "lztwc");
  clip_fraction(sac.lzfsc, "lzfsc");
  clip_fraction(sac.lzfpc, "lzfpc");
  sac.uztwc *= sac.uztwm;
  sac.uzfwc *= sac.uzfwm;
  sac.lztwc *= sac.lztwm;
  sac.lzfsc *= sac.lzfsm;
  sac.lzfpc *= sac.lzfpm;
  clip_rate(sac.uzk, "uzk");
  clip_rate(sac.lzsk, "lzsk");
  clip_rate(sac.lzpk, "lzpk");
  // Compared after lzfpc has become a depth. sac_sma_step takes saved off the lower-zone water and
  // capacity alike, and starting with saved no larger than lzfpc keeps both differences from going
  // below 0.
  if (sac.lzfpc < sac.saved) {
    sac.saved = sac.lzfpc;
    std::fprintf(stderr, "WARNING:saved changed!\n");
  }
  // The drainage of full lower free stores, built from the clipped rates, which scales percolation
  // in sac_sma_step: lzpk 0.01 * lzfpm 100 + lzsk 0.05 * lzfsm 20 = 2.
  sac.pbase = sac.lzpk * sac.lzfpm + sac.lzsk * sac.lzfsm;
  if (topo_flag) return compute_topo_index(topo_index_out, elevation, mask, rows, cols, dx);
  return 0;
}

void setup_sacramento(model_record* rec) {
  if (!rec->sacramento_flag) return;
  file_handle& f = rec->sacramento_file;
  if (!file_open("r", f, rec->sacramento_file_name)) {
    fail_input(4000, "Cannot open Sacramento input parameter file: %s\n", rec->sacramento_file_name);
    return;
  }
  // Sized before the read because a raw pointer is handed on; the extra entry serves cells
  // numbered from 1. Without topo_index the values stay 0.
  rec->topo_index_cells.assign(static_cast<std::size_t>(rec->num_active_cells) + 1, 0.0);
  sacramento_state_record& sac = rec->sacramento_state;
  const int result = read_sacramento_input(rec->topo_index_cells.data(), rec->mask, f, rec->num_basins,
                                           sac, rec->topo_index, rec->cell_elevation.data(), rec->rows,
                                           rec->cols, rec->gridsize);
  // Closed before the result is tested, so a failed read closes it too.
  file_close(f);
  if (result != 0) return;
  sac.sac_residual_mm = 0.0;
  // Copies of the starting depths, needed because sac_sma_step changes the contents in place.
  rec->uztwc_init = sac.uztwc;
  rec->uzfwc_init = sac.uzfwc;
  rec->lztwc_init = sac.lztwc;
  rec->lzfpc_init = sac.lzfpc;
  rec->lzfsc_init = sac.lzfsc;
}
