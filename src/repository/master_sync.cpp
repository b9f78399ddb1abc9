// The master repository: the shell commands that copy repository files to
// and from it, and the comparison of the two master files.
//
// Every name that goes into a command is quoted for the shell; names that a
// remote shell reads again (after ssh) are quoted twice.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "core/shell_quote.h"
#include <vector>

#include "core/kov_buffer.h"
#include "core/paths.h"
#include "repository/project.h"

const char* const update_repo_messages[REPO_MESSAGES] = {
    "Success",
    "No remote host defined",
    "No remote master file",
    "Remote version older than local version...",
    "Cannot rewrite the local master file...",
    "No change in repository.",
    "Connection to master host failed.",
    "A version file from the master host is damaged: nothing changed.",
    "The master has moved on: update the project first.",
    "Permission denied on the master host.",
    "No space left on device.",
    "The master is locked by another update: try again.",
    "The master changed while it was read: try again.",
    "The copy was cut before it was whole: nothing changed.",
    "A file is missing on the master host: nothing changed.",
    "A master host may not begin with '-'.",
    "A program failed on a file of the repository.",
};

int master_lock_stale_minutes = 30;
int master_lock_wait_seconds = 10;

// Room for the composed commands: sized for the paths and names they hold
// (a project path, the master's path, up to 512 names, each quoted twice at
// worst), which is the most the shell takes as one command anyway. A
// legal path never makes a command too long.
static constexpr size_t COMMAND_LIMIT = 128 * 1024;
static constexpr size_t SYNC_COMMAND_LIMIT = 128 * 1024;

