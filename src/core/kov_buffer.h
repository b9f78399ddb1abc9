#pragma once
// The text side of an editor view: the store (one flat byte array with a
// parallel array of style bytes), the line index and hashes, point, marks,
// selection, the undo log and the kill stack. KovWidget derives from it, so
// every member here is a KovWidget member; a KovBuffer alone needs no display,
// which keeps all of this testable without a window.
//
// Layout of the store, an invariant every primitive keeps:
//   text[0] == '\n'           sentinel: backward scans stop here
//   text[1 .. L]              the text, L = text_end - text_start
//   text[L + 1] == '\n'       sentinel: forward scans stop here
//   styles[k] pairs text[k]; styles[0] == styles[L + 1] == 0
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_array.h"
#include "core/colour_marks.h"
#include "core/replacement_list.h"
#include "core/window_host.h"

struct KovMode;
struct ReText;
struct CodeRow;
class KovEdit;

class KovBuffer;

uint64_t current_time();


// The largest text a store accepts: offsets in the undo log are 32-bit.
constexpr int64_t MAX_TEXT_BYTES = (int64_t(1) << 31) - 2;

// Newlines in [p, end).
inline int64_t count_newlines(const unsigned char* p, const unsigned char* end) {
  int64_t n = 0;
  while (p < end && (p = static_cast<const unsigned char*>(memchr(p, '\n', end - p)))) {
    n++;
    p++;
  }
  return n;
}

// Values of a newline's whole style byte.
enum : unsigned char {
  FILLER_LINE = 1,   // aligns two diff panes; dropped on save
  SOFT_BREAK = 2,    // made by folding; written, killed and copied as a blank
};

// Undo record types.
enum UndoType : uint32_t {
  UNDO_INSERT = 0, UNDO_DELETE = 1, UNDO_MOVECUR = 2,
  UNDO_COMMAND = 3, UNDO_FILENAME = 4, UNDO_SAVED_FILE = 5,
  // Where a key would have begun a group, inside a replayed macro that
  // undoes: the replay's own undo steps stop there, every other walk passes
  // over it (the whole replay stays one group).
  UNDO_STEP = 6,
  // One replacement of a replace-all (a deletion and an insertion at one
  // place, an undo group of its own unless Command records are off), kept
  // compact: a replace-all makes millions of them. Layout:
  //   u8 7 | u8 flags | varint sequence (flag 8) | varint offset
  //   | varint old length | old bytes | old styles (flag 2)
  //   | varint new length | new bytes | u16 0x8000 + length
  // flags: 1 modified before, 2 old styles follow, 4 opens an undo group,
  // 8 its sequence number follows. Only the first of a run of Replace
  // records written together, and every UNDO_REPLACE_NUMBERED-th, carries
  // its number; each of the others has the number of the one before it
  // plus 2, as the counter advanced. (Older logs carry none.)
  // The last byte of a record of the other kinds (the top of its back link)
  // is 0; this one's is not, which tells a backward walk how to step.
  UNDO_REPLACE = 7,
};
constexpr int UNDO_REPLACE_MAX = 0x7FFF;  // the longest compact record
constexpr int UNDO_REPLACE_NUMBERED = 64;  // a Replace record's number is at most this many records back
constexpr int UNDO_HEADER = 33;   // bytes of a record before its text
constexpr int UNDO_LINK = 8;      // the back link that ends every record

using ChangedCallback = void (*)(KovBuffer*, int, int, int);
using ModifiedCallback = void (*)(KovBuffer*, int);
using FileNameCallback = void (*)(KovBuffer*, const char*);

uint64_t line_hash(const unsigned char* p, const unsigned char* end);
uint64_t line_hash_no_blanks(const unsigned char* p, const unsigned char* end);

// What a buffer holds of its file: how its bytes are read and written back
// (character set, line ends, gzip and cipher), when the file was last seen,
// how the bytes are shown and whether the buffer may be changed. One value,
// copied whole wherever a buffer is brought back or a second pane takes the
// text, so that no copy misses a field.
struct FileState {
  int file_flags = 0;                    // file type flags of the loaded file
  int64_t file_time = 0;                 // modification time when loaded or saved
  // The nanoseconds of that time, and the seconds they go with, so that a
  // change on disk within the second of a load or save is seen. Where
  // file_time is set alone, only the seconds are compared.
  int64_t file_time_nsec = -1, file_time_nsec_of = -1;
  // Which file it was, when loaded or saved: another file put at its name
  // (renamed there, a link) may have the same time. file_ino 0: unknown.
  uint64_t file_dev = 0, file_ino = 0;
  int64_t file_size = -1;
  unsigned char dos_line_ends = 0;       // save with CR LF
  unsigned char utf8_charset = 0;        // save as UTF-8
  unsigned char convert_utf8 = 1;        // loading and saving convert UTF-8
  unsigned char convert_crlf = 1;        // loading and saving convert CR LF
  unsigned char code_display = 0;        // bytes shown as octal codes
  unsigned char read_only = 0;           // editing commands refuse
};

class KovBuffer : public FileState {
 public:
  explicit KovBuffer(bool single_line = false, KovBuffer* share_with = nullptr);
  virtual ~KovBuffer();
  KovBuffer(const KovBuffer&) = delete;
  KovBuffer& operator=(const KovBuffer&) = delete;

