// Soil set-ups shared by whole-run tests on the example's 3 x 3 grid: the two
// soil methods with a soil-moisture zone, and a three-layer soil table.
#pragma once

#include <vector>

namespace test_support {

// A soil method and the project cards that choose it. The redistribution
// cards name the grids k, h, p, m, pi and rs (.grd); the layered soil cards
// the index map all.idx and the table soil.tab.
struct soil_method_case {
  const char* name;
  const char* cards;
};

inline const std::vector<soil_method_case>& zone_soil_methods() {
  static const std::vector<soil_method_case> cases = {
      {"layered soil", "INF_LAYERED_SOIL\nSOIL_TYPE_MAP all.idx\nSOIL_LAYER_INPUT_FILE soil.tab\n"},
      {"redistribution",
       "INF_REDIST\nCONDUCTIVITY k.grd\nCAPILLARY h.grd\nPOROSITY p.grd\nMOISTURE m.grd\n"
       "PORE_INDEX pi.grd\nRESIDUAL_SAT rs.grd\nSOIL_MOIST_DEPTH 0.5\n"},
  };
  return cases;
}

// One soil type of three layers, 20 and 30 cm and below: K (cm/h), pore
// index, capillary head (cm), porosity, field capacity, wilting point,
// residual and initial contents, depth (cm).
inline const char* three_layer_soil_table() {
  return "1\n0\n1\n0.5 0.3 10 0.45 0.2 0.1 0.05 0.2 20\n0.2 0.3 15 0.40 0.2 0.1 0.05 0.25 30\n"
         "0.1 0.3 20 0.35 0.2 0.1 0.05 0.3\n";
}

}  // namespace test_support
