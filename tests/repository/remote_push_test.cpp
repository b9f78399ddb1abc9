// Several homes share one master over the private sshd, driven through the
// editor's commands and keys: a push is refused when the master moved on
// and nothing is lost; a push cut at any point leaves the master at a whole
// version and the next commit completes it; a master that refuses writes is
// reported and caught up later; an update whose copy fails changes nothing
// here and says so; an update never reloads a file over a buffer's edits.
#include "shared_master.h"

#include <limits.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

// Two homes commit from the same version: the second is refused and keeps
// its version; its update takes the first one's work and sends its own,
// and a third home's checkout has both.
TEST_F(SharedMaster, SecondCommitFromTheSameVersionIsRefusedThenJoined) {
  write_file(dir + "/a.txt", "a from the start\n");
  write_file(dir + "/b.txt", "b from the start\n");
  create_on_master({"a.txt", "b.txt"});
  std::string home_a = home, home_b = other_home("b");
  std::string dir_b = home_b + "/proj";

  use_home(home_a);
  commit_version_2("a.txt", "a edited in home A\n");
  std::string master_after_a = read_file(remote + "_proj_");

  use_home(home_b);
  KovWidget* b_view = open(dir_b + "/b.txt");
  write_file(dir_b + "/b.txt", "b edited in home B\n");
  commit_keys(b_view);
  EXPECT_EQ(b_view->last_message,
            "The master has moved on: update the project first. Version 2 kept here only.");
  // Nothing of B's reached the master, nothing of A's is gone from it.
  wait_master_idle();
  EXPECT_EQ(read_file(remote + "_proj_"), master_after_a);
  EXPECT_EQ(master_version(), 2);
  EXPECT_EQ(read_file(dir_b + "/b.txt"), "b edited in home B\n");

  // B updates: A's work comes, B's goes on top of it to the master.
  update_keys(b_view);
  EXPECT_EQ(b_view->last_message, "Files and local repository are up to date.");
  EXPECT_TRUE(asked.empty()) << asked[0];
  EXPECT_EQ(read_file(dir_b + "/a.txt"), "a edited in home A\n");
  EXPECT_EQ(read_file(dir_b + "/b.txt"), "b edited in home B\n");
  // And the next commit has nothing left to send.
  commit_keys(b_view);
  EXPECT_EQ(b_view->last_message, "Project proj: already up to date.");
  EXPECT_EQ(master_version(), 3);

  // A's update reloads the open file that B's version changed, and asks
  // nothing: the user edited nothing.
  use_home(home_a);
  KovWidget* a_b = open(dir + "/b.txt");
  update_keys(a_b);
  EXPECT_EQ(a_b->last_message, "Files and local repository are up to date.");
  EXPECT_TRUE(asked.empty()) << asked[0];
  EXPECT_EQ(text_of(a_b), "b edited in home B\n");
  EXPECT_FALSE(a_b->modified);

  std::string home_c = other_home("c");
  EXPECT_EQ(read_file(home_c + "/proj/a.txt"), "a edited in home A\n");
  EXPECT_EQ(read_file(home_c + "/proj/b.txt"), "b edited in home B\n");
  use_home(home_a);
}

