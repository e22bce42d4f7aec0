// Low spots of overland dikes: the low-spot file (one SPOT card per place
// where a dike is lower and lets water across one side of a cell) and the
// checks of every low spot against the dike map, the neighbour cells and the
// ground elevations, and the weir flow across them once per overland interval.
// Read by the dike set-up; checked by the cell connectivity step; the flow is
// called by the overland routing.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "surface/surface.h"
#include "surface/surface_fields.h"
#include "surface/surface_inputs.h"

namespace {

// Control may come back from here, so the callers return by themselves right after it.
void stop_with_status() {
  status.code = 4000;
  report_status(status);
}

// The text is handed over as an argument of a %s format, so a percent sign in it is printed as it
// stands.
void refuse_file(const char* text) {
  fail_input(4000, "%s", text);
  stop_with_status();
}

// Side names and texts of a low spot's direction (1 top, 2 right, 4 bottom, 8 left).
struct side_text {
  int code;
  const char* name;       // in "on the %s boundary of the grid"
  const char* side_line;  // the side line of the elevation checks
  const char* across;     // the two lines of the along-the-dike check
  const char* along;
  // Bit to look for in the dike mask of the cell across. A low spot on the right side (2) meets
  // the neighbour's left side, so its bit is 8.
  int facing_bit;         // the neighbour's side that faces the cell
};

const side_text sides[] = {
    {1, "top", "Dike / low spot on top side of cell",
     "at this low spot across the top boundary of the cell, while the dike",
     "is running in a different direction than along the top of the cell.", 4},
    {2, "right", "Dike / low spot on right side of cell",
     "at this low spot across the right boundary of the cell, while the dike",
     "is running in a different direction than along the right side of the cell.", 8},
    {4, "bottom", "Dike / low spot on bottom side of cell",
     "at this low spot across the bottom boundary of the cell, while the dike",
     "is running in a different direction than along the bottom of the cell.", 1},
    {8, "left", "Dike / low spot on left side of cell",
     "at this low spot across the left boundary of the cell, while the dike",
     "is running in a different direction than along the left side of the cell.", 2},
};

// Doubles as the validity test of a direction: a code other than 1, 2, 4 or 8 gives nullptr, which
// low_spot_passes refuses.
const side_text* side_of(int direction) {
  for (const side_text& s : sides)
    if (s.code == direction) return &s;
  return nullptr;
}

// A direction other than 1, 2 or 4 is taken as left, so the direction has to be checked
// beforehand; low_spot_passes calls side_of first. The callers treat a result of 0 as no cell on
// that side.
int neighbour_across(const model_record* rec, int cell, int direction) {
  switch (direction) {
    case 1: return rec->abovecon[cell];
    case 2: return rec->rightcon[cell];
    case 4: return rec->belowcon[cell];
    default: return rec->leftcon[cell];
  }
}

// The checks of one low spot; false after its message.
bool low_spot_passes(model_record* rec, lowspot_record& spot, int rows, int cols) {
  const int row = spot.row;
  const int col = spot.col;
  spot.flow = 0.0;
  // Rows and columns count from 1. This test has to come before the mask is indexed with them.
  if (row < 1 || row > rows || col < 1 || col > cols) {
    fail_input(4000,
               "\nThe low spot in row %d col %d of the file %s lies outside the grid of %d rows\n"
               "and %d columns.  Check your low spot file.  Program terminated.\n",
               row, col, rec->lowspot_in_file_name, rows, cols);
    return false;
  }
  const int c = rec->mask[row][col];
  const double fraction = spot.length_fraction;
  // The negated form also refuses a fraction that is not a number. Values above 1 are accepted:
  // with a grid size of 30 m, 1.5 gives a crest 45 m long.
  if (!(fraction >= 0.0 && fraction <= 1.5)) {
    fail_input(4000,
               "\nThe fraction of the grid-size specified for the lowspot in the grid at\n"
               "row %d col %d is unreasonable, with a value of %f.  Acceptable\n"
               " values range from 0.0 to 1.5.  Change the value.  Program terminated.\n",
               row, col, fraction);
    return false;
  }
  const side_text* side = side_of(spot.direction);
  if (side == nullptr) {
    fail_input(4000,
               "\nThe low spot flow direction specified in row %d col %d in the file %s\n"
               "is not valid.  The only possible directions are: 1- top boundary, 2- right\n"
               "boundary, 4- bottom boundary, or 8- left boundary.\n"
               "Edit your lowspot file and try again.  Program terminated.\n",
               row, col, rec->lowspot_in_file_name);
    return false;
  }
  // The range of c is tested first, because the dike mask may be indexed only with an active cell.
  // A run without a dike mask is treated like a cell without a dike.
  if (c < 1 || c > rec->num_active_cells || rec->dike_mask == nullptr ||
      rec->dike_mask[c] == 0) {
    fail_input(4000,
               "\nYou have specified an overland flow dike in row %d col %d\n"
               "There is no dike adjacent to this grid cell.  Program stopped.\n",
               row, col);
    return false;
  }
  const int a = neighbour_across(rec, c, spot.direction);
  // Cell 0 means that no cell lies across; testing it first keeps it from being used as an index.
  if (a == 0 || rec->dike_mask[a] == 0) {
    fail_input(4000,
               "\nYou have specified a low spot on the %s boundary of the grid\n"
               "cell at row %d col %d.  Either the side you have specified is not on\n"
               "an overland flow dike, or the cell on the other side is out of the\n"
               "watershed.  Check your low spot file.  Program terminated.\n",
               side->name, row, col);
    return false;
  }
  // The crest may equal the ground but not lie below it, on either side of the dike. With grounds
  // of 102.0 m and 101.5 m the lowest accepted crest is 102.0 m.
  const double crest = spot.crest_elevation;
  // Written so that a crest that is not a number is refused as well.
  if (!(rec->cell_elevation[c] <= crest)) {
    fail_input(4000,
               "\nThe elevation of the overland flow dike low spot you specified in the grid\n"
               "cell located at row %d col %d is %f m.  This elevation is lower than the\n"
               "elevation of the grid cell, which is %f m.  This situation is impossible.\n"
               "Please raise the low spot elevation to be greater than the grid cell "
               "elevation.\n"
               "%s\n"
               "Program terminated\n",
               row, col, crest, rec->cell_elevation[c], side->side_line);
    return false;
  }
  if (!(rec->cell_elevation[a] <= crest)) {
    fail_input(4000,
               "\nThe elevation of the overland flow dike low spot you specified in the grid\n"
               "cell located at row %d col %d is %f m.  This elevation is lower than the\n"
               "elevation of the grid cell on the other side of the dike, which is %f m.\n"
               "This situation is impossible.  Please raise the low spot elevation to be\n"
               "greater than the grid cell elevation.\n"
               "%s\n"
               "Program terminated\n",
               row, col, crest, rec->cell_elevation[a], side->side_line);
    return false;
  }
  // The dike mask holds one bit for each side, so several sides can be set at once. For a low spot
  // on the right side the neighbour needs bit 8: a mask of 10 (8 + 2) passes, while a mask of 5 (4
  // + 1) has no dike on the shared side and is refused.
  if ((rec->dike_mask[a] & side->facing_bit) == 0) {
    fail_input(4000,
               "\nThe low spot you have specified in the grid at row %d  col %d does not\n"
               "cross the dike.  Rather, it runs _along_ the dike.  You specified flow\n"
               "%s\n"
               "%s\n"
               "Program terminated.\n",
               row, col, side->across, side->along);
    return false;
  }
  return true;
}

}  // namespace

