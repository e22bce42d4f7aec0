// The XY boundary input record: overland depths, groundwater heads and stream
// inflows imposed at chosen points from series read with the project file.
#pragma once

#include <string>
#include <vector>

struct time_series;

struct xy_point {
  int cell = 0;   // active-cell number; link number for stream points
  int node = 0;   // node number (stream points)
  double x = 0.0;
  double y = 0.0;
  time_series* series = nullptr;
  unsigned char placed = 0;  // stream points: link and node given in the file
};

struct xy_interp_record {
  std::vector<time_series*> series;  // nearest source points
  std::vector<double> weights;
  int count = 0;
  int cell = 0;
};

struct xy_input {
  std::string ov_file;  // files the points came from, for messages
  std::string gw_file;
  std::vector<xy_point> ovpts;
  int ov_count = 0;
  time_series* ov_first_series = nullptr;
  time_series* gw_first_series = nullptr;
  time_series* st_first_series = nullptr;
  int gw_count = 0;
  int st_count = 0;
  int interp_cell_count = 0;
  int interp_source_count = 0;
  std::vector<xy_point> gwpts;
  std::vector<xy_point> interp_sources;
  std::vector<xy_point> stpts;
  std::vector<xy_interp_record> gw_interp_pts;
};
