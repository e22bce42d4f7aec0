// Grid writers of every map the program writes: the ASCII grid that GIS
// programs open, the north/south form that the project's grid reader reads
// back (hotstart and exchange maps), and the grid dataset files (ASCII or
// binary) that take one time step per map time.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/output.h"

namespace {

// No-data value of the ASCII grid header, written into every position outside
// the watershed so that a reader of the header takes them for no data.
constexpr double esri_no_data = -9999.99;

// Little-endian items of the binary dataset, whatever the machine.
void put_le(std::FILE* f, std::uint64_t v, int bytes) {
  unsigned char b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xffu);
  std::fwrite(b, 1, static_cast<std::size_t>(bytes), f);
}
void put_i32(std::FILE* f, std::int32_t v) { put_le(f, static_cast<std::uint32_t>(v), 4); }
void put_i16(std::FILE* f, std::int16_t v) { put_le(f, static_cast<std::uint16_t>(v), 2); }
void put_f64(std::FILE* f, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  put_le(f, bits, 8);
}

// Appends v as "%6.4lf " writes it. A finite value always has at least six
// characters, so the width never pads and the shortest fixed form with four
// decimals (correctly rounded, as printf rounds) is the same text.
void append_value(std::vector<char>& line, double v) {
  char buf[400];
  int n = 0;
  if (std::isfinite(v)) {
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::fixed, 4);
    n = r.ec == std::errc() ? static_cast<int>(r.ptr - buf) : 0;
    if (n > 0) buf[n++] = ' ';
  }
  if (n == 0) n = std::snprintf(buf, sizeof buf, "%6.4lf ", v);
  if (n > 0) line.insert(line.end(), buf, buf + (n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1));
}

}  // namespace

void write_esri_grid(int rows, std::FILE* f, int** mask, int cols, const double* values,
                     double north, double south, double east, double west, double cellsize) {
  if (f == nullptr) return;
  std::fprintf(f, "ncols \t%d\n", cols);
  std::fprintf(f, "nrows \t%d\n", rows);
  std::fprintf(f, "xllcenter %9.2lf\n", (east < west ? east : west) + cellsize / 2.0);
  std::fprintf(f, "yllcenter %9.2lf\n", (north < south ? north : south) + cellsize / 2.0);
  std::fprintf(f, "cellsize %9.2lf\n", cellsize);
  std::fprintf(f, "NODATA_value -9999.99\n");
  // One row at a time into a buffer, written in one piece.
  std::vector<char> line;
  line.reserve(static_cast<std::size_t>(cols > 0 ? cols : 0) * 12 + 2);
  for (int r = 1; r <= rows; ++r) {
    line.clear();
    for (int c = 1; c <= cols; ++c) {
      const int cell = mask != nullptr ? mask[r][c] : 0;
      append_value(line, cell > 0 && values != nullptr ? values[cell] : esri_no_data);
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), f);
  }
}

void write_grid_map(int rows, std::FILE* f, int** mask, int cols, const double* values,
                    double north, double south, double east, double west) {
  if (f == nullptr) return;
  std::fprintf(f, "north: %9.2lf\n", north);
  std::fprintf(f, "south: %9.2lf\n", south);
  std::fprintf(f, "east: %9.2lf\n", east);
  std::fprintf(f, "west: %9.2lf\n", west);
  std::fprintf(f, "rows: %5d\n", rows);
  std::fprintf(f, "cols: %5d\n", cols);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const int cell = mask != nullptr ? mask[r][c] : 0;
      std::fprintf(f, "%lf ", cell > 0 && values != nullptr ? values[cell] : 0.0);
    }
    std::fputs("\n", f);
  }
}

void write_dataset_step(int rows, int cols, int** mask, const double* values, int binary,
                        double time, std::FILE* f) {
  if (f == nullptr) return;
  auto cell_at = [&](int r, int c) { return mask != nullptr ? mask[r][c] : 0; };
  if (binary) {
    put_i32(f, 200);
    put_i16(f, 1);
    put_f64(f, time);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) put_i16(f, cell_at(r, c) > 0 ? 1 : 0);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        const int cell = cell_at(r, c);
        put_f64(f, cell > 0 && values != nullptr ? values[cell] : 0.0);
      }
    return;
  }
  std::fprintf(f, "TS 1 %lf\n", time);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) std::fprintf(f, "%d\n", cell_at(r, c) > 0 ? 1 : 0);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int cell = cell_at(r, c);
      std::fprintf(f, "%lf\n", cell > 0 && values != nullptr ? values[cell] : 0.0);
    }
}

bool write_dataset_header_ascii(file_handle& f, const std::string& file_name, int objid,
                                const std::string& name, int grid_values) {
  if (!file_open("w", f, file_name)) return false;
  std::FILE* out = f.stream;
  std::fputs("DATASET\n", out);
  std::fputs("OBJTYPE grid2d\n", out);
  std::fputs("BEGSCL\n", out);
  std::fprintf(out, "OBJID %d\n", objid);
  std::fprintf(out, "ND %d\n", grid_values);
  std::fprintf(out, "NC %d\n", grid_values);
  std::fprintf(out, "NAME %s\n", name.c_str());
  return true;
}

bool write_dataset_header_binary(file_handle& f, const std::string& file_name, int objid,
                                 const std::string& name, int grid_values) {
  if (!file_open("wb", f, file_name)) return false;
  std::FILE* out = f.stream;
  put_i32(out, 3000);
  put_i32(out, 100);
  put_i32(out, 4);
  put_i32(out, 110);
  put_i32(out, 8);
  put_i32(out, 120);
  put_i32(out, 2);
  put_i32(out, 130);
  put_i32(out, 160);
  put_i32(out, objid);
  put_i32(out, 170);
  put_i32(out, grid_values);
  put_i32(out, 180);
  put_i32(out, grid_values);
  put_i32(out, 190);
  char padded[40] = {};
  std::memcpy(padded, name.data(), name.size() < sizeof padded ? name.size() : sizeof padded);
  std::fwrite(padded, 1, sizeof padded, out);
  return true;
}
