// Fields of the model record for the hydrograph output locations: the links
// and nodes of the IN_HYD_LOCATION list.
#pragma once

struct location_fields {
  int num_hyd_locations = 0;  // hydrograph locations read from the IN_HYD_LOCATION file
  int* hlink = nullptr;       // [0..n] link of each location ("hlink")
  int* hnode = nullptr;       // [0..n] node of each location ("hnode")

  location_fields() = default;
  ~location_fields();
  location_fields(const location_fields&) = delete;
  location_fields& operator=(const location_fields&) = delete;
};
