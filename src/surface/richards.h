// Soil-water relations of the Richards soil columns, one node at a time:
// Brooks-Corey with a parabolic segment near saturation, and Haverkamp.
// Heads and lengths in cm, conductivities relative (0..1) or cm/h.
#pragma once

struct model_record;

// The column tables (width richards_max_nodes), root depths and solver work
// rows allocated, and every column filled from the soil table already read.
void build_richards_columns(model_record* rec);

namespace richards {

// Retention and conductivity parameters of one node.
struct node_soil {
  double theta_s = 0.0;
  double theta_r = 0.0;
  double lambda = 0.0;   // Brooks-Corey pore index
  double hb = 0.0;       // Brooks-Corey bubbling head, negative
  double theta_j = 0.0;  // junction of the Brooks-Corey curve and the parabolic segment
  double h_j = 0.0;
  double alpha = 0.0;  // Haverkamp retention
  double beta = 0.0;
  double A = 0.0;  // Haverkamp conductivity
  double B = 0.0;
};

// Junction point of the Brooks-Corey curve: Se_j = 2 / (2 + lambda), with
// h_j = hb Se_j^(-1/lambda), so that the curve and the parabola meet with
// equal content, slope and conductivity.
void brooks_corey_junction(double theta_s, double theta_r, double lambda, double hb,
                           double& theta_j, double& h_j);

double bc_theta(double h, const node_soil& s);
// Head of content theta; h_old when the content is at or below residual.
double bc_head(double theta, double h_old, const node_soil& s);
// Relative conductivity and moisture capacity (1/cm) at head h, content theta.
void bc_k_capacity(double h, double theta, const node_soil& s, double& k, double& cm);

double hav_theta(double h, const node_soil& s);
double hav_head(double theta, double h_old, const node_soil& s);
void hav_k_capacity(double h, const node_soil& s, double& k, double& cm);

// The parameters of node k of cell i from the column tables.
node_soil node_of(const model_record* rec, int i, int k);

}  // namespace richards
