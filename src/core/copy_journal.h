#pragma once
// Notes of files being rewritten in place from a synced copy of their new
// text (a file with several names, or in a folder that takes no new entry).
// A kill inside the copy leaves the file half written: its note tells the
// next start where the whole new text is, and keeps that copy from being
// taken for a leftover and removed.
#include <set>
#include <string>
#include <vector>

struct CopyNote {
  std::string target;  // the file being rewritten
  std::string copy;    // the synced file that holds its new text
};

// Writes and syncs the note that copy is about to be copied over target,
// held locked while this process lives; false when it cannot be written
// (the copy must not start then). note gets what note_copy_done needs.
bool note_copy_start(const CopyNote& c, std::string& note, int& fd);
// The copy is over (the file whole again): its note goes.
void note_copy_done(const std::string& note, int fd);
// The copies that notes name, of live processes or dead ones.
std::set<std::string> noted_copies();
// The copies that a dead process was making when it ended: those over whose
// file the whole text did get are settled (note and copy removed); the
// others are returned, and stay until their file holds that text.
std::vector<CopyNote> cut_short_copies();