  // --- text store ---
  unsigned char made_as_twin = 0;        // built as the second pane of a view
  KovBuffer* twin = nullptr;             // the other pane sharing this store
  unsigned char* text_start = nullptr;   // first text byte (allocation + 1)
  unsigned char* text_end = nullptr;     // the end sentinel
  unsigned char* point = nullptr;        // insertion position
  unsigned char* style_start = nullptr;  // style byte of text_start
  unsigned char* style_end = nullptr;    // style byte of text_end
  unsigned char* style_point = nullptr;  // style byte of point
  uint64_t* line_hashes = nullptr;       // exact hash per line (diff only)
  uint64_t* line_hashes_nb = nullptr;    // hash per line without blanks and tabs
  int mark_cycle = 0;                    // mark last visited by goto-next-mark
  int last_mark = 0;                     // 1..7, last given by set-a-mark
  int marks_in_use = 0;                  // numbered marks set, 0..7
  unsigned char* mark[10] = {};          // 0 region mark, 1-7 numbered, 8-9 for multi-step commands
  unsigned char** lines = nullptr;       // line-start index, valid while !lines_dirty
  unsigned char no_colouring = 0;        // insertions skip the colouriser (file loading)
  unsigned char lines_dirty = 1;         // index, count and hashes need a rebuild
  unsigned char hashes_valid = 0;        // both hash arrays match the index (edits keep them so)
  unsigned char goal_reset = 1;          // the next vertical motion takes the goal column from the point
  unsigned char monoline = 0;            // single-line input: newlines stored as 0xA0
  unsigned char password = 0;            // drawn as '*'
  int64_t capacity = 0;                  // allocation size - 1
  int line_count = 0;                    // lines in the index
  int cur_col_px = 0;                    // pixel column of the point at the last display
  int goal_col_px = 0;                   // pixel column vertical motion aims for
  int cur_line = 0;                      // 0-based line of the point, soft breaks counted
  unsigned char* sel_start = nullptr;    // selection ends, cleared by every edit
  unsigned char* sel_end = nullptr;
  unsigned char sel_active = 0;          // a selection is shown
  unsigned char kill_to_clipboard = 0;   // one-shot: next kill also goes to the clipboard
  int64_t last_yanked_blk = 0;           // yank-previous: kill-stack offset of the item shown
  int last_yanked_len = 0;               // yank-previous: its length in the text
  int top_line = 0;                      // first line shown
  int visible_lines = 0;                 // rows the view shows (0 without a view)
  unsigned char line_numbers = 0;        // the view draws the line-number gutter

  // --- undo log ---
  FILE* undo_fp = nullptr;               // the log (shared with a split twin)
  int64_t undo_end = 0;                  // end of valid records; beyond lies stale redo history
  unsigned char replaying = 0;           // undo or redo is applying records
  unsigned char undo_off = 0;            // primitives write no records
  unsigned char no_cmd_records = 0;      // the dispatcher writes no Command records
  unsigned char step_bounds = 0;         // undo and redo stop at Step records too (inside a replay)
  // A group's Command record that waits for the group's first record (a
  // replay's, at the offset it began at; -1: none): a replay that only moves,
  // undoes or redoes leaves the redo history as its keys did.
  int64_t group_owed = -1;
  int64_t replay_group_at = -1;          // log position after the replay's Command record; -1: no Step records
  static constexpr int64_t REPLAY_GROUP_OWED = INT64_MAX;  // replay_group_at while its record waits
  unsigned char group_bit = 0;           // odd sequence numbers: a group over both diff panes
  uint32_t own_seq = 0;                  // this view's sequence counter
  uint32_t* seq = &own_seq;              // the counter in use (shared by two diff panes)
  uint32_t buf_id = 0;                   // names the log file "U-<id>"
  unsigned char undo_broken = 0;         // a write failed: logging stopped for this store
  unsigned char share_count = 1;         // views on this store
  unsigned char saved_undo_off[8] = {};  // stack of undo_off values, see push_undo_off
  int saved_undo_depth = 0;
  std::string undo_path;                 // the log's file; empty for a temporary one
  int64_t undo_parked = -1;              // closed to spare a descriptor: the undo pointer to go back to
  uint64_t undo_used = 0;                // when the log was last used, for closing the oldest
  // Logs open at once: past this many, the one used longest ago is closed
  // and opened again when needed (a thousand buffers must not hold a
  // thousand descriptors). Tests make it small.
  static size_t max_open_logs;
  static size_t open_log_count();
  // The log open, reopened when it was closed to spare a descriptor; false
  // without a log.
  bool undo_ready();
  // The buffer takes over another log (a closed buffer's, to bring it back):
  // its own is closed and removed.
  void replace_undo_log(FILE* f, uint32_t id, const std::string& path, int64_t end);
  void hand_log_to(KovBuffer* other);          // this pane goes; the other keeps the open log
  // Removes the logs this process made, but those in keep (edits no copy
  // holds), and their folder when that leaves it empty. Another process's
  // logs, and those an earlier exit kept, stay.
  static void remove_own_logs(const std::vector<std::string>& keep);

