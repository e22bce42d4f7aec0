// Strict number reading and messages shared by the series readers.
#pragma once

#include <string>

struct file_handle;

// Cuts the next blank-, tab- or comma-separated token off the line and reads it
// as a finite number; false (line unchanged) when there is none or it is not one.
bool take_number(std::string& line, double& value);
// The same for a whole number that fits an int (written as 7 or 7.0).
bool take_whole(std::string& line, int& value);
bool begins_with(const std::string& line, const char* word);
bool is_blank(const std::string& line);
// Prints the message, stores status 4000 and reports it at once.
void series_failure(const std::string& message);
// Reads every series of a file with read_one (1 a series read, 0 the end of
// the file, -1 a refused series) and says how many were read; `title` and
// `kind` name them ("Time series", "time series"). The count, 0 for a file
// that is not there, -1 for a file that cannot be read or a refused series.
int read_series_file(const std::string& path, const char* title, const char* kind,
                     int (*read_one)(file_handle& h));