// The push is cut by killing ssh: before it sent anything, in the middle of
// the files, and once all of them went. Each time the master is at a whole
// version, the old or the new one, and the next commit completes it.
TEST_F(SharedMaster, CutPushLeavesAWholeVersionAndTheNextCommitCompletesIt) {
  std::string big(1 << 20, '\0');
  std::mt19937 rnd(7);
  for (char& c : big) c = static_cast<char>(rnd());
  write_file(dir + "/notes.txt", "notes\n");
  write_file(dir + "/big.bin", big);
  Project* p = create_on_master({"notes.txt", "big.bin"});
  KovWidget* v = open(dir + "/notes.txt");
  // A wrapper of ssh passes N bytes of the stream, then kills ssh.
  std::string cut_bin = state + "/cutbin", cut = state + "/cut";
  ASSERT_EQ(mkdir(cut_bin.c_str(), 0755), 0);
  write_file(cut_bin + "/ssh",
             "#!/bin/sh\n"
             "if [ ! -e \"$ORVN_CUT\" ]; then exec " + state + "/bin/ssh \"$@\"; fi\n"
             "n=$(cat \"$ORVN_CUT\"); rm -f \"$ORVN_CUT\"\n"
             "f=$(mktemp -u); mkfifo \"$f\"\n" +
             state + "/bin/ssh \"$@\" <\"$f\" & pid=$!\n"
             "exec 3>\"$f\"; rm -f \"$f\"\n"
             "head -c \"$n\" >&3\n"
             "kill -9 $pid; wait $pid; exit 255\n");
  ASSERT_EQ(chmod((cut_bin + "/ssh").c_str(), 0755), 0);
  setenv("PATH", (cut_bin + ":" + state + "/bin:" + saved_path).c_str(), 1);
  setenv("ORVN_CUT", cut.c_str(), 1);

  const struct {
    const char* point;
    long bytes;
  } cuts[] = {{"before anything", 0}, {"in the middle", 300 * 1024}, {"after everything", 1L << 30}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.point);
    int before = master_version();
    big[100] ^= 1;
    write_file(dir + "/big.bin", big);
    write_file(dir + "/notes.txt", std::string("notes ") + c.point + "\n");
    write_file(cut, std::to_string(c.bytes));
    commit_keys(v);
    int now = static_cast<int>(p->version);
    EXPECT_EQ(now, before + 1);
    wait_master_idle();
    int at = master_version();
    EXPECT_TRUE(at == before || at == now) << v->last_message;
    if (at == before) {
      EXPECT_NE(v->last_message.find("kept here only"), std::string::npos) << v->last_message;
      EXPECT_TRUE(p->lags());
    }
    // The next commit, with nothing new, sends what the master lacks.
    commit_keys(v);
    if (at == before) {
      EXPECT_EQ(v->last_message, "Project proj: version " + std::to_string(now) + " sent to the master host.");
    }
    EXPECT_EQ(master_version(), now);
    EXPECT_EQ(read_file(remote + "_proj_"), read_file(p->master_file));
    EXPECT_EQ(read_file(remote + "big.bin"), read_file(dir + "/.orvnvers/big.bin"));
    EXPECT_FALSE(p->lags());
  }
}

// A master folder that refuses writes: the push is refused and says why;
// once it takes writes again, the next commit sends the version.
TEST_F(SharedMaster, UnwritableMasterIsReportedAndCaughtUpLater) {
  write_file(dir + "/a.txt", "one\n");
  Project* p = create_on_master({"a.txt"});
  KovWidget* v = open(dir + "/a.txt");
  std::string before = read_file(remote + "_proj_");
  // Root writes into any folder: its sessions run as nobody instead.
  bool as_root = geteuid() == 0;
  std::string marker = state + "/sshd/unprivileged";
  if (as_root) {
    // nobody may read the master (its folders are the test's, private).
    for (const std::string& d : {home, state, state + "/remote"}) ASSERT_EQ(chmod(d.c_str(), 0755), 0);
    write_file(marker, "");
  }
  else ASSERT_EQ(chmod(remote.c_str(), 0555), 0);
  write_file(dir + "/a.txt", "two\n");
  commit_keys(v);
  EXPECT_EQ(v->last_message, "Permission denied on the master host. Version 2 kept here only.");
  wait_master_idle();
  EXPECT_EQ(read_file(remote + "_proj_"), before);
  EXPECT_EQ(master_version(), 1);
  EXPECT_TRUE(p->lags());
  if (as_root) unlink(marker.c_str());
  else ASSERT_EQ(chmod(remote.c_str(), 0755), 0);
  commit_keys(v);
  EXPECT_EQ(v->last_message, "Project proj: version 2 sent to the master host.");
  EXPECT_EQ(master_version(), 2);
  EXPECT_EQ(read_file(remote + "_proj_"), read_file(p->master_file));
}

