// Messages and file-handle members of the checked arrays that hold the
// constituent mass accounts, per-cell lists and output writers of a run;
// the arrays are destroyed by the model record's teardown.
#include "base/checked_array.h"

#include <cstdio>

void checked_array_report_bad_range(const char* name) {
  std::printf("Error: bad range addressed in array %s\n", name);
}

void checked_array_report_bad_pointers_1d(const char* name) {
  std::printf("\n\nError!! Bad pointers found in array %s.\n\n", name);
}

void checked_array_report_bad_pointers_2d() { std::printf("\n\nError!! Bad pointers found in 2D array.\n\n"); }

void checked_array_report_bad_pointers_3d() {
  std::printf("\n\nError!!!  Bad pointers found in 3D array.\n\n");
}

void checked_array_copy_name(char (&dest)[50], const std::string& name) {
  // The name is cut to 49 characters so the terminator fits: a 60-character name keeps its first
  // 49.
  const std::size_t count = name.size() < sizeof dest - 1 ? name.size() : sizeof dest - 1;
  std::memcpy(dest, name.data(), count);
  dest[count] = '\0';
}

void checked_array_move(file_handle& dst, file_handle& src) {
  // Closes the file dst still holds, which nothing could reach once overwritten; a stream shared
  // with src stays open because it is the one being moved.
  if (dst.stream && dst.stream != src.stream) file_close(dst);
  dst.stream = src.stream;
  dst.stream_check = src.stream_check;
  dst.name = src.name;
  dst.mode = src.mode;
  // Without this both destructors would close the same stream.
  file_handle_init(src);
}

array1d<file_handle>& array1d_file_assign(array1d<file_handle>& target, array1d<file_handle>& source) {
  const int count = target.n < source.n ? target.n : source.n;
  // Moving a handle onto itself would end by clearing it with its file still open, so
  // self-assignment is skipped. Target handles above count keep their files.
  if (target.data && source.data && &target != &source)
    for (int i = 1; i <= count; ++i) checked_array_move(target.data[i], source.data[i]);
  return target;
}

void array1d_file_destroy(array1d<file_handle>& a) {
  if (!array1d_release_checks(a)) return;
  // Runs before the block is freed, so each open handle passes file_close's check of its stream
  // copy, which the destructor lacks.
  if (a.data)
    for (int i = 0; i <= a.n; ++i) file_handle_release(a.data[i]);
  array1d_destroy(a);
}

double** new_matrix_filled(int r, int c, double value) { return checked_matrix_filled<double>(r, c, value); }
