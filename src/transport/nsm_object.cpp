// The nutrient object's compartments: species names, the water-soil partner
// mapping, the ammonium equilibrium constant, and the sizing and linking of
// the overland, stream and lake parts at set-up.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

// The position in this table is the species number. Positions 0 to 8 are the water species that
// carry a mass; 9 to 11 name the organic carbon values and the dispersion coefficient, which have
// an overland entry but no mass. Reordering it would break the partner tables and the parameter
// assignment.
const char* const water_names[] = {"Nitrite (NO2-)",
                                   "Nitrate (NO3-)",
                                   "Ammonium (NH4+)",
                                   "Organic Nitrogen (Organic N)",
                                   "Organic Phosphorous (Organic P)",
                                   "Dissolved Phosphorous (Dissolved P)",
                                   "Algae",
                                   "Carbonaceous Biochemical Oxygen Demand",
                                   "Dissolved Oxygen (O2)",
                                   "Dissolved Org. Carbon",
                                   "Dissolved Org. Carbon, Fraction Org. C.",
                                   "Dispersion coefficient"};

// Numbered separately from the water table: ammonium is 2 in both, but nitrate is 3 here and 1
// there. The same order is built from the pools in nsm_soil_alloc, so the two must change
// together.
const char* const soil_names[] = {"Organic Active Carbon",       "Organic Stable Carbon",
                                  "Ammonium (NH4+)",             "Nitrate (NO3-)",
                                  "Organic Active Nitrogen",     "Organic Fresh Nitrogen",
                                  "Organic Stable Nitrogen",     "Mineral Active Phosphorus",
                                  "Mineral Solution Phosphorus", "Mineral Stable Phosphorus",
                                  "Organic Active Phosphorus",   "Organic Fresh Phosphorus",
                                  "Organic Stable Phosphorus"};

// Short names of the stream species records.
const char* const stream_names[nsm_water_species] = {"NO2", "NO3", "NH4", "ON",  "OP",
                                                     "DP",  "Alg", "CBOD", "DO"};

// Names and sizes one whole set of water species. Streams and lakes use the prefix with the short
// names; with short_names false the prefix is ignored and the long name is taken.
void alloc_species_set(nsm_species (&species)[nsm_water_species], int n, const std::string& prefix,
                       bool short_names) {
  for (int k = 0; k < nsm_water_species; ++k) {
    std::string name;
    if (short_names)
      name = prefix + stream_names[k];
    else
      nsm_species_name(k, name, 0);
    nsm_species_alloc(species[k], n, name);
  }
}

// Copies the constants, so the caller's array need not outlive the call, but it must hold
// nsm_partition_values entries. A null pointer gives all zeros.
std::array<double, nsm_partition_values> partition_of(const double* constants) {
  std::array<double, nsm_partition_values> p{};
  if (constants != nullptr)
    for (int i = 0; i < nsm_partition_values; ++i) p[i] = constants[i];
  return p;
}

}  // namespace

// Read as water number to soil number, with -1 for no partner: nitrate 1 goes to 3, ammonium 2 to
// 2, organic nitrogen 3 to active nitrogen 4, organic phosphorus 4 to active phosphorus 10,
// dissolved phosphorus 5 to solution phosphorus 8.
const int water_soil_partner[nsm_soil_species] = {-1, 3, 2, 4, 10, 8, -1, -1, -1, -1, -1, -1, -1};
// The exact inverse of the table above: soil 8 leads back to water 5, and soil 10 to water 4. An
// edit to one table needs the matching edit in the other.
const int soil_water_partner[nsm_soil_species] = {-1, -1, 2, 1, 3, -1, -1, -1, 5, -1, 4, -1, -1};

// A number outside the chosen table leaves the buffer as it was, so a caller that reuses a string
// would keep the previous name.
void nsm_species_name(int number, std::string& buffer, int soil) {
  if (number < 0) return;
  if (soil) {
    if (number < nsm_soil_species) buffer = soil_names[number];
  } else if (number < static_cast<int>(sizeof water_names / sizeof water_names[0])) {
    buffer = water_names[number];
  }
}

