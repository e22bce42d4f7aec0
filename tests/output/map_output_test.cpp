// Map output: the ASCII grid writers (exact text, bounds, no data, read back
// by the project's grid reader), the ASCII and binary dataset files, the map
// series set-up and modes, the map step's values and file names, and a whole
// impervious rain run whose depth maps hold the water put on the grid.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "input/input.h"
#include "output/output.h"
#include "output_fixture.h"

namespace {

using output_test::format;
using output_test::slurp;

// Test fixture that adds to the shared record what the map writers need: georeferenced bounds and
// paths inside the test's temporary folder. Tests that build their own mask by hand leave
// grid_header out.
class MapOutput : public output_test::output_record {
 protected:
  // The fixture's 3 x 3 grid with bounds 100..130 east, 200..230 north.
  void grid_header() {
    // Three rows over 30 units and three columns over 30 units give square cells of 10, so the
    // bounds and the counts have to change together.
    rec->grid_rows = 3;
    rec->grid_cols = 3;
    rec->grid_north = 230.0;
    rec->grid_south = 200.0;
    rec->grid_east = 130.0;
    rec->grid_west = 100.0;
  }
  std::string temp(const std::string& name) { return dir_.file(name); }
};

// Hands the open stream to the callback, closes the file so that buffered text reaches the disk,
// and only then reads it back. The callback is a plain function pointer, so whatever it needs
// travels through arg. The open is checked with EXPECT because the ASSERT macros cannot be used in
// a function that returns a value.
std::string write_to_string(const std::string& path, void (*write)(std::FILE*, void*), void* arg) {
  file_handle h;
  std::string p = path;
  EXPECT_TRUE(file_open("w", h, p));
  write(h.stream, arg);
  file_close(h);
  return slurp(path);
}

TEST_F(MapOutput, EsriGridTextNoDataAndBounds) {
  // 3 rows x 2 columns; the first row is (outside, cell 5).
  owning_array2d<int> mask;
  // Rows and columns count from 1, so a 3 x 2 grid takes 4 x 3 entries, and the loop below shifts
  // each index by one.
  mask.alloc(4, 3, "mask");
  const int cells[3][2] = {{0, 5}, {1, 2}, {3, 4}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) mask[r + 1][c + 1] = cells[r][c];
  // Indexed by cell number. Entry 0 belongs to no cell: a mask value of 0 must print the no-data
  // value, not values[0].
  double values[6] = {0.0, 1.5, 3.0, 4.5, 6.0, 7.25};
  struct args {
    int** mask;
    double* values;
    double n, s, e, w;
  } a{mask, values, 330.0, 300.0, 1020.0, 1000.0};
  // Without captures the lambda converts to the function pointer write_to_string takes; the struct
  // carries the grid instead.
  auto write = [](std::FILE* f, void* p) {
    const args& x = *static_cast<args*>(p);
    write_esri_grid(3, f, x.mask, 2, x.values, x.n, x.s, x.e, x.w, 10.0);
  };
  // The corner centres are 1000 + 10/2 = 1005 and 300 + 10/2 = 305. Row one holds mask values 0
  // and 5, hence the no-data value followed by values[5] = 7.25.
  const std::string want =
      "ncols \t2\nnrows \t3\nxllcenter   1005.00\nyllcenter    305.00\ncellsize     10.00\n"
      "NODATA_value -9999.99\n"
      "-9999.9900 7.2500 \n1.5000 3.0000 \n4.5000 6.0000 \n";
  EXPECT_EQ(write_to_string(temp("a.asc"), write, &a), want);
  // The lower-left centre is the smaller bound plus half a cell, whatever the
  // order the bounds come in.
  std::swap(a.n, a.s);
  std::swap(a.e, a.w);
  EXPECT_EQ(write_to_string(temp("b.asc"), write, &a), want);
}

TEST_F(MapOutput, EsriGridValuesAreThePrintfText) {
  // Halves at the fourth decimal, large, tiny, signed zero and non-finite values.
  const double v[] = {0.0,     0.00005,  0.00015, 2.5e-5,    -0.0,       0.99995,   -1.23455,
                      1e300,   -1e-300,  123456.78905, std::nan(""), HUGE_VAL, -HUGE_VAL, 7.0};
  // Fourteen entries less the unused v[0] leave 13 printed values; v[0] has no cell because
  // numbering starts at 1.
  const int n = static_cast<int>(sizeof v / sizeof v[0]) - 1;
  owning_array2d<int> mask;
  mask.alloc(2, n + 1, "mask");
  std::string want;
  for (int c = 1; c <= n; ++c) {
    // Cell number equals column number, so the single row prints v[1] to v[13] in order.
    mask[1][c] = c;
    // Large enough for 1e300, which in fixed notation takes 301 digits before the point, then the
    // point, four decimals and a space.
    char b[400];
    std::snprintf(b, sizeof b, "%6.4lf ", v[c]);
    want += b;
  }
  file_handle h;
  const std::string path = open_out(h, "v.asc");
  write_esri_grid(1, h.stream, mask, n, v, 10.0, 0.0, 10.0 * n, 0.0, 10.0);
  file_close(h);
  const std::string got = slurp(path);
  // The no-data line is 22 characters long with its newline, so the comparison starts at the first
  // value. The closing newline is the end of the one grid row.
  EXPECT_EQ(got.substr(got.find("NODATA_value -9999.99\n") + 22), want + "\n");
}

TEST_F(MapOutput, GridMapReadsBackThroughTheGridReader) {
  grid_header();
  const int n = rec->num_active_cells;
  std::vector<double> v(static_cast<std::size_t>(n) + 1);
  // Irrational steps that start below zero (about -1.886 for cell 1) and turn positive at cell 3,
  // so both signs and many decimals go through the text.
  for (int c = 1; c <= n; ++c) v[static_cast<std::size_t>(c)] = std::sqrt(2.0) * c - 3.3;
  file_handle h;
  const std::string path = open_out(h, "g.map");
  write_grid_map(3, h.stream, rec->mask, 3, v.data(), rec->grid_north, rec->grid_south,
                 rec->grid_east, rec->grid_west);
  file_close(h);
  ASSERT_TRUE(file_open("r", h, path));
  // Filled with -1, which no written value comes near, so a cell the reader skips shows up as a
  // mismatch.
  std::vector<double> back(static_cast<std::size_t>(n) + 1, -1.0);
  double north = 0, south = 0, east = 0, west = 0;
  int rows = 0, cols = 0;
  read_grid_map(h, path, 1, north, south, east, west, rows, cols, rec->mask, back.data(), nullptr,
                nullptr, 3, 3, 1);
  file_close(h);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 3);
  EXPECT_DOUBLE_EQ(north, 230.0);
  EXPECT_DOUBLE_EQ(west, 100.0);
  for (int c = 1; c <= n; ++c) EXPECT_NEAR(back[static_cast<std::size_t>(c)], v[static_cast<std::size_t>(c)], 1e-6) << c;
}

