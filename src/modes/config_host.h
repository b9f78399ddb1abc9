#pragma once
// What configuring needs from the layers above it: the editing windows, the
// configuration window and the help window where options are edited. Those
// layers fill the slots when they are linked in; a slot left empty does
// nothing, as when the configuration is read without windows (-o, -v).
class KovWidget;
class Query;
struct KovMode;

struct ConfigHost {
  // --- the editing windows ---
  // Every tab's view: retake sets that mode again where it is in force, then
  // each is redrawn.
  void (*redraw_views)(KovMode* retake) = nullptr;
  // A changed global option reaches the windows (fonts, colours, labels).
  void (*apply_to_windows)(void* variable) = nullptr;
  void (*redraw_windows)() = nullptr;
  // --- the configuration window ---
  // The view showing one configuration file: known while it is still a tab
  // of the window, else a new tab, the window made again when it is gone
  // (fresh is then set: every other view known is gone with it).
  KovWidget* (*config_tab)(KovWidget* known, bool& fresh) = nullptr;
  void (*show_config_tab)(KovWidget* v, const char* label) = nullptr;  // labelled, made current
  void (*config_window_clean)() = nullptr;  // modified mark off, redrawn
  // --- the help window ---
  void (*update_help)() = nullptr;
  void (*focus_help_window)() = nullptr;
  void (*help_status_label)(const char* text) = nullptr;
  Query* (*help_query)() = nullptr;
  void (*set_help_fontsize)() = nullptr;
  void (*set_help_sbattr)() = nullptr;
};
extern ConfigHost config_host;

// The slots called when filled.
namespace host {
inline void redraw_views(KovMode* retake) { if (config_host.redraw_views) config_host.redraw_views(retake); }
inline void apply_to_windows(void* variable) { if (config_host.apply_to_windows) config_host.apply_to_windows(variable); }
inline void redraw_windows() { if (config_host.redraw_windows) config_host.redraw_windows(); }
inline void update_help() { if (config_host.update_help) config_host.update_help(); }
inline void focus_help_window() { if (config_host.focus_help_window) config_host.focus_help_window(); }
inline void help_status_label(const char* text) { if (config_host.help_status_label) config_host.help_status_label(text); }
inline Query* help_query() { return config_host.help_query ? config_host.help_query() : nullptr; }
inline void set_help_fontsize() { if (config_host.set_help_fontsize) config_host.set_help_fontsize(); }
inline void set_help_sbattr() { if (config_host.set_help_sbattr) config_host.set_help_sbattr(); }
}  // namespace host
