// The file history: records written when a tab or window closes, read when a
// file is opened through the socket or by open-file, pruned at start-up and
// listed by -i and -I.
#include "app/file_history.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "core/paths.h"
#include "core/save_target.h"

// Rebuilt on each call from KovBuffer::home_dir, so every read and write uses the home folder in
// force at that moment.
std::string file_info_path() { return KovBuffer::home_dir + "/._orvn_file_info"; }

uint32_t info_now() { return static_cast<uint32_t>(current_time() / 1000000); }

// Entries are tried left to right, and the first whose folder part is a prefix of dir decides:
// "/home/a/(30):/home/(5)" gives 30 days for "/home/a/src/" and 5 for "/home/b/". The folder part
// is what precedes '('. An entry "(N)" has an empty folder part, which strncmp matches against any
// dir. A negative info_delay counts as 0.
unsigned info_keep_days(const char* dir, const char* info_path, int info_delay) {
  unsigned fallback = info_delay > 0 ? static_cast<unsigned>(info_delay) : 0;
  if (!info_path || !*info_path || !dir) return fallback;
  const char* p = info_path;
  while (*p) {
    const char* end = strchr(p, ':');
    if (!end) end = p + strlen(p);
    const char* open = static_cast<const char*>(memchr(p, '(', end - p));
    size_t dlen = (open ? open : end) - p;
    if (strncmp(p, dir, dlen) == 0) {
      // The entry must end in ')' just before the colon. "()" passes with n = 0 and, like "(0)",
      // leaves the folder unrecorded.
      bool ok = open && end > open + 1 && end[-1] == ')';
      unsigned n = 0;
      if (ok) {
        for (const char* d = open + 1; d < end - 1; d++) {
          // The bound is checked before each digit is added, so n stays at most 1000009 and the
          // unsigned arithmetic cannot wrap. A longer number counts as a syntax error.
          if (!isdigit(static_cast<unsigned char>(*d)) || n > 100000) {
            ok = false;
            break;
          }
          n = n * 10 + (*d - '0');
        }
      }
      if (!ok) {
        fprintf(stderr, "Bad syntax for \"info_path\"\n");
        return 0;
      }
      return n;
    }
    // Steps past the colon, or stays on the terminating zero so that the loop ends.
    p = *end ? end + 1 : end;
  }
  return fallback;
}

static bool read_record(FILE* f, FileInfo& r) {
  // A short read, at end of file or on a truncated record, ends the scan.
  if (fread(&r, sizeof r, 1, f) != 1) return false;
  r.path[sizeof r.path - 1] = 0;  // the file is not trusted
  return true;
}

// A linear scan that stops at the first record with exactly this path. On false, rec may hold
// another path's record or a partial read, and its contents mean nothing.
bool find_file_info(const char* path, FileInfo& rec) {
  FILE* f = fopen(file_info_path().c_str(), "rb");
  if (!f) return false;
  bool found = false;
  while (!found && read_record(f, rec)) found = strcmp(rec.path, path) == 0;
  fclose(f);
  return found;
}

bool valid_file_info(const char* path, FileInfo& rec) {
  if (!find_file_info(path, rec)) return false;
  // Both sides are widened to 64 bits. keep_days * 86400 leaves the 32-bit range near 49710 days,
  // and a record stamped after now gives a negative age that still counts as valid. With keep_days
  // 30 the limit is 2592000 seconds, so a record 31 days old fails.
  int64_t age = static_cast<int64_t>(info_now()) - rec.time;
  return age < static_cast<int64_t>(rec.keep_days) * 86400;
}

static std::vector<FileInfo> read_all_records(const std::string& name) {
  std::vector<FileInfo> all;
  // A missing or unreadable history gives an empty list.
  if (FILE* f = fopen(name.c_str(), "rb")) {
    FileInfo r;
    while (read_record(f, r)) all.push_back(r);  // a torn last record is dropped
    fclose(f);
  }
  return all;
}

// The history names every file the user edited: only its owner may read it,
// and a crash while writing never leaves it half written.
static bool write_all_records(const std::string& name, const std::vector<FileInfo>& all) {
  return write_private_file(name, all.data(), all.size() * sizeof(FileInfo));
}

// The whole history is read, the first record with rec's path is replaced in place or rec is
// appended, and everything is written back. The order of the other records is kept.
bool put_file_info(const FileInfo& rec) {
  std::string name = file_info_path();
  std::vector<FileInfo> all = read_all_records(name);
  auto same = std::find_if(all.begin(), all.end(),
                           [&](const FileInfo& r) { return strcmp(r.path, rec.path) == 0; });
  if (same != all.end()) *same = rec;
  else all.push_back(rec);
  return write_all_records(name, all);
}

