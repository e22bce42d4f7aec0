// Green-Ampt infiltration of one cell over one infiltration interval: the
// classic form, the form with redistribution of the wetting profile, and the
// three-layer form; and the drivers that run them over the grid in parallel.
// The kernels are pure functions of one cell's values; the infiltration step
// calls the drivers.
#pragma once

struct model_record;

namespace green_ampt {

constexpr double dry_depth = 1e-16;         // a cell holds water above this depth (m)
constexpr double m_per_s_to_cm_per_h = 360000.0;
constexpr int newton_max_iterations = 100;  // a Newton solve that needs more has failed
constexpr double classic_tolerance = 1e-6;  // residual of the classic solve, m
constexpr double layered_tolerance = 1e-4;  // residual of the three-layer solve, cm

// --- classic Green-Ampt (all lengths m, rates m/s, dt s)

// Moisture deficit times capillary head, M = (porosity - initial content) x head (m).
inline double moisture_deficit(double porosity, double theta_i, double cap_head) {
  return (porosity - theta_i) * cap_head;
}

// Cumulative depth (m) at the end of an interval of dt seconds that starts at
// F under ponding: the root of F - Fp + K dt + M ln((Fp + M)/(F + M)) = 0 by
// Newton from F + 0.001. Returns false when it has not converged within the
// iteration bound (fp then holds the last iterate). M must be above 0.
bool ponded_depth(double F, double K, double M, double dt, double& fp);

struct classic_cell {
  double d = 0.0;     // overland depth, m
  double F = 0.0;     // cumulative infiltrated depth of the event, m
  double rate = 0.0;  // infiltration rate of the interval, cm/h
};
// One interval: takes water from d into F at the Green-Ampt capacity (times
// the area factor a). With M at or below 0 there is no capillary drive and the
// capacity is K. Returns false when the Newton solve did not converge.
bool classic_kernel(double K, double M, double a, double dt, classic_cell& c);

// --- Green-Ampt with redistribution

struct redist_soil {
  double K = 0.0;          // saturated conductivity, m/s
  double cap_head = 0.0;   // capillary head, m
  double phi = 0.0;        // porosity
  double theta_i = 0.0;    // initial water content
  double theta_r = 0.0;    // residual water content
  double lambda = 0.0;     // pore distribution index
  double a = 1.0;          // area factor (1 without area reduction)
};
struct redist_cell {
  double d = 0.0;            // overland depth, m
  double F = 0.0;            // cumulative infiltrated depth of the event, m
  double F2 = 0.0;           // depth in the redistributing profile, m
  double theta0 = 0.0;       // water content of the wetting profile
  double upper_theta = 0.0;  // upper-profile content reported to other processes
  double rate = 0.0;         // cm/h
  int iter_pond_1 = 0;       // step at which the cell first ponded in the event
  int iter_n = 0;            // last step that redistributed
  int iter_i_less_k = 0;     // last step of the supply-limited shortcut
  int no_wat_prof = 0;       // 0 one profile, 1 second profile tested, 2 two profiles
};
// One interval of dt seconds at step s of the event (s starts at 1);
// exfiltrating: the water table reaches the surface at the cell.
void redist_kernel(const redist_soil& soil, int s, double dt, bool exfiltrating, redist_cell& c);

// --- three-layer Green-Ampt (lengths cm, rates cm/h)

struct layered_soil {
  double cap_head[4] = {};  // Hc of layers 1..3, cm
  double K[4] = {};         // saturated conductivities, cm/h
  double phi[4] = {};       // porosities
  double theta[4] = {};     // current water contents of the layers
  double D1 = 0.0;          // depth of layer 1, cm
  double D2 = 0.0;          // depth of layer 2, cm
  double a = 1.0;           // area factor; applied only below 1
};
struct layered_cell {
  double d = 0.0;     // overland depth, m
  double F = 0.0;     // cumulative infiltrated depth, m
  double Z = 0.0;     // wetting-front depth, cm
  double rate = 0.0;  // cm/h
};
// One interval of dt seconds. Returns false when the Newton solve did not converge.
bool layered_kernel(const layered_soil& soil, double dt, layered_cell& c);

// A cell of an overland lake or of a channel lake on the grid: it takes part
// in no infiltration kernel and no exfiltration.
bool lake_cell(const model_record* rec, int i);

// --- drivers over cells 1..n (parallel loops). Each returns the number of
// cells whose solve did not converge and the first such cell in first_bad.

// Classic method; computes the moisture deficits on its first call of a run.
int ga_infiltration(model_record* rec, double dt, int& first_bad);
// Redistribution method at step s of the event.
void gar_infiltration(model_record* rec, int s, double dt);
// Three-layer method.
int ml_infiltration(model_record* rec, double dt, int& first_bad);

}  // namespace green_ampt