  // --- file (the fields of FileState, and these) ---
  FileState& file_state() { return *this; }
  const FileState& file_state() const { return *this; }
  // Takes the file's time and identity from its stat (none: 0), in both panes.
  void take_file_time(const struct stat* st);
  void set_file_time(int64_t sec, int64_t nsec);  // nsec -1: unknown, only seconds compared; identity unknown
  // Whether the file at path is another file, or has another time or size,
  // than the one loaded or saved.
  bool file_differs_on_disk(const char* path) const;
  unsigned char folded = 0;              // the text holds soft breaks
  KovEdit* owner = nullptr;              // the editing or diff window
  WindowHost* host = nullptr;            // the window that shows this view's messages
  unsigned char modified = 0;            // text differs from the file
  unsigned char config_view = 0;         // shows a configuration file: made writable, it ends option editing
  unsigned char diff_pane = 0;           // a pane of a diff window
  KovBuffer* diff_partner = nullptr;     // the other pane of the diff window
  KovMode* mode_in_force = nullptr;      // the mode at the point (word delimiters)
  KovMode* mode = nullptr;               // the buffer's mode (colouring)
  unsigned char spell_refresh[2] = {};   // set by every change, cleared by the spell checker
  int edit_count = 0;                    // +1 per insertion or deletion
  char* file_name = nullptr;             // the file's path (heap), or null
  unsigned file_name_len = 0;
  char* short_name = nullptr;            // the path as shown, home as "~" (heap)
  std::string backup_file;               // the "._#" copy this buffer came back from; kept until saved or closed
  std::string backup_stamp;              // that copy's inode, size and time when this process wrote or read it
  ChangedCallback changed_cb = nullptr;      // after a yank (1,0,0) or a deleted selection (0,len,0)
  ModifiedCallback modified_cb = nullptr;    // when the modified flag changes
  FileNameCallback filename_cb = nullptr;    // when undo or redo changes the file name

  // --- process-wide ---
  static std::string home_dir;                       // $HOME, without a trailing '/'
  static bool debug_mode;                            // logs go to ".orvn-undo-debug"
  static bool display_lost;                          // the X display is gone: messages are not drawn
  static bool no_questions;                          // an emergency (a signal, no display, no memory): nothing is asked
  static uint32_t kov_current_id;                    // next buffer id
  // A closed buffer, kept for unclose-window. Its log keeps the text, file
  // name, undo history, modified flag and point; this keeps the rest of what
  // it was, so that it comes back as it was and is saved as it would have been.
  struct ClosedBuffer {
    std::string name;                    // the file name, "Untitled-<id>" when it had none
    bool unnamed = false;                // it had no file name
    std::string mode;                    // its mode's name
    FileState file;                      // as the buffer had it
    unsigned char folded = 0;
    char crypt_key[14] = "";             // the key it was read with, when enciphered
    ClosedBuffer() = default;
    ClosedBuffer(const ClosedBuffer&) = default;
    ClosedBuffer& operator=(const ClosedBuffer&) = default;
    ~ClosedBuffer() { memset(crypt_key, 0, sizeof crypt_key); }
  };
  static std::map<uint32_t, ClosedBuffer> last_filename;  // closed buffers by id
  static bool also_clipboard;                        // option killstack_to_clipboard
  static FILE* kstack_fp;                            // the kill stack
  static int64_t cur_killed_blk;                     // offset just past the top item
  static std::string* kill_journal;                  // when set, each change of the stack is noted here
  static std::string clipboard_text;                 // last text given to the clipboard
  static const unsigned char* const _iso2ascii;      // case and accent folding, 256 entries
  static int64_t first_alloc;                        // size of a new store (tests use tiny ones)
  static int64_t replay_walk_min;                    // undo runs write out after this many steps at least (tests: few)

  // --- text store operations ---
  int64_t length() const { return text_end - text_start; }
  int64_t offset(const unsigned char* p) const { return p - text_start; }
  void new_buffer(int64_t size);                // grows the store; out of memory ends the program
  bool grow_store(int64_t size);               // the same, false (store unchanged) when memory is short
  // Room for a text of text_bytes holding `newlines` line ends, without
  // growing again while it is inserted and indexed; false when memory is short.
  bool reserve_store(int64_t text_bytes, int64_t newlines);
  // The room a store made for a text of n bytes leaves for typing after it,
  // so that no key soon after loading copies the whole text into a larger
  // store: as much as one growth would give. Untouched, it costs no memory.
  static int64_t room_after(int64_t n) { return std::max<int64_t>(n / 5, first_alloc); }
  // The blocks of a whole store, allocated before it replaces the old one.
  struct StoreBlocks {
    unsigned char* text = nullptr;  // size bytes; byte 0 becomes the start sentinel
    unsigned char* style = nullptr;
    unsigned char** lines = nullptr;
    uint64_t* hashes = nullptr;
    uint64_t* hashes_nb = nullptr;
    int64_t size = 0;
    // All but the text block for n bytes, of which the first `used` hold
    // text now; false when short.
    bool allocate_rest(int64_t n, int64_t used);
    void release();                 // frees what is held
    // A block of many megabytes filled at once takes far fewer page faults
    // in large pages, where the system gives them on request.
    static void advise_large_pages(void* p, int64_t n);
  };
  void take_store(StoreBlocks& b);  // an empty store takes them over (b is emptied)
  // Called when memory the store cannot do without is not to be had (the
  // window layer keeps the edits as at SIGTERM); the program then ends.
  static void (*out_of_memory)();
  void make_lines(bool with_hashes);
  // Keep a clean index (and hashes) in step with an edit, instead of a
  // rebuild: n bytes holding `newlines` newlines were inserted at `at`, or
  // deleted there.
  void lines_inserted(unsigned char* at, int64_t n, int newlines);
  void lines_deleted(unsigned char* at, int64_t n, int newlines);
  void index_dirty();                          // this view's index and the twin's need a rebuild
  // Folding turned blanks of [from, to) (one logical line) into soft breaks
  // or back: its rows in a clean index are brought in step.
  void rows_refolded(unsigned char* from, unsigned char* to);
  // The other pane refolded rows that this view shows.
  virtual void rows_refolded_in_view() {}
  // The other pane moved this view's text under it: a selection here, and
  // whatever else marks places by pointer, no longer marks what it marked.
  virtual void text_moved_by_twin() { sel_start = sel_end = nullptr; }
  // Soft breaks counted before offset soft_at, so that logical line numbers
  // come from the index by walking only from there (edits keep it in step).
  mutable int64_t soft_at = 0;
  mutable int soft_before = 0;
  void soft_breaks_changed(const unsigned char* at, int delta);  // at < soft_at: the count moves
  void soft_anchor_reset();                    // this view's and the twin's count start again at 0
  void set_cur_line();
  int line_bsearch(unsigned char* pos, int first, int count) const;
  int num_line(unsigned char* pos) const;
  void modify_buffer(bool m);
  int value(char* out, int size) const;
  void value(unsigned char* text);
  void set_buf_attr(KovBuffer* other);
  void set_point(unsigned char* p);            // moves point, keeps style_point and cur_line
  void set_file_name(const char* name);        // file name and short name, twin too
  // What this buffer was when closed, taken back by the store that adopted
  // its log (its mode excepted: the window sets it).
  void take_closed(const ClosedBuffer& c);

