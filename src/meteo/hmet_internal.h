// Shared pieces of the hourly weather readers (meteo folder only).
#pragma once

#include <string>

struct model_record;

namespace hmet {

int days_in_month(int year, int month);
// A per-cell array with elements up to n (grown once, never per call).
template <class T>
void grow_cells_to(T& a, int n) {
  if (a.n < n) array1d_grow(a, n - a.n);
}
// Hour 24 of a day becomes hour 0 of the next.
void hour24_to_next_day(int& year, int& month, int& day, int& hour);

// Date of a record as a Julian date (minute and second 0).
double record_julian(int year, int month, int day, int hour);

// Scan check shared by the formats: month and day must be a calendar date and
// each record one hour after the one before (prev_julian < 0 for the first).
// 0 when good, else -1 after the message naming the file and line (status 4000).
int check_record_date(const char* format_name, const std::string& file, int line, int year,
                      int month, int day, int hour, double& prev_julian);

// Scans and hourly reads of the two station formats. The scans fill the
// record count and the begin and end dates and rewind the file; the reads
// deliver the next record into the weather record (fill-in applied) or -1 at
// the end of the data.
int scan_kal(model_record* rec);
int read_kal(model_record* rec);
int scan_samson(model_record* rec);
int read_samson(model_record* rec);
// Surface Airways element records: the scan counts the lines of each element
// and checks the daily elements against the temperature lines; each hourly
// read delivers the next hour of the current day, loading a day at hour 0.
int scan_airways(model_record* rec);
int read_airways(model_record* rec);
// Gridded ASCII series: the scan checks the list of hourly entries; each
// hourly read fills the per-cell weather arrays from the hour's grids and
// gives the record the date and the watershed mean temperature.
int scan_gridded(model_record* rec);
int read_gridded(model_record* rec);

// Cell i lies under an overland lake or in a channel lake: it has no soil column.
bool lake_cell(const model_record* rec, int i);

}  // namespace hmet
