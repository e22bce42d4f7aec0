// The shuffled complex evolution search: a uniform initial population in the
// parameter box, split into complexes that evolve by reflection, contraction
// and random points on sub-complexes chosen with a triangular probability,
// shuffled back together after every loop, until the budget of simulations is
// spent, the criterion stalls or the population shrinks into a small part of
// the box. The -c mode runs it with a calibration trial as criterion.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base.h"
#include "calibration/calibration.h"
#include "input/input.h"

namespace {

// Minimises the absolute value of a criterion over a box of parameters and, at the end, runs that
// search with model trials as the criterion. SCEUA owns the loop: it fills and sorts the
// population, lets evolve_complex improve each complex in turn, then sorts again, measures the
// spread and tests the stopping rules. Data moves from population to complex to sub-complex and
// back by copying, and the sorted order is what assigns points to complexes. Random numbers come
// from state kept in the sce_record, so the order of draws determines the result. run_sce must
// complete the setup and set the criterion before it calls SCEUA.
enum class draw_kind { uniform, gaussian };

// Work data of one search; points are rows of nopt + 1 values, row and value
// 0 unused.
struct sce_work {
  int nopt = 0;
  std::size_t stride = 0;
  // Points 1 to npt, ascending by criterion value after sort_points, so that row 1 is the best
  // one.
  std::vector<double> x;   // population points
  std::vector<double> xf;  // population criterion values
  std::vector<double> cx, cf;  // one complex
  std::vector<double> s, sf;   // one sub-complex
  // Kept ascending, so that the sub-complex copied through it is ordered best first like the
  // complex itself.
  std::vector<int> lcs;        // positions of the sub-complex in the complex
  std::vector<double> unit;    // 1 per parameter
  std::vector<double> bound;   // upper - lower
  // Relative to the bound range, because draw_point multiplies by that range again.
  std::vector<double> stdv;
  std::vector<double> snew, ce;
  std::vector<int> index;
  std::vector<double> sort_work;
  double running_min = 99999999.0;
  // Number that the next simulation gets in the log; the logging functions raise it by one per
  // simulation.
  int counter = 1;
  // The pointer goes stale when the vector is reassigned or swapped, as happens to the population
  // in drop_last_complex.
  double* row(std::vector<double>& v, int i) { return &v[static_cast<std::size_t>(i) * stride]; }
};

double uniform_draw(sce_record& sce) { return uniform_random(sce.random_seed, sce.random_table); }

// Polar method: a point drawn in the unit circle yields two normal values, one returned now and
// one kept for the next call. The kept value is part of the random state, so SCEUA clears
// gauss_kept along with the seed to make a search repeatable.
double gaussian_draw(sce_record& sce) {
  if (sce.gauss_kept) {
    sce.gauss_kept = 0;
    return sce.gauss_value;
  }
  double a = 0.0, b = 0.0, r = 0.0;
  do {
    a = 2.0 * uniform_draw(sce) - 1.0;
    b = 2.0 * uniform_draw(sce) - 1.0;
    // Points outside the circle are redrawn, and so is r = 0, for which the logarithm and the
    // division below have no finite value.
    r = a * a + b * b;
  } while (r >= 1.0 || r == 0.0);
  const double factor = std::sqrt(-2.0 * std::log(r) / r);
  sce.gauss_value = a * factor;
  sce.gauss_kept = 1;
  return b * factor;
}

// Tests parameters 1 to upto, so that draw_point can check a point while its later values are not
// yet set. The bounds themselves count as inside.
bool inside(const sce_record& sce, const double* x, int upto) {
  for (int j = 1; j <= upto; ++j)
    if (x[j] < sce.lower[j] || x[j] > sce.upper[j]) return false;
  return true;
}

void draw_point(sce_record& sce, draw_kind kind, const double* xi, const double* std_dev,
                double* x) {
  const int n = sce.nopt;
  do {
    for (int j = 1; j <= n; ++j) {
      do {
        const double u = kind == draw_kind::uniform ? uniform_draw(sce) : gaussian_draw(sce);
        // With xi = lower and std_dev = 1 a uniform draw covers the box: bounds 10 and 30 with u =
        // 0.25 give 15. With the best point and stdv a Gaussian draw scatters around that point,
        // stdv being a fraction of the range. A value out of bounds is drawn again, not clipped,
        // so points do not pile up on the bounds.
        x[j] = xi[j] + std_dev[j] * u * (sce.upper[j] - sce.lower[j]);
      } while (!inside(sce, x, j));
    }
  } while (!inside(sce, x, n));
}

// Index heapsort of f[1..n] ascending.
void index_sort(int n, const double* f, int* index) {
  for (int j = 1; j <= n; ++j) index[j] = j;
  if (n < 2) return;
  int l = (n >> 1) + 1;
  int ir = n;
  for (;;) {
    int indxt = 0;
    double q = 0.0;
    if (l > 1) {
      indxt = index[--l];
      q = f[indxt];
    } else {
      indxt = index[ir];
      q = f[indxt];
      index[ir] = index[1];
      if (--ir == 1) {
        index[1] = indxt;
        return;
      }
    }
    int i = l;
    int j = l + l;
    // Sifts q down: the larger child moves up until q is not smaller than it, and setting j past
    // ir ends the loop.
    while (j <= ir) {
      if (j < ir && f[index[j]] < f[index[j + 1]]) ++j;
      if (q < f[index[j]]) {
        index[i] = index[j];
        i = j;
        j <<= 1;
      } else {
        j = ir + 1;
      }
    }
    index[i] = indxt;
  }
}

// Heapsort of the integers v[1..n] ascending.
void int_sort(int n, int* v) {
  if (n < 2) return;
  int l = (n >> 1) + 1;
  int ir = n;
  for (;;) {
    int rv = 0;
    if (l > 1) {
      rv = v[--l];
    } else {
      rv = v[ir];
      v[ir] = v[1];
      if (--ir == 1) {
        v[1] = rv;
        return;
      }
    }
    int i = l;
    int j = l + l;
    while (j <= ir) {
      if (j < ir && v[j] < v[j + 1]) ++j;
      if (rv < v[j]) {
        v[i] = v[j];
        i = j;
        j <<= 1;
      } else {
        j = ir + 1;
      }
    }
    v[i] = rv;
  }
}

// Sorts n points (rows of pts) and their values by value, ascending.
void sort_points(sce_work& w, int n, std::vector<double>& f, std::vector<double>& pts) {
  // w.index is sized for the first population, which is at least as large as one complex, so the
  // same array serves both kinds of sort.
  index_sort(n, f.data(), w.index.data());
  // Rows are gathered in a second buffer and copied back, since moving them in place would
  // overwrite rows still to be read.
  w.sort_work.assign(static_cast<std::size_t>(n + 1) * w.stride, 0.0);
  std::vector<double> fw(static_cast<std::size_t>(n) + 1, 0.0);
  for (int i = 1; i <= n; ++i) {
    fw[i] = f[w.index[i]];
    const double* src = w.row(pts, w.index[i]);
    double* dst = w.row(w.sort_work, i);
    for (int j = 1; j <= w.nopt; ++j) dst[j] = src[j];
  }
  for (int i = 1; i <= n; ++i) {
    f[i] = fw[i];
    const double* src = w.row(w.sort_work, i);
    double* dst = w.row(pts, i);
    for (int j = 1; j <= w.nopt; ++j) dst[j] = src[j];
  }
}

// Spread of the population: stdv per parameter relative to its bound range,
// and gnrng, the geometric mean of the spans relative to the ranges.
double population_stats(sce_record& sce, sce_work& w, int npt, int& converged) {
  const int n = sce.nopt;
  sce.xmax.assign(static_cast<std::size_t>(n) + 1, 0.0);
  sce.xmin.assign(static_cast<std::size_t>(n) + 1, 0.0);
  sce.xmean.assign(static_cast<std::size_t>(n) + 1, 0.0);
  double gsum = 0.0;
  for (int j = 1; j <= n; ++j) {
    double xmax = -1e20, xmin = 1e20, sum = 0.0, squares = 0.0;
    for (int i = 1; i <= npt; ++i) {
      const double v = w.row(w.x, i)[j];
      xmax = std::fmax(xmax, v);
      xmin = std::fmin(xmin, v);
      sum += v;
      squares += v * v;
    }
    const double mean = sum / npt;
    double variance = squares / npt - mean * mean;
    // Rounding can make the difference of squares zero or slightly negative. The floor keeps the
    // square root valid and stdv above zero, so Gaussian draws still move away from their centre.
    if (variance <= 1e-20) variance = 1e-20;
    sce.xmax[j] = xmax;
    sce.xmin[j] = xmin;
    sce.xmean[j] = mean;
    w.stdv[j] = std::sqrt(variance) / w.bound[j];
    // Logs are summed to get a geometric mean, and 1e-20 keeps a span of zero finite. Spans of 0.1
    // and 0.001 of the range give 0.01, not yet converged. One collapsed parameter can be enough,
    // though: with two parameters, spans of 0.5 and 0 give about 7e-11, below the limit of 0.001.
    gsum += std::log((xmax - xmin) / w.bound[j] + 1e-20);
  }
  const double gnrng = std::exp(gsum / n);
  converged = gnrng <= 0.001 ? 1 : 0;
  return gnrng;
}

double criterion_of(sce_record& sce, const double* x) { return std::fabs(sce.criterion(x, sce.nopt)); }

void note_simulation(sce_record& sce, sce_work& w, const double* x, double f) {
  // The minimum is updated before logging, so the line of an improving simulation already shows
  // its own value.
  if (f < w.running_min) w.running_min = f;
  sce_log_simulation(w.counter, sce, x, f, w.running_min);
}

// Competitive evolution of one sub-complex of nps points, best first: its
// worst point replaced by a reflection, a contraction or a random point.
void evolve_subcomplex(sce_record& sce, sce_work& w, int nps) {
  const int n = sce.nopt;
  const double* sb = w.row(w.s, 1);
  double* sw = w.row(w.s, nps);
  const double fw = w.sf[nps];
  for (int j = 1; j <= n; ++j) {
    double sum = 0.0;
    // The worst point is left out of the centroid, as it is the one to be moved across it.
    for (int i = 1; i < nps; ++i) sum += w.row(w.s, i)[j];
    w.ce[j] = sum / (nps - 1);
  }
  double* snew = w.snew.data();
  // Mirrors the worst point through the centroid: centroid 4 and worst 7 give 1. If the mirrored
  // point leaves the box, a Gaussian draw around the best point takes its place before a
  // simulation is spent.
  for (int j = 1; j <= n; ++j) snew[j] = 2.0 * w.ce[j] - sw[j];
  if (!inside(sce, snew, n)) draw_point(sce, draw_kind::gaussian, sb, w.stdv.data(), snew);
  double fnew = criterion_of(sce, snew);
  note_simulation(sce, w, snew, fnew);
  if (fnew > fw) {
    // Halfway between centroid and worst point, 5.5 for 4 and 7. Both ends lie in the box, so no
    // bounds check is needed. sw must still hold the old point here, which is why it is
    // overwritten at the end.
    for (int j = 1; j <= n; ++j) snew[j] = w.ce[j] - 0.5 * (w.ce[j] - sw[j]);
    fnew = criterion_of(sce, snew);
    note_simulation(sce, w, snew, fnew);
    if (fnew > fw) {
      draw_point(sce, draw_kind::gaussian, sb, w.stdv.data(), snew);
      fnew = criterion_of(sce, snew);
      note_simulation(sce, w, snew, fnew);
    }
  }
  // The last candidate is taken whatever its value: after two failed steps the random point
  // replaces the worst one even if it is worse, which keeps the sub-complex from getting stuck.
  for (int j = 1; j <= n; ++j) sw[j] = snew[j];
  w.sf[nps] = fnew;
}

void evolve_complex(sce_record& sce, sce_work& w, int igs) {
  const int n = sce.nopt, ngs = sce.ngs, npg = sce.npg, nps = sce.nps;
  for (int k = 1; k <= npg; ++k) {
    // Deals the sorted population out like cards: with ngs = 3, complex 2 gets points 2, 5, 8 and
    // so on. Each complex receives good and poor points and starts out sorted, and the same
    // formula puts the points back at the end.
    const int p = igs + ngs * (k - 1);
    w.cf[k] = w.xf[p];
    const double* src = w.row(w.x, p);
    double* dst = w.row(w.cx, k);
    for (int j = 1; j <= n; ++j) dst[j] = src[j];
  }
  for (int loop = 0; loop < sce.nspl; ++loop) {
    if (nps == npg) {
      for (int k = 1; k <= nps; ++k) w.lcs[k] = k;
    } else {
      // Inverts a triangular distribution in which better ranks are likelier. For npg = 5, g is
      // 5.5 and span 30: u = 0 gives position 1, u = 0.5 gives 1 + int(5.5 - 3.905) = 2, and u =
      // 0.95 gives 5. Rank 1 has probability 1/3 and rank 5 has 1/15.
      const double g = npg + 0.5;
      const double span = static_cast<double>(npg) * (npg + 1);
      auto position = [&]() {
        return 1 + static_cast<int>(g - std::sqrt(g * g - span * uniform_draw(sce)));
      };
      w.lcs[1] = position();
      for (int k = 2; k <= nps; ++k) {
        int lpos = 0;
        bool taken = true;
        while (taken) {
          lpos = position();
          taken = false;
          // A position already chosen is drawn again, so that a point does not enter the
          // sub-complex twice.
          for (int m = 1; m < k; ++m)
            if (w.lcs[m] == lpos) taken = true;
        }
        w.lcs[k] = lpos;
      }
      // The complex is sorted by value, so ascending positions make row 1 of the sub-complex its
      // best point and row nps its worst, as evolve_subcomplex needs.
      int_sort(nps, w.lcs.data());
    }
    for (int k = 1; k <= nps; ++k) {
      w.sf[k] = w.cf[w.lcs[k]];
      const double* src = w.row(w.cx, w.lcs[k]);
      double* dst = w.row(w.s, k);
      for (int j = 1; j <= n; ++j) dst[j] = src[j];
    }
    evolve_subcomplex(sce, w, nps);
    for (int k = 1; k <= nps; ++k) {
      w.cf[w.lcs[k]] = w.sf[k];
      const double* src = w.row(w.s, k);
      double* dst = w.row(w.cx, w.lcs[k]);
      for (int j = 1; j <= n; ++j) dst[j] = src[j];
    }
    // Sorting after every step keeps position equal to rank, on which the next choice of a
    // sub-complex relies.
    sort_points(w, npg, w.cf, w.cx);
  }
  for (int k = 1; k <= npg; ++k) {
    const int p = igs + ngs * (k - 1);
    w.xf[p] = w.cf[k];
    const double* src = w.row(w.cx, k);
    double* dst = w.row(w.x, p);
    for (int j = 1; j <= n; ++j) dst[j] = src[j];
  }
}

// The population from ngs1 complexes rearranged for ngs1 - 1: the points of the
// last complex dropped.
void drop_last_complex(sce_work& w, int npg, int ngs1) {
  const int ngs2 = ngs1 - 1;
  std::vector<double> x(w.x.size(), 0.0);
  std::vector<double> f(w.xf.size(), 0.0);
  for (int igs = 1; igs <= ngs2; ++igs) {
    for (int ipg = 1; ipg <= npg; ++ipg) {
      const int to = (ipg - 1) * ngs2 + igs;
      const int from = (ipg - 1) * ngs1 + igs;
      f[to] = w.xf[from];
      const double* src = w.row(w.x, from);
      double* dst = &x[static_cast<std::size_t>(to) * w.stride];
      for (int j = 1; j <= w.nopt; ++j) dst[j] = src[j];
    }
  }
  w.x.swap(x);
  w.xf.swap(f);
}

// The search seed: |iseed| reduced modulo 2^31 - 1 in 64 bits, 0 becoming 1,
// so that every seed starts a generator that does not stick at 0.
int start_seed(int iseed) {
  // Widened before the sign change, because the negative of the smallest int does not fit in an
  // int. Seeds 5 and -5 both give -5.
  long long s = iseed < 0 ? -static_cast<long long>(iseed) : static_cast<long long>(iseed);
  s %= 2147483647LL;
  if (s == 0) s = 1;
  return -static_cast<int>(s);
}

}  // namespace

