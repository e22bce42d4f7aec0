// Working state of the storm-drain network solver, kept for the whole run.
#pragma once

#include <vector>

struct superlink_solver_state {
  int started = 0;  // the first call has set the network up
  int rows = 0;     // node rows per superlink (largest pipe count plus 2)
  std::vector<int> numnodes;                      // [l] pipes the solver works on
  std::vector<double> us_invert, ds_invert;       // [l] inverts of the two end nodes
  std::vector<double> Qu, Qd;                     // [l] end flows
  std::vector<double> loss_share;                 // [k][l] local-loss share of a piece of an input pipe
  std::vector<double> Q, A, wet_per, top_width, hyd_R, l_veloc, n_veloc;  // [k][l]
  std::vector<double> a, b, c, P, Dn, E, T, U, V, W, O, X, Y, Z;          // [k][l]
  std::vector<double> lam_u, mu_u, kap_u, lam_d, mu_d, kap_d;             // [l]
  std::vector<double> al_u, be_u, ch_u, al_d, be_d, ch_d;                 // [l]
  std::vector<double> H_fix;                      // [j]
  std::vector<double> F, B;                       // junction matrix (row major, 1-based) and right side
  std::vector<int> indx;                          // row permutation of the decomposition
  std::vector<double> h_start, vol_start;         // [k][l] node depths and pipe volumes at the start of a call
  std::vector<double> sec_width;                  // [k][l] pipe volume change over mean-depth change since the call began
  std::vector<double> end_share_u, end_share_d;   // [l] volume change the end nodes hand their superjunctions
  std::vector<double> H_start;                    // [j] heads at the start of a call
  std::vector<int> held_u, held_d;                // [l] the end's flow is held to what its junction can give
  std::vector<double> Q_held_u, Q_held_d;         // [l] the held end flows, m3/s
  std::vector<int> held_inner;                    // [k][l] an inner pipe's flow is held to what its node can give
  std::vector<double> Q_held_inner;               // [k][l] the held inner pipe flows, m3/s
  std::vector<double> node_short;                 // [k][l] water a node gave beyond what it held, m3/s
  std::vector<double> row_area, row_stored;       // [j] storage area and stored change of a junction's equation
  int last_passes = 0;                            // solutions of the junction system in the last call
  long long passes = 0;                           // solutions of the junction system in the run
  double lu_seconds = 0.0;                        // time spent decomposing and solving the junction matrix
  double& at(std::vector<double>& v, int k, int l) { return v[static_cast<size_t>(l) * rows + k]; }
  int& at(std::vector<int>& v, int k, int l) { return v[static_cast<size_t>(l) * rows + k]; }
};
