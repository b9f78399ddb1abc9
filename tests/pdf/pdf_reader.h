#pragma once
// Reading back what the export wrote: the file's bytes, its page objects
// and the page contents with their deflated streams inflated.
#include <zlib.h>

#include <string>

#include "../app/file_bytes.h"

// Page objects ("/Type /Page", not the "/Type /Pages" tree).
inline int count_pages(const std::string& pdf) {
  int n = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) n++;
  return n;
}

// Every stream of the file, inflated when it inflates, joined in file
// order: the page contents (text operators, colours, paths) become readable.
inline std::string all_streams(const std::string& pdf) {
  std::string out;
  for (size_t at = pdf.find("stream"); at != std::string::npos; at = pdf.find("stream", at + 6)) {
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
    size_t begin = at + 6;
    if (begin < pdf.size() && pdf[begin] == '\r') begin++;
    if (begin < pdf.size() && pdf[begin] == '\n') begin++;
    size_t end = pdf.find("endstream", begin);
    if (end == std::string::npos) break;
    std::string raw = pdf.substr(begin, end - begin);
    uLongf size = static_cast<uLongf>(raw.size() * 20 + 4096);
    std::string inflated(size, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(&inflated[0]), &size,
                   reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())) == Z_OK) {
      inflated.resize(size);
      out += inflated;
    } else {
      out += raw;
    }
    out += "\n";
    at = end;
  }
  return out;
}

inline int count_of(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) n++;
  return n;
}