  // --- insertion and deletion ---
  bool insert_string(const unsigned char* s, int n, const unsigned char* styles);
  // The same with the count of line feeds in s when known (-1: counted here).
  bool insert_counted(const unsigned char* s, int n, const unsigned char* styles,
                      int64_t known_newlines);
  int delete_char(int n);
  // Room for a command that inserts `bytes` (`newlines` of them line ends)
  // in steps, made before the first: false, with a message, when the text
  // would pass its bound or memory is short, so that a count too large is
  // refused at once, as a load too large is.
  bool room_for(int64_t bytes, int64_t newlines);
  bool within_bound(int64_t bytes);
  void replace_string(const unsigned char* s, int n);
  void replace(unsigned char* at, int old_len, const unsigned char* s, int new_len);
  // Edits made while a hold is on are checked together when the outermost
  // hold ends (src/core/letters_apart.cpp): a command that rewrites a
  // character in steps passes through halves of one, which must not be
  // taken for letters.
  // With `inside`, only bytes of the stretch changed are rewritten (a
  // change whose log is written later, as one insertion of that stretch).
  void hold_letters();
  void release_letters(bool inside = false);
  struct LettersHeld {
    explicit LettersHeld(KovBuffer* b) : b(b) { b->hold_letters(); }
    ~LettersHeld() { b->release_letters(); }
    LettersHeld(const LettersHeld&) = delete;
    LettersHeld& operator=(const LettersHeld&) = delete;
    KovBuffer* b;
  };
  // After [from, from + removed) of the text became [from, from + added):
  // in a UTF-8 text, a Latin-1 letter that now reads as one UTF-8 sequence
  // with the codes after it is kept apart from them (logged as edits).
  void letters_changed(int64_t from, int64_t removed, int64_t added);
  int delete_word(int n);
  int rubout_word(int n);
  int wipe_point_mark();
  // The text between the point and the first mark, in order and clipped to
  // the text's end; false when there is none.
  bool point_mark_region(unsigned char*& lo, unsigned char*& hi) const;
  int delete_selection();
  int kill_line(int n);
  int clear_buffer();
  int copy_line();
  const char* word_delimiters() const;
  bool is_delimiter(unsigned char c) const;

  // --- many replacements in one pass (src/core/replace_ranges.cpp) ---
  // Makes the replacements (in text order, none overlapping) in one pass,
  // leaving the text, styles, marks, twin pane and undo as if each had
  // been made in turn as a replace-all makes it: the point at the match's
  // end, a new undo group (unless Command records are suppressed), the
  // point to its start, a deletion, an insertion without styles. Each is
  // logged as one Replace record. The point ends at
  // offset final_point of the new text. False, with nothing changed, when
  // the text would grow too large or memory is short. In a UTF-8 text the
  // list may be rewritten to keep letters apart.
  bool replace_ranges(ReplacementList& r, int64_t final_point);
  // The moving part of it: the replacements (in text order, none
  // overlapping, room already made) rewrite text and styles in place, every
  // byte moving once; styles (beside the list's pool) null gives the new
  // bytes style 0. Sentinels and both panes' ends follow; nothing else is
  // touched.
  void rewrite_ranges(const ReplacementList& r, const unsigned char* repl_styles);