// Reads the file twice: the first pass counts the SPOT cards to size the vector, the second fills
// it. Record 0 is a blank filler, so the low spots are numbered from 1. After a refusal the count
// is 0 and only the filler remains.
void read_lowspot_file(std::vector<lowspot_record>& lowspots, const std::string& file_name,
                       file_handle& f, int& num_lowspots) {
  num_lowspots = 0;
  lowspots.assign(1, lowspot_record{});
  std::string line;
  // If not even a first line can be read, the header test is skipped and the count of 0 further
  // down refuses the file.
  if (read_line(f, line) && !header_word_passes(line, "lowspot")) {
    fail_input(4000,
               "The lowspot input file: %s does not start with the LOWSPOT card.\n"
               "The file format is invalid.  Program terminated.\n",
               file_name.c_str());
    stop_with_status();
    return;
  }
  int count = 0;
  while (read_whole_line(f, line))
    if (is_spot_card(line)) ++count;
  if (count == 0) {
    refuse_file("Premature end-of-file in the lowspot input file.\n"
                "No SPOT cards encountered before end of file.\n"
                "Program terminated.\n");
    return;
  }

  lowspots.assign(static_cast<std::size_t>(count) + 1, lowspot_record{});
  // The counting pass ran to the end of the file; rewind goes back to the start and also clears
  // the end-of-file state. The header line comes past again and is skipped as not being a SPOT
  // card.
  std::rewind(f.stream);
  int k = 0;
  while (k < count && read_whole_line(f, line)) {
    if (!is_spot_card(line)) continue;
    // The index goes up before it is used, so the first card lands in record 1. The loop stops at
    // the counted number, which keeps the index inside the vector.
    lowspot_record& s = lowspots[static_cast<std::size_t>(++k)];
    // The order of these calls is the order of the fields on the card: row, column, direction,
    // length fraction, crest elevation.
    next_int(line, s.row);
    next_int(line, s.col);
    next_int(line, s.direction);
    next_double(line, s.length_fraction);
    next_double(line, s.crest_elevation);
  }
  num_lowspots = k;
}