// Works on constituent indices, where the nutrient block starts at first. With first 5, index 6 is
// offset 1, whose soil partner is 3, so the result is 8. An index outside the block comes back
// unchanged, and one inside it without a partner gives -1, so callers must tell the two apart.
int nsm_partner(int index, int first, int to_soil) {
  if (index < first || index >= first + nsm_soil_species) return index;
  const int entry = to_soil ? water_soil_partner[index - first] : soil_water_partner[index - first];
  return entry < 0 ? -1 : first + entry;
}

// The temperature is in degrees Celsius and is turned into kelvin here. At 25 the exponent is
// -(0.09018 + 9.1562) = -9.2464, which gives about 5.67e-10; warmer water gives a larger constant
// and so more un-ionised ammonia.
double nsm_ammonium_ka(double water_temp_c) {
  return std::pow(10.0, -(0.09018 + 2729.92 / (water_temp_c + 273.15)));
}

// Can be called again on the same species: the names are set afresh, while an array that already
// has storage keeps its size and values.
void nsm_species_alloc(nsm_species& s, int n, const std::string& name) {
  // Pairs a pointer to a member with its name suffix, so that one loop can treat the eight arrays
  // alike. A new per-element array needs a row in the table below to be named and sized.
  struct member {
    array1d<double> nsm_species::*array;
    const char* suffix;
  };
  static const member members[] = {
      {&nsm_species::conc, "-conc"},         {&nsm_species::mass, "-mass"},
      {&nsm_species::dmdt, "-dmdt"},         {&nsm_species::fracdiss, "-fracdiss"},
      {&nsm_species::fracbnd, "-fracbnd"},   {&nsm_species::Km, "-Km"},
      {&nsm_species::fsum, "-fsum"},         {&nsm_species::maxconc, "-maxconc"}};
  for (const member& m : members) {
    array1d<double>& a = s.*(m.array);
    a.set_name(name + m.suffix);
    // A zero or negative count gives the array a name but no storage. The size test also means
    // that a later call with a larger n does not enlarge it.
    if (n > 0 && a.size() == 0) array1d_grow(a, n);
  }
}

// Must run before nsm_ov_setup, which sizes its vectors from the cell count stored here. The depth
// pointer is kept, not copied, so the depth array must live as long as the part is used; the
// partition constants are copied.
void nsm_ov_alloc(nsm_ov_part& ov, int cells, const double* depth, const double* partition,
                  double gridsize, double water_temp) {
  std::printf("Allocating memory for overland NSM...");
  ov.cells = cells > 0 ? cells : 0;
  ov.depth = depth;
  ov.gridsize = gridsize;
  ov.cell_area = gridsize * gridsize;
  // Cells are numbered from 1, so each vector has one extra slot and slot 0 goes unused.
  ov.water_temp.assign(ov.cells + 1, water_temp);
  ov.doc.assign(ov.cells + 1, 0.0);
  ov.doc_foc.assign(ov.cells + 1, 0.0);
  ov.dispersion.assign(ov.cells + 1, 0.0);
  // One constant serves all cells. It comes from the single starting temperature, not from the
  // per-cell water_temp entries, so changing those does not change it.
  ov.Ka = nsm_ammonium_ka(water_temp);
  ov.partition = partition_of(partition);
  alloc_species_set(ov.species, ov.cells, "", false);
  std::printf("Done\n");
}

void nsm_ov_setup(int first_index, array2d<double>* kinetics_rows, nsm_data* nsm, nsm_ov_part& ov,
                  double gridsize, double pH) {
  (void)nsm;
  ov.pH = pH;
  // Hydrogen ion concentration from the pH: 7 gives 1e-7. It is the divisor in the ammonia
  // equilibrium, together with Ka.
  ov.h_ion = std::pow(10.0, -pH);
  ov.first_index = first_index;
  ov.kinetics_rows = kinetics_rows;
  ov.gridsize = gridsize;
  ov.cell_area = gridsize * gridsize;
  ov.total_n.assign(ov.cells + 1, 0.0);
  ov.total_p.assign(ov.cells + 1, 0.0);
  ov.nh3.assign(ov.cells + 1, 0.0);
}

