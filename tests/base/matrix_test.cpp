// The dense matrix kit against analytic answers: the integer inverse of the
// Hilbert matrix, the eigenvalues of the (2, -1) second-difference matrix, the
// published sequence of the minimal standard generator and std::sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "base/base.h"

namespace {

// Rows and columns count from 1, as in the matrix routines below, so entry (1,1) is 1 and entry
// (5,5) is 1/9; row 0 and column 0 are left alone.
void fill_hilbert(double** h, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) h[i][j] = 1.0 / (i + j - 1);
}

// status is shared global state, and a routine that fails sets its fatal flag; clearing it on both
// sides keeps one test's failure out of the next.
class matrix_kit : public ::testing::Test {
 protected:
  void SetUp() override { status_clear(); }
  void TearDown() override { status_clear(); }
};

TEST_F(matrix_kit, inverse_of_hilbert_five_is_its_integer_inverse) {
  const double exact[5][5] = {{25, -300, 1050, -1400, 630},
                              {-300, 4800, -18900, 26880, -12600},
                              {1050, -18900, 79380, -117600, 56700},
                              {-1400, 26880, -117600, 179200, -88200},
                              {630, -12600, 56700, -88200, 44100}};
  matrix_block h(5, 5), y(5, 5);
  fill_hilbert(h, 5);
  int singular = -1;
  ASSERT_EQ(matrix_inverse(h, 5, y, singular), 0);
  EXPECT_EQ(singular, 0);
  // The tolerance is relative because the entries differ so much in size: 25 may be off by 2.5e-7,
  // 179200 by about 1.8e-3.
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j)
      EXPECT_NEAR(y[i][j], exact[i - 1][j - 1], 1e-8 * std::fabs(exact[i - 1][j - 1]))
          << i << "," << j;
}

TEST_F(matrix_kit, cholesky_solves_hilbert_system) {
  matrix_block h(5, 5), copy(5, 5);
  fill_hilbert(h, 5);
  fill_hilbert(copy, 5);
  double b[6] = {}, p[6] = {}, x[6] = {};
  // With the row sums as right-hand side the solution is all ones; b[1], for instance, is 1 + 1/2
  // + 1/3 + 1/4 + 1/5.
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) b[i] += copy[i][j];
  ASSERT_EQ(choldc(h, 5, p), 0);
  cholesky_solve(h, 5, p, b, x);
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(x[i], 1.0, 1e-8);
  // The upper triangle is read, not changed.
  for (int i = 1; i <= 5; ++i)
    for (int j = i; j <= 5; ++j) EXPECT_EQ(h[i][j], copy[i][j]);
}

TEST_F(matrix_kit, lu_solves_and_flags_a_zero_row) {
  matrix_block a(3, 3);
  const double values[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}};  // needs a row swap
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = values[i - 1][j - 1];
  const double b[4] = {0, 5, 4, 4};  // x = (1, 2, 1)
  double x[4] = {};
  ASSERT_EQ(solve_3x3(a, b, x), 0);
  EXPECT_NEAR(x[1], 1.0, 1e-14);
  EXPECT_NEAR(x[2], 2.0, 1e-14);
  EXPECT_NEAR(x[3], 1.0, 1e-14);

  // Second row zero: the flag, and the inverse's target untouched.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = i == 2 ? 0.0 : values[i - 1][j - 1];
  matrix_block y(3, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) y[i][j] = 7.0;
  int singular = 0;
  // The return value is 0 even for a singular matrix, so a caller has to look at the flag as well.
  // y was filled with 7.0 beforehand to show that nothing is written to it.
  ASSERT_EQ(matrix_inverse(a, 3, y, singular), 0);
  EXPECT_EQ(singular, 1);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(y[i][j], 7.0);

  // Singular without a zero row: a tiny pivot, no flag.
  const double dependent[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = dependent[i - 1][j - 1];
  int indx[4] = {};
  double parity = 0.0;
  ASSERT_EQ(lu_decompose(a, 3, indx, parity, singular), 0);
  // singular is still 1 from the inverse above, so this also shows that lu_decompose resets it.
  EXPECT_EQ(singular, 0);
  // The comparison can be exact since these small integers eliminate without rounding: with
  // (1,1,1) as pivot row the others reduce to (1,2) and (2,4), the last pivot is 4 - 2*2 = 0, and
  // 1e-20 takes its place.
  EXPECT_EQ(a[3][3], 1e-20);
}