// Stops at the first low spot that fails, so a file with several bad cards shows one message per
// run.
bool check_low_spots(model_record* rec) {
  // The mask may have its own dimensions; the grid's are used when these are not set.
  const int rows = rec->mask_grid_rows > 0 ? rec->mask_grid_rows : rec->grid_rows;
  const int cols = rec->mask_grid_cols > 0 ? rec->mask_grid_cols : rec->grid_cols;
  // Takes the smaller of the stated count and the records present, leaving out record 0. With a
  // vector of 4 records a count of 5 becomes 3; an empty vector gives -1 and the loop does not
  // run.
  const int count = rec->num_lowspots < static_cast<int>(rec->lowspots.size())
                        ? rec->num_lowspots
                        : static_cast<int>(rec->lowspots.size()) - 1;
  for (int i = 1; i <= count; ++i) {
    if (low_spot_passes(rec, rec->lowspots[static_cast<std::size_t>(i)], rows, cols)) continue;
    std::fflush(stdout);
    stop_with_status();
    return false;
  }
  return true;
}

// --- flow over the low spots

namespace {

constexpr double weir_coefficient = 1.48;
constexpr double level_tol = 0.001;  // levels closer than this move nothing, m

// The kind decides where a side's level comes from and how its water is booked: as depth on the
// cell, as a boundary total, as inflow of an overland lake or as volume of a channel lake.
enum side_kind { ordinary_side, head_side, olake_side, clake_side };

// The order of the tests sets the precedence: a channel lake wins over an overland lake, and both
// win over a boundary type. The null tests belong to the result, since level_of and the flow
// switches index the lake arrays without testing them again.
side_kind kind_of(const model_record* rec, int c) {
  if (rec->chan_lake_flag && rec->lake_mask != nullptr && rec->lake_wse != nullptr &&
      rec->lake_volume != nullptr && rec->lake_mask[c] >= 1)
    return clake_side;
  if (rec->overland_lake_map_flag && rec->oland_lake_new != nullptr &&
      rec->olake_records != nullptr && rec->oland_lake_new[c] >= 1)
    return olake_side;
  if (rec->ov_boundary && rec->boundary_type != nullptr) {
    const int t = rec->boundary_type[c];
    if (t == 2 || t == 3 || t == 9) return head_side;
  }
  return ordinary_side;
}

// Must be given the kind that kind_of returned for the same cell, otherwise a lake array could be
// indexed with a cell that has no lake.
double level_of(const model_record* rec, int c, side_kind k) {
  if (k == clake_side) return rec->lake_wse[rec->lake_mask[c]];
  if (k == olake_side) return rec->olake_records[rec->oland_lake_new[c]].wse;
  return rec->cell_elevation[c] + rec->ov_depth[c];
}

}  // namespace

