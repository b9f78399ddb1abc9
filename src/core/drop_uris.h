#pragma once
// The file names carried by a drag-and-drop from a file manager: one
// "file://" URI per line, percent-escaped, lines ending in CR LF.
#include <string>
#include <vector>

// Decodes every line of `text` into `paths`. False (and `paths` empty) when
// any non-empty line is not a local file URI: such a drop is plain text.
bool decode_dropped_uris(const char* text, int len, std::vector<std::string>& paths);