  // --- undo log ---
  void open_undo_log();
  void close_undo_log();
  void undo_write_block(int type, int offset, const unsigned char* text, int n,
                        const unsigned char* styles);
  // Logs the file at path as it is before a save overwrites it; the save,
  // once written, notes what it left there (undo and redo of the record
  // ask before writing over a file another program changed since).
  void undo_write_saved_file(const char* path);
  // written: the file as the save left it (null: as it is now).
  void undo_note_saved_file(const char* path, const struct stat* written = nullptr);
  bool undo_block(bool& file_changed);
  // Whether the last undo_block or redo_block was cut short by a signal and
  // so did nothing in the end.
  bool taken_back() const { return taken_back_; }
  // Takes back the last `groups` groups walked by undo_block (forward false)
  // or redo_block since the undo pointer was `from` and the modified flag
  // was_modified: a command of many groups cut short by a signal leaves the
  // text it found.
  void take_back_groups(int groups, bool forward, int64_t from, int was_modified);
  bool redo_block(bool& file_changed);
  int64_t undo_pointer();                // the log position undo starts from; -1 without a log
  int replay_step_record();              // the record marking a group's start in a replay that undoes; -1
  // Many groups undone or redone by one command (src/core/replay_run.cpp):
  // between these two calls undo_block and redo_block gather the insertions
  // and deletions they replay, and the text is rewritten once, leaving the
  // text, styles, point, marks and twin pane as if each had been made in turn.
  void begin_replay_run();
  void end_replay_run();
  uint32_t get_undo_block_num(bool before);
  void undo_history(FILE* out = stdout);
  // Records written in one go (thousands from one command): the same
  // records, with the same sequence numbers and back links, that as many
  // calls of undo_write_block would write, given the current line of each.
  struct UndoBatch {
    std::string bytes;                         // records not yet written
    int64_t start = -1;                        // log offset of the first record; -1: no log
    int64_t at = 0;                            // log offset of the next record
    unsigned char modified = 0;                // the flag the next record carries
    int replace_run = 0;                       // Replace records since the last that carries its number
  };
  void undo_batch_begin(UndoBatch& b);
  void undo_batch_add(UndoBatch& b, int type, int offset, const unsigned char* text, int n,
                      const unsigned char* styles, int line);
  // One replacement as a compact record; false (nothing added) when it
  // would not fit one, and the caller writes the records of its parts.
  bool undo_batch_replace(UndoBatch& b, int offset, const unsigned char* old_text, int old_len,
                          const unsigned char* old_styles, const unsigned char* repl, int repl_len,
                          bool opens_group);
  void undo_batch_end(UndoBatch& b);
  void undo_batch_abandon(UndoBatch& b);       // nothing of it stays in the log
  void push_undo_off();                        // saves undo_off and sets it
  void pop_undo_off();
  static std::string undo_dir();

  // --- cursor motion, brackets (src/core/motion_core.cpp) ---
  // Motions return 1, or 0 when impossible (the point stays).
  int forward_char(int n);
  int backward_char(int n);
  int chars_forward(int n) const;              // bytes of n characters after the point; -1 past the end
  int chars_backward(int n) const;             // bytes of n characters before it; -1 past the start
  int forward_word(int n);
  int end_word(int n);
  int backward_word(int n);
  int goto_location(unsigned char* p);
  int swap_point_mark();
  unsigned char* beginning_of_line(unsigned char* p) const;  // of the logical line: soft breaks do not end it
  unsigned char* end_of_line(unsigned char* p) const;
  int _next_underlined_word(unsigned char mask);
  int _prev_underlined_word(unsigned char mask);
  int block_level(unsigned char** first_open);
  int find_close(int open, int close, bool skip);
  int find_open(int open, int close, bool skip);
  int find_open_(int open, int close, unsigned char* pos, bool skip);
  unsigned char* matching_open(int open, int close, unsigned char* pos, bool skip) const;

  // --- kill stack ---
  int drop_kill_top();                         // pops the top item, cutting it off when it is the last
  void write_killed_block(const unsigned char* text, int n, const unsigned char* styles);
  int copy_point_mark();
  int up_kill_stack(int n);
  // The end of the item n below the one ending at `end` (0: none below), or
  // -1 when the stack has fewer; a look that changes nothing.
  static int64_t kill_item_below(int64_t end, int n);
  bool apply_kill_journal(const char* noted);  // does again what kill_journal noted
  int top_ks_to_clipb();
  int yank(int n);
  bool yank_previous_();
  bool yank_state_valid() const;               // the last yank-previous text is still before the point
  static bool open_kill_stack();

  // --- files: character code, loading, saving ---
  // File type flags (file_flags): one of the first four, plus the others.
  enum : int {
    FILE_ISO = 1, FILE_UTF8 = 2, FILE_ASCII = 4, FILE_BINARY = 8,
    FILE_CRLF = 16, FILE_GZIP = 32, FILE_CIPHER = 64,
    FILE_RAW = FILE_ASCII | FILE_BINARY,       // loaded without any conversion
  };
  static const CodeRow utf8_symbols[];         // UTF-8 of the symbols and their codes
  static const CodeRow utf8_emojis[];          // UTF-8 of the emoji codes 0x80..0x9F
  static const int n_symbols = 32;
  static const int n_emojis = 32;
  static int file_type(const unsigned char* p, int64_t n);
  static int utf2iso(const unsigned char* in, unsigned char* out, int n);  // typed, pasted text
  // Typed or pasted UTF-8 for this buffer: as utf2iso, but a buffer saved as
  // UTF-8 keeps the Greek mu, which as the micro sign would save as another letter.
  int typed_to_internal(const unsigned char* in, unsigned char* out, int n) const;
  int64_t utf2iso(unsigned char* buf, int64_t n, bool record);            // a loaded file, in place
  static int64_t iso2utf8(const unsigned char* in, unsigned char* out, int64_t n);  // out: 4n bytes
  // The same from `in` up to the first byte `stop` (-1: none) or end: `in`
  // stops there, and the output's end is returned; out: 4 bytes per input byte.
  static unsigned char* iso2utf8_until(const unsigned char*& in, const unsigned char* end, unsigned char* out,
                                       int stop);
  static int utf8_to_symbol(const unsigned char*& p, const unsigned char* end, int* n);
  static int utf8_to_emoji(const unsigned char*& p, const unsigned char* end, int* n);
  static int symbol_to_utf8(unsigned char c);  // row of utf8_symbols for a code