// Stores each stream node in a flat array at node + link x stride. With 10 nodes and 3 links the
// stride is 11 and flat is 44; the last node of the last link is 10 + 3 x 11 = 43. The area,
// length, depth and bed pointers are borrowed and must outlive the part.
void nsm_st_alloc(int max_nodes, int links, nsm_st_part& st, double* const* stream_area,
                  const double* link_dx, double* const* depth, double* const* bel,
                  const double* partition, double water_temp) {
  std::printf("Allocating memory for NSM Streams...");
  st.max_nodes = max_nodes > 0 ? max_nodes : 0;
  st.links = links > 0 ? links : 0;
  st.stride = st.max_nodes + 1;
  st.stream_area = stream_area;
  st.link_dx = link_dx;
  st.depth = depth;
  st.bel = bel;
  // Flat nodes 0 .. (max nodes + 1) x (links + 1) - 1.
  const int flat = st.stride * (st.links + 1);
  st.water_temp.assign(flat + 1, water_temp);
  st.doc.assign(flat + 1, 0.0);
  st.doc_foc.assign(flat + 1, 0.0);
  st.dispersion.assign(flat + 1, 0.0);
  st.Ka = nsm_ammonium_ka(water_temp);
  st.partition = partition_of(partition);
  alloc_species_set(st.species, flat, "nutr_st-", true);
  std::printf("Done\n");
}

// Takes counts that already include the extra slot and overwrites stride and links with them. They
// have to agree with those given to nsm_st_alloc, because the species arrays keep that layout and
// a different stride would make the flat index address other nodes.
void nsm_st_setup(int maxnodes_plus1, int num_links_plus1, nsm_st_part& st, const int* nx,
                  const int* ltype, int first_index, owning_array<double>* chan_nsm_source,
                  nsm_data* nsm, double pH) {
  st.nsm = nsm;
  st.stride = maxnodes_plus1;
  st.links = num_links_plus1 - 1;
  st.nx = nx;
  st.ltype = ltype;
  st.first_index = first_index;
  st.source_rows = chan_nsm_source;
  st.pH = pH;
  st.h_ion = std::pow(10.0, -pH);
  // The same length as flat_size gives in the totals, so the first totals call does not need to
  // grow these vectors.
  const int flat = maxnodes_plus1 * num_links_plus1 + 1;
  for (std::vector<double>* r : {&st.total_p, &st.total_n, &st.tkn, &st.nh3})
    r->assign(flat > 0 ? flat : 1, 0.0);
}

void nsm_lake_alloc(int lakes, nsm_lake_part& lake, const double* lake_volume,
                    const double* partition, double water_temp) {
  std::printf("Allocating memory for NSM Lakes...");
  lake.lakes = lakes > 0 ? lakes : 0;
  lake.volume = lake_volume;
  lake.water_temp.assign(lake.lakes + 1, water_temp);
  lake.Ka = nsm_ammonium_ka(water_temp);
  lake.partition = partition_of(partition);
  alloc_species_set(lake.species, lake.lakes, "nutr_lake-", true);
  std::printf("Done\n");
}

// Replaces the lake count, but the species arrays keep the size they got in nsm_lake_alloc, so
// num_lakes must not exceed the count used there. The pointers are borrowed.
void nsm_lake_setup(nsm_data* nsm, nsm_lake_part& lake, int num_lakes,
                    owning_array2d<double>* lake_nsm_source, int links, const int* ltype,
                    const int* lake2link, double pH) {
  lake.nsm = nsm;
  lake.lakes = num_lakes > 0 ? num_lakes : 0;
  lake.source_rows = lake_nsm_source;
  lake.links = links;
  lake.ltype = ltype;
  lake.lake2link = lake2link;
  lake.pH = pH;
  lake.h_ion = std::pow(10.0, -pH);
  for (std::vector<double>* r : {&lake.total_p, &lake.total_n, &lake.tkn, &lake.nh3})
    r->assign(lake.lakes + 1, 0.0);
}