// Reads little-endian items of a binary dataset.
struct le_reader {
  std::string bytes;
  std::size_t at = 0;
  // Builds the number byte by byte with the lowest byte first, so the result does not depend on
  // the host's byte order: b8 0b 00 00 gives 184 + 11 x 256 = 3000. At the end of the data it
  // stops, and the missing bytes count as zero.
  std::uint64_t take(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n && at < bytes.size(); ++i, ++at)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) << (8 * i);
    return v;
  }
  // The narrowing casts here and in i16 bring back the sign that the unsigned accumulator drops.
  int i32() { return static_cast<std::int32_t>(take(4)); }
  int i16() { return static_cast<std::int16_t>(take(2)); }
  double f64() {
    const std::uint64_t b = take(8);
    double d;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&d, &b, sizeof d);
    return d;
  }
};

TEST_F(MapOutput, AsciiAndBinaryDatasets) {
  // A 2 x 2 grid whose third position lies outside the watershed.
  owning_array2d<int> mask;
  mask.alloc(3, 3, "mask");
  // Position (2,1) is given no cell and is expected below as mask flag 0 and value 0.
  mask[1][1] = 1;
  mask[1][2] = 2;
  mask[2][2] = 3;
  double values[4] = {0.0, 0.5, 1.25, 2.0};
  file_handle h;
  const std::string path = temp("d.dat");
  ASSERT_TRUE(write_dataset_header_ascii(h, path, 1010, "depth", 4));
  // The fifth argument is 0 with the ASCII header and 1 with the binary one; it has to match the
  // header the file was opened with.
  write_dataset_step(2, 2, mask, values, 0, 12.5, h.stream);
  file_close(h);
  // A step lists one mask flag for each grid position, row by row, and then one value for each
  // position, so the position outside still takes a line in both lists.
  EXPECT_EQ(slurp(path),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1010\nND 4\nNC 4\nNAME depth\n"
            "TS 1 12.500000\n1\n1\n0\n1\n0.500000\n1.250000\n0.000000\n2.000000\n");

  // Binary: a 3 x 4 grid (12 values whatever the mask), two steps.
  owning_array2d<int> m34;
  m34.alloc(4, 5, "mask");
  // Row 2, column 3 of four columns is item (2 - 1) x 4 + (3 - 1) = 6 counted from 0, the k == 6
  // checked below.
  m34[2][3] = 1;
  double one[2] = {0.0, 9.75};
  const std::string bpath = temp("d.bin");
  ASSERT_TRUE(write_dataset_header_binary(h, bpath, 1016, "groundwater_head", 12));
  write_dataset_step(3, 4, m34, one, 1, 30.0, h.stream);
  write_dataset_step(3, 4, m34, one, 1, 60.0, h.stream);
  file_close(h);
  le_reader r{slurp(bpath)};
  // Fifteen 4-byte integers come before the name. Among them are the object id 1016 and the count
  // 12 passed to the header call, the latter twice.
  const int header[] = {3000, 100, 4, 110, 8, 120, 2, 130, 160, 1016, 170, 12, 180, 12, 190};
  for (int want : header) EXPECT_EQ(r.i32(), want);
  const std::string name = r.bytes.substr(r.at, 40);
  r.at += 40;
  // The name field has a fixed width of 40 bytes: 16 characters and 24 zero bytes.
  EXPECT_EQ(name, std::string("groundwater_head") + std::string(24, '\0'));
  // Each step takes 4 + 2 + 8 bytes, then 12 two-byte flags and 12 doubles, 134 bytes in all.
  // Items must be read in this order since every read moves the position on.
  for (double t : {30.0, 60.0}) {
    EXPECT_EQ(r.i32(), 200);
    EXPECT_EQ(r.i16(), 1);
    EXPECT_DOUBLE_EQ(r.f64(), t);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(r.i16(), k == 6 ? 1 : 0) << k;
    for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(r.f64(), k == 6 ? 9.75 : 0.0) << k;
  }
  // No bytes follow the second step: 60 + 40 + 2 x 134 = 368.
  EXPECT_EQ(r.at, r.bytes.size());
}