// update-project whose copy fails says so, and the local repository and
// the working files stay byte for byte as they were.
TEST_F(SharedMaster, FailedUpdateIsReportedAndChangesNothing) {
  write_file(dir + "/notes.txt", "notes\n");
  create_on_master({"notes.txt"});
  std::string home_a = home, home_b = other_home("b");
  write_file(home_b + "/proj/notes.txt", "notes from B\n");
  Project* b = Project::get((home_b + "/proj/x").c_str());
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(commit(b), 1);
  ASSERT_EQ(b->update_repo(false), 0);
  use_home(home_a);
  KovWidget* v = open(dir + "/notes.txt");
  std::string pid = read_file(state + "/sshd/pid");

  const struct {
    const char* how;
    std::function<void()> break_it, mend_it;
    int expected;
  } failures[] = {
      {"a version file moved away on the master",
       [&] { ASSERT_EQ(rename((remote + "notes.txt").c_str(), (remote + "moved").c_str()), 0); },
       [&] { ASSERT_EQ(rename((remote + "moved").c_str(), (remote + "notes.txt").c_str()), 0); }, REPO_MISSING},
      {"the master host unreachable",
       [&] {
         ASSERT_EQ(kill(atoi(pid.c_str()), SIGTERM), 0);
         for (int i = 0; i < 100 && system("HOME=\"$HOME\" ssh orvnmaster true 2>/dev/null") == 0; i++) usleep(50000);
       },
       [] {}, 6},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.how);
    auto repo = snapshot(dir + "/.orvnvers");
    f.break_it();
    update_keys(v);
    EXPECT_EQ(v->last_message, update_repo_messages[f.expected]);
    EXPECT_EQ(snapshot(dir + "/.orvnvers"), repo);
    EXPECT_EQ(read_file(dir + "/notes.txt"), "notes\n");
    EXPECT_EQ(text_of(v), "notes\n");
    f.mend_it();
  }
}

