// Entry point. Until the editing windows exist, the program shows the named
// file in one editor widget in a plain window.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kov_widget.h"
#include "modes/config_parser.h"

int main(int argc, char** argv) {
  // -v and -o print the configuration and end before anything else starts.
  int config_status = config_command_line(argc, argv);
  if (config_status >= 0) return config_status;
  const char* home = getenv("HOME");
  KovBuffer::home_dir = home ? home : "/tmp";
  const char* path = argc > 1 ? argv[1] : nullptr;
  Fl_Double_Window win(800, 600, path ? path : "orvn");
  KovWidget view(0, 0, 800, 600);
  win.resizable(&view);
  win.end();
  if (path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
      fprintf(stderr, "orvn: cannot open %s\n", path);
    } else {
      std::string data;
      char buf[65536];
      size_t k;
      while ((k = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, k);
      fclose(f);
      view.undo_off = 1;
      view.insert_string(reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size()), nullptr);
      view.undo_off = 0;
      view.set_point(view.text_start);
      view.set_file_name(path);
      view.modify_buffer(false);
    }
  }
  win.show(1, argv);
  view.take_focus();
  return Fl::run();
}