TEST_F(MapOutput, MapTypesOpenDatasetsOnlyForDatasetMaps) {
  grid_header();
  rec->depth_flag = 1;
  rec->project_options.depth = temp("depth.dat");
  rec->map_per_time_grids = 1;  // MAP_TYPE 0
  setup_map_series_output(rec);
  EXPECT_FALSE(rec->depth_map_file.is_open());

  rec->map_per_time_grids = 0;  // MAP_TYPE 2
  rec->map_dataset_output = rec->map_dataset_binary = 1;
  setup_map_series_output(rec);
  ASSERT_TRUE(rec->depth_map_file.is_open());
  file_close(rec->depth_map_file);
  // The explicit length 4 keeps the two zero bytes, at which a plain string literal would end.
  EXPECT_EQ(slurp(temp("depth.dat")).substr(0, 4), std::string("\xb8\x0b\0\0", 4));  // 3000

  // A dataset file that cannot be opened stops the run with status 59.
  rec->project_options.depth = temp("no/such/folder/depth.dat");
  setup_map_series_output(rec);
  EXPECT_EQ(status.code, 59);
  EXPECT_EQ(status.fatal, 1);
}

TEST_F(MapOutput, MapType3WritesNoFixedMapsWhileSeriesWrite) {
  grid_header();
  rec->map_freq_steps = 1;
  rec->depth_flag = 1;
  rec->project_options.depth = temp("depth.dat");
  rec->project_options.snow_temp_flag = 1;
  rec->project_options.snow_temp = temp("snowt.dat");
  rec->snow_ati.alloc(rec->num_active_cells);
  rec->snow_ati.fill(-1.5);
  // With neither per-time grids nor datasets chosen, the depth map gets no file although its flag
  // is set, while the snow temperature series still opens its own.
  setup_map_series_output(rec);  // MAP_TYPE 3: no map flag set
  EXPECT_FALSE(rec->depth_map_file.is_open());
  rec->step_count = 1;
  map_output_step(rec);
  // Closing writes out buffered text before the file is read back.
  file_close(rec->snow_temp_mapout.file);
  const std::string got = slurp(temp("snowt.dat"));
  // These 56 characters end just after "NAME ". Both counts are 9 because they cover all 3 x 3
  // positions, not the 8 active cells.
  EXPECT_EQ(got.substr(0, 56), "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1060\nND 9\nNC 9\nNAME ");
  EXPECT_NE(got.find("NAME Snow_Temperature\nTS 1 0.000000\n0\n1\n"), std::string::npos);
  EXPECT_NE(got.find("\n-1.500000\n"), std::string::npos);
}