TEST_F(matrix_kit, jacobi_finds_second_difference_eigenvalues) {
  const int n = 8;
  matrix_block a(n, n), v(n, n), keep(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      a[i][j] = keep[i][j] = i == j ? 2.0 : std::abs(i - j) == 1 ? -1.0 : 0.0;
  double d[n + 1] = {};
  int rotations = 0;
  ASSERT_EQ(jacobi(a, n, d, v, rotations), 0);
  EXPECT_GT(rotations, 0);
  sort_eigen_pairs(d, v, n);
  const double pi = std::acos(-1.0);
  for (int i = 1; i <= n; ++i) {
    const int k = n + 1 - i;  // descending
    // The closed form is 2 - 2 cos(k pi / (n + 1)), here with divisor 9: d[1] takes k = 8, about
    // 3.879, and d[8] takes k = 1, about 0.121.
    EXPECT_NEAR(d[i], 2.0 - 2.0 * std::cos(k * pi / 9.0), 1e-12) << i;
  }
  for (int p = 1; p <= n; ++p)
    for (int q = 1; q <= n; ++q) {
      // q has two roles: the other column in the dot product and the row of the residual. Neither
      // check depends on the sign jacobi gives a vector.
      double dot = 0.0, residual = 0.0;
      for (int i = 1; i <= n; ++i) dot += v[i][p] * v[i][q];
      EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 1e-12);
      double row = 0.0;  // (A v_p)_q - d_p v_qp
      for (int j = 1; j <= n; ++j) row += keep[q][j] * v[j][p];
      residual = row - d[p] * v[q][p];
      EXPECT_NEAR(residual, 0.0, 1e-12);
    }

  // An already diagonal matrix: no rotation, identity vectors.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a[i][j] = i == j ? i : 0.0;
  ASSERT_EQ(jacobi(a, n, d, v, rotations), 0);
  EXPECT_EQ(rotations, 0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) EXPECT_EQ(v[i][j], i == j ? 1.0 : 0.0);
  // Equal eigenvalues: the later one comes first.
  double twins[4] = {0, 1.0, 3.0, 3.0};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  sort_eigen_pairs(twins, v, 3);
  // The values alone can't tell the twins apart, so the vectors do: column 1 now holds the old
  // column 3, column 2 has stayed, and the 1.0 has gone last.
  EXPECT_EQ(v[3][1], 1.0);
  EXPECT_EQ(v[2][2], 1.0);
  EXPECT_EQ(twins[3], 1.0);
}

TEST_F(matrix_kit, indexx_orders_as_std_sort) {
  for (int n : {1, 6, 7, 1000}) {
    std::vector<double> values(static_cast<std::size_t>(n) + 1, 0.0);
    int seed = -7;
    random_state state;
    for (int i = 1; i <= n; ++i) values[static_cast<std::size_t>(i)] = uniform_random(seed, state);
    std::vector<int> indx(static_cast<std::size_t>(n) + 1, 0);
    ASSERT_EQ(indexx(n, values.data(), indx.data()), 0);
    std::vector<int> expected(static_cast<std::size_t>(n));
    std::iota(expected.begin(), expected.end(), 1);
    // There is no tie-break and std::sort isn't stable, so the two orders are sure to agree only
    // while all drawn values differ.
    std::sort(expected.begin(), expected.end(), [&](int a, int b) {
      return values[static_cast<std::size_t>(a)] < values[static_cast<std::size_t>(b)];
    });
    for (int i = 1; i <= n; ++i)
      EXPECT_EQ(indx[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i - 1)]) << n;
  }
}

