// Shared pieces of the hourly weather readers (meteo folder only).
#pragma once

#include <string>

struct model_record;

namespace hmet {

int days_in_month(int year, int month);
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

}  // namespace hmet