// Copies the routed lake concentrations and masses into the nutrient lake part, on which the lake
// totals work. Nothing happens when nutrients or lakes are switched off or the routed arrays have
// no storage.
void nsm_lake_take_routed(model_record* rec) {
  nsm_data* nsm = rec->nutrients ? rec->nsm_object : nullptr;
  if (nsm == nullptr || !rec->chan_lake_flag || rec->lake_conc.data() == nullptr ||
      rec->lake_mass.data() == nullptr)
    return;
  nsm_lake_part& lake = nsm->lake;
  const int rows = rec->lake_mass.rows() < rec->num_constituents ? rec->lake_mass.rows()
                                                                 : rec->num_constituents;
  // The nutrient water species are the type-2 constituents, in species order.
  int water = 0;
  // Two counters run here: c over all constituents and water over the nutrient species. With types
  // 1, 2, 2 the second constituent becomes species 0 and the third species 1. Type-2 constituents
  // beyond the last water species are ignored.
  for (int c = 1; c <= rows && water < nsm_water_species; ++c) {
    if (rec->constituent_type.at(c) != 2) continue;
    nsm_species& s = lake.species[water++];
    // The smallest of the lake count, the routed columns and both array sizes bounds the copy, so
    // lakes beyond it keep their old values.
    int n = lake.lakes < rec->lake_mass.cols() ? lake.lakes : rec->lake_mass.cols();
    if (s.conc.n < n) n = s.conc.n;
    if (s.mass.n < n) n = s.mass.n;
    for (int i = 1; i <= n; ++i) {
      s.conc.data[i] = rec->lake_conc[c][i];
      s.mass.data[i] = rec->lake_mass[c][i];
    }
  }
}

// Slots count from 1, so species k is found at out[k + 1]. The array is as long as the soil list;
// slot 0 and those past the water species stay null, as does everything when nsm is null or kind
// is not 0, 1 or 2.
void nsm_ov_species_arrays(nsm_data* nsm, array1d<double>* (&out)[nsm_soil_species + 1], int kind) {
  for (int k = 0; k <= nsm_soil_species; ++k) out[k] = nullptr;
  if (nsm == nullptr) return;
  for (int k = 0; k < nsm_water_species; ++k) {
    nsm_species& s = nsm->ov.species[k];
    out[k + 1] = kind == 0 ? &s.conc : kind == 1 ? &s.maxconc : kind == 2 ? &s.mass : nullptr;
  }
}

void nsm_soil_alloc(int cells, int layers, nsm_soil_part& soil, nsm_data* nsm, model_record* model,
                    double** theta) {
  std::printf("Allocating memory for NSM Soils...");
  soil.cells = cells > 0 ? cells : 0;
  soil.layers = layers > 0 ? layers : 0;
  soil.nsm = nsm;
  soil.model = model;
  soil.theta = theta;
  for (nsm_pool& p : soil.carbon) p.mass.alloc(soil.cells, soil.layers, "nsm soil carbon");
  for (nsm_pool& p : soil.nitrogen) p.mass.alloc(soil.cells, soil.layers, "nsm soil nitrogen");
  for (nsm_pool& p : soil.phosphorus) p.mass.alloc(soil.cells, soil.layers, "nsm soil phosphorus");
  // Soil species in their numbered order: carbon pools 1, 2; nitrogen pools
  // 1, 2, 4, 3, 5; phosphorus pools 4, 6, 5, 2, 1, 3.
  nsm_pool* const order[nsm_soil_species] = {
      &soil.carbon[0],     &soil.carbon[1],     &soil.nitrogen[0],   &soil.nitrogen[1],
      &soil.nitrogen[3],   &soil.nitrogen[2],   &soil.nitrogen[4],   &soil.phosphorus[3],
      &soil.phosphorus[5], &soil.phosphorus[4], &soil.phosphorus[1], &soil.phosphorus[0],
      &soil.phosphorus[2]};
  soil.species[0] = nullptr;
  // These pointers refer to the pools' own storage, so they can be taken only after the
  // allocations above. Writing through soil.species changes the pool itself.
  for (int k = 0; k < nsm_soil_species; ++k) soil.species[k + 1] = order[k]->mass.data();
  std::printf("Done\n");
}

// Gives the soil mass arrays by species number from 1. They are shared with the pools, not copied,
// and are set by nsm_soil_alloc.
void nsm_soil_species_arrays(nsm_data* nsm, double** (&out)[nsm_soil_species + 1]) {
  for (int k = 0; k <= nsm_soil_species; ++k)
    out[k] = nsm != nullptr ? nsm->soil.species[k] : nullptr;
  out[0] = nullptr;
}
