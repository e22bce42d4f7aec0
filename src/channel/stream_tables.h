// Keyword recognition and the section search of stream mapping-table files,
// for the stream-table readers.
#pragma once

#include <string>

struct file_handle;
struct table_file_layout;

int stream_table_kind(const std::string& line);
std::string stream_table_keyword(int kind);
int stream_table_values_per_row(int kind);
extern const table_file_layout stream_table_layout;
// The section search and its count line.
int find_stream_table(file_handle& f, int kind, std::string& map_path);
int read_stream_num_ids(file_handle& f);
