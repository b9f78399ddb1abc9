#pragma once
// A dictionary's sorted table kept ready beside it, so that a later start
// reads it back without inflating and parsing the dictionary. The index
// belongs to one state of its dictionary (size, times, inode): one that does
// not match, or whose bytes are damaged, is passed over and made again.
#include <sys/stat.h>

#include <string>

struct DictRecord;

// The index of the dictionary at path: ".NAME.index" in the same folder.
std::string dictionary_index_path(const char* path);

// The record's table, count, text block, size and gzip flag from the index,
// when it was made from the dictionary as `source` shows it now; false (the
// record untouched) otherwise. unsorted: the dictionary on disk is out of
// order (its rewrite had failed).
bool read_dictionary_index(const char* path, const struct stat& source, DictRecord* r, bool& unsorted);

// Writes the index of the record's table for the dictionary as `source`
// shows it; false when it cannot be written (the dictionary works without).
bool write_dictionary_index(const char* path, const struct stat& source, const DictRecord* r, bool unsorted);
