// Web (CGI) mode of the entry point: the page header, the form read from
// standard input and echoed into the page, and the page end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/driver.h"

namespace {

constexpr long max_form_length = 1024;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// CONTENT_LENGTH as a number in 0..1,024, or -1 when missing or unusable.
long form_length() {
  const char* text = std::getenv("CONTENT_LENGTH");
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (end == text || *end != '\0' || n < 0 || n > max_form_length) return -1;
  return n;
}

// At most count characters of one line of standard input (the newline kept
// when it comes within them).
std::string read_form(long count) {
  std::string form;
  while (static_cast<long>(form.size()) < count) {
    const int c = std::fgetc(stdin);
    if (c == EOF) break;
    form.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return form;
}

}  // namespace

bool is_web_program(const char* program_name) {
  return program_name != nullptr && std::strstr(program_name, "web") != nullptr;
}

std::string decode_form_data(const char* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < length) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0)
        out.push_back('?');
      else if (low < 0)
        out.push_back(static_cast<char>(high));
      else
        out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);  // also a '%' among the last two characters
    }
  }
  out.push_back('\n');
  return out;
}

std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\0': break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void web_mode_begin() {
  std::fputs("Content-Type:text/text;charset=iso-8859-1\r\n\n", stdout);
  std::printf(
      "<title>TORVA Test Case</title><body><P> Web version of TORVA (%2.1lf%c) with SCE "
      "starting...</P><P>",
      torva_version, torva_version_letter);
  const long n = form_length();
  if (n < 0) {
    std::fputs("<P>Error in invocation - wrong FORM probably.", stdout);
  } else {
    const std::string form = read_form(n);
    const std::string page = html_escape(decode_form_data(form.data(), form.size()));
    std::fwrite(page.data(), 1, page.size(), stdout);
  }
  std::fflush(stdout);
}

void web_mode_end() { std::fputs("</P></body>\n", stdout); }
