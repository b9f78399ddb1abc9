#pragma once
// Small helpers shared by the file commands.
#include <cstring>

#include "app/kov_edit.h"
#include "core/kov_widget.h"

// The name after the last '/', as messages show a file.
inline const char* last_component(const char* path) {
  const char* s = strrchr(path, '/');
  return s ? s + 1 : path;
}
