// Dense linear algebra on 1-based matrices for the estimation toolbox (normal
// equations, covariances, eigen-analysis of parameter correlation) and the
// storm-drain network solver, with the uniform generator of the global search.
#include "base/matrix.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "base/status.h"

namespace {

// Stands in for a pivot that comes out exactly zero in lu_decompose, so the divisions by it stay
// finite; singular is not set in that case.
constexpr double tiny_pivot = 1.0e-20;

// A scratch vector 0..n; null after its message when it cannot be had.
std::unique_ptr<double[]> dvector(int n) {
  // One element more than n, because callers index from 1 and leave element 0 unused; the trailing
  // () zeroes the array.
  std::unique_ptr<double[]> v(
      new (std::nothrow) double[static_cast<std::size_t>(n < 0 ? 0 : n) + 1]());
  if (!v) numerical_error("allocation failure in dvector()");
  return v;
}

std::unique_ptr<int[]> ivector(int n) {
  std::unique_ptr<int[]> v(new (std::nothrow) int[static_cast<std::size_t>(n < 0 ? 0 : n) + 1]());
  if (!v) numerical_error("allocation failure in ivector()");
  return v;
}

}  // namespace

// Does not end the program: it records the fatal status and gives 1, so a caller can report and
// pass the failure up in a single return.
int numerical_error(const char* message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message);
  std::fprintf(stderr, "...now exiting to system...\n");
  status.code = 4000;
  status.fatal = 1;
  return 1;
}

// Storage runs from index 0 even when the lower limits are 1: matrix(1, 3, 1, 4) takes 4 x 5 = 20
// doubles. The cells are not initialised, so callers must fill them before reading.
double** matrix(int nrl, int nrh, int ncl, int nch) {
  if (nrl < 0 || nrl > 1 || ncl < 0 || ncl > 1 || nrh < nrl - 1 || nch < ncl - 1) {
    numerical_error("bad limits in matrix()");
    return nullptr;
  }
  const std::size_t rows = static_cast<std::size_t>(nrh) + 1;
  const std::size_t cols = static_cast<std::size_t>(nch) + 1;
  double** m = new (std::nothrow) double*[rows];
  if (m == nullptr) {
    numerical_error("allocation failure 1 in matrix()");
    return nullptr;
  }
  double* block = new (std::nothrow) double[rows * cols];
  if (block == nullptr) {
    delete[] m;
    numerical_error("allocation failure 2 in matrix()");
    return nullptr;
  }
  // The rows share one block, with m[0] at its start; free_matrix relies on that to release it, so
  // row pointers must not be reordered.
  for (std::size_t i = 0; i < rows; ++i) m[i] = block + i * cols;
  return m;
}

double** matrix(int rows, int cols) { return matrix(1, rows, 1, cols); }

// Nulls the caller's pointer, which makes a second call on it do nothing.
void free_matrix(double**& m) {
  if (m == nullptr) return;
  delete[] m[0];
  delete[] m;
  m = nullptr;
}

// The result is a_rows by b_cols and must be a separate matrix from a and b, whose elements are
// still being read while m is written. On a size mismatch m is left untouched.
int dmmult(double** a, int a_rows, int a_cols, double** b, int b_rows, int b_cols, double** m) {
  if (a_cols != b_rows) {
    std::fprintf(stderr, "a_cols <> b_rows (%d,%d): dmmult\n", a_cols, b_rows);
    status.code = 4000;
    status.fatal = 1;
    return 1;
  }
  for (int i = 1; i <= a_rows; ++i)
    for (int j = 1; j <= b_cols; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= a_cols; ++k) sum += a[i][k] * b[k][j];
      m[i][j] = sum;
    }
  return 0;
}

// y must not share storage with x, since each row reads the whole of x.
void matrix_times_vector(double** a, int rows, int cols, const double* x, double* y) {
  for (int i = 1; i <= rows; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= cols; ++j) sum += a[i][j] * x[j];
    y[i] = sum;
  }
}

// b needs cols rows and rows columns, and must not be a: writing b[j][i] would destroy elements
// not yet copied.
void matrix_transpose(double** a, int rows, int cols, double** b) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) b[j][i] = a[i][j];
}

// Each element depends only on the one in the same place, so b may be a itself.
void matrix_scale(double** a, int rows, int cols, double s, double** b) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) b[i][j] = s * a[i][j];
}

void matrix_add(double** a, double** b, int rows, int cols, double** s) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) s[i][j] = a[i][j] + b[i][j];
}

