// Checked file handles and the lookup of input and output file names in the
// working directory, the project folder and the output folder. Every reader
// and writer of the model opens its files here.
#include "base/file_handle.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/line_reader.h"

std::string project_folder;
std::string output_folder;
int numbered_output = 0;
int run_number = 0;

namespace {

constexpr std::size_t max_path_chars = 1023;  // paths live in 1,024-character fields

bool mode_writes(const std::string& mode) {
  return !mode.empty() && (mode[0] == 'w' || mode[0] == 'a');
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and any missing folders above it.
bool make_folders(const std::string& folder) {
  if (folder.empty() || is_directory(folder)) return true;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (is_directory(part)) continue;
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return is_directory(path);
}

// Whether a file could be read at the path: a regular file that opens.
// (Folders, devices such as /dev/zero and pipes never end like a file.)
bool can_read(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.size() > max_path_chars) return false;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Whether a file could be written at the path, decided without creating or
// touching it: an existing file must be writable, a new one needs a writable folder.
bool can_write(const std::string& path) {
  if (path.empty() || path.size() > max_path_chars || path.back() == '/') return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
  const std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  if (folder == "/") return access("/", W_OK) == 0;
  return is_directory(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// A folder text that names an absolute place (/..., or a drive letter as in D:/...).
bool is_absolute(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return true;
  return folder.size() >= 2 && folder[1] == ':' &&
         ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
}

// Puts "%04d_" of the run number in front of the file part of a path.
std::string numbered_name(const std::string& name) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04d_", run_number);
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return prefix + name;
  return name.substr(0, slash + 1) + prefix + name.substr(slash + 1);
}

// Why an input cannot be read at the given name or its resolved path: the
// first of the two that exists decides (0 when it opens after all).
int read_failure(const std::string& given, const std::string& resolved) {
  for (const std::string* p : {&given, &resolved}) {
    struct stat st {};
    if (p->empty() || stat(p->c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return ENODEV;
    if (access(p->c_str(), R_OK) != 0) return EACCES;
    if (p == &resolved) return 0;
  }
  return ENOENT;
}

void print_corrupt(const file_handle& h) {
  std::printf("\n\n\nError with the file %s. The file pointer is corrupt.\n\n\n\n", h.name.c_str());
}

}  // namespace

std::string normalise_path(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string folder_of_path(const std::string& path) {
  const std::string p = normalise_path(path);
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

file_handle::~file_handle() {
  if (stream) std::fclose(stream);
  stream = nullptr;
  stream_check = nullptr;
}

void file_handle_init(file_handle& h) {
  h.stream = nullptr;
  h.stream_check = nullptr;
  h.name.clear();
  h.mode.clear();
}

void file_handle_release(file_handle& h) {
  if (h.stream) file_close(h);
}

namespace {

// Opens the resolved path into the handle; the reason of a failure is kept.
bool open_stream(file_handle& h, const std::string& resolved, const std::string& mode) {
  FILE* f = std::fopen(resolved.c_str(), mode.c_str());
  if (!f) {
    h.stream = nullptr;
    h.open_error = errno == 0 ? ENOENT : errno;
    return false;
  }
  h.stream = f;
  h.stream_check = f;
  h.name = resolved;
  h.mode = mode;
  return true;
}

}  // namespace

bool file_open(const std::string& mode, file_handle& h, const char* path) {
  std::string text = path ? path : "";
  return file_open(mode, h, text);
}

bool file_open(const std::string& mode, file_handle& h, const std::string& path) {
  std::string text = path;
  return file_open(mode, h, text);
}

bool file_open(const std::string& mode, file_handle& h, std::string& path) {
  if (h.stream != h.stream_check) print_corrupt(h);
  if (path.empty()) return false;
  if (mode.empty() || (mode[0] != 'w' && mode[0] != 'a' && mode[0] != 'r')) return false;
  if (h.stream) {
    std::printf(
        "\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal file: "
        "%s\nNew file: %s\n\n\n",
        h.name.c_str(), path.c_str());
    // The earlier stream would be unreachable once the handle is reused: close it.
    file_close(h);
  }
  h.open_error = 0;
  std::string resolved;
  resolve_file_name(path, mode, resolved);
  if (resolved.empty()) {
    h.open_error = ENOENT;
    return false;
  }
  if (resolved.size() > max_path_chars) {
    std::printf("Error.... name too long!!!\n\n\n");
    h.open_error = ENAMETOOLONG;
    return false;
  }
  // An input is read from a regular file only: a folder opens but holds no
  // lines, and a device or pipe can give endless text.
  if (mode[0] == 'r') {
    const int why = read_failure(normalise_path(path), resolved);
    if (why != 0) {
      h.stream = nullptr;
      h.open_error = why;
      if (why != ENOENT)
        std::printf("Error: the input %s %s.\n", path.c_str(), open_error_text(why));
      return false;
    }
  }
  return open_stream(h, resolved, mode);
}

bool file_open_here(const std::string& mode, file_handle& h, const std::string& path) {
  if (h.stream) file_close(h);
  h.open_error = 0;
  if (path.empty() || mode.empty() || (mode[0] != 'w' && mode[0] != 'a' && mode[0] != 'r')) {
    h.open_error = ENOENT;
    return false;
  }
  const std::string name = normalise_path(path);
  if (mode[0] == 'r') {
    const int why = read_failure(name, name);
    if (why != 0) {
      h.open_error = why;
      return false;
    }
  }
  return open_stream(h, name, mode);
}

const char* open_error_text(int open_error) {
  switch (open_error) {
    case 0:
      return "is open";
    case ENOENT:
      return "was not found";
    case EACCES:
      return "cannot be read (permission denied)";
    case EISDIR:
      return "is a folder, not a file";
    case ENODEV:
      return "is not a regular file (a device, pipe or socket)";
    case ENAMETOOLONG:
      return "has a name that is too long";
    default:
      return "cannot be opened";
  }
}

long long file_bytes_left(const file_handle& h) {
  if (h.stream == nullptr) return 0;
  const long here = std::ftell(h.stream);
  if (here < 0) return 0;
  struct stat st {};
  const int fd = fileno(h.stream);
  long long size = -1;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size = static_cast<long long>(st.st_size);
  } else if (std::fseek(h.stream, 0, SEEK_END) == 0) {
    // A stream without a file behind it (text in memory): its end, then back.
    size = std::ftell(h.stream);
    std::fseek(h.stream, here, SEEK_SET);
  }
  return size < here ? 0 : size - here;
}

int file_close(file_handle& h) {
  if (h.stream != h.stream_check) print_corrupt(h);
  int result = 0;
  if (h.stream) result = std::fclose(h.stream);
  h.stream = nullptr;
  h.stream_check = nullptr;
  h.name.clear();
  h.mode.clear();
  return result;
}

void set_output_dir(const std::string& folder) {
  std::string f = normalise_path(folder);
  if (!f.empty() && f.back() != '/') f += '/';
  if (f.size() > max_path_chars) {
    std::printf("Error: output folder name too long (at most 1023 characters): %s\n", folder.c_str());
    return;
  }
  output_folder = f;
}

void set_project_dir(std::string& folder) {
  if (folder.empty()) {
    project_folder.clear();
    return;
  }
  std::string f = folder;
  if (f.back() != '/' && f.back() != '\\') f += '/';
  if (f.size() > max_path_chars) {
    std::printf("Error: project folder name too long (at most 1023 characters): %s\n", folder.c_str());
    return;
  }
  folder = f;
  project_folder = normalise_path(f);
}

void make_output_subdir(const std::string& folder, std::string& sub) {
  const std::string given = normalise_path(folder);
  sub = given;
  const std::string project = normalise_path(project_folder);
  if (project.empty() || given.compare(0, project.size(), project) != 0) return;
  sub = given.substr(project.size());
  if (!make_folders(project + sub)) sub.clear();
}

void reset_file_folders() {
  project_folder.clear();
  output_folder.clear();
  numbered_output = 0;
  run_number = 0;
}

bool find_file_path(std::string& result, const std::string& name, const std::string& folder,
                    const std::string& mode, bool writing) {
  (void)mode;
  const std::string file = normalise_path(name);
  const std::string project = normalise_path(project_folder);
  std::string sub;
  make_output_subdir(folder, sub);
  // An output folder outside the project folder is used as it stands.
  const std::string in_output = (is_absolute(sub) ? sub : project + sub) + file;

  std::string candidates[3];
  int count = 0;
  if (writing) {
    candidates[count++] = in_output;
    candidates[count++] = file;
    candidates[count++] = project + file;
  } else {
    candidates[count++] = file;
    candidates[count++] = in_output;
  }
  for (int i = 0; i < count; ++i) {
    result = candidates[i];
    if (writing ? can_write(result) : can_read(result)) return true;
  }
  return false;
}

void resolve_file_name(std::string& name, const std::string& mode, std::string& result) {
  result.clear();
  if (!name.empty()) strip_quotes(name);
  if (name.empty()) return;
  const std::string folder = output_folder;
  if (numbered_output && mode_writes(mode)) {
    const std::string candidate = numbered_name(normalise_path(name));
    if (!find_file_path(result, candidate, folder, mode, true))
      std::printf("Error getting new filename from %s\n", candidate.c_str());
    return;
  }
  if (!find_file_path(result, name, folder, mode, mode_writes(mode)))
    std::printf("Error getting new filename from %s\n", name.c_str());
}
