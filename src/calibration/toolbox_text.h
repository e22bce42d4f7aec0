// Small text services of the estimation toolbox's files: the ".pst" and
// case-name rules on the file part of a name, and reading a file whole
// relative to the working folder.
#pragma once

#include <string>

// The name with extension appended when its file part holds no ".".
std::string toolbox_with_extension(const std::string& name, const char* extension);
// The name up to the first "." of its file part (the whole name without one).
std::string toolbox_stem(const std::string& name);
// The bytes of a file (opened in byte mode relative to the working folder).
bool toolbox_read_file(const std::string& name, std::string& text);