// Reads the diagonal and upper triangle of the symmetric matrix and leaves them intact; the factor
// L goes below the diagonal and its diagonal into p. For rows (4, 2) and (2, 5): p[1] = 2, a[2][1]
// = 2 / 2 = 1, p[2] = sqrt(5 - 1) = 2.
int choldc(double** a, int n, double* p) {
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      double sum = a[i][j];
      for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * a[j][k];
      if (i == j) {
        // Written as a negation so that a NaN is refused along with zero and negative values.
        if (!(sum > 0.0)) return numerical_error("choldc failed");
        p[i] = std::sqrt(sum);
      } else {
        a[j][i] = sum / p[i];
      }
    }
  return 0;
}

// Needs a and p as choldc left them. The first pass solves with L, the second with its transpose,
// using x for the intermediate result. With the factor above and b = (8, 12), the first pass gives
// (4, 4) and the second x = (1, 2).
void cholesky_solve(double** a, int n, const double* p, const double* b, double* x) {
  for (int i = 1; i <= n; ++i) {
    double sum = b[i];
    for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * x[k];
    x[i] = sum / p[i];
  }
  for (int i = n; i >= 1; --i) {
    double sum = x[i];
    for (int k = i + 1; k <= n; ++k) sum -= a[k][i] * x[k];
    x[i] = sum / p[i];
  }
}