TEST_F(MapOutput, AsciiMapsValuesNamesAndNumbering) {
  grid_header();
  rec->map_per_time_grids = 1;
  rec->map_freq_steps = 3;
  rec->depth_flag = rec->discharge_flag = rec->gw_recharge_cum_flag = rec->gw_recharge_inc_flag = 1;
  rec->surf_moist_flag = 1;
  rec->project_options.depth = dir_.path();                // a folder without separator
  rec->project_options.discharge = dir_.path() + "/";      // with one
  rec->project_options.gw_recharge_cum = dir_.path();
  rec->project_options.gw_recharge_inc = dir_.path();
  rec->project_options.surf_moist = dir_.path() + "/";
  rec->recharge_cum.alloc(rec->num_active_cells);
  rec->surface_soil_moisture.alloc(rec->num_active_cells);
  // The two components give sqrt(0.03² + 0.04²) = 0.05, and the negative one shows that the map
  // holds a magnitude without sign.
  rec->ov_qx[2] = 0.03;
  rec->ov_qy[2] = -0.04;
  rec->ov_depth[1] = 0.25;
  for (int c = 1; c <= rec->num_active_cells; ++c) rec->recharge_cum[c] = 0.5 * c;
  // Maps after steps 1, 4, 7 (step 0 and the others write none).
  for (int s = 0; s <= 7; ++s) {
    rec->step_count = s;
    map_output_step(rec);
  }
  EXPECT_EQ(rec->map_file_count, 3);
  for (const char* f : {"depth.0001.asc", "depth.0003.asc", "discharge.0002.asc",
                        "surf.0003.asc", "gwrechargeinc.0003.asc"})
    EXPECT_NE(slurp(temp(f)), "") << f;
  // An empty string stands for a file that was not written. Step 10 would be the next map step, so
  // no fourth map exists.
  EXPECT_EQ(slurp(temp("depth.0004.asc")), "");
  EXPECT_EQ(slurp(temp("smoist.0001.asc")), "");
  // Cells 1 and 2 fill the first row after the corner; discharge magnitude in m3/s.
  const std::string q = slurp(temp("discharge.0001.asc"));
  EXPECT_NE(q.find("NODATA_value -9999.99\n-9999.9900 0.0000 0.0500 \n"), std::string::npos) << q;
  const std::string d = slurp(temp("depth.0001.asc"));
  EXPECT_NE(d.find("-9999.9900 0.2500 0.0000 \n"), std::string::npos) << d;
  // The first incremental recharge map is the cumulative map; later ones at
  // unchanged recharge are zero.
  const std::string body = "-9999.9900 0.5000 1.0000 \n1.5000 2.0000 2.5000 \n3.0000 3.5000 4.0000 \n";
  EXPECT_NE(slurp(temp("gwrechargecum.0001.asc")).find(body), std::string::npos);
  EXPECT_NE(slurp(temp("gwrechargeinc.0001.asc")).find(body), std::string::npos);
  EXPECT_NE(slurp(temp("gwrechargeinc.0002.asc"))
                .find("-9999.9900 0.0000 0.0000 \n0.0000 0.0000 0.0000 \n0.0000 0.0000 0.0000 \n"),
            std::string::npos);

  // A map interval of no steps writes no maps.
  rec->map_freq_steps = 0;
  // Step 1 wrote a map under the interval of 3, so only the zero interval can keep the count at 3
  // here.
  rec->step_count = 1;
  map_output_step(rec);
  EXPECT_EQ(rec->map_file_count, 3);
}

TEST_F(MapOutput, FailedMapOpenStopsWithItsMessage) {
  grid_header();
  rec->map_per_time_grids = 1;
  rec->map_freq_steps = 1;
  rec->discharge_flag = 1;
  // The folder does not exist, so the map file cannot be created. This failure in the map step
  // gives status 4000, whereas a dataset that fails to open during set-up gives 59.
  rec->project_options.discharge = temp("missing/folder");
  rec->step_count = 1;
  map_output_step(rec);
  EXPECT_EQ(status.code, 4000);
  EXPECT_EQ(status.fatal, 1);
}

