// Julian dates and the cell number of a row and column.
#pragma once

double to_julian_date(int year, int month, int day, int hour, int minute, double second);
void from_julian_date(double jd, int& year, int& month, int& day, int& hour, int& minute,
                      double& second);
// Sets numbers[k] to the cell number at grid position (row_list[k], col_list[k]),
// counting the active cells of mask row by row, and prints row, column and
// number; numbers[k] stays as it was outside the grid or the watershed.
void find_gnum(int k, int** mask, int rows, int cols, const int* row_list, const int* col_list,
               int* numbers);