  static char crypt_key[14];                   // 13 key bytes and a zero; empty until given
  static ByteArray aes_key;                    // the same bytes for Aes256
  static bool at_startup;                      // files reopen at start: no questions (KovEdit's too)
  // Asks "Key:" with the answer hidden; false when cancelled. The prompt line
  // replaces the default, which has no prompt and refuses.
  using AskKeyFn = bool (*)(KovBuffer* asker, char* answer, int size);
  static AskKeyFn ask_key;
  int load_file(const char* path, bool raw = false);  // 0 when it cannot be opened or read
  int load_open_file(FILE* f, const char* path, bool raw);  // the same from a file opened by the caller
  // The file opened for reading, only when it is a regular file (a FIFO or a
  // device is never waited on); null otherwise, not_regular telling why.
  static FILE* open_regular(const char* path, bool* not_regular = nullptr);
  bool load_file(FILE* f, const char* name, bool raw);
  bool insert_file(FILE* f, const char* name, bool raw);
  // A large file's first screen, shown before the whole of it is read: the
  // length of its leading piece of at most `most` bytes, cut after a line
  // feed, that decodes alone into the start of the text the whole file
  // gives (CR LF line ends: unless a bare line feed comes after it); 0 when
  // the file is smaller than `from` bytes or has no such piece.
  static int64_t plain_start(const char* path, int64_t from, int64_t most);
  int64_t read_limit = 0;                      // the next load reads at most this many bytes (0: all)
  // The key, asked unless given already (ask: asked again); 0 when it is
  // not given. One load asks once: its mode's choice may ask first, and a
  // cancel there is the answer of the whole load.
  int get_key(bool ask);
  bool key_cancelled = false;                  // this load's key question was cancelled
  static void hash(const char* phrase);        // derives crypt_key
  static void crypt_setup();                   // rotor tables from crypt_key
  static void encrypt_setup();                 // aes_key from crypt_key
  static void rotor_transform(unsigned char* p, int64_t n);  // enciphers and deciphers
  static bool encrypt_buffer(const unsigned char* data, size_t n, ByteArray& out);
  static int64_t decrypt_buffer(const unsigned char* in, size_t n, ByteArray& out);
  bool mode_wants_utf8() const;                // the mode's charset option is "utf8"
  struct FileImage;                            // a file read and decoded, not yet inserted
  // room: the most bytes the text may take (less when text is kept beside it).
  bool read_file_image(FILE* f, const char* name, bool raw, FileImage& img,
                       int64_t room = MAX_TEXT_BYTES);
  bool read_file_image_(FILE* f, const char* name, bool raw, FileImage& img, int64_t room);
  void wrong_key(FileImage& img);
  bool make_room_for(FileImage& img, const char* name, int64_t kept_bytes,
                     int64_t kept_newlines);
  bool prepare_store(FileImage& img, const char* name);  // blocks for a store of the image alone
  void load_image(FileImage& img);             // replaces the text and the file's flags
  // Saves the text to path through a temporary file renamed over it; false
  // (with a message) when the file could not be written whole.
  // create_mode >= 0: a backup copy, written with exactly that mode and
  // never through a link found at path. exclusive: path must be free, and
  // takes the file only once it is written whole (EEXIST when someone took
  // it meanwhile). errno tells why on failure. written: the file as this
  // save left it, another program's later write not included.
  // before_naming: told the whole written file just before it takes path.
  bool write_file(const char* path, int create_mode = -1, bool exclusive = false,
                  struct stat* written = nullptr,
                  const std::function<void(const struct stat&)>& before_naming = nullptr);

  // --- search and regular expressions (src/core/search.cpp, src/core/regexp_search.cpp) ---
  bool exact_case = true;                      // searches compare bytes exactly (option case_sensitive)
  static char search_pattern[257];             // last literal pattern searched by command
  static char regexp_pattern[256];             // last regular expression searched by command
  static bool prev_was_forward;                // the last literal search went forward
  // Just past the first match in [from, to), or null; folds case and accents
  // unless exact_case. Patterns longer than 256 bytes find nothing.
  unsigned char* forward_search(const unsigned char* pat, unsigned char* from, unsigned char* to);
  // Start of the nearest match ending at or before the byte at `at`, not before start.
  unsigned char* backward_search(const unsigned char* pat, unsigned char* at, unsigned char* start);
  bool forward_search(const unsigned char* pat, bool remember);  // point just past the next match
  bool backward_search(const unsigned char* pat);                // point onto the previous match
  // Bounds of the match the last of the four searches above found: in a
  // UTF-8 buffer a character may be held in more or fewer bytes than the
  // pattern gives it.
  unsigned char* found_start = nullptr;
  unsigned char* found_end = nullptr;
  // The text's characters are read as UTF-8 (whole raw sequences), not byte by byte.
  bool chars_utf8() const;
  int getpos(const char* s) const;             // offset past the first exact occurrence, or -1
  // Regular expressions, matched line by line; a message, or null with the
  // point moved to the match's end (forward) or start (backward).
  const char* forward_re_search(const char* re, unsigned char*& start);
  const char* backward_re_search(const char* re, unsigned char*& end);
  // Compiles both, finds the next match after the point, moves the point to
  // its end and expands the replacement (static storage) for it.
  bool forw_re_sub(const unsigned char* re, const unsigned char* repl, unsigned char*& result,
                   int& match_len, int& result_len);
  // The whole text as the regular-expression engine reads it, with its
  // styles (soft breaks) and this buffer's interrupt check.
  ReText regexp_text();