TEST_F(MapOutput, SeriesNumberTheirOwnFilesAndContaminantObjectIds) {
  grid_header();
  rec->map_per_time_grids = 1;
  rec->map_freq_steps = 1;
  rec->depth_flag = 1;
  rec->project_options.depth = dir_.path();
  // Two fixed maps before the snow-temperature series starts.
  rec->step_count = 0;
  map_output_step(rec);
  rec->step_count = 1;
  map_output_step(rec);
  rec->project_options.snow_temp_flag = 1;
  rec->project_options.snow_temp = dir_.path();
  rec->snow_ati.alloc(rec->num_active_cells);
  // The series is set up after two fixed maps, so at step 2 it writes its number 1 while the depth
  // map writes number 3.
  setup_map_series_output(rec);
  rec->step_count = 2;
  map_output_step(rec);
  EXPECT_NE(slurp(temp("depth.0003.asc")), "");
  EXPECT_NE(slurp(temp("Snow_Temperature.0001")), "");  // the series has no extensions

  // Contaminant series: object ids 5000 + (j - 1) x constituents, mass one above.
  rec->map_per_time_grids = 0;
  rec->map_dataset_output = 1;
  rec->num_constituents = 3;
  array1d_grow(rec->constituent_type, 3);
  // Only constituents 1 and 2 are marked for output, so the count below is 2 although three
  // constituents have names.
  rec->constituent_type[1] = rec->constituent_type[2] = 1;
  // Names are indexed by constituent number from 1; the empty first entry only fills index 0.
  rec->contam_output_names = {"", temp("c1"), temp("c2"), temp("c3")};
  setup_contam_map_output(rec);
  EXPECT_EQ(rec->constituent_output_count, 2);
  // Two constituents with a concentration and a mass series each make four entries.
  ASSERT_EQ(rec->contam_mapout_array.size(), 4u);
  for (auto& m : rec->contam_mapout_array) file_close(m->file);
  EXPECT_NE(slurp(temp("c1.conc")).find("OBJID 5000\n"), std::string::npos);
  EXPECT_NE(slurp(temp("c1.mass")).find("OBJID 5001\n"), std::string::npos);
  // Constituent 2 of 3 gets 5000 + (2 - 1) x 3 = 5003, and its mass series 5004.
  EXPECT_NE(slurp(temp("c2.conc")).find("OBJID 5003\nND 9\nNC 9\nNAME conc_02\n"),
            std::string::npos);
  EXPECT_NE(slurp(temp("c2.mass")).find("OBJID 5004\n"), std::string::npos);
}

// Sum of the cells of an ASCII map (no-data positions left out).
double map_sum(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // Skips the six header lines, from ncols to NODATA_value.
  for (int i = 0; i < 6; ++i) std::getline(in, line);
  double sum = 0.0, v = 0.0;
  int count = 0;
  while (in >> v)
    if (v > -9000.0) {
      sum += v;
      ++count;
    }
  // An absent or empty map gives NaN, which fails every comparison. A sum of 0 would let a missing
  // file pass where 0 is expected, as for the last rain map below.
  return count == 0 ? std::nan("") : sum;
}

