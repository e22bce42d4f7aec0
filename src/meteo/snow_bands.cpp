// Parameters of the temperature-index snow model on every cell: card values,
// defaults, or the values of the elevation band the cell lies in (the
// elevation-band parameter file). Also the temperature at or below which
// precipitation falls as snow. A step of the input set-up sequence.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "meteo/meteo.h"
#include "run/model_record.h"

namespace {

constexpr int band_columns = 10;

const char* const column_words[band_columns] = {
    "Lower_Elevation", "Upper_Elevation", "MF_Min", "MF_Max", "SCF",
    "FR_USE",          "TIPM",            "NMF",    "FUA",    "PLWHC"};

// One snow parameter: its array, whether its card is given, the card value
// and the default; `column` is its place in a band row.
struct snow_parameter {
  owning_array<double>* values;
  int card_given;
  double card_value;
  double fallback;
  int column;
};

std::vector<snow_parameter> snow_parameters(model_record* rec) {
  const project_options& po = rec->project_options;
  return {
      {&rec->mf_min, rec->nwsrfs_mf_min_flag, po.nwsrfs_mf_min, 0.0, 2},
      {&rec->mf_max, rec->nwsrfs_mf_max_flag, po.nwsrfs_mf_max, 1.2, 3},
      {&rec->scf, rec->nwsrfs_scf_flag, po.nwsrfs_scf, 1.0, 4},
      {&rec->fr_use, rec->nwsrfs_fr_use_flag, po.nwsrfs_fr_use, 0.0, 5},
      {&rec->tipm, rec->nwsrfs_tipm_flag, po.nwsrfs_tipm, 0.2, 6},
      {&rec->nmf, rec->nwsrfs_nmf_flag, po.nwsrfs_nmf, 0.2, 7},
      {&rec->fua, rec->nwsrfs_fua_flag, po.nwsrfs_fua, 0.18, 8},
      {&rec->plwhc, rec->nwsrfs_plwhc_flag, po.nwsrfs_plwhc, 0.05, 9},
  };
}

// A snow correction factor must be a finite number above 0.
bool valid_scf(double scf) { return std::isfinite(scf) && scf > 0.0; }

bool whole_number(const std::string& word, double& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(word.c_str(), &end);
  return end && *end == '\0' && errno != ERANGE;
}

void band_format_help(const char* path) {
  char line[1200];
  std::snprintf(line, sizeof line,
                "Error reading elevation based NWSRFS snow input parameter file: %s\n\n", path);
  echo_message(line);
  echo_message("The Elevation based NWSRFS input file should have the following format: \n\n");
  echo_message("Number_Bands:\tint(number of elevation bands) \n");
  echo_message(
      "Lower_Elevation\tUpper_Elevation\tMF_Min\tMF_Max\tSCF\tFR_USE\tTIPM\tNMF\tFUA\tPLWHC \n");
  echo_message("0              \t##Elev_1\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n");
  echo_message("##Elev_1       \t##Elev_2\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n");
  echo_message("##Elev_2       \t##Elev_3\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n");
  echo_message(
      "...            \t100000000\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n\n");
}

// Reads the band file over the parameters already set from cards and defaults.
void read_band_file(model_record* rec) {
  const char* path = rec->snow_band_file_name;
  file_handle fh;
  if (!file_open("r", fh, std::string(path))) {
    fail_input(4000, "Cannot open elevation based NWSRFS snow input parameter file: %s\n", path);
    return;
  }
  // Whitespace-separated words of any length.
  std::vector<std::string> words;
  std::string line;
  while (read_whole_line(fh, line) == 1) {
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
  }
  file_close(fh);

  std::size_t at = 0;
  const auto next = [&]() { return at < words.size() ? words[at++] : std::string(); };
  char msg[1200];
  std::snprintf(msg, sizeof msg,
                "Error reading elevation based NWSRFS snow input parameter file: %s\n", path);
  bool good = true;
  double bands_value = 0.0;
  if (next() != "Number_Bands:") {
    echo_message(msg);
    good = false;
  } else if (!whole_number(next(), bands_value) || bands_value < 0.0 || bands_value > 1e7 ||
             bands_value != static_cast<double>(static_cast<long>(bands_value))) {
    echo_message(msg);
    good = false;
  }
  for (int k = 0; k < band_columns; ++k)
    if (next() != column_words[k]) {
      echo_message(msg);
      good = false;
    }
  if (!good) {
    band_format_help(path);
    fail_input(4000, "The elevation band snow parameters were not read.\n");
    return;
  }

  const std::vector<snow_parameter> params = snow_parameters(rec);
  const int n = rec->num_active_cells;
  const long bands = static_cast<long>(bands_value);
  for (long b = 1; b <= bands; ++b) {
    double row[band_columns];
    for (int k = 0; k < band_columns; ++k) {
      const std::string w = next();
      if (!whole_number(w, row[k])) {
        fail_input(4000,
                   "Elevation based NWSRFS snow input parameter file %s: band %ld has fewer than "
                   "ten numbers (%s is missing or not a number).\n",
                   path, b, column_words[k]);
        return;
      }
    }
    // The snowfall of a band's cells is multiplied by its correction factor:
    // one of 0 or less would remove the snow that fell, or store it negative.
    if (!rec->nwsrfs_scf_flag && !valid_scf(row[4])) {
      fail_input(4000,
                 "Elevation based NWSRFS snow input parameter file %s: band %ld gives a snow "
                 "correction factor SCF of %g; it must be above 0.\n",
                 path, b, row[4]);
      return;
    }
    for (int i = 1; i <= n; ++i) {
      const double z = rec->cell_elevation[i];
      if (!(z > row[0] && z < row[1])) continue;
      for (const snow_parameter& p : params)
        if (!p.card_given) (*p.values)[i] = row[p.column];
    }
  }
}

}  // namespace

void read_nwsrfs_elev_snow(model_record* rec) {
  const project_options& po = rec->project_options;
  rec->snow_threshold_temp = rec->snow_temp_base_flag ? po.snow_temp_base : 0.0;
  const bool arrays = !rec->eb_snow && rec->long_term;
  const int n = rec->num_active_cells;
  if (arrays && rec->nwsrfs_scf_flag && !valid_scf(po.nwsrfs_scf)) {
    fail_input(4000,
               "Error: the card NWSRFS_SCF gives a snow correction factor of %g; it must be above "
               "0.\n",
               po.nwsrfs_scf);
    return;
  }
  if (arrays) {
    for (const snow_parameter& p : snow_parameters(rec)) {
      if (!*p.values) p.values->alloc(n);
      for (int i = 1; i <= n; ++i) (*p.values)[i] = p.card_given ? p.card_value : p.fallback;
    }
  }
  if (!rec->nwsrfs_elev_snow_flag) return;
  if (!arrays) {
    echo_message(
        "Warning: NWSRFS_ELEV_SNOW is not used: the elevation band snow parameters apply only to "
        "long-term runs without EB_SNOW.\n");
    return;
  }
  if (!rec->cell_elevation) {
    fail_input(4000, "The elevation based NWSRFS snow parameters need the cell elevations.\n");
    return;
  }
  read_band_file(rec);
}