// "Update project [y/N]", asked at the first change, answered y: the update
// comes, and the change that asked is still in the buffer.
TEST_F(SharedMaster, UpdateAtTheFirstChangeKeepsTheChange) {
  write_file(dir + "/a.txt", "line\n");
  create_on_master({"a.txt"});
  std::string home_a = home, home_b = other_home("b");
  write_file(home_b + "/proj/a.txt", "line from B\n");
  Project* b = Project::get((home_b + "/proj/x").c_str());
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(commit(b), 1);
  ASSERT_EQ(b->update_repo(false), 0);
  use_home(home_a);
  KovWidget* v = open(dir + "/a.txt");
  keys(v, {'x'}, {"y"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Update project [y/N]");
  EXPECT_EQ(text_of(v), "xline\n");
  EXPECT_TRUE(v->modified);
  EXPECT_EQ(read_file(dir + "/a.txt"), "line\n");  // not written under the edit
  // Asked for again, the update asks whether to drop the edits: no.
  update_keys(v);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "a.txt is modified: drop the edits [y/N]");
  EXPECT_EQ(text_of(v), "xline\n");
  // Yes: the file and the buffer take the update.
  update_keys(v, {"y"});
  EXPECT_EQ(read_file(dir + "/a.txt"), "line from B\n");
  EXPECT_EQ(text_of(v), "line from B\n");
}

// A lock held by another push makes this one wait, then give up and say
// so, keeping the version; a lock left long ago by a push that died is
// broken, and the push goes through. The lock here names no holder, as an
// older build's does: the refusal tells when it will be taken for stale,
// in a message that fits the window.
TEST_F(SharedMaster, HeldLockRefusesAndStaleLockIsBroken) {
  write_file(dir + "/a.txt", "one\n");
  Project* p = create_on_master({"a.txt"});
  KovWidget* v = open(dir + "/a.txt");
  std::string lock = remote + ".orvn-lock";
  ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
  // Touched at second 56 of a minute M an hour ahead (as a clock ahead of
  // this one sets it): stale once 30 minutes older, from M + 31 on.
  time_t minute = (time(nullptr) / 60 + 60) * 60;
  struct timeval touched[2] = {{minute + 56, 0}, {minute + 56, 0}};
  ASSERT_EQ(utimes(lock.c_str(), touched), 0);
  time_t free_at = minute + 31 * 60;
  struct tm tm;
  char hhmm[16];
  strftime(hhmm, sizeof hhmm, "%H:%M", localtime_r(&free_at, &tm));
  write_file(dir + "/a.txt", "two\n");
  commit_keys(v);
  EXPECT_EQ(v->last_message, std::string("Version 2 kept here; lock without holder, free at ") + hhmm);
  expect_fits("Version 9999 kept here; lock without holder, free at 22:22");
  EXPECT_EQ(master_version(), 1);
  update_keys(v);
  EXPECT_EQ(v->last_message, std::string("Master lock without holder, free at ") + hhmm + ": try again.");
  expect_fits(v->last_message);
  // A master whose date cannot read a file's time says no time.
  std::string path = state + "/sshd/path";
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  write_file(path + "/date", "#!/bin/sh\n[ \"$1\" = -r ] && exit 1\nexec /bin/date \"$@\"\n");
  ASSERT_EQ(chmod((path + "/date").c_str(), 0755), 0);
  commit_keys(v);
  EXPECT_EQ(v->last_message, "Version 2 kept here; lock without holder");
  ASSERT_EQ(system(("rm -rf " + shell_quote(path)).c_str()), 0);
  // A holder this build cannot read is named as any.
  write_file(lock + "/holder", "someone\n");
  commit_keys(v);
  EXPECT_EQ(v->last_message, "Version 2 kept here; locked by another update");
  ASSERT_EQ(unlink((lock + "/holder").c_str()), 0);
  EXPECT_TRUE(file_exists(lock));  // another's lock is not taken away
  // The same lock, two hours old.
  struct timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  ASSERT_EQ(utimes(lock.c_str(), old), 0);
  commit_keys(v);
  EXPECT_EQ(v->last_message, "Project proj: version 2 sent to the master host.");
  EXPECT_EQ(master_version(), 2);
  EXPECT_FALSE(p->lags());
  EXPECT_EQ(leftovers(remote), "");
}

namespace {

// The processes working in a folder (the master-side end of a push).
std::vector<pid_t> working_in(const std::string& folder) {
  std::vector<pid_t> found;
  char want[PATH_MAX];
  if (!realpath(folder.c_str(), want)) return found;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      pid_t pid = static_cast<pid_t>(atoi(e->d_name));
      char cwd[PATH_MAX];
      ssize_t n = pid > 0 ? readlink(("/proc/" + std::string(e->d_name) + "/cwd").c_str(), cwd, sizeof cwd - 1) : -1;
      if (n > 0 && std::string(cwd, static_cast<size_t>(n)) == want) found.push_back(pid);
    }
    closedir(d);
  }
  return found;
}

// The shells working in a folder whose parent works elsewhere: one for
// each push or read on the master (their children, and the toucher of
// their lock, work there too; so may a toucher's sleep left behind).
std::vector<pid_t> sessions_in(const std::string& folder) {
  std::vector<pid_t> all = working_in(folder), roots;
  for (pid_t pid : all) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    int ppid = 0;
    if (close == std::string::npos || stat.find("(sh)") == std::string::npos) continue;
    sscanf(stat.c_str() + close + 1, " %*c %d", &ppid);
    if (std::find(all.begin(), all.end(), static_cast<pid_t>(ppid)) == all.end()) roots.push_back(pid);
  }
  return roots;
}

}  // namespace

