// Fuzz target of the XY boundary input files. The selector picks the kind
// (0 overland depths, 1 groundwater heads, 2 interpolation sources, 3 stream
// hydrographs, 4 stream series); the file is read as its card reads it, the
// points are checked against a small grid, and the depths and heads are
// applied at a few times.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

void xy_read(const std::string& path, unsigned selector) {
  xy_input in;
  switch (selector % 5) {
    case 0:
      read_xy_points("overland", "XY_OV_DEPTH", path, in.ovpts, in.ov_count, in.ov_first_series, 0);
      break;
    case 1:
      read_xy_points("groundwater", "XY_GW_HEAD", path, in.gwpts, in.gw_count, in.gw_first_series,
                     0);
      break;
    case 2:
      read_xy_points("groundwater", "XY_GW_HEAD_INTERP", path, in.interp_sources,
                     in.interp_source_count, in.gw_first_series, 1);
      break;
    case 3:
      read_xy_stream_hydrographs(path, in);
      break;
    default:
      read_xy_stream_series(path, in);
      break;
  }
  if (status.code >= 1) report_status(status);
  if (status.fatal) return;
  constexpr int cells = 6;
  if (!check_xy_point_cells(in, cells)) return;
  std::vector<int> types = {0, 8, 0, 8, 1, 8, 2};
  const std::vector<double> x = {0, 15, 45, 75, 15, 45, 75}, y = {0, 45, 45, 45, 15, 15, 15};
  if (!in.interp_sources.empty() &&
      !interp_gw_xy_boundary(in, types.data(), cells, x.data(), y.data()))
    return;
  std::vector<double> depth(cells + 1, 0.0), head(cells + 1, 10.0), factor(cells + 1, 0.2);
  const double t0 = to_julian_date(2004, 6, 1, 0, 0, 0.0);
  for (int k = 0; k < 3 && !status.fatal; ++k) {
    double gained = 0.0, lost = 0.0;
    apply_ov_xy_boundary(in, depth.data(), gained, lost, 30.0, t0 + k);
    apply_gw_xy_boundary(in, head.data(), factor.data(), gained, lost, 30.0, t0 + k);
  }
  const int nodes[] = {0, 4, 2};
  const int flags[] = {0, 1 << 2, 1 << 3};
  index_st_xy_points(in, 2, nodes, flags);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::work_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const unsigned selector = fuzz_support::take_selector(input);
  const std::string path = fuzz_support::write_file("xy.txt", input);
  fuzz_support::reset_process_state();
  xy_read(path, selector);
  fuzz_support::reset_process_state();
  return 0;
}
