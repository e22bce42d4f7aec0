// Fuzz target of the ASCII grid reader. The first byte picks the use:
//   0 the watershed mask, then the elevation map (input cut in two at a
//     line "~~~~"), read into a fresh record as the input set-up does;
//   1 a real parameter map into one value per active cell;
//   2 an integer index map into one value per active cell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace {

void mask_and_elevation(const std::string& input) {
  const std::vector<std::string> part = fuzz_support::split_parts(input, 2);
  const std::string mask_path = fuzz_support::write_file("mask.msk", part[0]);
  const std::string elev_path = fuzz_support::write_file("elev.ele", part[1]);
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  r->rows = fuzz_support::grid_rows;
  r->cols = fuzz_support::grid_cols;
  r->gridsize = 30.0;
  r->outrow = 3;
  r->outcol = 2;
  r->super_quiet = 1;
  r->mask.alloc(r->rows + 1, r->cols + 1, "mask");
  r->data.alloc(r->rows + 1, r->cols + 1, "data");
  if (!fuzz_support::open_input(r->watershed_mask_file, mask_path)) return;
  read_watershed_mask(r);
  if (status.fatal) return;
  r->cell_elevation.alloc(r->num_active_cells);
  if (!fuzz_support::open_input(r->elevation_file, elev_path)) return;
  read_elevation_map(r);
}

void cell_map(const std::string& input, int type) {
  const std::string path = fuzz_support::write_file("cells.map", input);
  fuzz_support::record_ptr rec = fuzz_support::fresh_record();
  model_record* r = rec.get();
  fuzz_support::give_grid(r);
  const int n = r->num_active_cells;
  double* reals = nullptr;
  int* ints = nullptr;
  double1d_alloc(reals, n, "reals");
  int1d_alloc(ints, n, "ints");
  file_handle f;
  if (fuzz_support::open_input(f, path)) {
    read_grid_map(f, path, type, r->grid_north, r->grid_south, r->grid_east, r->grid_west,
                  r->grid_rows, r->grid_cols, r->mask, reals, nullptr, ints, r->rows, r->cols, 0);
    file_close(f);
  }
  double1d_free(reals);
  int1d_free(ints);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned use = fuzz_support::take_selector(input) % 3;
  fuzz_support::reset_process_state();
  if (use == 0) mask_and_elevation(input);
  if (use == 1) cell_map(input, 1);
  if (use == 2) cell_map(input, 4);
  fuzz_support::reset_process_state();
  return 0;
}