// A command too long for its buffer is refused, not cut: a cut command
// names other files.
static int system_shell(const std::string& cmd, size_t limit) {
  if (cmd.size() >= limit) return -1;
  int st = system(cmd.c_str());
  if (st == -1 || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

int (*run_shell)(const std::string& cmd, size_t limit) = system_shell;

std::string Project::rel(const char* path) const {
  char* s = shortname(path);
  if (!s) return std::string();
  std::string r = strncmp(s, "~/", 2) == 0 ? s + 2 : s;
  delete[] s;
  return r;
}

// The master's place of a path: H followed by the path relative to home.
static std::string at_master(const Project* p, const char* path) {
  return std::string(p->master_host) + p->rel(path);
}

// The master's host for ssh: H without its closing ':'.
static std::string master_host_name(const Project* p) {
  size_t n = strlen(p->master_host);
  return std::string(p->master_host, n ? n - 1 : 0);
}

// The command that copies the master's master file to the local path.
static std::string fetch_command(const Project* p, const std::string& local) {
  return std::string(p->scp_cmd) + " " + shell_quote(at_master(p, p->master_file)) + " " + shell_quote(local);
}

// A relative path that a command would take for an option as "./path".
static std::string not_an_option(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// The ssh command derived from the copy command, or empty when it is no scp.
static std::string ssh_command(const char* scp) {
  std::string s = scp;
  if (s.size() < 6) return std::string();
  std::string t = s.substr(0, s.size() - 3);
  for (long i = static_cast<long>(s.size()) - 6; i >= 0; i--) {
    size_t u = static_cast<size_t>(i);
    if (u + 3 <= t.size() && t.compare(u, 3, "scp") == 0 && (u + 3 == t.size() || t[u + 3] == ' ')) {
      t.replace(u, 3, "ssh");
      return t;
    }
  }
  return std::string();
}

static bool is_dir(const std::string& d, int mode) {
  struct stat st;
  return stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(d.c_str(), mode) == 0;
}

bool Project::prepare_local_root(const char* root, bool create) {
  snprintf(scp_cmd, sizeof scp_cmd, "cp -p");
  std::string h = root ? root : "";
  if (h.empty() || h[0] != '/') h = KovBuffer::home_dir + "/" + h;
  if (h.back() != '/') h += '/';
  if (h.size() >= sizeof master_host) return false;
  snprintf(master_host, sizeof master_host, "%s", h.c_str());
  std::string d = h + rel(dir);
  if (!create) return is_dir(d, R_OK | X_OK);
  if (is_dir(d, R_OK | W_OK | X_OK)) return true;
  for (size_t i = 1; i <= d.size(); i++) {
    if (i < d.size() && d[i] != '/') continue;
    std::string part = d.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool Project::master_has_project() {
  if (!host_usable()) return false;
  std::string probe = std::string(dir) + "/__rmaster";
  // A file of the user's at the name is neither copied over nor removed:
  // the project is not made (the caller says why).
  struct stat st;
  if (lstat(probe.c_str(), &st) == 0) return true;
  run_shell(fetch_command(this, probe) + " >/dev/null 2>&1", COMMAND_LIMIT);
  if (access(probe.c_str(), F_OK) != 0) return false;
  unlink(probe.c_str());
  return true;
}

// ---- running a command and telling what failed ----

namespace {

// Exit statuses of the scripts below.
enum {
  X_LOCKED = 70,      // another push or read holds the lock
  X_MOVED = 71,       // the master is not at the base of the push
  X_NO_PROJECT = 72,  // no project folder on the master
  X_CUT = 73,         // the stream of files ended early
  X_NO_LOCK = 74,     // the lock or the staging folder could not be made
  X_SIGNAL = 75,      // hung up or killed while receiving
  X_ALREADY = 76,     // the master already holds this very master file
  X_RENAME = 77,      // a file could not be moved into place
};

struct Outcome {
  int status;       // exit status, -1 when the command did not run
  std::string err;  // its standard error
};

bool read_whole(const std::string& path, std::string& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool write_whole(const std::string& path, const std::string& bytes) {
  return replace_file(path, [&](FILE* f) { return bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

// Runs a command with its standard error kept, so that a failure can be
// told by its cause.
Outcome run_told(const std::string& cmd, size_t limit) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvn-err-XXXXXX";
  int fd = mkstemp(&path[0]);
  if (fd < 0) return {run_shell(cmd, limit), std::string()};
  close(fd);
  Outcome o;
  o.status = run_shell("( " + cmd + " ) 2>" + shell_quote(path), limit + path.size() + 16);
  read_whole(path, o.err);
  unlink(path.c_str());
  return o;
}

bool has(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

// The last push or read was refused by the master's lock.
bool refused_by_lock = false;
// The holder of the master's lock named by the last refused push or read:
// "host pid time", or empty.
std::string locked_by;
// The last refusal was by a lock that names no holder (made by an older
// build), last touched at this time (seconds since 1970; -1 when the
// master could not tell).
bool lock_without_holder = false;
long long lock_touched = -1;

// What the last REPO_PROGRAM result names: the program, the file and why.
std::string program_failure;

// The first line of a text, without its line end.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The update_repo result that names the cause of a failed command; fallback
// when neither its status nor its messages tell.
int failure_code(const Outcome& o, int fallback) {
  if (o.status == X_LOCKED) {
    refused_by_lock = true;
    const char* tag = "locked by ";
    const char* unnamed = "locked without holder, touched ";
    size_t at = o.err.find(tag), bare = o.err.find(unnamed);
    locked_by = at == std::string::npos ? std::string() : o.err.substr(at + strlen(tag));
    while (!locked_by.empty() && (locked_by.back() == '\n' || locked_by.back() == ' ')) locked_by.pop_back();
    lock_without_holder = bare != std::string::npos;
    if (!lock_without_holder || sscanf(o.err.c_str() + bare + strlen(unnamed), "%lld", &lock_touched) != 1)
      lock_touched = -1;
    return REPO_LOCKED;
  }
  if (o.status == X_MOVED) return REPO_MOVED_ON;
  if (o.status == X_RENAME) {
    // "orvn: mv failed on NAME" after mv's own words.
    const char* tag = "orvn: mv failed on ";
    size_t at = o.err.find(tag);
    std::string name = at == std::string::npos ? std::string() : first_line(o.err.substr(at + strlen(tag)));
    std::string why = has(o.err, "Permission denied") ? " (Permission denied)"
                      : has(o.err, "No space left")   ? " (No space left on device)"
                                                      : "";
    if (!name.empty()) {
      program_failure = name + ": mv failed on the master host" + why + ".";
      return REPO_PROGRAM;
    }
  }
  if (has(o.err, "No space left") || has(o.err, "Disk quota")) return REPO_NO_SPACE;
  // ssh says 255 for every failure of its own, and refuses a login with
  // "Permission denied (publickey...)": that is the connection.
  if (o.status == 255 || has(o.err, "Connection") || has(o.err, "connect to host") ||
      has(o.err, "Could not resolve") || has(o.err, "Host key verification") || has(o.err, "(publickey") ||
      has(o.err, "lost connection") || has(o.err, "Broken pipe") || has(o.err, "timed out"))
    return 6;
  if (o.status == X_NO_LOCK || has(o.err, "Permission denied") || has(o.err, "Read-only file system"))
    return REPO_PERMISSION;
  if (o.status == X_NO_PROJECT || has(o.err, "No such file")) return 2;
  if (o.status == X_CUT || o.status == X_SIGNAL || has(o.err, "unexpected end") || has(o.err, "Unexpected EOF"))
    return REPO_CUT;
  return fallback;
}

// Takes the master's lock, the folder .orvn-lock beside the master file:
// mkdir either makes it or fails, so one push at a time holds it. The
// holder writes "host pid time" into it. A lock whose holder was on this
// host and is gone (killed, its host restarted) is broken at once; one
// without a holder that can be asked is broken when older than the stale
// time ($3 minutes: a live one touches its lock every minute). It is moved
// aside first, and removed only if it is still the one judged. A held lock
// is waited for ($4 seconds), then named in the refusal. When reading, a
// master that cannot be written at all is read without a lock. unlock
// removes the lock only while it is this one's.
std::string lock_script(bool reading) {
  return std::string(
             "me=\"$(uname -n) $$ $(date +%s)\"; "
             "unlock() { [ -n \"$l\" ] || return 0; g=; read -r g <\"$l/holder\" 2>/dev/null; "
             "[ -z \"$g\" ] || [ \"$g\" = \"$me\" ] || return 0; rm -f \"$l/holder\"; rmdir \"$l\"; }; "
             "l=.orvn-lock; i=0; while ! mkdir \"$l\" 2>/dev/null; do "
             "if [ ! -d \"$l\" ]; then mkdir \"$l\" && break; ") +
         (reading ? "l=; break; " : "exit 74; ") +
         "fi; "
         "h=; read -r h <\"$l/holder\" 2>/dev/null; hp=${h#* }; hp=${hp%% *}; "
         "case $hp in ''|*[!0-9]*) hp=;; esac; "
         "if { [ -n \"$hp\" ] && [ \"${h%% *}\" = \"$(uname -n)\" ] && ! kill -0 \"$hp\" 2>/dev/null && "
         "[ ! -d \"/proc/$hp\" ]; } || [ -n \"$(find \"$l\" -prune -mmin +\"$3\" 2>/dev/null)\" ]; then "
         "if mv \"$l\" \"$l.stale.$$\" 2>/dev/null; then g=; read -r g <\"$l.stale.$$/holder\" 2>/dev/null; "
         "if [ \"$g\" = \"$h\" ]; then rm -rf \"$l.stale.$$\"; else mv \"$l.stale.$$\" \"$l\" 2>/dev/null; fi; "
         "continue; fi; fi; "
         // A lock without holder (an older build's) is told by the time
         // it was last touched: it is stale $3 minutes later.
         "i=$((i+1)); if [ \"$i\" -gt \"$4\" ]; then if [ -n \"$h\" ]; then "
         "echo \"orvn: the master is locked by $h\" >&2; else "
         "echo \"orvn: the master is locked without holder, touched $(date -r \"$l\" +%s 2>/dev/null)\" >&2; fi; "
         "exit 70; fi; "
         "sleep 1; done; "
         "[ -z \"$l\" ] || echo \"$me\" >\"$l/holder\"; "
         // While this one lives, its lock is touched every minute: only the
         // lock of a push that died grows old.
         "k=; if [ -n \"$l\" ]; then (while sleep 60 && kill -0 $$ 2>/dev/null; do touch \"$l\"; done) "
         ">/dev/null 2>&1 & k=$!; fi; ";
}

// The push, run in the master's repository folder ($1) with the stream of
// the local files on its input: __rbase (the master file the push is based
// on), the new master file ($2) and the version files named after $4. The
// files arrive in a staging folder; under the lock, the master must still
// hold the base, or nothing changes. Then every version file is renamed
// into place, and the master file, which names the version, last: cut at
// any point the master stays at the old version or reaches the new one.
// A cut while renaming does not stop it.
const char* const PUSH_SCRIPT =
    "cd \"$1\" 2>/dev/null || { echo \"orvn: no project on the master\" >&2; exit 72; }; ";
const char* const PUSH_TAIL =
    "s=.orvn-push.$$; trap 'kill $k 2>/dev/null; rm -rf \"$s\"; unlock' EXIT; trap 'exit 75' HUP INT TERM PIPE; "
    "mkdir \"$s\" || exit 74; tar zxf - -C \"$s\" || exit 73; m=$2; "
    "if ! cmp -s \"$s/__rbase\" \"$m\"; then cmp -s \"$s/$m\" \"$m\" && exit 76; "
    "echo \"orvn: the master has moved on\" >&2; exit 71; fi; "
    "shift 4; trap '' HUP INT TERM PIPE; "
    "for n in \"$@\"; do [ -f \"$s/$n\" ] || { printf 'orvn: %s did not arrive\\n' \"$n\" >&2; exit 73; }; done; "
    // The files they replace are kept (linked, or copied where links are
    // not made) until every one is in place: a move that fails puts back
    // those moved before it.
    "mkdir \"$s/.old\" || exit 74; "
    "for n in \"$@\"; do [ ! -e \"./$n\" ] || ln \"./$n\" \"$s/.old/$n\" 2>/dev/null || "
    "cp -p \"./$n\" \"$s/.old/$n\" || exit 74; done; "
    "i=0; for n in \"$@\"; do if ! mv -f \"$s/$n\" \"./$n\"; then "
    "printf 'orvn: mv failed on %s\\n' \"$n\" >&2; j=0; for o in \"$@\"; do [ $j -lt $i ] || break; j=$((j+1)); "
    "if [ -e \"$s/.old/$o\" ]; then mv -f \"$s/.old/$o\" \"./$o\"; else rm -f \"./$o\"; fi; done; exit 77; fi; "
    "i=$((i+1)); done; "
    "mv -f \"$s/$m\" \"./$m\" || exit 77; exit 0";

// The read: the master file and the named version files as one stream,
// under the lock, so that no push is half done while they are read.
const char* const READ_TAIL =
    "trap '[ -z \"$l\" ] || { kill $k 2>/dev/null; unlock; }' EXIT; trap 'exit 75' HUP INT TERM PIPE; "
    "m=$2; shift 4; tar zcf - --no-unquote \"./$m\" \"$@\"";

std::string master_name_of(const Project* p) {
  const char* slash = strrchr(p->dir, '/');
  return std::string("_") + (slash ? slash + 1 : p->dir) + "_";
}

// A script with its arguments, run where the master is: through ssh on its
// host, or here for a master folder.
std::string at_master_shell(const Project* p, const std::string& script, const std::vector<std::string>& names,
                            bool dot) {
  std::string ssh = ssh_command(p->scp_cmd);
  std::string folder = not_an_option(ssh.empty() ? at_master(p, p->vers_dir) : p->rel(p->vers_dir));
  std::string inner = "sh -c " + shell_quote(script) + " orvn " + shell_quote(folder) + " " +
                      shell_quote(master_name_of(p)) + " " + std::to_string(master_lock_stale_minutes) + " " +
                      std::to_string(master_lock_wait_seconds);
  // A name is read as a file, never as an option.
  for (const std::string& n : names) inner += " " + shell_quote(dot ? "./" + n : n);
  if (ssh.empty()) return inner;
  return ssh + " " + shell_quote(master_host_name(p)) + " " + shell_quote(inner);
}

// The local tar's complaints go to tar_err, apart from the master's: a
// file it cannot read is this side's fault, told by tar itself. Names are
// taken as they are, never as escapes ("\\101" is no "A").
std::string push_command(const Project* p, const std::vector<std::string>& names, const std::string& tar_err) {
  std::string cmd = "tar zcf - --no-unquote -C " + shell_quote(p->vers_dir) + " __rbase " + shell_quote(master_name_of(p));
  for (const std::string& n : names) cmd += " " + shell_quote("./" + n);
  if (!tar_err.empty()) cmd += " 2>" + shell_quote(tar_err);
  return cmd + " | " + at_master_shell(p, std::string(PUSH_SCRIPT) + lock_script(false) + PUSH_TAIL, names, false);
}

std::string read_command(const Project* p, const std::vector<std::string>& names) {
  return at_master_shell(p, std::string(PUSH_SCRIPT) + lock_script(true) + READ_TAIL, names, true);
}

bool same_file(const ProjectEntry& a, const ProjectEntry& b) {
  return a.version == b.version && a.size == b.size && a.checksum == b.checksum && a.type == b.type;
}

// Whether a's table is an earlier state of b's: every file of a is in b as
// it was, or b changed it after a's version.
bool earlier_state(const Project* a, const Project* b) {
  if (a->version > b->version) return false;
  for (uint32_t i = 0; i < a->count; i++) {
    int j = b->find_entry(a->entries[i].name);
    if (j < 0) return false;
    if (!same_file(a->entries[i], b->entries[j]) && b->entries[j].version <= a->version) return false;
  }
  return true;
}

bool load_bytes(Project* p, const std::string& bytes) {
  FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (!f) return false;
  p->load(f);
  fclose(f);
  return true;
}

// Removes a folder and what it holds (links are removed, never followed).
void remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  if (DIR* d = opendir(path.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& n : names) remove_tree(path + "/" + n);
  }
  rmdir(path.c_str());
}

}  // namespace

// A time of the master's clock as this host shows it, "HH:MM".
static std::string clock_time(long long seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  char when[16] = "?";
  if (localtime_r(&t, &tm)) strftime(when, sizeof when, "%H:%M", &tm);
  return when;
}

std::string master_lock_holder() {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  if (lock_without_holder) {
    if (lock_touched < 0) return "lock without holder";
    // The minute from which the next push takes it for stale.
    long long stale = lock_touched + 60LL * master_lock_stale_minutes;
    return "lock without holder, free at " + clock_time((stale + 59) / 60 * 60);
  }
  char host[128];
  unsigned long pid;
  long long since;
  // A holder this build cannot read (or none told) is named as any.
  if (sscanf(locked_by.c_str(), "%127s %lu %lld", host, &pid, &since) != 3)
    return refused_by_lock ? "locked by another update" : std::string();
  // The host's own name, without its domain, kept short: the message
  // fits the window.
  std::string h = host;
  h = h.substr(0, std::min(h.find('.'), static_cast<size_t>(20)));
  return "locked by " + h + " pid " + std::to_string(pid) + " since " + clock_time(since);
}

std::string update_repo_message(int r) {
  if (r == REPO_PROGRAM && !program_failure.empty()) return program_failure;
  std::string who = r == REPO_LOCKED ? master_lock_holder() : std::string();
  return who.empty() ? update_repo_messages[r] : "Master " + who + ": try again.";
}

std::string Project::base_file() const { return std::string(vers_dir) + "__rbase"; }

bool Project::lags() const {
  if (!master_host[0]) return false;
  std::string here, base;
  if (!read_whole(base_file(), base)) return true;
  return !read_whole(master_file, here) || here != base;
}

bool Project::set_base_from_master_file() {
  std::string here;
  return read_whole(master_file, here) && write_whole(base_file(), here);
}

bool Project::copy_to_master() {
  // Copied with -r into a folder the master lacks, the repository would
  // become that folder (proj/ in place of proj/.orvnvers/): a remote master
  // makes the project's folder first.
  if (!host_usable()) return false;
  std::string ssh = ssh_command(scp_cmd);
  if (!ssh.empty()) {
    if (run_shell(ssh + " " + shell_quote(master_host_name(this)) + " mkdir -p " +
                      shell_quote(shell_quote(not_an_option(rel(dir)))),
                  COMMAND_LIMIT) != 0)
      return false;
  }
  bool ok = run_shell(std::string(scp_cmd) + " -r " + shell_quote(vers_dir) + " " + shell_quote(at_master(this, dir)),
                      COMMAND_LIMIT) == 0;
  // The master holds this master file: the base of the next push.
  return ok && set_base_from_master_file();
}

// Fetches the master's master file into bytes; 0, or the failure's result.
static int fetch_master_file(Project* p, std::string& bytes) {
  std::string local = std::string(p->vers_dir) + "__rmaster";
  Outcome o = run_told(fetch_command(p, local), COMMAND_LIMIT);
  bool got = o.status == 0 && read_whole(local, bytes);
  unlink(local.c_str());
  return got ? 0 : failure_code(o, 2);
}

// Reads the named version files and the master file from the master under
// its lock into a staging folder beside the repository, and checks them
// against master_bytes (the master file read just before): 0, or why not.
// On success the caller moves the files in and removes the stage.
static int read_from_master(Project* p, const std::vector<std::string>& names, const Project& m,
                            const std::string& master_bytes, const std::string& stage) {
  std::string stream = stage + ".tgz";
  Outcome o = run_told(read_command(p, names) + " >" + shell_quote(stream), SYNC_COMMAND_LIMIT);
  if (o.status != 0) {
    unlink(stream.c_str());
    // The master file was just read: what is missing now is a version file.
    int c = failure_code(o, 6);
    return c == 2 ? REPO_MISSING : c;
  }
  o = run_told("tar zxf " + shell_quote(stream) + " -C " + shell_quote(stage), SYNC_COMMAND_LIMIT);
  unlink(stream.c_str());
  if (o.status != 0) return failure_code(o, REPO_CUT);
  // The files must belong to the master file compared before.
  std::string again;
  if (!read_whole(stage + "/" + master_name_of(p), again) || again != master_bytes) return REPO_CHANGED;
  for (const std::string& n : names) {
    // A name the master lists may not name a file of the repository itself.
    int j = m.find_entry(n.c_str());
    if (j < 0 || p->name_problem(n.c_str()) || !version_file_sound(stage + "/" + n, m.entries[j])) return 7;
  }
  return 0;
}

bool Project::copy_from_master() {
  // Read under the master's lock, file by file as the master file lists
  // them: a push running there is never caught half done.
  if (!host_usable()) return false;
  bool made = mkdir(vers_dir, 0777) == 0;
  if (!made && errno != EEXIST) return false;
  std::string bytes;
  std::unique_ptr<Project> m(new Project(dir));
  bool ok = fetch_master_file(this, bytes) == 0 && load_bytes(m.get(), bytes) && !m->list_cut;
  std::vector<std::string> names;
  for (uint32_t i = 0; ok && i < m->count; i++) names.push_back(m->entries[i].name);
  std::string stage = std::string(vers_dir) + ".orvn-pull-XXXXXX";
  // Only a folder made here is removed: a failed mkdtemp may leave any name in stage.
  bool staged = ok && mkdtemp(&stage[0]) != nullptr;
  ok = staged && read_from_master(this, names, *m, bytes, stage) == 0;
  for (size_t i = 0; ok && i < names.size(); i++)
    ok = rename((stage + "/" + names[i]).c_str(), (std::string(vers_dir) + names[i]).c_str()) == 0;
  if (staged) remove_tree(stage);
  // The master file last, and the base: this is what the master holds.
  ok = ok && write_whole(master_file, bytes) && write_whole(base_file(), bytes);
  // A failed check-in leaves no repository folder behind that it made.
  if (!ok && made) remove_tree(std::string(vers_dir));
  return ok;
}

// Copies straight to the master, without its lock: for a master no one
// else writes to.
bool Project::send_file(const char* name) {
  return host_usable() && run_shell(std::string(scp_cmd) + " " + shell_quote(master_file) + " " +
                       shell_quote(std::string(vers_dir) + name) + " " + shell_quote(at_master(this, vers_dir)),
                   COMMAND_LIMIT) == 0 &&
         set_base_from_master_file();
}

bool Project::send_master_file() {
  return host_usable() && run_shell(std::string(scp_cmd) + " " + shell_quote(master_file) + " " + shell_quote(at_master(this, vers_dir)),
                   COMMAND_LIMIT) == 0 &&
         set_base_from_master_file();
}

// The copy of the master's master file, read again for every comparison:
// what was fetched earlier in the run may be old.
static Project* master_copy(Project* p, const std::string& bytes) {
  Project* m = Project::search(p->dir, Project::rmthead);
  if (!m) {
    m = new Project(p->dir);
    m->next = Project::rmthead;
    Project::rmthead = m;
  }
  m->count = 0;
  m->list_cut = false;
  load_bytes(m, bytes);
  // The master's copy of the settings is empty; the local ones stay in force.
  snprintf(m->scp_cmd, sizeof m->scp_cmd, "%s", p->scp_cmd);
  snprintf(m->master_host, sizeof m->master_host, "%s", p->master_host);
  return m;
}

int Project::update_repo(bool pull) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  both_sides.clear();
  locked_by.clear();
  program_failure.clear();
  lock_without_holder = refused_by_lock = false;
  if (!master_host[0]) return 1;
  if (!host_usable()) return REPO_BAD_HOST;
  std::string master_bytes, here_bytes, base_bytes;
  int r = fetch_master_file(this, master_bytes);
  if (r) return r;
  Project* m = master_copy(this, master_bytes);
  if (m->list_cut) return REPO_CUT;  // the master file read announces more files than it holds
  for (uint32_t i = 0; i < count; i++) entries[i].flags = 0;
  read_whole(master_file, here_bytes);
  bool have_base = read_whole(base_file(), base_bytes);
  if (master_bytes == here_bytes) {
    // Compared, and the same: nothing to send or to take.
    if (!have_base || base_bytes != master_bytes) write_whole(base_file(), master_bytes);
    status = 0;
    if (pull) state |= PROJECT_SYNCED;
    return 5;
  }
  if (!have_base) {
    // A repository that never noted its base: the side whose table is an
    // earlier state of the other's is taken for it.
    if (earlier_state(m, this)) base_bytes = master_bytes;
    else if (earlier_state(this, m)) base_bytes = here_bytes;
    else return pull ? 3 : REPO_MOVED_ON;
  }
  bool moved = base_bytes != master_bytes;
  if (!pull) {
    if (moved) {
      // The next update-project compares again and takes the master's work.
      state &= ~PROJECT_SYNCED;
      return REPO_MOVED_ON;
    }
    return push_to(m, base_bytes, here_bytes);
  }
  if (!moved) {
    // The master has nothing new; what this repository has more is pushed
    // by the caller.
    state |= PROJECT_SYNCED;
    status = 0;
    return 5;
  }
  std::unique_ptr<Project> base(new Project(dir));
  load_bytes(base.get(), base_bytes);
  if (m->version < base->version) return 3;
  return pull_from(m, master_bytes, *base);
}

int Project::push_to(Project* m, const std::string& base_bytes, const std::string& here_bytes) {
  std::vector<std::string> listed;
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    int j = m->find_entry(e.name);
    if (j >= 0) m->entries[j].flags = ENTRY_ON_BOTH_SIDES;
    if (j < 0 || !same_file(e, m->entries[j])) {
      e.flags |= ENTRY_SEND;
      listed.push_back(e.name);
    }
  }
  // The base goes with the files: the master checks it under its lock.
  if (!write_whole(base_file(), base_bytes)) return 4;
  std::string tar_err = std::string(vers_dir) + ".orvn-tar-err";
  Outcome o = run_told(push_command(this, listed, tar_err), SYNC_COMMAND_LIMIT);
  std::string local_tar;
  read_whole(tar_err, local_tar);
  unlink(tar_err.c_str());
  if (o.status != 0 && o.status != X_ALREADY) {
    // tar here names the file it could not read ("tar: ./f: Cannot
    // open: ..."); the master saw a cut stream, which is not the cause.
    if (!first_line(local_tar).empty()) {
      program_failure = first_line(local_tar) + ".";
      return REPO_PROGRAM;
    }
    return failure_code(o, 6);
  }
  write_whole(base_file(), here_bytes);
  // The master's copy now matches the local master file.
  m->version = version;
  m->time = time;
  m->count = count;
  memcpy(m->entries, entries, sizeof entries[0] * count);
  status = 1;
  return 0;
}

namespace {

// A file this repository changed since the base, taken again on top of the
// master's history.
struct OwnChange {
  std::string name;
  ProjectEntry here;
  std::vector<unsigned char> text;
  long atime = 0, mtime = 0;
  int on_master = -1;  // its entry in the master's table
};

}  // namespace

int Project::pull_from(Project* m, const std::string& master_bytes, const Project& base) {
  std::vector<OwnChange> own;
  std::vector<std::string> fetch;
  std::vector<std::string> dropped;  // removed here since the base, unchanged on the master
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    int b = base.find_entry(e.name), j = m->find_entry(e.name);
    if (b >= 0 && same_file(e, base.entries[b])) continue;  // not changed here
    if (j >= 0 && same_file(e, m->entries[j])) continue;     // the master has the same
    if (j >= 0 && (b < 0 || !same_file(m->entries[j], base.entries[b]))) {
      // Changed on the master too: neither side's text goes over the
      // other's. The repository takes the master's, the working file keeps
      // this home's, and the user compares the two.
      both_sides.push_back(e.name);
      continue;
    }
    OwnChange c;
    c.name = e.name;
    c.here = e;
    c.on_master = j;
    if (!latest_version_text(std::string(vers_dir) + e.name, e, c.text, c.atime, c.mtime)) return 4;
    own.push_back(std::move(c));
  }
  for (uint32_t b = 0; b < base.count; b++) {
    const ProjectEntry& be = base.entries[b];
    int j = m->find_entry(be.name);
    if (find_entry(be.name) < 0 && j >= 0 && same_file(m->entries[j], be)) dropped.push_back(be.name);
  }
  auto is_dropped = [&](const char* n) {
    for (const std::string& d : dropped)
      if (d == n) return true;
    return false;
  };
  for (uint32_t j = 0; j < m->count; j++) {
    const ProjectEntry& me = m->entries[j];
    if (is_dropped(me.name)) continue;
    int i = find_entry(me.name);
    if (i < 0 || !same_file(entries[i], me)) fetch.push_back(me.name);
  }
  // Everything comes into a staging folder and replaces the local files
  // only when all of it reads whole: a failed or cut copy, or a damaged
  // file, leaves the local repository as it was.
  std::string stage = std::string(vers_dir) + ".orvn-pull-XXXXXX";
  if (!mkdtemp(&stage[0])) return errno == ENOSPC ? REPO_NO_SPACE : 4;
  std::string stream = stage + ".tgz";
  std::string list_name = master_name_of(this);
  auto drop_stage = [&] {
    remove_tree(stage);
    unlink(stream.c_str());
  };
  if (!fetch.empty()) {
    int r = read_from_master(this, fetch, *m, master_bytes, stage);
    if (r) {
      drop_stage();
      return r;
    }
  }
  uint32_t next = m->version + 1;
  for (OwnChange& c : own) {
    if (!append_version_record(stage + "/" + c.name, c.on_master >= 0 ? &m->entries[c.on_master] : nullptr, next,
                               c.text, c.atime, c.mtime)) {
      drop_stage();
      return errno == ENOSPC ? REPO_NO_SPACE : 4;
    }
  }
  std::vector<std::string> moving = fetch;
  for (const OwnChange& c : own)
    if (c.on_master < 0) moving.push_back(c.name);
  for (const std::string& n : moving)
    if (rename((stage + "/" + n).c_str(), (std::string(vers_dir) + n).c_str()) != 0) {
      drop_stage();
      return 4;
    }
  drop_stage();
  // The table: the master's, with this repository's own changes as the
  // next version on top.
  std::vector<ProjectEntry> before(entries, entries + count);
  std::vector<ProjectEntry> table;
  for (uint32_t j = 0; j < m->count; j++)
    if (!is_dropped(m->entries[j].name)) table.push_back(m->entries[j]);
  for (const OwnChange& c : own) {
    ProjectEntry e;
    if (c.on_master >= 0) {
      e = m->entries[c.on_master];
    } else {
      e = c.here;
      e.type = static_cast<uint32_t>(KovBuffer::file_type(c.text.data(), static_cast<int64_t>(c.text.size())));
    }
    e.checksum = project_checksum(c.text.data(), c.text.size());
    e.size = static_cast<uint32_t>(c.text.size());
    e.version = next;
    bool placed = false;
    for (ProjectEntry& t : table)
      if (strcmp(t.name, e.name) == 0) {
        t = e;
        placed = true;
      }
    if (!placed) table.push_back(e);
  }
  version = own.empty() ? m->version : next;
  time = m->time;
  count = static_cast<uint32_t>(table.size());
  if (count) memcpy(entries, table.data(), sizeof entries[0] * count);
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    e.flags = 0;
    // The working files stay as they were: their recorded state goes over
    // to the new entries of the same name, so that a restore knows them.
    e.work_checksum = 0;
    e.work_size = UINT32_MAX;  // no working file known: one that exists is kept
    for (const ProjectEntry& b : before)
      if (strcmp(b.name, e.name) == 0) {
        e.work_checksum = b.work_checksum;
        e.work_size = b.work_size;
      }
    // This home's version of a file changed on both sides is no text of
    // the repository's any more: the working file is never written over.
    if (std::find(both_sides.begin(), both_sides.end(), e.name) != both_sides.end()) {
      e.work_checksum = 0;
      e.work_size = UINT32_MAX;
    }
  }
  // Exactly the master's master file when nothing of this repository's
  // own is left to send; else a new one, and the master lags.
  bool ok = own.empty() && dropped.empty() ? write_whole(master_file, master_bytes) : write_master_file(true);
  if (!ok || !write_whole(base_file(), master_bytes)) return 4;
  save_work_state();
  state = (state & ~PROJECT_RESTORED) | PROJECT_SYNCED;
  status = 1;
  return 0;
}
