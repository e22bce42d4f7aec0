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
  // Why the last open failed: 0 none, ENOENT missing, EACCES unreadable,
  // EISDIR a folder, ENODEV not a regular file (a device, pipe or socket).
  int open_error = 0;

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
// Opens path relative to the working folder, never to the project or output
// folder of a run (the files of the estimation toolbox); '\\' separators
// become '/'. An input must be a regular file.
bool file_open_here(const std::string& mode, file_handle& h, const std::string& path);
// The text a failed open gives for its reason ("was not found", "cannot be
// read (permission denied)", ...), from a handle's open_error.
const char* open_error_text(int open_error);
// Bytes of the open file after the current read position (0 when closed).
// Readers bound the counts that size their tables by it: every entry needs
// at least a character or two of the file.
long long file_bytes_left(const file_handle& h);

void set_output_dir(const std::string& folder);
// Adds the separator to the caller's text when it has none and makes it the
// project folder; an empty text clears the project folder.
void set_project_dir(std::string& folder);
// The start of a run: no project or output folder and no numbered outputs.
void reset_file_folders();
// Resolves name for mode into result; strips quotes from name in place.
void resolve_file_name(std::string& name, const std::string& mode, std::string& result);
bool find_file_path(std::string& result, const std::string& name, const std::string& folder,
                    const std::string& mode, bool writing);
// The part of an output folder below the project folder (or the folder as it
// stands when it lies elsewhere), made to exist; empty when it cannot be made.
// Only looks and makes folders: the folder settings stay as they are.
void make_output_subdir(const std::string& folder, std::string& sub);
// Turns backslash separators into slashes.
std::string normalise_path(const std::string& name);
// The folder part of a path in '/' form, ending in '/'; empty when the path
// names no folder ("data\\p.prj" and "data/p.prj" both give "data/").
std::string folder_of_path(const std::string& path);

// Folder settings of the run in progress, cleared by reset_file_folders when a
// run starts; numbered_output and run_number come from the driver of a family
// of runs. Folders are kept in '/' form, each empty or ending in '/'; names
// from inputs may use '\' or '/'.
extern std::string project_folder;
extern std::string output_folder;
extern int numbered_output;
extern int run_number;