// A push killed on the master's side, lock held, leaves the lock behind:
// the next push, from another home, breaks it at once since its holder is
// gone. A lock whose holder lives is named in a refusal that fits the
// window.
TEST_F(SharedMaster, LockOfAPushKilledOnTheMasterIsBrokenAtTheNextPush) {
  write_file(dir + "/a.txt", "one\n");
  Project* a = create_on_master({"a.txt"});
  std::string home_a = home, home_b = other_home("b");
  use_home(home_a);
  // A's push waits at its start, the master's lock taken, until released.
  std::string stall_bin = state + "/stallbin", release = state + "/release";
  ASSERT_EQ(mkdir(stall_bin.c_str(), 0755), 0);
  std::string tar = access("/usr/bin/tar", X_OK) == 0 ? "/usr/bin/tar" : "/bin/tar";
  write_file(stall_bin + "/tar",
             "#!/bin/sh\n"
             "if [ \"$1\" = zcf ]; then while [ ! -e " + release + " ]; do sleep 0.05; done; fi\n"
             "exec " + tar + " \"$@\"\n");
  ASSERT_EQ(chmod((stall_bin + "/tar").c_str(), 0755), 0);
  setenv("PATH", (stall_bin + ":" + state + "/bin:" + saved_path).c_str(), 1);
  write_file(dir + "/a.txt", "two from A\n");
  ASSERT_EQ(commit(a), 1);
  int pushed = -1;
  std::thread push([&] { pushed = a->update_repo(false); });
  std::vector<pid_t> master_side;
  for (int i = 0; i < 400 && master_side.empty(); i++) {
    if (file_exists(remote + ".orvn-lock/holder")) master_side = working_in(remote);
    if (master_side.empty()) usleep(25000);
  }
  for (pid_t pid : master_side) kill(pid, SIGKILL);
  write_file(release, "");
  push.join();
  setenv("PATH", (state + "/bin:" + saved_path).c_str(), 1);
  ASSERT_FALSE(master_side.empty()) << "the push never took the lock";
  EXPECT_NE(pushed, 0);
  EXPECT_TRUE(file_exists(remote + ".orvn-lock"));
  EXPECT_EQ(master_version(), 1);

  use_home(home_b);
  write_file(home_b + "/proj/a.txt", "two from B\n");
  KovWidget* b = open(home_b + "/proj/a.txt");
  commit_keys(b);
  EXPECT_EQ(b->last_message, "Project proj: version 2 commited (1 files modified)");
  EXPECT_EQ(master_version(), 2);
  EXPECT_FALSE(file_exists(remote + ".orvn-lock"));

  // Held by a live process of this host: the refusal says who, and fits.
  struct utsname host;
  ASSERT_EQ(uname(&host), 0);
  ASSERT_EQ(mkdir((remote + ".orvn-lock").c_str(), 0755), 0);
  write_file(remote + ".orvn-lock/holder",
             std::string(host.nodename) + " " + std::to_string(getpid()) + " " + std::to_string(time(nullptr)) + "\n");
  write_file(home_b + "/proj/a.txt", "three from B\n");
  commit_keys(b);
  std::string who = host.nodename;
  who = who.substr(0, std::min<size_t>(who.find('.'), 20));
  EXPECT_EQ(b->last_message.rfind("Version 3 kept here; locked by " + who + " pid " + std::to_string(getpid()) + " since ", 0), 0u)
      << b->last_message;
  EXPECT_EQ(master_version(), 2);
  EXPECT_TRUE(file_exists(remote + ".orvn-lock/holder"));
  expect_fits(b->last_message);
  use_home(home_a);
}