TEST_F(matrix_kit, products_transpose_scale_and_sum) {
  matrix_block a(2, 3), b(3, 2), m(2, 2), t(3, 2), s(2, 3), sum(2, 3);
  // Each entry spells its own indices, as in a[2][3] = 23, so a mixed-up row or column shows. b is
  // the transpose of a.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = b[j][i] = 10 * i + j;
  ASSERT_EQ(dmmult(a, 2, 3, b, 3, 2, m), 0);
  // Row i of a dotted with row j of a.
  EXPECT_EQ(m[1][1], 11 * 11 + 12 * 12 + 13 * 13);
  EXPECT_EQ(m[1][2], 11 * 21 + 12 * 22 + 13 * 23);
  EXPECT_EQ(m[2][2], 21 * 21 + 22 * 22 + 23 * 23);
  matrix_transpose(a, 2, 3, t);
  matrix_scale(a, 2, 3, -0.5, s);
  matrix_add(a, s, 2, 3, sum);
  const double x[4] = {0, 1, -1, 2};
  double y[3] = {};
  matrix_times_vector(a, 2, 3, x, y);
  EXPECT_EQ(y[1], 11 - 12 + 26);
  EXPECT_EQ(y[2], 21 - 22 + 46);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(t[j][i], a[i][j]);
      EXPECT_EQ(sum[i][j], 0.5 * a[i][j]);
    }
}

TEST_F(matrix_kit, failures_print_their_lines_and_return_failure) {
  matrix_block a(3, 2), b(3, 3), m(3, 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(dmmult(a, 3, 2, b, 3, 3, m), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a_cols <> b_rows (2,3): dmmult\n");
  EXPECT_EQ(status.fatal, 1);
  // Without this the fatal flag of the size mismatch would still be set, and the last check would
  // pass whatever choldc did.
  status_clear();

  matrix_block z(2, 2);
  z[1][1] = 0.0;
  z[1][2] = z[2][1] = 0.0;
  z[2][2] = 1.0;
  double p[3] = {};
  testing::internal::CaptureStderr();
  // The first pivot is 0, and a Cholesky factor needs positive pivots. Despite the words of the
  // message the call returns, so the caller has to act on the 1.
  EXPECT_EQ(choldc(z, 2, p), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Numerical Recipes run-time error...\ncholdc failed\n...now exiting to system...\n");
  EXPECT_EQ(status.fatal, 1);
}

TEST_F(matrix_kit, uniform_random_follows_the_minimal_standard_sequence) {
  std::vector<std::vector<double>> runs;
  for (int start : {-1, 0, 123456}) {
    int seed = start;
    random_state state;
    std::vector<double> draws;
    // 9960 calls make 10,000 steps: one for each call and 40 more when the new state is set up.
    for (int i = 0; i < 9960; ++i) {
      const double u = uniform_random(seed, state);
      ASSERT_GT(u, 0.0);
      ASSERT_LT(u, 1.0);
      if (i < 100) draws.push_back(u);
    }
    EXPECT_EQ(seed, 1043618065) << start;  // 10,000 steps from seed 1
    runs.push_back(draws);
  }
  // A new state given 0 or 123456 starts like seed -1; a different sequence comes from another
  // negative seed, such as -5 below.
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);

  int seed = -5;
  random_state other;
  std::vector<double> draws;
  for (int i = 0; i < 100; ++i) draws.push_back(uniform_random(seed, other));
  EXPECT_NE(draws, runs[0]);

  // Seeds of magnitude 2^31 - 1 and 2^31 would step to 0 for ever unreduced.
  for (int start : {-2147483647, 2147483647, -2147483647 - 1}) {
    seed = start;
    random_state state;
    std::vector<double> seen;
    for (int i = 0; i < 50; ++i) seen.push_back(uniform_random(seed, state));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << start;
    EXPECT_NE(seed, 0);
  }
  // Two states with their own seeds give independent sequences.
  int s1 = -3, s2 = -3;
  random_state a, b;
  const double first = uniform_random(s1, a);
  // b advances by two draws between a's draw and c's, so c could not repeat the first value if the
  // position were kept outside the seed and the state.
  uniform_random(s2, b);
  uniform_random(s2, b);
  int s3 = -3;
  random_state c;
  EXPECT_EQ(uniform_random(s3, c), first);
}

}  // namespace
