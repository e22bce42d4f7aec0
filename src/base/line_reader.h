// Line and token readers used by every text input.
#pragma once

#include <cstddef>
#include <string>

struct file_handle;

constexpr std::size_t line_buffer_size = 25000;  // a line holds at most 24,999 characters

// A pass over every line the readers return (the replacement of calibration
// keys); set once by the code that owns it, none by default.
using line_filter_fn = void (*)(std::string& line);
void set_line_filter(line_filter_fn filter);

// One line (at most 24,999 characters; a longer line is returned in pieces),
// newline and trailing carriage return dropped, replacement pairs applied.
int read_line(file_handle& h, std::string& line);
int read_line_n(file_handle& h, std::string& line, std::size_t size);
// One whole line of any length, otherwise as read_line.
int read_whole_line(file_handle& h, std::string& line);

// The 1-based number of the line that was read last from the handle (the
// lines up to the read position; for messages that name a line).
int last_line_number(file_handle& h);

int drop_chars(std::string& s, int n);
void strip_quotes(std::string& s);
// Takes the first token (blank, tab, comma or newline separated; double quotes
// group) into dest and cuts it off the line. A token longer than 1,023
// characters (size-1 with the size form) is refused: 0, line unchanged.
int next_token(std::string& dest, std::string& line);
int next_token(std::string& dest, std::string& line, std::size_t size);
int next_double(std::string& line, double& value);
// A token that is a finite number as a whole ("2004swe.asc" and "1.5e3x" are not).
bool whole_number(const std::string& token, double& value);
// A token that is a decimal integer in the int range as a whole.
bool whole_int(const std::string& token, int& value);
int next_int(std::string& line, int& value);
std::size_t second_word(const std::string& line);
void lower_case(std::string& s);
bool same_first_word(const std::string& a, const std::string& b);