// Returns the simulation counter, or -1 when the setup is not complete, no criterion is set or
// maxn is below the size of the first population. On success sce.best holds the best point, and
// sce.ngs may be lower than at the start.
int SCEUA(sce_record& sce) {
  if (!sce.setup_complete || !sce.criterion) {
    std::printf("Error: unable to successufully setup SCE-UA. Unable to run.\n");
    std::fflush(stdout);
    return -1;
  }
  FILE* out = sce.output.stream;
  std::printf(" ENTER THE SCEUA SUBROUTINE --- \n");
  std::fputs("ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n", out);
  const int nopt = sce.nopt;
  const int nprint = nopt < 8 ? nopt : 8;
  sce.random_seed = start_seed(sce.iseed);
  sce.random_table = random_state();
  sce.gauss_kept = 0;
  sce.gauss_value = 0.0;
  std::printf(" ***  Evolution Loop Number %d\n", 0);
  std::fflush(stdout);
  // The first population is simulated in full before the budget is tested again, hence the refusal
  // of a smaller maxn.
  int npt = sce.ngs * sce.npg;
  if (sce.maxn < npt) {
    std::printf("Error: maximum number of function calls is less than the number of points in "
                "the initial population\n");
    std::printf("Increase the number of function calls to at least %d\n", npt);
    std::fflush(stdout);
    return -1;
  }

  sce_work w;
  w.nopt = nopt;
  w.stride = static_cast<std::size_t>(nopt) + 1;
  const std::size_t n1 = w.stride;
  // Sized once for the first population; it can just shrink later, so these arrays stay large
  // enough for the whole search.
  w.x.assign(static_cast<std::size_t>(npt + 1) * n1, 0.0);
  w.xf.assign(static_cast<std::size_t>(npt) + 1, 0.0);
  w.cx.assign(static_cast<std::size_t>(sce.npg + 1) * n1, 0.0);
  w.cf.assign(static_cast<std::size_t>(sce.npg) + 1, 0.0);
  w.s.assign(static_cast<std::size_t>(sce.nps + 1) * n1, 0.0);
  w.sf.assign(static_cast<std::size_t>(sce.nps) + 1, 0.0);
  w.lcs.assign(static_cast<std::size_t>(sce.nps) + 1, 0);
  w.unit.assign(n1, 1.0);
  w.bound.assign(n1, 0.0);
  w.stdv.assign(n1, 0.0);
  w.snew.assign(n1, 0.0);
  w.ce.assign(n1, 0.0);
  w.index.assign(static_cast<std::size_t>(npt) + 1, 0);
  for (int j = 1; j <= nopt; ++j) w.bound[j] = sce.upper[j] - sce.lower[j];

  for (int i = 1; i <= npt; ++i) {
    double* p = w.row(w.x, i);
    // The given initial point takes slot 1 of the population; it gets no other privilege and is
    // sorted with the random points.
    if (i == 1 && sce.iniflg == 1) {
      for (int j = 1; j <= nopt; ++j) p[j] = sce.initial[j];
    } else {
      draw_point(sce, draw_kind::uniform, sce.lower.data(), w.unit.data(), p);
    }
    w.xf[i] = criterion_of(sce, p);
  }
  sce_log_population(sce, w.running_min, npt, nopt, w.xf, w.x, w.counter);

  // Captures npt by reference, so it works on the smaller population once a complex has been
  // dropped. Sorting must come first, as sce.best is read from row 1.
  auto sort_and_measure = [&](int& converged) {
    sort_points(w, npt, w.xf, w.x);
    const double* b = w.row(w.x, 1);
    for (int j = 1; j <= nopt; ++j) sce.best[j] = b[j];
    return population_stats(sce, w, npt, converged);
  };
  int converged = 0;
  double gnrng = sort_and_measure(converged);
  double bestf = w.xf[1];
  double worstf = w.xf[npt];
  // Best values of the latest loops: slot 20 is the current one, and older ones move down by one
  // slot per loop.
  double criter[21] = {};
  int nloop = 0;
  // The budget is tested between loops, not inside them, so a loop that has begun runs all its
  // complexes and the counter can end above maxn.
  while (!converged && w.counter < sce.maxn) {
    ++nloop;
    std::printf(" ***  Evolution Loop Number %d\n", nloop);
    std::fflush(stdout);
    for (int igs = 1; igs <= sce.ngs; ++igs) evolve_complex(sce, w, igs);
    gnrng = sort_and_measure(converged);
    bestf = w.xf[1];
    worstf = w.xf[npt];

    std::fprintf(out, "%5d %5d   %5d %10.3lf %10.3lf %10.3lf\n", nloop, w.counter, sce.ngs, bestf,
                 worstf, gnrng);
    for (int j = 1; j <= nprint; ++j) std::fprintf(out, "%10.3lf ", sce.best[j]);
    std::fputs("\n", out);
    if (nopt >= 9) {
      for (int j = 9; j <= nopt; ++j) std::fprintf(out, "%10.3lf ", sce.best[j]);
      std::fputs("\n", out);
    }
    if (sce.iprint == 1) {
      std::fprintf(out, " POPULATION AT LOOP %d\n", nloop);
      for (int i = 1; i <= npt; ++i) {
        const double* p = w.row(w.x, i);
        std::fprintf(out, "%10.5lf ", w.xf[i]);
        for (int j = 1; j <= nprint; ++j) std::fprintf(out, "%10.5lf ", p[j]);
        std::fputs("\n", out);
        for (int j = 9; j <= nopt; ++j) std::fprintf(out, "%10.3lf ", p[j]);
      }
    }
    std::fflush(out);

    if (w.counter >= sce.maxn) {
      std::printf(" *** OPTIMIZATION SEARCH TERMINATED BECAUSE THE LIMIT ON THE\n");
      std::printf(" MAXIMUM NUMBER OF TRIALS %d EXCEEDED.  SEARCH WAS STOPPED AT\n", sce.maxn);
      std::printf(" SUB-COMPLEX %d OF COMPLEX %d IN SHUFFLING LOOP %d ***\n", 0, sce.ngs + 1,
                  nloop);
      std::fflush(stdout);
      break;
    }
    criter[20] = bestf;
    if (nloop >= sce.kstop + 1) {
      // Looks back kstop loops: with kstop = 5 the first test comes in loop 6, where slot 15 holds
      // the best value of loop 1. sce_check_controls keeps kstop below 20, so the index stays at 1
      // or higher.
      const double a = criter[20 - sce.kstop];
      const double denom = 0.5 * std::fabs(a + criter[20]);
      // Change relative to the mean of both values: 10 falling to 9.8 gives 0.2 / 9.9, about
      // 0.020. pcento is compared as a fraction, so 0.01 stands for one percent.
      const double change = std::fabs(a - criter[20]) / denom;
      if (change < sce.pcento) {
        std::fprintf(out, " *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT\n");
        std::fprintf(out, " CHANGED %5.2lf PERCENT IN %5d SHUFFLING LOOPS ***\n",
                     sce.pcento * 100.0, sce.kstop);
        break;
      }
    }
    for (int l = 1; l <= 19; ++l) criter[l] = criter[l + 1];
    if (converged) {
      std::fprintf(out,
                   " *** OPTIMIZATION TERMINATED BECAUSE THE POPULATION HAS CONVERGED INTO\n");
      std::fprintf(out, "    %5.2lf PERCENT OF THE FEASIBLE SPACE ***\n", gnrng * 100.0);
      break;
    }
    // Comes after all stopping tests, so the reduced population is used just when another loop
    // follows. npt has to change together with ngs, because the next sort runs over npt points.
    if (sce.ngs > sce.mings) {
      drop_last_complex(w, sce.npg, sce.ngs);
      sce.ngs -= 1;
      npt = sce.npg * sce.ngs;
    }
  }
  std::fputs(" *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***\n", out);
  std::fprintf(out, "%lf ", bestf);
  for (int j = 1; j <= nopt; ++j) std::fprintf(out, "%le ", sce.best[j]);
  std::fputs("\n", out);
  std::fflush(out);
  return w.counter;
}

