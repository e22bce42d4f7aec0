// Derived nutrient results per overland cell, stream node and lake:
// un-ionised ammonia from the ammonium equilibrium, total nitrogen, total
// phosphorus and total Kjeldahl nitrogen (all in grams).
#include <cstddef>
#include <vector>

#include "transport/transport.h"

namespace {

constexpr double molar_mass_nh4 = 18.039;  // g/mol
constexpr double molar_mass_nh3 = 17.031;  // g/mol
constexpr double min_volume = 0.0001;      // m3: a drier element holds no ammonia
constexpr double cell_threshold = 1e-7;    // mol/m3, cells and lakes
constexpr double node_threshold = 1e-8;    // mol/m3, stream nodes

double mass_at(nsm_species& s, int i) { return s.mass.at(i); }

// Grows but never shrinks, so values beyond the current element count stay in place. New slots
// start at zero.
void size_to(std::vector<double>& v, std::size_t n) {
  if (v.size() < n) v.resize(n, 0.0);
}

}  // namespace

// The result is an extra amount worked out from the ammonium; the ammonium mass itself is not
// reduced by it.
double nsm_nh3_mass(double nh4_mass, double volume, double Ka, double h_ion, double threshold) {
  // Written as a negated test so that a NaN volume also gives zero. The second test prevents a
  // division by zero.
  if (!(volume >= min_volume) || h_ion <= 0.0) return 0.0;
  const double c = nh4_mass / molar_mass_nh4 / volume;
  if (c < threshold) return 0.0;
  // From the equilibrium, NH3 = Ka x NH4 / H in moles, then back to grams. With 18.039 g in 1 m3,
  // c is 1; Ka 5.67e-10 and H 1e-7 give 0.00567 mol, or about 0.097 g.
  return volume * (Ka * c / h_ion * molar_mass_nh3);
}

// Run this before nsm_ov_total_n, which adds the stored ammonia and does not work it out again.
void nsm_ov_nh3(nsm_ov_part& ov) {
  size_to(ov.nh3, static_cast<std::size_t>(ov.cells) + 1);
  for (int j = 1; j <= ov.cells; ++j) {
    // Without a depth array the volume is zero and so the ammonia is zero too.
    const double v = ov.depth != nullptr ? ov.cell_area * ov.depth[j] : 0.0;
    ov.nh3[j] = nsm_nh3_mass(mass_at(ov.species[nsm_nh4], j), v, ov.Ka, ov.h_ion, cell_threshold);
  }
}

// Returns the part's own vector, not a copy, so the next call overwrites it. If the ammonia has
// not been computed yet, its slots count as zero.
std::vector<double>& nsm_ov_total_n(nsm_ov_part& ov) {
  size_to(ov.total_n, static_cast<std::size_t>(ov.cells) + 1);
  size_to(ov.nh3, static_cast<std::size_t>(ov.cells) + 1);
  for (int j = 1; j <= ov.cells; ++j)
    ov.total_n[j] = mass_at(ov.species[nsm_no2], j) + mass_at(ov.species[nsm_no3], j) +
                    mass_at(ov.species[nsm_nh4], j) + mass_at(ov.species[nsm_on], j) + ov.nh3[j];
  return ov.total_n;
}

std::vector<double>& nsm_ov_total_p(nsm_ov_part& ov) {
  size_to(ov.total_p, static_cast<std::size_t>(ov.cells) + 1);
  for (int j = 1; j <= ov.cells; ++j)
    ov.total_p[j] = mass_at(ov.species[nsm_op], j) + mass_at(ov.species[nsm_dp], j);
  return ov.total_p;
}

namespace {

// Calls f(flat node) for nodes 1..nx of links 1..links.
template <class F>
void for_each_node(const nsm_st_part& st, F f) {
  // The node counts arrive in nsm_st_setup. Before that nothing is visited, and the stream results
  // keep what they held.
  if (st.nx == nullptr) return;
  for (int l = 1; l <= st.links; ++l)
    for (int i = 1; i <= st.nx[l]; ++i) f(i, l, i + l * st.stride);
}

// One more than stride x (links + 1): stride 11 and 3 links give 45, which covers the highest node
// index, 43.
std::size_t flat_size(const nsm_st_part& st) {
  return static_cast<std::size_t>(st.stride) * static_cast<std::size_t>(st.links + 1) + 1;
}

}  // namespace

