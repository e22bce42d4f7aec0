// Checked file handles and the resolution of file names against the project
// and output folders.
#pragma once

#include <cstdio>
#include <string>

struct file_handle {
  FILE* stream = nullptr;
  FILE* stream_check = nullptr;
  std::string name;  // resolved path, at most 1,023 characters; empty when closed
  std::string mode;  // mode text; empty when closed

  file_handle() = default;
  ~file_handle();
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;
  bool is_open() const { return stream != nullptr; }
};

void file_handle_init(file_handle& h);
void file_handle_release(file_handle& h);
// Opens path (caller's text: surrounding quotes are stripped in place).
bool file_open(const std::string& mode, file_handle& h, std::string& path);
bool file_open(const std::string& mode, file_handle& h, const char* path);
bool file_open(const std::string& mode, file_handle& h, const std::string& path);
int file_close(file_handle& h);

void set_output_dir(const std::string& folder);
void set_project_dir(std::string& folder);
// Resolves name for mode into result; strips quotes from name in place.
void resolve_file_name(std::string& name, const std::string& mode, std::string& result);
bool find_file_path(std::string& result, const std::string& name, const std::string& folder,
                    const std::string& mode, bool writing);
void make_output_subdir(const std::string& folder, std::string& sub);
// Turns backslash separators into slashes.
std::string normalise_path(const std::string& name);
// The folder part of a path in '/' form, ending in '/'; empty when the path
// names no folder ("data\\p.prj" and "data/p.prj" both give "data/").
std::string folder_of_path(const std::string& path);

// Process-wide folder settings (never reset between runs). Folders are kept in
// '/' form, each empty or ending in '/'; names from inputs may use '\' or '/'.
extern std::string project_folder;
extern std::string output_folder;
extern int numbered_output;
extern int run_number;