// Returns 0 after a finished search and 1 on failure. All inputs are checked before the criterion
// is set, since each evaluation of it is a trial of its own.
int run_sce(const char* input_path) {
  sce_record sce;
  sce_setup(input_path, sce, "sce_output.out");
  if (!sce.setup_complete) {
    std::printf("Error: unable to successufully setup SCE-UA. Unable to run.\n");
    std::printf("Error: unable to successfully run the SCE method\n");
    std::fflush(stdout);
    return 1;
  }
  if (sce_read_observations(sce) != 1) {
    std::printf("Error: unable to open the observation file for reading or problem while reading "
                "it.\nAttempted to read file: %s\n",
                sce.observation_file.c_str());
    std::fflush(stdout);
    return 1;
  }
  // A list that cannot take the parameter values would make every trial a
  // refused one: the search stops before its first trial.
  std::vector<replace_pair> pairs;
  if (read_replace_list(sce.list_file, pairs) != 0) {
    std::printf("Error: unable to read the replacement list %s; no trial is run.\n",
                sce.list_file.c_str());
    std::fflush(stdout);
    return 1;
  }
  // Fewer keys than parameters are accepted; more are refused, as there would be no value for the
  // surplus keys. The pairs serve this check alone, and the trials are given the list file's name.
  if (static_cast<int>(pairs.size()) > sce.nopt) {
    std::printf("Error: the replacement list %s holds %d keys for %d parameters; no trial is run.\n",
                sce.list_file.c_str(), static_cast<int>(pairs.size()), sce.nopt);
    std::fflush(stdout);
    return 1;
  }
  // The lambda refers to the record that stores it, so sce must stay in place while the criterion
  // is in use; a copy would still point to this one.
  sce.criterion = [&sce](const double* x, int n) {
    const double cost = run_calib_trial(sce.list_file, sce.project_file, x, sce.objective, n, "temp");
    // Runs after the cost has been obtained and before the next trial starts.
    finish_calib_trial(sce.objective, process_info.process_number);
    return cost;
  };
  const int counter = SCEUA(sce);
  if (counter <= 0) {
    std::printf("Error: unable to successfully run the SCE method\n");
    std::fflush(stdout);
    return 1;
  }
  std::printf("The best results of the SCE calibration after %d runs:\n", counter);
  file_handle best;
  // If the file cannot be opened, the results still go to standard output and the run counts as
  // successful.
  const bool open = file_open("w", best, "sce_best.out");
  if (open) std::fprintf(best.stream, "The best results of the SCE calibration %d runs:\n", counter);
  for (int j = 1; j <= sce.nopt; ++j) {
    std::printf("%le\n", sce.best[j]);
    if (open) std::fprintf(best.stream, "%le\n", sce.best[j]);
  }
  if (open) file_close(best);
  std::fflush(stdout);
  return 0;
}