void prune_file_info() {
  std::string name = file_info_path();
  // Without a history nothing is read or written, so pruning never creates the file.
  if (access(name.c_str(), F_OK) != 0) return;
  std::vector<FileInfo> kept;
  int64_t now = info_now();
  for (const FileInfo& r : read_all_records(name))
    if (access(r.path, F_OK) == 0 && now - r.time < static_cast<int64_t>(r.keep_days) * 86400)
      kept.push_back(r);
  if (kept.empty()) {
    unlink(name.c_str());
    return;
  }
  write_all_records(name, kept);
}

std::string format_age(int64_t s) {
  // A negative age, from a record stamped after now, shows as zero.
  if (s < 0) s = 0;
  char buf[64];
  if (s < 86400)
    snprintf(buf, sizeof buf, "    %2.2d:%2.2d:%2.2d", static_cast<int>(s / 3600),
             static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  else
    snprintf(buf, sizeof buf, "%d d %2.2d:%2.2d:%2.2d", static_cast<int>(s / 86400),
             static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

FileInfo* KovEdit::show_file_info(bool oldest_first, int* count) {
  std::vector<FileInfo> all;
  if (FILE* f = fopen(file_info_path().c_str(), "rb")) {
    FileInfo r;
    while (read_record(f, r)) all.push_back(r);
    fclose(f);
  }
  // Sorted by time. stable_sort keeps records with equal times in file order.
  std::stable_sort(all.begin(), all.end(), [oldest_first](const FileInfo& a, const FileInfo& b) {
    return oldest_first ? a.time < b.time : a.time > b.time;
  });
  // Without count, the list is printed to stderr with ages measured from now, and nothing is
  // returned.
  if (!count) {
    int64_t now = info_now();
    fprintf(stderr, "Edited since\tFile\n");
    for (const FileInfo& r : all) fprintf(stderr, "%s\t%s\n", format_age(now - r.time).c_str(), r.path);
    return nullptr;
  }
  *count = static_cast<int>(all.size());
  // The caller owns the array and frees it with delete[]. One element is allocated even for an
  // empty history, so the pointer is never null, and count is 0 then.
  FileInfo* out = new FileInfo[all.size() ? all.size() : 1];
  std::copy(all.begin(), all.end(), out);
  return out;
}


void KovWidget::store_info(KovWidget* w) {
  if (!w || !w->file_name || !*w->file_name) return;
  std::string abs = abspath(nullptr, w->file_name);
  // dir keeps its trailing slash, the form matched against info_path entries: "/home/a/x.txt"
  // gives "/home/a/". A path with no '/' gives an empty dir.
  std::string dir = abs.substr(0, abs.rfind('/') + 1);
  unsigned days = info_keep_days(dir.c_str(), KovEdit::info_path, KovEdit::info_delay);
  // 0 days means this folder is not recorded.
  if (!days) return;
  FileInfo r;
  // Zeroed so that the path's tail, the reserved field and, for a pane without an editing window,
  // the window fields are all written as zeros.
  memset(&r, 0, sizeof r);
  // A path longer than 511 bytes is cut to fit the record.
  snprintf(r.path, sizeof r.path, "%s", abs.c_str());
  KovEdit* e = KovEdit::owner_of(w);
  if (e && e->window) {
    r.win_x = e->window->x();
    r.win_y = e->window->y();
    r.ncol = e->cur_columns();
    r.nlin = e->cur_lines();
  }
  r.point = w->offset(w->point);
  // Without a mark, the record stores offset 0.
  r.mark = w->mark[0] ? w->offset(w->mark[0]) : 0;
  r.vshift = w->top_line;
  r.time = info_now();
  r.keep_days = days;
  put_file_info(r);
}

void KovEdit::store_info() {
  // Records the first pane of every tab and skips the plus button; second panes are not recorded
  // separately.
  for (int i = 0; tabs && i < tabs->children(); i++) {
    if (tabs->child(i) == plus_btn) continue;
    KovWidget::store_info(static_cast<TabBtn*>(tabs->child(i))->view);
  }
}

KovWidget* KovEdit::being_edited(const char* name) {
  if (!name) return nullptr;
  // Compares the names as stored, character for character, across all editing windows; the first
  // tab found wins.
  for (KovEdit* e = the_windows; e; e = e->next)
    for (int i = 0; e->tabs && i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (v && v->file_name && strcmp(v->file_name, name) == 0) return v;
    }
  return nullptr;
}

bool KovWidget::tab_modified() {
  KovEdit* e = KovEdit::owner_of(this);
  // Diff windows (kind 0) and views in no window give false. Otherwise any modified tab of the
  // same window, not only this view, makes it true.
  if (!e || e->kind != 1) return false;
  for (int i = 0; e->tabs && i < e->tabs->children(); i++) {
    if (e->tabs->child(i) == e->plus_btn) continue;
    KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
    if (v && v->modified) return true;
  }
  return false;
}
