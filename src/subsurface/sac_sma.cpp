// One hourly step of the Sacramento soil-moisture accounting store: upper
// and lower zone evapotranspiration and tension/free water balancing, then
// percolation, interflow and base flow in increments of at most 5 mm.
#include <cmath>

#include "run/model_record.h"
#include "subsurface/subsurface.h"

void sac_sma_step(sacramento_state_record& s, double& et, double input, double& deep_recharge) {
  const double start = s.uztwc + s.uzfwc + s.lztwc + s.lzfsc + s.lzfpc;

  // Upper-zone evapotranspiration, tension water first.
  double e1 = et * s.uztwc / s.uztwm;
  double e2 = 0.0;
  s.uztwc -= e1;
  if (s.uztwc < 0.0) {
    e1 += s.uztwc;
    s.uztwc = 0.0;
    if (s.uzfwc < et - e1) {
      e2 = s.uzfwc;
      s.uzfwc = 0.0;
    } else {
      e2 = et - e1;
      s.uzfwc -= e2;
    }
  }
  // Free water refills a relatively drier tension store.
  if (s.uztwc / s.uztwm < s.uzfwc / s.uzfwm) {
    const double r = (s.uztwc + s.uzfwc) / (s.uztwm + s.uzfwm);
    s.uztwc = r * s.uztwm;
    s.uzfwc = r * s.uzfwm;
  }
  const double rl = (s.lztwc + s.lzfsc + s.lzfpc - s.saved) / (s.lztwm + s.lzfsm + s.lzfpm - s.saved);
  if (s.lztwc / s.lztwm < rl) {
    const double d = (rl - s.lztwc / s.lztwm) * s.lztwm;
    s.lztwc += d;
    s.lzfsc -= d;
    if (s.lzfsc < 0.0) {
      s.lzfpc += s.lzfsc;
      s.lzfsc = 0.0;
    }
  }

  double twx = input - (s.uztwm - s.uztwc);
  if (twx < 0.0) {
    s.uztwc += input;
    twx = 0.0;
  } else {
    s.uztwc = s.uztwm;
  }

  const int n = static_cast<int>((s.uzfwc + twx) / 5.0 + 1.00001);
  const double dinc = 1.0 / n;
  const double pinc = twx / n;
  const double duz = 1.0 - std::pow(1.0 - s.uzk, dinc);
  const double dlzp = 1.0 - std::pow(1.0 - s.lzpk, dinc);
  const double dlzs = 1.0 - std::pow(1.0 - s.lzsk, dinc);
  const double lower_capacity = s.lztwm + s.lzfsm + s.lzfpm;

  double baseflow = 0.0;
  double interflow = 0.0;
  double surface = 0.0;
  for (int i = 0; i < n; ++i) {
    const double from_secondary = dlzs * s.lzfsc;
    const double from_primary = dlzp * s.lzfpc;
    baseflow += from_secondary + from_primary;
    s.lzfpc -= from_primary;
    s.lzfsc -= from_secondary;
    if (pinc + s.uzfwc <= 0.01) {
      s.uzfwc += pinc;
      continue;
    }
    double defr = (s.lztwm - s.lztwc + s.lzfsm - s.lzfsc + s.lzfpm - s.lzfpc) / lower_capacity;
    if (defr < 0.0) defr = 0.0;  // round-off of a full lower zone
    double perc = s.pbase * dinc * (s.uzfwc / s.uzfwm) * (1.0 + s.zperc * std::pow(defr, s.rexp));
    // Percolation is limited by the free water there is and by the room left
    // in the lower zone; what does not fit stays in the upper free store.
    if (perc > s.uzfwc) perc = s.uzfwc;
    s.uzfwc -= perc;
    const double excess = s.lzfpc + s.lzfsc + s.lztwc + perc - s.lzfpm - s.lzfsm - s.lztwm;
    if (excess > 0.0) {
      perc -= excess;
      s.uzfwc += excess;
    }
    const double inter = duz * s.uzfwc;
    interflow += inter;
    s.uzfwc -= inter;

    const double pt = perc * (1.0 - s.pfree);
    double pf = 0.0;
    if (pt > s.lztwm - s.lztwc) {
      pf = pt - (s.lztwm - s.lztwc);
      s.lztwc = s.lztwm;
    } else {
      s.lztwc += pt;
    }
    pf += perc * s.pfree;
    if (pf > 0.0) {
      const double hpl = s.lzfpm / (s.lzfpm + s.lzfsm);
      const double room_primary = 1.0 - s.lzfpc / s.lzfpm;
      const double room_secondary = 1.0 - s.lzfsc / s.lzfsm;
      const double rooms = room_secondary + room_primary;
      // Both free stores full: the split its clip would leave sends all to the primary store.
      const double fracp = rooms == 0.0 ? 1.0 : 2.0 * hpl * room_primary / rooms;
      double ps = pf - fracp * pf;
      // A primary store with much more room than the supplementary one
      // draws on the supplementary water, but never past empty.
      if (s.lzfsc + ps < 0.0) ps = -s.lzfsc;
      s.lzfsc += ps;
      if (s.lzfsc > s.lzfsm) {
        ps -= s.lzfsc - s.lzfsm;
        s.lzfsc = s.lzfsm;
      }
      s.lzfpc += pf - ps;
    }
    if (pinc > 0.0) {
      if (pinc < s.uzfwm - s.uzfwc) {
        s.uzfwc += pinc;
      } else {
        surface += pinc - (s.uzfwm - s.uzfwc);
        s.uzfwc = s.uzfwm;
      }
    }
  }
  s.outflow = surface + baseflow + interflow;
  et = e1 + e2;
  deep_recharge = 0.0;
  s.sac_residual_mm +=
      start - (s.uztwc + s.uzfwc + s.lztwc + s.lzfsc + s.lzfpc) + input - et - s.outflow;
}
