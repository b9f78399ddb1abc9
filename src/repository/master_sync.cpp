// The master repository: the shell commands that copy repository files to
// and from it, and the comparison of the two master files.
//
// Every name that goes into a command is quoted for the shell; names that a
// remote shell reads again (after ssh) are quoted twice.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/shell_quote.h"
#include <vector>

#include "core/kov_buffer.h"
#include "core/paths.h"
#include "repository/project.h"

const char* const update_repo_messages[8] = {
    "Success",
    "No remote host defined",
    "No remote master file",
    "Remote version older than local version...",
    "Cannot rewrite the local master file...",
    "No change in repository.",
    "Connection to master host failed.",
    "A version file from the master host is damaged: nothing changed.",
};

// Room for the composed commands: sized for the paths and names they hold
// (a project path, the master's path, up to 512 names, each quoted twice at
// worst), which is the most the shell takes as one command anyway. A
// legal path never makes a command too long.
static constexpr size_t COMMAND_LIMIT = 128 * 1024;
static constexpr size_t SYNC_COMMAND_LIMIT = 128 * 1024;

// A command too long for its buffer is refused, not cut: a cut command
// names other files.
static bool system_shell(const std::string& cmd, size_t limit) {
  if (cmd.size() >= limit) return false;
  return system(cmd.c_str()) == 0;
}

bool (*run_shell)(const std::string& cmd, size_t limit) = system_shell;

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
  std::string probe = std::string(dir) + "/__rmaster";
  // A file of the user's at the name is neither copied over nor removed:
  // the project is not made (the caller says why).
  struct stat st;
  if (lstat(probe.c_str(), &st) == 0) return true;
  std::string cmd = std::string(scp_cmd) + " " + shell_quote(at_master(this, master_file)) + " " +
                    shell_quote(probe) + " >/dev/null 2>&1";
  run_shell(cmd, COMMAND_LIMIT);
  if (access(probe.c_str(), F_OK) != 0) return false;
  unlink(probe.c_str());
  return true;
}

bool Project::copy_to_master() {
  // Copied with -r into a folder the master lacks, the repository would
  // become that folder (proj/ in place of proj/.orvnvers/): a remote master
  // makes the project's folder first.
  std::string ssh = ssh_command(scp_cmd);
  if (!ssh.empty()) {
    std::string host(master_host, strlen(master_host) ? strlen(master_host) - 1 : 0);
    if (!run_shell(ssh + " " + shell_quote(host) + " mkdir -p " + shell_quote(shell_quote(rel(dir))),
                   COMMAND_LIMIT))
      return false;
  }
  return run_shell(std::string(scp_cmd) + " -r " + shell_quote(vers_dir) + " " +
                       shell_quote(at_master(this, dir)),
                   COMMAND_LIMIT);
}

bool Project::copy_from_master() {
  return run_shell(std::string(scp_cmd) + " -r " + shell_quote(at_master(this, vers_dir)) + " " +
                       shell_quote(dir),
                   COMMAND_LIMIT);
}

bool Project::send_file(const char* name) {
  return run_shell(std::string(scp_cmd) + " " + shell_quote(master_file) + " " +
                       shell_quote(std::string(vers_dir) + name) + " " +
                       shell_quote(at_master(this, vers_dir)),
                   COMMAND_LIMIT);
}

bool Project::send_master_file() {
  return run_shell(std::string(scp_cmd) + " " + shell_quote(master_file) + " " +
                       shell_quote(at_master(this, vers_dir)),
                   COMMAND_LIMIT);
}

// The copy of the master's master file, fetched once per run.
static Project* master_copy(Project* p) {
  if (Project* m = Project::search(p->dir, Project::rmthead)) return m;
  std::string local = std::string(p->vers_dir) + "__rmaster";
  std::string cmd = std::string(p->scp_cmd) + " " + shell_quote(at_master(p, p->master_file)) + " " +
                    shell_quote(local);
  if (!run_shell(cmd, COMMAND_LIMIT)) return nullptr;
  FILE* f = fopen(local.c_str(), "r");
  if (!f) return nullptr;
  Project* m = new Project(p->dir);
  m->load(f);
  fclose(f);
  unlink(local.c_str());
  // The master's copy of the settings is empty; the local ones stay in force.
  snprintf(m->scp_cmd, sizeof m->scp_cmd, "%s", p->scp_cmd);
  snprintf(m->master_host, sizeof m->master_host, "%s", p->master_host);
  m->next = Project::rmthead;
  Project::rmthead = m;
  return m;
}

// A listed version file as the copy programs read it: "./" first, so that a
// name beginning with '-' is never taken for an option.
static std::string member(const char* name) { return std::string("./") + name; }