// Two pushes from one version meet on the master: B's starts while A's
// holds the lock, so B's own comparison, made before, saw the master at
// its base. The master compares again under the lock and refuses B's.
TEST_F(SharedMaster, PushWaitingForTheLockIsRefusedWhenTheHolderMovedTheMasterOn) {
  write_file(dir + "/a.txt", "one\n");
  Project* a = create_on_master({"a.txt"});
  std::string home_a = home, home_b = other_home("b");
  Project* b = Project::get((home_b + "/proj/x").c_str());
  ASSERT_NE(b, nullptr);
  write_file(home_b + "/proj/a.txt", "one\nfrom B\n");
  ASSERT_EQ(commit(b), 1);
  use_home(home_a);
  write_file(dir + "/a.txt", "one\nfrom A\n");
  ASSERT_EQ(commit(a), 1);
  // A's stream waits, the lock taken on the master, until released.
  std::string stall_bin = state + "/stallbin", stall = state + "/stall", release = state + "/release";
  ASSERT_EQ(mkdir(stall_bin.c_str(), 0755), 0);
  std::string tar = access("/usr/bin/tar", X_OK) == 0 ? "/usr/bin/tar" : "/bin/tar";
  write_file(stall_bin + "/tar",
             "#!/bin/sh\n"
             "if [ \"$1\" = zcf ] && rm " + stall + " 2>/dev/null; then\n"
             "  while [ ! -e " + release + " ]; do sleep 0.05; done\n"
             "fi\n"
             "exec " + tar + " \"$@\"\n");
  ASSERT_EQ(chmod((stall_bin + "/tar").c_str(), 0755), 0);
  write_file(stall, "");
  setenv("PATH", (stall_bin + ":" + state + "/bin:" + saved_path).c_str(), 1);
  master_lock_wait_seconds = 20;
  // A pushes from a process of its own, as another home does.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(a->update_repo(false));
  bool held = false;
  for (int i = 0; i < 400 && !held; i++) {
    held = file_exists(remote + ".orvn-lock/holder") && sessions_in(remote).size() == 1;
    if (!held) usleep(25000);
  }
  if (!held) {
    std::string seen;
    for (pid_t pid : working_in(remote)) seen += read_file("/proc/" + std::to_string(pid) + "/stat").substr(0, 60) + "\n";
    write_file(release, "");
    waitpid(child, nullptr, 0);
    FAIL() << "A's push never took the lock; working there:\n" << seen;
  }
  // B's push: its comparison passes, and its master side waits.
  use_home(home_b);
  int pushed_b = -1;
  std::thread push_b([&] { pushed_b = b->update_repo(false); });
  bool waiting = false;
  for (int i = 0; i < 400 && !waiting; i++) {
    waiting = sessions_in(remote).size() == 2;
    if (!waiting) usleep(25000);
  }
  write_file(release, "");
  int st = 0;
  waitpid(child, &st, 0);
  push_b.join();
  setenv("PATH", (state + "/bin:" + saved_path).c_str(), 1);
  EXPECT_TRUE(waiting) << "B's push never reached the master";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_EQ(pushed_b, REPO_MOVED_ON);
  wait_master_idle();
  EXPECT_EQ(master_version(), 2);
  EXPECT_TRUE(b->lags());
  std::string home_c = other_home("c");
  EXPECT_EQ(read_file(home_c + "/proj/a.txt"), "one\nfrom A\n");
  use_home(home_a);
}

// A version file that the master refuses to put in place stops the push
// before the master file, which names the version: the master's list and
// its version files stay at the old version, the message names the file
// and the program, and the next commit completes the push.
TEST_F(SharedMaster, VersionFileNotRenamedIntoPlaceLeavesTheMastersListAsItWas) {
  write_file(dir + "/a.txt", "a\n");
  write_file(dir + "/b.txt", "b\n");
  write_file(dir + "/c.txt", "c\n");
  Project* p = create_on_master({"a.txt", "b.txt", "c.txt"});
  KovWidget* v = open(dir + "/a.txt");
  std::string before = read_file(remote + "_proj_");
  std::map<std::string, std::string> files_before = snapshot(remote);
  // The master's mv refuses to replace b.txt.
  std::string path = state + "/sshd/path";
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  write_file(path + "/mv",
             "#!/bin/sh\n"
             "for last; do :; done\n"
             "if [ \"$last\" = ./b.txt ]; then echo \"mv: cannot move to '$last': Permission denied\" >&2; exit 1; fi\n"
             "exec /bin/mv \"$@\"\n");
  ASSERT_EQ(chmod((path + "/mv").c_str(), 0755), 0);
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) write_file(dir + "/" + n, std::string(n) + " two\n");
  commit_keys(v);
  EXPECT_EQ(v->last_message, "b.txt: mv failed on the master host (Permission denied). Version 2 kept here only.");
  wait_master_idle();
  EXPECT_EQ(read_file(remote + "_proj_"), before);
  // a.txt, moved before b.txt, is back at its old version too.
  EXPECT_EQ(snapshot(remote), files_before);
  EXPECT_EQ(master_version(), 1);
  EXPECT_TRUE(p->lags());
  ASSERT_EQ(system(("rm -rf " + shell_quote(path)).c_str()), 0);
  commit_keys(v);
  EXPECT_EQ(v->last_message, "Project proj: version 2 sent to the master host.");
  EXPECT_EQ(master_version(), 2);
  EXPECT_EQ(read_file(remote + "_proj_"), read_file(p->master_file));
}