// Replaces a by its two triangular factors, the unit diagonal of the lower one not being stored;
// indx records the row exchanges and parity flips sign with each. A result of 1 means no memory,
// while an all-zero row gives 0 with singular set, so callers must test both.
int lu_decompose(double** a, int n, int* indx, double& parity, int& singular) {
  singular = 0;
  std::unique_ptr<double[]> scale = dvector(n);
  if (!scale) return 1;
  parity = 1.0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    if (big == 0.0) {
      singular = 1;
      return 0;
    }
    // Pivots are compared relative to the largest element of their row, so multiplying a whole
    // equation by a constant does not favour it.
    scale[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double candidate = scale[i] * std::fabs(sum);
      if (candidate >= big) {
        big = candidate;
        imax = i;
      }
    }
    if (j != imax) {
      // Whole rows are exchanged, including the multipliers already stored to the left, and by
      // value so that the row pointers keep their order.
      for (int k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      parity = -parity;
      // Row j is finished, so only the scale of the row moved down to imax is still needed.
      scale[imax] = scale[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = tiny_pivot;
    if (j != n) {
      const double inverse = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= inverse;
    }
  }
  return 0;
}

// Takes the factors and indx from lu_decompose and overwrites b with the solution; a and indx are
// unchanged, so further right-hand sides can follow.
void lu_back_substitute(double** a, int n, const int* indx, double* b) {
  int first = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    // Applies the recorded row exchange while substituting forward, in the same order as the
    // factorisation made it.
    b[ip] = b[i];
    if (first != 0) {
      for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      // Leading zeros of b contribute nothing, so the sums start at the first nonzero element;
      // this shortens the work for the unit vectors of matrix_inverse.
      first = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

// Solves for one unit vector per column of y. a is destroyed, and y must be separate because the
// factors in a serve every column. When singular is set, the result is 0 and y is not written.
int matrix_inverse(double** a, int n, double** y, int& singular) {
  std::unique_ptr<int[]> indx = ivector(n);
  std::unique_ptr<double[]> col = dvector(n);
  if (!indx || !col) return 1;
  double parity = 1.0;
  if (lu_decompose(a, n, indx.get(), parity, singular) != 0) return 1;
  if (singular != 0) return 0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) col[i] = 0.0;
    col[j] = 1.0;
    lu_back_substitute(a, n, indx.get(), col.get());
    for (int i = 1; i <= n; ++i) y[i][j] = col[i];
  }
  return 0;
}

// a is overwritten by its factors, while b is copied and kept. If a has an all-zero row, x keeps
// its earlier values and the result is still 0.
int solve_3x3(double** a, const double* b, double* x) {
  int indx[4] = {};
  double work[4] = {0.0, b[1], b[2], b[3]};
  double parity = 1.0;
  int singular = 0;
  if (lu_decompose(a, 3, indx, parity, singular) != 0) return 1;
  if (singular != 0) return 0;
  lu_back_substitute(a, 3, indx, work);
  for (int i = 1; i <= 3; ++i) x[i] = work[i];
  return 0;
}

namespace {

// Equal to c * g - s * h and s * g + c * h, because 1 - s * tau = c; this form adds a small
// correction to the old value and so loses less to rounding.
void rotate(double** a, int i, int j, int k, int l, double s, double tau) {
  const double g = a[i][j];
  const double h = a[k][l];
  a[i][j] = g - s * (h + g * tau);
  a[k][l] = h + s * (g - h * tau);
}

}  // namespace

// Only elements above the diagonal of a are changed. Eigenvalues end in d and their vectors in the
// columns of v, in no particular order until sort_eigen_pairs is called.
int jacobi(double** a, int n, double* d, double** v, int& rotations) {
  std::unique_ptr<double[]> b = dvector(n);
  std::unique_ptr<double[]> z = dvector(n);
  if (!b || !z) return 1;
  for (int ip = 1; ip <= n; ++ip) {
    for (int iq = 1; iq <= n; ++iq) v[ip][iq] = 0.0;
    v[ip][ip] = 1.0;
    b[ip] = d[ip] = a[ip][ip];
    z[ip] = 0.0;
  }
  rotations = 0;
  for (int sweep = 1; sweep <= 50; ++sweep) {
    double off = 0.0;
    for (int ip = 1; ip < n; ++ip)
      for (int iq = ip + 1; iq <= n; ++iq) off += std::fabs(a[ip][iq]);
    if (off == 0.0) return 0;
    // The first three sweeps skip small elements: with n = 4 and off = 8 the limit is 0.2 * 8 / 16
    // = 0.1.
    const double threshold = sweep < 4 ? 0.2 * off / (static_cast<double>(n) * n) : 0.0;
    for (int ip = 1; ip < n; ++ip) {
      for (int iq = ip + 1; iq <= n; ++iq) {
        const double g = 100.0 * std::fabs(a[ip][iq]);
        // After four sweeps, an element too small to alter either diagonal value even a
        // hundredfold is set to zero without a rotation, which lets off reach exactly 0.
        if (sweep > 4 && std::fabs(d[ip]) + g == std::fabs(d[ip]) &&
            std::fabs(d[iq]) + g == std::fabs(d[iq])) {
          a[ip][iq] = 0.0;
        } else if (std::fabs(a[ip][iq]) > threshold) {
          double h = d[iq] - d[ip];
          double t = 0.0;
          if (std::fabs(h) + g == std::fabs(h)) {
            // Here theta would be so large that its square could overflow; 1 / (2 * theta) is the
            // same value to working precision.
            t = a[ip][iq] / h;
          } else {
            const double theta = 0.5 * h / a[ip][iq];
            // Takes the smaller root, a turn of at most 45 degrees. For rows (2, 1) and (1, 2),
            // theta = 0 and t = 1, giving eigenvalues 1 and 3.
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1.0 + t * t);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * a[ip][iq];
          z[ip] -= h;
          z[iq] += h;
          d[ip] -= h;
          d[iq] += h;
          a[ip][iq] = 0.0;
          for (int j = 1; j < ip; ++j) rotate(a, j, ip, j, iq, s, tau);
          for (int j = ip + 1; j < iq; ++j) rotate(a, ip, j, j, iq, s, tau);
          for (int j = iq + 1; j <= n; ++j) rotate(a, ip, j, iq, j, s, tau);
          for (int j = 1; j <= n; ++j) rotate(v, j, ip, j, iq, s, tau);
          ++rotations;
        }
      }
    }
    for (int ip = 1; ip <= n; ++ip) {
      // Rebuilds d from the sweep's summed changes, so rounding from the single updates does not
      // pile up.
      b[ip] += z[ip];
      d[ip] = b[ip];
      z[ip] = 0.0;
    }
  }
  return numerical_error("Too many iterations in routine jacobi");
}

// Sorts into descending order, moving each column of v with its eigenvalue so the pairs stay
// matched.
void sort_eigen_pairs(double* d, double** v, int n) {
  for (int i = 1; i < n; ++i) {
    int k = i;
    double p = d[i];
    for (int j = i + 1; j <= n; ++j)
      if (d[j] >= p) {
        k = j;
        p = d[j];
      }
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int j = 1; j <= n; ++j) std::swap(v[j][i], v[j][k]);
    }
  }
}