// Runs the program on a small project and checks the water balance from its files: at each map
// step, rain so far less outflow so far must equal the mapped depths times the cell area.
TEST(MapOutputRun, ImperviousRainDepthMapsHoldTheWaterOnTheGrid) {
  test_support::temp_folder dir;
  const int rows = 4, cols = 5;
  // Writes a grid file whose bounds of 40 by 50 over 4 rows and 5 columns match the GRIDSIZE of 10
  // in the project file. value(r, c) takes indices from 0 and returns the cell's text.
  auto grid = [&](auto value) {
    std::string s = "north: 40\nsouth: 0\neast: 50\nwest: 0\nrows: 4\ncols: 5\n";
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) s += value(r, c) + " ";
      s += "\n";
    }
    return s;
  };
  // The first corner lies outside the watershed, which leaves 4 x 5 - 1 = 19 cells.
  test_support::write_file(dir.file("p.msk"), grid([](int r, int c) {
    return std::string(r == 0 && c == 0 ? "0" : "1");
  }));
  test_support::write_file(dir.file("p.ele"), grid([](int r, int c) {
    return format("%.3f", 10.0 - 0.1 * r - 0.02 * std::abs(c - 2));
  }));
  test_support::write_file(dir.file("p.rough"), grid([](int, int) { return std::string("0.05"); }));
  // 60 mm/h for 3 one-minute steps, 7 minutes in all; maps every 3 steps.
  test_support::write_file(dir.file("p.prj"),
                           "TORVAPROJECT\nWATERSHED_MASK p.msk\nELEVATION p.ele\nROUGHNESS p.rough\n"
                           "SUMMARY p.sum\nOUTLET_HYDRO p.otl\nSIG_OUTLET_HYDRO p.sig\n"
                           "GRIDSIZE 10\nROWS 4\nCOLS 5\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\n"
                           "TOT_TIME 7\nTIMESTEP 60\nOVERTYPE ADE\nOUTROW 4\nOUTCOL 3\n"
                           "OUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 3\nMAP_TYPE 0\nDEPTH out\n"
                           "DIS_RAIN out/\nPRECIP_UNIF\nRAIN_INTENSITY 60\nRAIN_DURATION 3\n");
  // The project file names its inputs and outputs by relative path, so the run starts in the
  // temporary folder, and the out folder for the maps is made first.
  const auto run = test_support::run_command("cd '" + dir.path() + "' && mkdir -p out && " +
                                             "OMP_THREAD_LIMIT=2 '" TORVA_EXE "' p.prj > run.log");
  ASSERT_EQ(run.exit_status, 0) << test_support::read_file(dir.file("run.log"));

  const double area = 100.0, cells = 19.0, dt = 60.0;
  // 60 mm/h over 60 s is 0.001 m, and over 19 cells of 100 m2 that makes 1.9 m3.
  const double rain_step = 60.0 / 1000.0 / 3600.0 * dt * area * cells;  // m3 per rain step
  // Outlet discharge after each step (one line per step, six decimals).
  std::vector<double> q;
  {
    std::istringstream in(test_support::read_file(dir.file("p.sig")));
    double t = 0.0, v = 0.0;
    while (in >> t >> v) q.push_back(v);
  }
  // Steps 0 to 7 give eight lines. q[0] belongs to the start, which is why the outflow sum below
  // begins at i = 1.
  ASSERT_EQ(q.size(), 8u);
  // Depths are printed with four decimals, so each cell may be off by 5e-5 m: 19 x 5e-5 x 100 =
  // 0.095 m3 for the whole map.
  const double rounding = cells * 5e-5 * area;
  const int map_steps[3] = {1, 4, 7};
  for (int k = 0; k < 3; ++k) {
    const int s = map_steps[k];
    double out = 0.0;
    for (int i = 1; i <= s; ++i) out += q[static_cast<std::size_t>(i)] * dt;
    // Rain stops after step 3, so the maps at steps 1, 4 and 7 have received 1.9, 5.7 and 5.7 m3.
    const double rain = std::min(s, 3) * rain_step;
    const std::string depth = test_support::read_file(dir.file(format("out/depth.%04d.asc", k + 1)));
    EXPECT_NEAR(map_sum(depth) * area, rain - out, rounding) << "map " << k + 1;
  }
  EXPECT_EQ(test_support::read_file(dir.file("out/depth.0004.asc")), "");
  // The last map is the water left on the surface at the end of the run.
  const std::string sum = test_support::read_file(dir.file("p.sum"));
  const std::string label = "Final volume on surface=";
  const std::size_t at = sum.find(label);
  ASSERT_NE(at, std::string::npos) << sum;
  // The number starts right after the label; the assertion above keeps this offset from being
  // formed when the label is not found.
  const double final_volume = std::atof(sum.c_str() + at + label.size());
  // The extra 0.005 is half a unit in the second decimal, added to the 0.095 m3 allowed for the
  // map.
  EXPECT_NEAR(map_sum(test_support::read_file(dir.file("out/depth.0003.asc"))) * area,
              final_volume, rounding + 0.005);
  // The rain map holds the intensity while it rains and 0 after.
  EXPECT_DOUBLE_EQ(map_sum(test_support::read_file(dir.file("out/rain.0001.asc"))), 60.0 * cells);
  // Map 3 belongs to step 7, four steps after the rain has ended.
  EXPECT_DOUBLE_EQ(map_sum(test_support::read_file(dir.file("out/rain.0003.asc"))), 0.0);
}

}  // namespace
