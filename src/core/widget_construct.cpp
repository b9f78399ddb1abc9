// Building and tearing down the editor widget, its font slots, colour and
// style tables, and the geometry that follows from them.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <unistd.h>

#include <algorithm>

#include "core/column_index.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"

// --- options the widget reads; the configuration sets them before windows open ---
int KovWidget::default_tab_equiv = 4;
int KovWidget::default_font_size = 14;
int KovWidget::default_monoline_font_size = 14;
int KovWidget::mono_font = 4, KovWidget::mono_bold_font = 5;
int KovWidget::mono_italic_font = 6, KovWidget::mono_bold_italic_font = 7;
int KovWidget::sans_font = 0, KovWidget::sans_italic_font = 2;
int KovWidget::sans_bold_font = 1, KovWidget::sans_bold_italic_font = 3;
int KovWidget::serif_font = 8, KovWidget::serif_italic_font = 10;
int KovWidget::serif_bold_font = 9, KovWidget::serif_bold_italic_font = 11;
int KovWidget::symbol_font = 12;
unsigned KovWidget::default_foreground_colour = 0xFFEEDD00;
unsigned KovWidget::default_background_colour = 0x00000000;
unsigned KovWidget::default_fold_mark_colour = 0x00FFFF00;
unsigned KovWidget::default_dummy_mark_colour = 0xC000FF00;
// Underline colours keep the line style (low 4 bits) and width (high 4 bits)
// in their low byte.
unsigned KovWidget::misspell_colour = 0xFF000022;
unsigned KovWidget::mult_spell_colour = 0x00FFA000;
unsigned KovWidget::accented_colour = 0xFFFF0000;
unsigned KovWidget::alt_lang_colour = 0xA00A0000;
unsigned KovWidget::default_selection_colour = 0x323C6400;
unsigned KovWidget::default_selection_border_colour = 0x6478C800;
unsigned KovWidget::default_highlight_colour = 0x643C3200;
unsigned KovWidget::default_highlight_border_colour = 0xC8786400;
unsigned KovWidget::mono_foreground_colour = 0x00000000;
unsigned KovWidget::mono_background_colour = 0xFFEEDD00;
unsigned KovWidget::mono_selection_colour = 0xFFB00000;
unsigned KovWidget::mono_selection_border_colour = 0xDD800000;
KovWidget* KovWidget::selection_owner = nullptr;
KovMode* KovWidget::fundamental_mode = nullptr;
KovMode* KovWidget::mono_mode = nullptr;

void clip_callback(int source, void* data);   // input_clipboard.cpp

// Font slots as the constructor fills them: mono regular, bold, italic, bold
// italic; sans and serif regular, italic, bold, bold italic; the symbol font;
// eight user fonts that the mode may replace.
static int* const slot_fonts[FONT_SLOTS] = {
  &KovWidget::mono_font, &KovWidget::mono_bold_font, &KovWidget::mono_italic_font,
  &KovWidget::mono_bold_italic_font,
  &KovWidget::sans_font, &KovWidget::sans_italic_font, &KovWidget::sans_bold_font,
  &KovWidget::sans_bold_italic_font,
  &KovWidget::serif_font, &KovWidget::serif_italic_font, &KovWidget::serif_bold_font,
  &KovWidget::serif_bold_italic_font,
  &KovWidget::symbol_font,
  &KovWidget::mono_font, &KovWidget::mono_font, &KovWidget::mono_font, &KovWidget::mono_font,
  &KovWidget::mono_font, &KovWidget::mono_font, &KovWidget::mono_font, &KovWidget::mono_font,
};

