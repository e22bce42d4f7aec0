// The status record and the status reporter. The record belongs to the run
// in progress: the project-run driver clears all of it when a run starts.
#pragma once

#include <string>

struct file_handle;

struct status_record {
  int code = 0;        // 0 nothing; 1..136 a table message; 4000 already reported
  int fatal = 0;
  int terminate = 0;
  int value1 = 0;
  int value2 = 0;
  char item[60] = {};
  char file[1024] = {};
};

// The status record of the run in progress (code, flags, item, file and both
// values); what a run leaves in it is read by its caller after the run.
extern status_record status;

// Clears the whole status record and drops the summary target: the state in
// which every run starts.
void status_clear();

// Bounded copies into the item and file fields.
void status_set_item(const std::string& text);
void status_set_file(const std::string& text);
// Convenience: store a code (and optionally item and file) without reporting.
void status_set(int code, const std::string& item = std::string(), const std::string& file = std::string());

// Reports the pending code of the status record and resets it.
void report_status(status_record& st);

// Writes text on standard output and, while the summary target is set and open, into it.
void echo_message(const std::string& text);

// A refused input or a failed step that prints its own message: writes the
// formatted text like echo_message, stores code (4000 when the text says it
// all) and raises the fatal flag; returns -1, the routines' failure value. The
// code is reported by the next status check.
__attribute__((format(printf, 2, 3))) int fail_input(int code, const char* format, ...);

// The summary file of the current run; set by the output-file opening step,
// cleared when the run's record is released and when a run starts.
void set_summary_target(file_handle* fh);
file_handle* summary_target();

// The fixed message of a code with the record's values inserted ("" when none).
std::string status_message(int code, const status_record& st);
bool status_is_warning(int code);