// The command that copies the listed version files one way.
// A pull copies into the folder `into`.
static std::string sync_command(Project* p, bool pull, const std::vector<const char*>& names,
                                bool master_empty, const std::string& into) {
  std::string ssh = ssh_command(p->scp_cmd);
  std::string host(p->master_host, strlen(p->master_host) ? strlen(p->master_host) - 1 : 0);
  std::string remote_dir = p->rel(p->vers_dir);
  const char* slash = strrchr(p->dir, '/');
  std::string master_name = std::string("_") + (slash ? slash + 1 : p->dir) + "_";
  std::string cmd;
  if (!pull) {
    // The copy command reaches a remote master by itself; tar through ssh
    // is for updating the master's existing files.
    bool remote = !ssh.empty() && !master_empty;
    cmd = remote ? "tar zcf - -C " + shell_quote(p->vers_dir) + " "
                 : "cd " + shell_quote(p->vers_dir) + " && " + p->scp_cmd + " ";
    cmd += shell_quote(master_name) + " ";
    for (const char* n : names) cmd += shell_quote(member(n)) + " ";
    if (remote)
      cmd += "| (" + ssh + " " + shell_quote(host) + " tar zxf - -C " +
             shell_quote(shell_quote(remote_dir)) + ")";
    else
      cmd += shell_quote(at_master(p, p->vers_dir));
  } else if (!ssh.empty()) {
    cmd = ssh + " " + shell_quote(host) + " tar zcf - -C " + shell_quote(shell_quote(remote_dir)) + " ";
    for (const char* n : names) cmd += shell_quote(shell_quote(member(n))) + " ";
    cmd += "| tar zxf - -C " + shell_quote(into);
  } else {
    cmd = "cd " + shell_quote(at_master(p, p->vers_dir)) + " && " + p->scp_cmd + " ";
    for (const char* n : names) cmd += shell_quote(member(n)) + " ";
    cmd += shell_quote(into);
  }
  return cmd;
}

static bool same_file(const ProjectEntry& a, const ProjectEntry& b) {
  return a.version == b.version && a.size == b.size && a.checksum == b.checksum && a.type == b.type;
}

int Project::update_repo(bool pull) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (!master_host[0]) return 1;
  Project* m = master_copy(this);
  if (!m) return 2;
  if (pull ? (m->version < version || m->time < time) : (m->version > version || m->time > time))
    return 3;
  std::vector<const char*> listed;
  bool change = false;
  for (uint32_t i = 0; i < count; i++) {
    entries[i].flags = 0;
    if (i < m->count) m->entries[i].flags = 0;
  }
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    int j = (i < m->count && strcmp(m->entries[i].name, e.name) == 0) ? static_cast<int>(i)
                                                                     : m->find_entry(e.name);
    if (j >= 0) {
      m->entries[j].flags |= ENTRY_ON_BOTH_SIDES;
      if (!same_file(e, m->entries[j])) {
        e.flags |= ENTRY_FETCH | ENTRY_SEND;
        listed.push_back(e.name);
        change = true;
      }
    } else if (!pull) {
      e.flags = ENTRY_SEND;
      listed.push_back(e.name);
      change = true;
    }
  }
  // Files only the master lists are changes too; a pull fetches them.
  for (uint32_t j = 0; j < m->count; j++) {
    ProjectEntry& me = m->entries[j];
    if (me.flags & ENTRY_ON_BOTH_SIDES) continue;
    change = true;
    if (pull) {
      me.flags |= ENTRY_FETCH;
      listed.push_back(me.name);
    }
  }
  status = change ? 1 : 0;
  if (!change || (pull && m->count == 0)) {
    if (pull && !change) state |= PROJECT_SYNCED;
    return 5;
  }
  if (!pull) {
    if (!run_shell(sync_command(this, false, listed, m->count == 0, vers_dir), SYNC_COMMAND_LIMIT))
      return 6;
    // The master's copy now matches the local master file.
    m->version = version;
    m->time = time;
    m->count = count;
    memcpy(m->entries, entries, sizeof entries[0] * count);
    return 0;
  }
  // The files come into a staging folder and replace the local ones only
  // when every one of them reads whole: a broken copy or a damaged file
  // from the master leaves the local repository as it was.
  std::string stage = std::string(vers_dir) + ".orvn-pull-XXXXXX";
  if (!mkdtemp(&stage[0])) return 4;
  auto drop_stage = [&] {
    for (const char* n : listed) unlink((stage + "/" + n).c_str());
    rmdir(stage.c_str());
  };
  if (!run_shell(sync_command(m, true, listed, m->count == 0, stage + "/"), SYNC_COMMAND_LIMIT)) {
    drop_stage();
    return 6;
  }
  for (const char* n : listed) {
    // A name the master lists may not name a file of the repository itself.
    int j = m->find_entry(n);
    if (j < 0 || name_problem(n) || !version_file_sound(stage + "/" + n, m->entries[j])) {
      drop_stage();
      return 7;
    }
  }
  for (const char* n : listed)
    if (rename((stage + "/" + n).c_str(), (std::string(vers_dir) + n).c_str()) != 0) {
      drop_stage();
      return 4;
    }
  drop_stage();
  if (!replace_file(master_file, [&](FILE* f) {
        m->save(f, false);
        return !ferror(f);
      }))
    return 4;
  // The working files stay as they were: their recorded state goes over to
  // the new entries of the same name, so that a restore knows them.
  std::vector<ProjectEntry> before(entries, entries + count);
  version = m->version;
  count = m->count;
  memcpy(entries, m->entries, sizeof entries[0] * count);
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    e.flags &= ENTRY_FETCH;  // the files that came are the ones to rewrite
    e.work_checksum = 0;
    e.work_size = UINT32_MAX;  // no working file known: one that exists is kept
    for (const ProjectEntry& b : before)
      if (strcmp(b.name, e.name) == 0) {
        e.work_checksum = b.work_checksum;
        e.work_size = b.work_size;
      }
  }
  state = (state & ~PROJECT_RESTORED) | PROJECT_SYNCED;
  return 0;
}
