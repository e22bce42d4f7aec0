// The small dense linear-algebra kit on 1-based matrices and vectors that the
// parameter-estimation toolbox and the storm-drain network solver share:
// allocation, products, Cholesky and LU factorisations with their solvers, a
// matrix inverse, a tridiagonal solver, Jacobi eigen-decomposition, an index
// sort and a uniform random generator whose state the caller owns.
#pragma once

// A failure of a routine below: writes its three lines to standard error,
// stores a fatal status and returns 1, which the routine passes up.
int numerical_error(const char* message);
// The storm-drain solver's name for the same routine.
inline int numerical_error_exit(const char* message) { return numerical_error(message); }

// A double matrix m[i][j], rows nrl..nrh and columns ncl..nch (lower limits 0
// or 1): one block of row pointers and one contiguous block of elements, row
// after row, not cleared. Null after its message when it cannot be had.
double** matrix(int nrl, int nrh, int ncl, int nch);
// Rows and columns 1..rows, 1..cols.
double** matrix(int rows, int cols);
// Frees a matrix from either form and empties the caller's pointer.
void free_matrix(double**& m);

// A matrix that frees itself: rows and columns 1..rows, 1..cols.
class matrix_block {
 public:
  matrix_block() = default;
  matrix_block(int rows, int cols) : m_(matrix(rows, cols)) {}
  matrix_block(const matrix_block&) = delete;
  matrix_block& operator=(const matrix_block&) = delete;
  ~matrix_block() { free_matrix(m_); }
  bool ok() const { return m_ != nullptr; }
  operator double**() const { return m_; }
  double* operator[](int i) const { return m_[i]; }

 private:
  double** m_ = nullptr;
};

// M = A B for A a_rows x a_cols and B b_rows x b_cols; refuses a_cols != b_rows
// with "a_cols <> b_rows (%d,%d): dmmult"; 0 or 1.
int dmmult(double** a, int a_rows, int a_cols, double** b, int b_rows, int b_cols, double** m);
// y = A x, A rows x cols.
void matrix_times_vector(double** a, int rows, int cols, const double* x, double* y);
// B = A transposed (cols x rows).
void matrix_transpose(double** a, int rows, int cols, double** b);
// B = s A.
void matrix_scale(double** a, int rows, int cols, double s, double** b);
// S = A + B.
void matrix_add(double** a, double** b, int rows, int cols, double** s);

// Cholesky factor of a symmetric positive-definite n x n A: the sub-diagonal
// part goes to A's lower triangle, the diagonal to p; 1 ("choldc failed")
// when a diagonal term is not positive.
int choldc(double** a, int n, double* p);
// x from the factor of choldc and p for the right-hand side b.
void cholesky_solve(double** a, int n, const double* p, const double* b, double* x);

// LU factors of A in place (Crout, implicit partial pivoting): the row
// permutation in indx, its parity in parity. A row entirely zero sets singular
// to 1 and returns at once; a zero pivot becomes 1e-20. 1 only when scratch
// space cannot be had.
int lu_decompose(double** a, int n, int* indx, double& parity, int& singular);
// b replaced by the solution of A x = b from the factors and permutation.
void lu_back_substitute(double** a, int n, const int* indx, double* b);
// Inverse of A into y (A is overwritten by its factors); when singular the
// flag is set and y is left untouched.
int matrix_inverse(double** a, int n, double** y, int& singular);
// x = A^-1 b for a 3 x 3 system; x unchanged when A is singular.
int solve_3x3(double** a, const double* b, double* x);

// Tridiagonal system of count equations (elements 1..count) solved in place
// by elimination without pivoting: lower[k] A(k,k-1), diag[k] A(k,k), upper[k]
// A(k,k+1). The right-hand side receives the solution and the diagonal is
// overwritten. False, with rhs partly overwritten, when a pivot is zero or
// not a finite number; the caller then keeps its previous values.
bool tridiag_solve(double* diag, int count, const double* upper, const double* lower, double* rhs);

// Eigenvalues d and normalised eigenvectors (columns of v) of a symmetric n x n
// matrix by cyclic Jacobi rotations, and the rotations made; the strict upper
// triangle of a is destroyed. 1 after 50 sweeps without convergence.
int jacobi(double** a, int n, double* d, double** v, int& rotations);
// Eigenvalues in descending order, eigenvector columns moved with them.
void sort_eigen_pairs(double* d, double** v, int n);
// indx[1..n] lists arr[1..n] in ascending order.
int indexx(int n, const double* arr, int* indx);

// The shuffle table of the uniform generator: one per sequence of draws, held
// by the caller with its seed. A fresh state starts the table on its first draw.
struct random_state {
  int table[32] = {};
  int last = 0;  // previous output, 0 before the first draw
};
// A uniform deviate strictly between 0 and 1 (minimal standard generator with
// a shuffle table). A seed that is not positive, or any seed on a fresh state,
// restarts the table.
double uniform_random(int& seed, random_state& state);
