#!/bin/sh
# With an empty ~/.orvnrc every global option keeps its initial value.
orvn="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
: >"$home/.orvnrc"
HOME="$home" USER=tester LANG=C "$orvn" -o >"$home/out" 2>"$home/err" || { echo "FAIL: -o status $?: $(cat "$home/err")"; exit 1; }
failures=0
while IFS= read -r line; do
  name="${line%% = *}"
  grep -qxF "$line" "$home/out" ||
    { echo "FAIL: expected '$line', got '$(grep -F "$name = " "$home/out" | head -1)'"; failures=$((failures + 1)); }
done <<'TABLE'
      highlight_colour = #643c32 #c87864
            background = #000000
            foreground = #ffeedd
       mono_background = #ffeedd
       mono_foreground = #000000
        gui_background = #aa976d
        gui_foreground = #ffffff
inactive_gui_background = #dbe8f3
      fold_mark_colour = #00ffff
     dummy_mark_colour = #c000ff
       accented_colour = #ffff00
       alt_lang_colour = #a00a00
       misspell_colour = #ff0000
     mult_spell_colour = #00ffa0
            lift_width = 12
   lift_always_visible = false
       lift_background = #303030
           lift_colour = #f01010
    lift_motion_colour = #5050ff
    active_lift_colour = #30ff30
      selection_colour = #323c64 #6478c8
 mono_selection_colour = #ffb000 #dd8000
         yes_no_colour = #ffff00
       use_native_fsel = false
   fsel_case_sensitive = false
      fsel_exec_colour = #d00000
       fsel_dir_colour = #0000f0
      fsel_file_colour = #303030
     fsel_match_colour = #d030d0
     active_tab_colour = #f0f0a0
       always_show_tab = false
        case_sensitive = true
   highlight_all_found = true
          alias_prefix = true
             pdf_frame = true
          pdf_page_num = true
          pdf_fontsize = 11
           pdf_hmargin = 40
           pdf_vmargin = 25
        pdf_viewer_cmd = evince
      show_config_file = false
    scroll_full_screen = false
accented_variants_only = true
   strict_accent_check = true
         multiple_edit = false
        select_do_copy = true
          follow_mouse = false
          warp_pointer = true
          near_pointer = false
             aes_crypt = true
   save_search_pattern = true
killstack_to_clipboard = false
           auto_update = false
           auto_commit = false
           master_host = 
               scp_cmd = scp -q
              fontsize = 14
         help_fontsize = 14
          gui_fontsize = 14
         list_fontsize = 12
        query_fontsize = 14
           num_columns = 90
             num_lines = 38
       alt_num_columns = 80
         alt_num_lines = 24
           wm_x_offset = 0
           wm_y_offset = 0
         adjust_offset = 1
        click_interval = 250
   checkpoint_interval = 0
            info_delay = 5
         shape_timeout = 500
    wheel_acceleration = 2 2
      show_launch_icon = true
  launch_icon_geometry = 
             dir_umask = 
             info_path = 
      linecomment_name = 
     blockcomment_name = 
TABLE
[ -s "$home/err" ] && { echo "FAIL: complaints: $(cat "$home/err")"; failures=$((failures + 1)); }
echo "$((79 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