  // --- line alignment of two diff panes (src/core/diff_panes.cpp) ---
  // Aligns this (left) pane with the right pane: filler lines and line kinds
  // (style bytes 3-6), then "Identity score" in the message line.
  void diff(KovBuffer* right);
  void clear_diff();                           // filler lines out, line kinds cleared, undo log rewound
  void colour_lines(int line, int count, int style);
  bool diff_script(const char* path);          // script from this text to the file, into "foo" of the private folder
  int identity_score = -1;                     // percentage of the last alignment, -1 before one

  // --- messages and hooks the window supplies ---
  // The status message of the window showing this view (printf rules); a
  // null format clears it. Single-line inputs show none.
  void message(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  std::string last_message;                    // the last text given to message()
  virtual void copy_to_clipboard(const char* text, int n);
  virtual void redraw_view() {}
  // The user asked to stop a long search (^G pressed meanwhile), or a signal
  // asked the program to end.
  virtual bool interrupt_requested() { return end_asked != 0; }
  // Set by the signal that asks the program to end (SIGTERM, SIGHUP): long
  // work stops at its next safe point and returns to the event loop, where
  // the ending runs. Loops that run for long call stop_now() between steps.
  static volatile sig_atomic_t end_asked;
  static bool stop_now() { return end_asked != 0; }
  // The mode's colouriser after an edit: with lines_changed, from the line
  // of `from` (the edit's start) on until the old colouring holds again;
  // otherwise the point's line (src/modes/colouriser_filters.cpp).
  void recolour(bool lines_changed, unsigned char* from = nullptr);
  // Colouring that waits for idle time: past colour_pending_from the styles are
  // still to be brought up to date; with relearn, the whole text is
  // coloured afresh (learned words forgotten first).
  int64_t colour_pending_from = -1;                    // offset; -1 when everything is coloured
  int relearn_passes = 0;                      // 2 first pass to do, 1 the second, 0 none
  unsigned relearn_learned = 0;                // learned-word count when the first pass began
  static int64_t sync_colour_bytes;            // texts above this colour partly in idle time
  ColourState colour_resume;                   // the state at colour_pending_from
  // Below this offset the styles may belong to colourings that were cut
  // short: the idle colouring goes at least that far before it may stop
  // where the old colouring holds again.
  int64_t colour_resync_from = -1;
  // Text that may teach words lay in what the pending colouring changes:
  // each slice looks at what it coloured, and any such text turns it into a
  // fresh colouring of the whole text.
  bool colour_check_teaching = false;
  bool edit_untaught = false;                  // the text an edit took away may have taught words
  int64_t colour_idle_bytes = 0;               // bytes the idle colouring went over (measuring)
  // How far the idle colouring of a shown view goes: what has been shown
  // and a little ahead of it. Past it the styles wait until they are shown,
  // so that a large file seen only at its top costs neither the CPU time
  // nor the style pages of colouring it all (what reads every style colours
  // the rest itself). INT64_MAX: all of it.
  int64_t colour_wanted_to = INT64_MAX;
  // Where a fresh colouring that stopped there started over with the words
  // it learned; -1 before it has.
  int64_t colour_relearned_to = -1;
  // One idle step: colours on from colour_pending_from by at most `step`
  // bytes and no further than colour_wanted_to; false when nothing is
  // left to colour that far.
  bool colour_ahead(int64_t step);
  void colour_later(bool relearn);
  void share_colouring();                      // the twin takes this view's pending colouring
  // Whether the line of an edit, as it was (the text before `a` and from
  // `c` on, [a, b) taken away), may have taught words; false in texts
  // coloured at once.
  bool edit_may_untaught(const unsigned char* a, const unsigned char* b, const unsigned char* c) const;
  // One slice: colours on from colour_pending_from at least to offset `upto` (or
  // until the old colouring holds again); false when nothing is left.
  bool colour_some(int64_t upto);
  // Whatever reads the styles of the whole text (export, spelling, diff)
  // first brings them all up to date.
  void finish_colouring();
  virtual void colouring_pending() {}          // the window asks for idle time
  // The text changed at offset: delta > 0 bytes inserted there, delta < 0
  // bytes removed from there, 0 bytes rewritten in place from there on.
  // Views that remember measurements along a line keep them in step.
  virtual void text_changed(int64_t offset, int64_t delta) { (void)offset, (void)delta; }
  void note_change(int64_t offset, int64_t delta) {
    colour_marks->text_changed(offset, delta);
    text_changed(offset, delta);
    if (twin) twin->text_changed(offset, delta);
  }
  // The colouriser rewrote the styles of [from, to): widths there may differ.
  virtual void restyled(int64_t from, int64_t to) { (void)from, (void)to; }
  void note_restyled(int64_t from, int64_t to) {
    restyled(from, to);
    if (twin) twin->restyled(from, to);
  }
  // Bytes [offset, offset + n) were rewritten in place by an edit.
  void note_rewrite(int64_t offset, int64_t n) {
    colour_marks->dirty(offset, offset + n);
    note_change(offset, 0);
  }
  // Colouring states inside long lines, one set per store (both panes).
  std::shared_ptr<ColourMarks> colour_marks = std::make_shared<ColourMarks>();

  // --- colouring (src/modes/colouriser_filters.cpp) ---
  static inline uint32_t colour_ids = 0;       // last identity given to a store's view
  uint32_t colour_id = ++colour_ids;           // tells the colouriser another view is coloured
  unsigned char styles_cleared = 0;            // a mode without attributes has zeroed the styles
  static uint32_t coloured_id;                 // the view and mode the colouriser last coloured whole
  static KovMode* coloured_mode;

 protected:
  unsigned char* alloc_text_ = nullptr;        // text allocation, byte 0 is the sentinel
  unsigned char* alloc_style_ = nullptr;
  int64_t style_hwm_ = 0;                      // past both this and the text end, styles are zero
  void clear_styles(unsigned char* at, int64_t n);
  void note_shrink();
  void share_store_with_twin();               // the twin pane takes the store's arrays and bounds
  bool owns_store_ = true;

 private:
  struct UndoHeader;
  bool undo_read_record(int64_t at, UndoHeader& h, std::string& text, std::string& styles,
                        int64_t& next);
  bool undo_read_replace(int64_t at, UndoHeader& h, std::string& text, std::string& styles, int64_t& next);
  // The sequence number of the Replace record at `at`, from the one before
  // it that carries its number; 0 when none does (a log of an older build).
  uint32_t replace_seq(int64_t at);
  // The start of the record that ends at pos; false when none can be read.
  bool undo_record_before(int64_t pos, int64_t& start);
  // The undo pointer and the log's bytes, kept apart from the stream while
  // a replay run walks the log (src/core/undo_log.cpp).
  struct LogCursor {
    bool active = false;
    int64_t pos = 0;        // the undo pointer
    int64_t window_at = 0;  // log offset of window[0]
    std::string window;     // bytes of the log read ahead
  };
  LogCursor log_cursor_;
  int64_t log_tell();
  void log_seek(int64_t at);
  bool log_read(int64_t at, void* out, int64_t n);
  void undo_fail(int64_t record_start);
  void park_undo_log();                        // closes the log, keeping where it was
  void make_room_for_log();                    // parks the oldest logs past max_open_logs
  void records_written();
  int64_t undo_begin_record(int type, int offset, int n);
  void pay_owed_group(int type);
  void undo_end_record(int64_t start, bool ok);
  bool saved_file_may_change(int64_t record, const std::string& head, bool redo);
  void file_left_by_record(int64_t record, const char* path);
  int64_t last_saved_record_ = -1;             // the Saved File record just written, until noted
  bool apply_filename_record(const std::string& text);
  void apply_modified_from_log(int m);
  void replay_insert(const std::string& text, const std::string& styles);
  // What undo and redo do to the text, through the run when one is open.
  struct ReplayRun;
  ReplayRun* replay_run_ = nullptr;
  int64_t replay_length() const;
  void replay_point(int64_t offset);
  void replay_insert_at(int64_t offset, const std::string& text, const std::string& styles);
  void replay_erase(int64_t offset, int n);
  void replay_flush();                         // the run's edits are in the text now
  bool undo_usable();
  bool walk_group(bool& file_changed, bool forward);
  bool undo_group(bool& file_changed);
  bool redo_group(bool& file_changed);
  bool cut_short_ = false;                     // the last group walked stopped at a signal
  bool taken_back_ = false;                    // ... and was walked back
  void relocate(unsigned char* old_text, unsigned char* old_style);
  int64_t twin_top_offset() const;
  void twin_redraw(int64_t at, int64_t old_end, int64_t new_end, int newline_delta, int64_t top_before);
  void copy_for_kill(const unsigned char* text, int n, const unsigned char* styles);
  static bool read_kill_item(int64_t end, int64_t& start, std::string& text);
  int letters_held_ = 0;                       // holds on; see hold_letters
  int64_t held_from_ = -1, held_to_ = -1;      // the stretch changed under them, -1 when none
  bool widening_ = false;                      // a letter or code is being rewritten as raw UTF-8
  // Keeps apart the letters at both ends of [from, to); the offset of a
  // letter before from that became two bytes, or -1.
  int64_t keep_letters_apart(int64_t from, int64_t to, bool inside = false);
  int64_t letter_joined_across(int64_t b) const;
  // A point or mark (this view's or the twin's) inside a UTF-8 character of the text
  // goes to the character's end: undo and redo put the point where a record
  // was, and a character rewritten in steps has records inside it.
  void points_outside_chars();
  void point_out_of_char(KovBuffer* v);
  void widen_byte(int64_t at);
  // Replacements of a replace-all made so that undo, which takes them back
  // one at a time, never gives back a text where a letter joins the codes
  // after it; the bytes the texts grew by.
  int64_t keep_replacements_apart(ReplacementList& r) const;
  // The steps of replace_ranges (src/core/replace_ranges.cpp).
  struct ReplaceTotals;
  struct ReplacedViews;
  bool replacements_fit(const ReplacementList& r);
  bool log_replacements(const ReplacementList& r, ReplaceTotals& totals);
  template <class F>
  bool walk_replacements(const ReplacementList& r, ReplaceTotals& totals, F f) const;
  void plan_replaced_views(const ReplacementList& r, ReplacedViews& v);
  void place_replaced_views(const ReplacedViews& v);
  void keep_replaced_letters_apart(const ReplacementList& r);
  int yank_edit_count_ = 0;                    // edit counter after it
  int64_t yank_offset_ = -1;                   // point offset after it
  // The literal searches of a UTF-8 buffer, character by character.
  unsigned char* forward_chars(const unsigned char* pat, int n, unsigned char* from, unsigned char* to);
  unsigned char* backward_chars(const unsigned char* pat, int n, unsigned char* at, unsigned char* start);
};