// Leaves arr as it is and orders positions instead: for 30, 10, 20 indx becomes 2, 3, 1. Short
// ranges are sorted by insertion, longer ones are partitioned.
int indexx(int n, const double* arr, int* indx) {
  constexpr int insertion_limit = 7;
  constexpr int stack_size = 50;
  int stack[stack_size + 1] = {};
  int top = 0;
  int ir = n;
  int l = 1;
  for (int j = 1; j <= n; ++j) indx[j] = j;
  for (;;) {
    if (ir - l < insertion_limit) {
      for (int j = l + 1; j <= ir; ++j) {
        const int indxt = indx[j];
        const double a = arr[indxt];
        int i = j - 1;
        for (; i >= l; --i) {
          if (arr[indx[i]] <= a) break;
          indx[i + 1] = indx[i];
        }
        indx[i + 1] = indxt;
      }
      if (top == 0) break;
      ir = stack[top--];
      l = stack[top--];
    } else {
      const int k = (l + ir) >> 1;
      std::swap(indx[k], indx[l + 1]);
      // These three exchanges order the elements at l, l + 1 and ir; the middle one becomes the
      // pivot and the outer two stop the scans below, which have no bounds test.
      if (arr[indx[l]] > arr[indx[ir]]) std::swap(indx[l], indx[ir]);
      if (arr[indx[l + 1]] > arr[indx[ir]]) std::swap(indx[l + 1], indx[ir]);
      if (arr[indx[l]] > arr[indx[l + 1]]) std::swap(indx[l], indx[l + 1]);
      int i = l + 1;
      int j = ir;
      const int indxt = indx[l + 1];
      const double a = arr[indxt];
      for (;;) {
        do ++i;
        while (arr[indx[i]] < a);
        do --j;
        while (arr[indx[j]] > a);
        if (j < i) break;
        std::swap(indx[i], indx[j]);
      }
      indx[l + 1] = indx[j];
      indx[j] = indxt;
      top += 2;
      if (top > stack_size) return numerical_error("NSTACK too small in indexx.");
      // The larger part is stacked and the smaller handled next, so the stack grows only with the
      // logarithm of n; each waiting part takes two entries.
      if (ir - i + 1 >= j - l) {
        stack[top] = ir;
        stack[top - 1] = i;
        ir = j - 1;
      } else {
        stack[top] = j - 1;
        stack[top - 1] = l;
        l = i;
      }
    }
  }
  return 0;
}

namespace {

constexpr int modulus = 2147483647;
constexpr int multiplier = 16807;
constexpr int schrage_q = 127773;
constexpr int schrage_r = 2836;
constexpr int table_size = 32;
constexpr int table_divisor = 1 + (modulus - 1) / table_size;  // 67108864
constexpr double to_unit = 1.0 / modulus;
constexpr double largest_deviate = 0.99999988;

// Gives multiplier * seed mod modulus without overflowing an int, for seeds from 1 to modulus - 1.
// For 127773, k = 1 and s = -2836, which becomes 2147480811.
int next_seed(int seed) {
  const int k = seed / schrage_q;
  int s = multiplier * (seed - k * schrage_q) - schrage_r * k;
  if (s < 0) s += modulus;
  return s;
}

}  // namespace

// A negative seed starts a new sequence chosen by its magnitude; a zero seed, or a positive one
// with a fresh state, starts from 1. Afterwards seed and state must be carried unchanged from call
// to call.
double uniform_random(int& seed, random_state& state) {
  if (seed <= 0 || state.last == 0) {
    // A seed of magnitude 2^31 - 1 (or more) is a multiple of the modulus: it
    // would make every step 0, so it is reduced first, 0 becoming 1.
    long long s = seed < 0 ? -static_cast<long long>(seed) : 1;
    s %= modulus;
    seed = s == 0 ? 1 : static_cast<int>(s);
    // Of the 40 steps, the first 8 are discarded and the rest fill the table from the top down.
    for (int j = table_size + 7; j >= 0; --j) {
      seed = next_seed(seed);
      if (j < table_size) state.table[j] = seed;
    }
    state.last = state.table[0];
  } else if (seed == modulus) {
    // The modulus itself would step to 0, and every later seed would then be 0.
    seed = 1;
  }
  seed = next_seed(seed);
  // The previous output picks the slot, 0 to 31, whose value is returned and refilled with the new
  // seed; this breaks up the correlation between successive seeds.
  const int j = state.last / table_divisor;
  state.last = state.table[j];
  state.table[j] = seed;
  const double deviate = to_unit * state.last;
  // The cap keeps the result strictly below 1.
  return deviate > largest_deviate ? largest_deviate : deviate;
}

// Eliminates without row exchanges, overwriting diag and putting the solution in rhs. lower[1] and
// upper[count] are not read. On false, both arrays may be partly changed. With diag (2, 2),
// couplings of 1 and rhs (3, 3), the second pivot is 1.5 and the solution (1, 1).
bool tridiag_solve(double* diag, int count, const double* upper, const double* lower, double* rhs) {
  if (count < 1) return true;
  const auto usable = [](double pivot) { return pivot != 0.0 && std::isfinite(pivot); };
  if (!usable(diag[1])) return false;
  for (int k = 2; k <= count; ++k) {
    const double m = lower[k] / diag[k - 1];
    diag[k] -= m * upper[k - 1];
    rhs[k] -= m * rhs[k - 1];
    if (!usable(diag[k])) return false;
  }
  rhs[count] /= diag[count];
  for (int k = count - 1; k >= 1; --k) rhs[k] = (rhs[k] - upper[k] * rhs[k + 1]) / diag[k];
  return true;
}
