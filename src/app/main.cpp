// Entry point. Until the editing windows exist, the program shows the named
// file read into a text store, in a plain window.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Display.H>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kov_buffer.h"
#include "modes/config_parser.h"

int main(int argc, char** argv) {
  // -v and -o print the configuration and end before anything else starts.
  int config_status = config_command_line(argc, argv);
  if (config_status >= 0) return config_status;
  const char* home = getenv("HOME");
  KovBuffer::home_dir = home ? home : "/tmp";
  KovBuffer store;
  const char* path = argc > 1 ? argv[1] : nullptr;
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
      store.insert_string(reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()), nullptr);
      store.set_file_name(path);
    }
  }
  Fl_Double_Window win(800, 600, path ? path : "orvn");
  Fl_Text_Buffer text;
  std::string all(reinterpret_cast<char*>(store.text_start), store.length());
  text.text(all.c_str());
  Fl_Text_Display view(0, 0, 800, 600);
  view.buffer(&text);
  view.textfont(FL_COURIER);
  win.resizable(&view);
  win.end();
  win.show(1, argv);
  return Fl::run();
}