// Handles the low spots one after another. Depths changed by one spot are seen by the next, while
// the lake levels are only read here and stay the same throughout the call. The two boundary
// totals are volumes, set to zero before any early return.
void lowspot_weir_flow(model_record* rec, double dt, double* bdy_loss, double* bdy_gain) {
  *bdy_loss = 0.0;
  *bdy_gain = 0.0;
  if (rec->mask == nullptr || rec->ov_depth == nullptr || rec->cell_elevation == nullptr ||
      rec->rightcon == nullptr || !(dt > 0.0))
    return;
  const int rows = rec->mask_grid_rows > 0 ? rec->mask_grid_rows : rec->grid_rows;
  const int cols = rec->mask_grid_cols > 0 ? rec->mask_grid_cols : rec->grid_cols;
  const double g = rec->gridsize;
  const double area = g * g;
  const int count = rec->num_lowspots < static_cast<int>(rec->lowspots.size())
                        ? rec->num_lowspots
                        : static_cast<int>(rec->lowspots.size()) - 1;
  for (int s = 1; s <= count; ++s) {
    lowspot_record& spot = rec->lowspots[static_cast<std::size_t>(s)];
    if (spot.row < 1 || spot.row > rows || spot.col < 1 || spot.col > cols) continue;
    const int c = rec->mask[spot.row][spot.col];
    if (c < 1 || c > rec->num_active_cells) continue;
    const int nb = neighbour_across(rec, c, spot.direction);
    if (nb < 1) continue;
    const side_kind kc = kind_of(rec, c);
    const side_kind kn = kind_of(rec, nb);
    const double zc = level_of(rec, c, kc);
    const double zn = level_of(rec, nb, kn);
    const double crest = spot.crest_elevation;
    // Passing this test means that the higher level lies above the crest, so the head below is
    // positive and its power is defined. Levels of 10.0005 m and 10.0 m differ by less than the
    // tolerance and move nothing.
    if (!(std::fabs(zc - zn) > level_tol) || !(crest < zc || crest < zn)) continue;
    if (rec->low_spot_flow_cell != nullptr) {
      rec->low_spot_flow_cell[c] = 1;
      rec->low_spot_flow_cell[nb] = 1;
    }
    const bool c_high = zc > zn;
    const int high = c_high ? c : nb;
    const int low = c_high ? nb : c;
    const side_kind kh = c_high ? kc : kn;
    const side_kind kl = c_high ? kn : kc;
    // Only the higher level counts; the level on the low side does not reduce the flow.
    const double head = (c_high ? zc : zn) - crest;
    // With a fraction of 0.5, a grid size of 30 m and a head of 0.25 m this is 1.48 * 15 * 0.125 =
    // 2.775 m3/s.
    const double q = weir_coefficient * spot.length_fraction * g * std::pow(head, 1.5);
    // This is the weir rate before the limits below, which act on dh alone.
    spot.flow = q;
    // The volume is carried as a depth over one cell, also for lakes, which multiply it by the
    // area again. The 2.775 m3/s over 10 s on 900 m2 give about 0.031 m.
    double dh = q * dt / area;

    // The high side gives: a cell no more than it holds above the crest, a
    // lake no more than its volume. The low side gets exactly that.
    switch (kh) {
      case ordinary_side: {
        // Drawing the cell below the crest would move water the weir cannot pass. With a head of
        // 0.25 m, a step of 100 s would ask for 0.308 m and is cut to 0.25 m.
        const double above_crest = rec->cell_elevation[high] + rec->ov_depth[high] - crest;
        if (dh > above_crest) dh = above_crest;
        if (dh > rec->ov_depth[high]) dh = rec->ov_depth[high];
        // Turns a negative depth, or one that is not a number, into no transfer.
        if (!(dh > 0.0)) dh = 0.0;
        rec->ov_depth[high] -= dh;
        break;
      }
      // A boundary cell gives without limit and its depth stays as it is; the water counts as a
      // gain of the grid.
      case head_side:
        *bdy_gain += dh * area;
        break;
      case olake_side: {
        oland_lake_record& lake = rec->olake_records[rec->oland_lake_new[high]];
        // Earlier withdrawals sit in the inflow as negative amounts, so including it keeps several
        // spots on one lake from taking the same water twice.
        const double held = lake.volume + lake.inflow;
        if (dh * area > held) dh = held > 0.0 ? held / area : 0.0;
        lake.inflow -= dh * area;
        break;
      }
      case clake_side: {
        const int L = rec->lake_mask[high];
        // The volume is reduced at once, so a later spot on this lake sees what is left.
        const double held = rec->lake_volume[L];
        if (dh * area > held) dh = held > 0.0 ? held / area : 0.0;
        rec->lake_volume[L] -= dh * area;
        if (rec->lake_ov_out_vol != nullptr) rec->lake_ov_out_vol[L] += dh * area;
        break;
      }
    }
    // dh is now the limited depth, so both sides book the same volume. Between two boundary cells
    // it enters the gain and the loss alike.
    switch (kl) {
      case ordinary_side:
        rec->ov_depth[low] += dh;
        break;
      case head_side:
        *bdy_loss += dh * area;
        break;
      case olake_side:
        // Added to the inflow, not the volume, matching the way an overland lake gives water
        // above.
        rec->olake_records[rec->oland_lake_new[low]].inflow += dh * area;
        break;
      case clake_side: {
        const int L = rec->lake_mask[low];
        rec->lake_volume[L] += dh * area;
        if (rec->lake_ov_capture != nullptr) rec->lake_ov_capture[L] += dh * area;
        break;
      }
    }
  }
}
