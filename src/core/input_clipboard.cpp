// Pasted and dropped text, and the selection given to X as the primary
// selection and the clipboard.
#include <FL/Fl.H>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/drop_uris.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"

// FLTK reports only changes made by other programs: our own copies keep it
// the owner.
void clip_callback(int source, void*) {
  if (source != 0) return;
  KovWidget* w = KovWidget::selection_owner;
  if (!w) return;
  KovWidget::selection_owner = nullptr;
  w->clear_selection();
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool decode_dropped_uris(const char* text, int len, std::vector<std::string>& paths) {
  paths.clear();
  int i = 0;
  while (i < len) {
    int e = i;
    while (e < len && text[e] != '\n' && text[e] != '\r') e++;
    std::string line(text + i, e - i);
    while (e < len && (text[e] == '\n' || text[e] == '\r')) e++;
    i = e;
    if (line.empty()) continue;
    if (line.compare(0, 7, "file://") != 0) {
      paths.clear();
      return false;
    }
    // "file://host/path" or "file:///path": the path starts at the third '/'.
    size_t slash = line.find('/', 7);
    if (slash == std::string::npos) {
      paths.clear();
      return false;
    }
    std::string path;
    for (size_t k = slash; k < line.size(); k++) {
      int hi, lo;
      if (line[k] == '%' && k + 2 < line.size() && (hi = hex_value(line[k + 1])) >= 0 &&
          (lo = hex_value(line[k + 2])) >= 0) {
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') {   // an escaped NUL cannot be part of a path
          paths.clear();
          return false;
        }
        path += c;
        k += 2;
      } else {
        path += line[k];
      }
    }
    paths.push_back(path);
  }
  return !paths.empty();
}

void KovWidget::open_dropped_files(const char* text, int len) {
  std::vector<std::string> paths;
  if (!decode_dropped_uris(text, len, paths)) {
    // Dragged text, not files: it goes into the text like a paste.
    paste(const_cast<char*>(text), len);
    return;
  }
  // Each dropped file opens in a tab of this window, as read-file does.
  for (const std::string& p : paths) read_file(1, const_cast<char*>(p.c_str()));
}

int KovWidget::handle_paste() {
  const char* text = Fl::event_text();
  int len = Fl::event_length();
  if (!text || len <= 0) return 1;
  if (drop_pending) {
    drop_pending = false;
    open_dropped_files(text, len);
    return 1;
  }
  if (paste_to_buffer) {
    paste_to_buffer = false;
    free(clipboard_buffer);
    clipboard_buffer = static_cast<char*>(malloc(len + 1));
    if (!clipboard_buffer) {
      clipboard_buffer_len = 0;
      return 1;
    }
    memcpy(clipboard_buffer, text, len);
    clipboard_buffer[len] = 0;
    clipboard_buffer_len = len;
    return 1;
  }
  if (single_line_paste && memchr(text, '\n', len)) return 1;
  paste(const_cast<char*>(text), len);
  return 1;
}

void KovWidget::paste(char* text, int len) {
  if (len <= 0) return;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[len]);
  int n = typed_to_internal(reinterpret_cast<unsigned char*>(text), buf.get(), len);
  if (mode && mode->ascii_quote)
    for (int i = 0; i < n; i++)
      if (buf[i] == 0xB4) buf[i] = '\'';
  if (sel_active && sel_start && sel_end && sel_start != sel_end) delete_selection();
  insert_string(buf.get(), n, nullptr);
  if (changed_cb) changed_cb(this, 1, 0, 0);
  follow_point = true;
  redraw();
}

void KovWidget::copy_to_clipboard(const char* text, int n) {
  KovBuffer::copy_to_clipboard(text, n);
  if (selection_owner && selection_owner != this) selection_owner->clear_selection();
  selection_owner = this;
  if (n <= 0) return;
  std::unique_ptr<unsigned char[]> utf(new unsigned char[4 * static_cast<size_t>(n)]);
  int64_t k = iso2utf8(reinterpret_cast<const unsigned char*>(text), utf.get(), n);
  Fl::copy(reinterpret_cast<char*>(utf.get()), static_cast<int>(k), 1);
  Fl::copy(reinterpret_cast<char*>(utf.get()), static_cast<int>(k), 0);
}

void KovWidget::copy_to_clipboard(unsigned char* from, int len) {
  if (!from || len <= 0) return;
  // Soft breaks are given out as the blanks they replaced.
  std::string copy(reinterpret_cast<char*>(from), len);
  const unsigned char* st = style_start + (from - text_start);
  for (int i = 0; i < len; i++)
    if (copy[i] == '\n' && st[i] == SOFT_BREAK) copy[i] = ' ';
  copy_to_clipboard(copy.data(), len);
}