KovWidget::KovWidget(int x, int y, int w, int h, bool mono, KovWidget* twin_view)
    : Fl_Widget(x, y, w, h), KovBuffer(mono, twin_view) {
  static bool clipboard_watched = false;
  if (!clipboard_watched) {
    Fl::add_clipboard_notify(clip_callback, nullptr);
    clipboard_watched = true;
  }
  if (!fundamental_mode) fundamental_mode = builtin_fundamental_mode();
  if (!mono_mode) mono_mode = builtin_mono_mode();
  if (!twin_view) mode = mode_in_force = monoline ? mono_mode : fundamental_mode;
  base_mode = fundamental_mode;
  line_numbers = !monoline && mode->display_line_number;

  for (int i = 0; i < FONT_SLOTS; i++) {
    font_id[i] = *slot_fonts[i];
    Fl::get_font_name(font_id[i], &font_attr[i]);
    font_delta[i] = 0;
  }
  font_size = monoline ? default_monoline_font_size : default_font_size;

  colours[0] = monoline ? mono_foreground_colour : default_foreground_colour;
  colours[1] = default_fold_mark_colour;
  colours[2] = default_dummy_mark_colour;
  colours[3] = 0xFFFF0000;
  colours[4] = 0x00FF0000;
  colours[5] = 0xFF000000;
  colours[6] = 0xFFA00000;
  for (int i = 7; i < 32; i++) colours[i] = colours[0];
  colours[32] = 0;
  const unsigned ul[4] = {misspell_colour, mult_spell_colour, accented_colour, alt_lang_colour};
  underline_look[0] = 0;
  for (int k = 0; k < 4; k++) {
    colours[33 + k] = ul[k] & ~0xFFu;
    underline_look[1 + k] = ul[k] & 0xFF;
  }
  background = monoline ? mono_background_colour : default_background_colour;
  for (auto& s : styles) s = {0, 0};
  // Style 1 shows in the dummy-mark colour, 2 in the fold-mark colour, 3-6
  // are the diff line kinds.
  const StyleEntry first[7] = {{0, 0}, {0, 2}, {0, 1}, {0, 3}, {0, 4}, {0, 5}, {0, 6}};
  for (int i = 0; i < 7; i++) styles[i] = first[i];
  if (monoline) styles[0] = {1, 0};
  selection_colour = monoline ? mono_selection_colour : default_selection_colour;
  selection_border_colour = monoline ? mono_selection_border_colour : default_selection_border_colour;
  highlight_colour = default_highlight_colour;
  highlight_border_colour = default_highlight_border_colour;

  set_tab_equiv(default_tab_equiv);
  if (twin_view) take_look_of(*twin_view);
  char_height = std::max(1, fl_height());
  descent = fl_descent();
  line_height = std::max(1, char_height + mode->line_spacing_offset);
  ascent = char_height - descent;
  if (!monoline) {
    int sw = blank_width();
    columns = std::max(0, (w - (4 * sw + 14)) / sw);
    visible_lines = std::max(0, (h - 4) / line_height);
  }
  if (twin_view) twin_view->make_lines(false);
  goal_reset = 1;
  follow_point = true;
  last_y = y;
}

// A second pane shows the same text with the same style bytes: it draws
// them with its twin's mode, fonts, styles and colours.
void KovWidget::take_look_of(const KovWidget& from) {
  base_mode = from.base_mode;
  submode_style = from.submode_style;
  line_numbers = from.line_numbers;
  font_size = from.font_size;
  for (int i = 0; i < FONT_SLOTS; i++) {
    font_id[i] = from.font_id[i];
    font_delta[i] = from.font_delta[i];
    font_attr[i] = from.font_attr[i];
  }
  background = from.background;
  for (size_t i = 0; i < sizeof colours / sizeof colours[0]; i++) colours[i] = from.colours[i];
  for (size_t i = 0; i < sizeof underline_look; i++) underline_look[i] = from.underline_look[i];
  for (size_t i = 0; i < sizeof styles / sizeof styles[0]; i++) styles[i] = from.styles[i];
  selection_colour = from.selection_colour;
  selection_border_colour = from.selection_border_colour;
  highlight_colour = from.highlight_colour;
  highlight_border_colour = from.highlight_border_colour;
  set_tab_equiv(from.tab_equiv);
  current_slot = -1;
}

KovWidget::~KovWidget() {
  delete menu;
  // Closed: the user has let the restored edits go.
  if (!backup_file.empty()) unlink(backup_file.c_str());
  // Even a pane that leaves the store to its twin must not stay the owner:
  // the next selection change would reach a widget that is gone.
  if (selection_owner == this) selection_owner = nullptr;
  Fl::remove_timeout(shape_handler, this);
  Fl::remove_timeout(explain_echo_timeout, this);
  Fl::remove_timeout(partial_fallback, this);
  Fl::remove_timeout(refresh_later, this);
  Fl::remove_timeout(spelling_after_paint, this);
  Fl::remove_idle(colour_idle, this);
  forget_drawn();
  Fl::remove_idle(column_idle, this);
  free_column_index(column_index);
  column_index = nullptr;
  Fl::remove_timeout(warp_retry, this);
  release_spelling();
}

int KovWidget::blank_width() {
  set_fl_font(0);
  int sw = static_cast<int>(string_width(" ", 1));
  return sw > 0 ? sw : 1;
}

void KovWidget::set_tab_equiv(int n) {
  if (n < 1) n = 1;
  tab_equiv = std::min(n, 32);
  set_fl_font(0);
  char blanks[32];
  for (char& c : blanks) c = ' ';
  tab_px = static_cast<int>(string_width(blanks, tab_equiv));
  // A font without a blank width would make every tab stop a division by zero.
  if (tab_px < 1) tab_px = tab_equiv;
}

void KovWidget::resize(int nx, int ny, int nw, int nh) {
  if (!monoline && visible_r() && nw != w()) {
    // Sizes relative to the widget: a pane on the right of a window gets the
    // same count as one on the left.
    int left = 4;
    if (line_numbers) {
      set_fl_font(0);
      left = 14 + static_cast<int>(string_width("1234", 4));
    }
    int usable = nw - 4 - left;
    if (lift_always_visible) usable -= lift_width;
    columns = std::max(0, usable * tab_equiv / tab_px);
  }
  Fl_Widget::resize(nx, ny, nw, nh);
}