void nsm_st_nh3(nsm_st_part& st) {
  size_to(st.nh3, flat_size(st));
  for_each_node(st, [&st](int node, int link, int k) {
    // The node volume is computed from the borrowed area and length arrays, so both must be
    // present; otherwise the ammonia is zero.
    const double v =
        (st.stream_area != nullptr && st.link_dx != nullptr) ? st.node_volume(node, link) : 0.0;
    st.nh3[k] = nsm_nh3_mass(mass_at(st.species[nsm_nh4], k), v, st.Ka, st.h_ion, node_threshold);
  });
}

// Depends on nsm_st_nh3 having run for the current masses, as the overland total does on its own
// ammonia step.
std::vector<double>& nsm_st_total_n(nsm_st_part& st) {
  size_to(st.total_n, flat_size(st));
  size_to(st.nh3, flat_size(st));
  for_each_node(st, [&st](int, int, int k) {
    st.total_n[k] = mass_at(st.species[nsm_no2], k) + mass_at(st.species[nsm_no3], k) +
                    mass_at(st.species[nsm_nh4], k) + mass_at(st.species[nsm_on], k) + st.nh3[k];
  });
  return st.total_n;
}

std::vector<double>& nsm_st_total_p(nsm_st_part& st) {
  size_to(st.total_p, flat_size(st));
  for_each_node(st, [&st](int, int, int k) {
    st.total_p[k] = mass_at(st.species[nsm_op], k) + mass_at(st.species[nsm_dp], k);
  });
  return st.total_p;
}

// Equals total nitrogen without nitrite and nitrate: ammonium, organic nitrogen and ammonia. It
// reads the stored ammonia, so nsm_st_nh3 comes first here as well.
std::vector<double>& nsm_st_tkn(nsm_st_part& st) {
  size_to(st.tkn, flat_size(st));
  size_to(st.nh3, flat_size(st));
  for_each_node(st, [&st](int, int, int k) {
    st.tkn[k] = mass_at(st.species[nsm_nh4], k) + mass_at(st.species[nsm_on], k) + st.nh3[k];
  });
  return st.tkn;
}

void nsm_lake_nh3(nsm_lake_part& lake) {
  size_to(lake.nh3, static_cast<std::size_t>(lake.lakes) + 1);
  for (int i = 1; i <= lake.lakes; ++i) {
    // Lakes are given a volume directly, so no area or depth enters. A lake under the minimum
    // volume gets no ammonia.
    const double v = lake.volume != nullptr ? lake.volume[i] : 0.0;
    lake.nh3[i] =
        nsm_nh3_mass(mass_at(lake.species[nsm_nh4], i), v, lake.Ka, lake.h_ion, cell_threshold);
  }
}

// Adds the ammonia left by the last nsm_lake_nh3 call, so that must follow any change of lake mass
// or volume.
std::vector<double>& nsm_lake_total_n(nsm_lake_part& lake) {
  size_to(lake.total_n, static_cast<std::size_t>(lake.lakes) + 1);
  size_to(lake.nh3, static_cast<std::size_t>(lake.lakes) + 1);
  for (int i = 1; i <= lake.lakes; ++i)
    lake.total_n[i] = mass_at(lake.species[nsm_no2], i) + mass_at(lake.species[nsm_no3], i) +
                      mass_at(lake.species[nsm_nh4], i) + mass_at(lake.species[nsm_on], i) +
                      lake.nh3[i];
  return lake.total_n;
}

// Uses the two phosphorus masses alone, so unlike the nitrogen totals it does not depend on the
// ammonia step.
std::vector<double>& nsm_lake_total_p(nsm_lake_part& lake) {
  size_to(lake.total_p, static_cast<std::size_t>(lake.lakes) + 1);
  for (int i = 1; i <= lake.lakes; ++i)
    lake.total_p[i] = mass_at(lake.species[nsm_op], i) + mass_at(lake.species[nsm_dp], i);
  return lake.total_p;
}

std::vector<double>& nsm_lake_tkn(nsm_lake_part& lake) {
  size_to(lake.tkn, static_cast<std::size_t>(lake.lakes) + 1);
  size_to(lake.nh3, static_cast<std::size_t>(lake.lakes) + 1);
  for (int i = 1; i <= lake.lakes; ++i)
    lake.tkn[i] = mass_at(lake.species[nsm_nh4], i) + mass_at(lake.species[nsm_on], i) + lake.nh3[i];
  return lake.tkn;
}
