// The command table: every command's name, function and help text, in the
// order of the manual's command chapter (also the order of apropos and of
// searches by function), and the two hash tables that find a row by name and
// by function.
//
// Both hash tables are open-addressed, 512 slots, probing with step 41; with
// 168 rows they are never more than a third full.
#include <cstring>

#include "core/kov_widget.h"
#include "core/resources.h"

// Columns: name, function (null for rows that only document a key), help.
KeyCommand KovWidget::all_cmd[169] = {
  {"forward-char", &KovWidget::forward_char,
   "Move the cursor <i>numarg</i> characters forward. With the argument <font color=#008000><kbd>selection</kbd></font> the cursor moves one character, whatever <i>numarg</i>, and the selection is extended to the new position."},
  {"backward-char", &KovWidget::backward_char,
   "Move the cursor <i>numarg</i> characters backward. With the argument <font color=#008000><kbd>selection</kbd></font> the cursor moves one character, whatever <i>numarg</i>, and the selection is extended to the new position."},
  {"forward-word", &KovWidget::forward_word,
   "Move the cursor to the beginning of the <i>numarg-th</i> next word."},
  {"end-word", &KovWidget::end_word,
   "Move the cursor to the end of the current word, or of the <i>numarg-th</i> next word."},
  {"backward-word", &KovWidget::backward_word,
   "Move the cursor to the beginning of the current word, or of the <i>numarg-th</i> previous word."},
  {"end-of-line", &KovWidget::end_of_line,
   "Move the cursor to the end of the current line; in a folded paragraph, to the end of the current screen line."},
  {"beginning-of-line", &KovWidget::beginning_of_line,
   "Move the cursor to the beginning of the current line; in a folded paragraph, to the beginning of the current screen line."},
  {"end-of-folded-line", &KovWidget::end_of_folded_line,
   "Move the cursor to the end of the whole line, passing over the soft line breaks of a folded paragraph."},
  {"beginning-of-folded-line", &KovWidget::beginning_of_folded_line,
   "Move the cursor to the beginning of the whole line, passing over the soft line breaks of a folded paragraph."},
  {"next-empty-line", &KovWidget::next_empty_line,
   "Move the cursor to the next empty line, or to the end of the buffer when there is none."},
  {"prev-empty-line", &KovWidget::prev_empty_line,
   "Move the cursor to the previous empty line, or to the beginning of the buffer when there is none."},
  {"next-line", &KovWidget::next_line,
   "Move the cursor <i>numarg</i> lines down, keeping its column. With the argument <font color=#008000><kbd>selection</kbd></font> the cursor moves one line, whatever <i>numarg</i>, and the selection is extended."},
  {"prev-line", &KovWidget::prev_line,
   "Move the cursor <i>numarg</i> lines up, keeping its column. With the argument <font color=#008000><kbd>selection</kbd></font> the cursor moves one line, whatever <i>numarg</i>, and the selection is extended."},
  {"goto-line", &KovWidget::goto_line,
   "Move the cursor to the <i>numarg-th</i> line of the buffer. For example to go to the line number 25:<br><center><kbd>$E 25 ^G</kbd></center>"},
  {"prev-page", &KovWidget::prev_page,
   "Scroll the window <i>numarg</i> pages backward, the cursor following."},
  {"next-page", &KovWidget::next_page,
   "Scroll the window <i>numarg</i> pages forward, the cursor following."},
  {"end-of-buffer", &KovWidget::end_of_buffer,
   "Move the cursor to the end of the buffer."},
  {"beginning-of-buffer", &KovWidget::beginning_of_buffer,
   "Move the cursor to the beginning of the buffer."},
  {"scroll-up", &KovWidget::scroll_up,
   "Scroll the text <i>numarg</i> lines up in the window."},
  {"scroll-down", &KovWidget::scroll_down,
   "Scroll the text <i>numarg</i> lines down in the window."},
  {"set-the-mark", &KovWidget::set_the_mark,
   "Set <b>the mark</b> at the cursor position. The <i>region</i> is the text between <b>the mark</b> and the cursor."},
  {"swap-point-mark", &KovWidget::swap_point_mark,
   "Exchange the cursor and <b>the mark</b>."},
  {"set-a-mark", &KovWidget::set_a_mark,
   "Store the cursor position in the next of seven numbered marks, used in turn as a ring; <kbd>goto-next-mark</kbd> visits them."},
  {"goto-next-mark", &KovWidget::goto_next_mark,
   "Move the cursor to the next mark: <b>the mark</b>, then each numbered mark set with <kbd>set-a-mark</kbd>, then <b>the mark</b> again."},
  {"find-closing-par", &KovWidget::find_closing_par,
   "Move the cursor just past the parenthesis that closes the next opening parenthesis (at or after the cursor)."},
  {"find-opening-par", &KovWidget::find_opening_par,
   "Move the cursor onto the parenthesis that opens the previous closing parenthesis (before the cursor)."},
  {"find-closing-brace", &KovWidget::find_closing_brace,
   "Move the cursor just past the brace that closes the next opening brace (at or after the cursor)."},
  {"find-opening-brace", &KovWidget::find_opening_brace,
   "Move the cursor onto the brace that opens the previous closing brace (before the cursor)."},
  {"find-closing-bracket", &KovWidget::find_closing_bracket,
   "Move the cursor just past the bracket that closes the next opening bracket (at or after the cursor)."},
  {"find-opening-bracket", &KovWidget::find_opening_bracket,
   "Move the cursor onto the bracket that opens the previous closing bracket (before the cursor)."},
  {"next-underlined-word", &KovWidget::next_underlined_word,
   "Move the cursor to the end of the next word underlined by the spelling checker, or, while the matches of the last search are highlighted, to the next match."},
  {"prev-underlined-word", &KovWidget::prev_underlined_word,
   "Move the cursor to the end of the previous word underlined by the spelling checker, or, while the matches of the last search are highlighted, to the previous match."},
  {"insert-string", &KovWidget::insert_string,
   nullptr},
  {"insert-numarg", &KovWidget::insert_numarg,
   nullptr},
  {"insert-line-number", &KovWidget::insert_line_number,
   "Insert the number of the current line at the cursor."},
  {"insert-emoji", nullptr,
   "Not a command: the key named by the option <tt>pop_emoji</tt> opens the emoji chooser; the chosen emoji are inserted at the cursor."},
  {"insert-symbol", nullptr,
   "Not a command: the key named by the option <tt>pop_symbol</tt> opens the symbol chooser; the chosen symbols are inserted at the cursor."},
  {"delete-char", &KovWidget::delete_char,
   "Delete <i>numarg</i> characters after the cursor. When more than one character is deleted, they are pushed on the kill stack. With a selection, the selection is deleted."},
  {"rubout-char", &KovWidget::rubout_char,
   "Delete <i>numarg</i> characters before the cursor. When more than one character is deleted, they are pushed on the kill stack. With a selection, the selection is deleted."},
  {"delete-word", &KovWidget::delete_word,
   "Delete the end of the current word and the <i>numarg</i>-1 following words; the text is pushed on the kill stack."},
  {"remove-word", &KovWidget::remove_word,
   "Delete the word around the cursor and the blanks, tabs and newlines that follow it. The text is not pushed on the kill stack."},
  {"rubout-word", &KovWidget::rubout_word,
   "Delete the beginning of the current word and the <i>numarg</i>-1 preceding words; the text is pushed on the kill stack."},
  {"capitalise-word", &KovWidget::capitalise_word,
   "Toggle the case of the first letter of the current word."},
  {"lower-case-word", &KovWidget::lower_case_word,
   "Convert to lower case the word from the cursor to its end (the next word when the cursor is not on a word); the cursor moves to the end of the word."},
  {"upper-case-word", &KovWidget::upper_case_word,
   "Convert to upper case the word from the cursor to its end (the next word when the cursor is not on a word); the cursor moves to the end of the word."},
  {"new-line", &KovWidget::new_line,
   "Insert <i>numarg</i> newlines."},
  {"twiddle-chars", &KovWidget::twiddle_chars,
   "Exchange the two characters before the cursor."},
  {"adjust-paragraph", &KovWidget::adjust_paragraph,
   "Fill the current paragraph: its lines are joined and broken again at the wrap column of the mode, or, when the mode has none, near the width of the window."},
  {"flatten-paragraph", &KovWidget::flatten_paragraph,
   "Join the lines of the current paragraph into one line."},
  {"flasher-parenthesis", &KovWidget::flasher_parenthesis,
   "Insert the typed closing parenthesis, bracket or brace and show its opening match for a moment."},
  {"new-line-indent", &KovWidget::new_line_indent,
   "Insert a newline and indent the new line like the current one; the blanks and tabs right after the cursor are deleted. With the argument <font color=#008000><kbd>C-style</kbd></font> the indentation follows the braces; with the argument <kbd>+</kbd> the new line is indented one level deeper, with <kbd>-</kbd> one level less."},
  {"indent-line", &KovWidget::indent_line,
   "Indent the current line with as many tabs as its brace level."},
  {"open-line", &KovWidget::open_line,
   "Insert <i>numarg</i> newlines after the cursor; the cursor stays before them."},
  {"self-replace", &KovWidget::self_replace,
   "Overwrite <i>numarg</i> characters at the cursor with the typed character; a newline is not overwritten: the character is inserted before it."},
  {"self-insert", &KovWidget::self_insert,
   "Insert the typed character <i>numarg</i> times. In replace mode the character at the cursor is overwritten."},
  {"tabulation", &KovWidget::tabulation,
   "Insert <i>numarg</i> tab characters."},
  {"insert-octal", &KovWidget::insert_octal,
   "Insert the character whose octal code is typed next (three digits), <i>numarg</i> times. A key that is not an octal digit inserts its own character instead, whatever command it is bound to."},
  {"clear-buffer", &KovWidget::clear_buffer,
   "Erase the whole text of the buffer; the buffer becomes unnamed. This can be undone."},
  {"wipe-point-mark", &KovWidget::wipe_point_mark,
   "Delete the <i>region</i> (the text between <b>the mark</b> and the cursor) and push it on the kill stack."},
  {"emacs-kill-line", &KovWidget::emacs_kill_line,
   "Delete the end of the line and push it on the kill stack. Typed twice, the whole line is killed as one entry. With <i>numarg</i>, that many whole lines are killed."},
  {"kill-end-of-line", &KovWidget::kill_end_of_line,
   "Delete the end of the line and push it on the kill stack; at the end of a line the newline is deleted. Typed twice in a row, the text and its newline form one entry. With <i>numarg</i>, that many whole lines are killed."},
  {"delete-lines", &KovWidget::delete_lines,
   "Kill <i>numarg</i> whole lines from the beginning of the current line, as one entry of the kill stack."},
  {"delete-begline", &KovWidget::delete_begline,
   "Delete the text from the beginning of the line to the cursor and push it on the kill stack. With a selection, the selection is deleted instead."},
  {"yank", &KovWidget::yank,
   "Insert the top entry of the kill stack at the cursor (or the <i>numarg-th</i> entry)."},
  {"yank-previous", &KovWidget::yank_previous,
   "After a yank, replace the text just inserted by the previous entry of the kill stack."},
  {"expand-alias", &KovWidget::expand_alias,
   "Complete the word before the cursor from the alias table of the mode, then the words of the buffer, then the dictionaries. Typed again, the next completion is offered; any other command keeps the completion shown. With the argument <font color=#008000><kbd>from_alias_table</kbd></font> only the alias table is used."},
  {"replace-char", &KovWidget::replace_char,
   "When the character before the cursor is the first of a pair of the argument, replace it by the second one; otherwise insert the typed character."},
  {"replace-string", &KovWidget::replace_string,
   "When the text before the cursor is the first string of a pair of the argument, replace it by the second string; otherwise insert the typed character."},
  {"insert-fontname", &KovWidget::insert_fontname,
   "Choose a font name from the list of the system fonts and insert it."},
  {"insert-colour", &KovWidget::insert_colour,
   "Choose a colour with the colour chooser and insert its value at the cursor; when the current line holds a colour value (<tt>#rrggbb</tt>), that value is changed instead."},
  {"copy", &KovWidget::copy,
   "Copy the selection to the X selection."},
  {"paste", &KovWidget::paste,
   "Insert the X selection at the cursor."},
  {"copy-buffer", &KovWidget::copy_buffer,
   "Copy the whole buffer to the clipboard."},
  {"re-indent", &KovWidget::re_indent,
   "Add (argument <kbd>+</kbd>) or remove (argument <kbd>-</kbd>) one indentation level on every non-empty line of the <i>region</i>. When one of these lines does not begin with a whole level, nothing is removed."},
  {"undo", &KovWidget::undo,
   "Undo the last <i>numarg</i> commands."},
  {"redo", &KovWidget::redo,
   "Redo the last <i>numarg</i> undone commands."},
  {"diff-undo", &KovWidget::diff_undo,
   "In a diff window, undo the last change of either pane."},
  {"diff-redo", &KovWidget::diff_redo,
   "In a diff window, redo the last undone change of either pane."},
  {"undo-history", &KovWidget::undo_history,
   "Show the records of the undo log."},
  {"load-file", &KovWidget::load_file,
   "Load a file into this buffer, in place of its text, without a question even when it is modified (undo brings the text back). The file name is asked in the prompt line, with completion. With <i>numarg</i> 4 the file is loaded verbatim, in the Fundamental mode."},
  {"load-same-file", &KovWidget::load_same_file,
   "Load the file of the buffer again from the disk. Changes not saved are replaced without a question; undo brings them back."},
  {"open-file", &KovWidget::open_file,
   "Choose a file from the file history and open it at its recorded position, in a window that has a single tab."},
  {"read-file", &KovWidget::read_file,
   "Load a file, whose name is asked, in the current tab when it is empty and unnamed, else in a new tab."},
  {"insert-file", &KovWidget::insert_file,
   "Insert the content of a file at the cursor."},
  {"grep-file", &KovWidget::grep_file,
   "Search for a regular expression in the files of the current folder whose names match the mode's suffixes, and open each file that holds a match at its first matching line."},
  {"write-file", &KovWidget::write_file,
   "Save the buffer in a file whose name is asked; that file becomes the file of the buffer. When the file exists, the editor asks whether to overwrite it."},
  {"save-same-file", &KovWidget::save_same_file,
   "Save the buffer in the current file. The modification time of the file is compared to the time when the file was loaded. If they do not match, the file may have been modified by another programme while being edited. As this could lead to data loss, the user is asked to confirm."},
  {"save-macro", &KovWidget::save_macro,
   "Save the keyboard macro in a file whose name is asked, as a user command named <tt>saved-macro</tt>. When the file exists, the editor asks whether to overwrite it."},
  {"load-macro", &KovWidget::load_macro,
   "Load a keyboard macro saved with <kbd>save-macro</kbd>; it replaces the current keyboard macro."},
  {"export-to-PDF", &KovWidget::export_to_PDF,
   "Export the buffer, with its styles, to a PDF file whose name is asked. When the file exists, the editor asks whether to overwrite it."},
  {"view-PDF", &KovWidget::view_PDF,
   "Export the buffer to a temporary PDF file and show it with the PDF viewer named by the option <tt>pdf_viewer_cmd</tt>."},
  {"forward-search", &KovWidget::forward_search,
   "Search forward for a string typed in the prompt line; the search follows each typed character."},
  {"backward-search", &KovWidget::backward_search,
   "Search backward for a string typed in the prompt line; the search follows each typed character."},
  {"forward-regexp-search", &KovWidget::forward_regexp_search,
   "Search forward for a regular expression."},
  {"backward-regexp-search", &KovWidget::backward_regexp_search,
   "Search backward for a regular expression."},
  {"forward-search-emoji", &KovWidget::forward_search_emoji,
   "Search forward for the next emoji."},
  {"backward-search-emoji", &KovWidget::backward_search_emoji,
   "Search backward for the previous emoji."},
  {"query-replace", &KovWidget::query_replace,
   "Replace a string (or, with the argument <kbd>regexpr</kbd>, a regular expression) by another, from the cursor on, asking at each match: <kbd>Space</kbd> skips it, <kbd>Return</kbd> replaces it, <kbd>^L</kbd> replaces it and stops, <kbd>^R</kbd> replaces it and all the following ones, <kbd>^U</kbd> undoes the last replacement and <kbd>^G</kbd> stops."},
  {"default-search", &KovWidget::default_search,
   "Search forward for the character string beginning with the last character of the key. This allows the user to have all the unbound keys of a map reached from a prefix, to be bound to the search command. Bound to ^S in the Fundamental mode, this allows the user to search for a string with \"^Sstring\" (instead of \"^S^Sstring\")."},
  {"close-window", &KovWidget::close_window,
   "Close the current tab, or the window when it has only one tab. A modified buffer is not saved: the editor asks \"Modified buffer, still close?\" first, and Yes closes it and drops the changes (unclose-window brings them back)."},
  {"unclose-window", &KovWidget::unclose_window,
   "Open again a closed buffer, chosen from a list, with its undo history."},
  {"new-window", &KovWidget::new_window,
   "Open a new editing window."},
  {"toggle-zoom-window", &KovWidget::toggle_zoom_window,
   "Switch the window between its standard and its alternate size."},
  {"adjust-window-size", &KovWidget::adjust_window_size,
   "Fit the width of the window to the longest line shown. With <i>numarg</i> 4 the window gets the standard number of columns, with 16 the standard number of columns and lines, with 64 it fits all the lines of a short text, and with a larger <i>numarg</i> it gets that many columns. With the argument <font color=#008000><kbd>awm</kbd></font> the numeric argument typed before the key is used."},
  {"toggle-split-window", &KovWidget::toggle_split_window,
   "Split the window in two panes showing the same buffer, or join them again."},
  {"toggle-pane", &KovWidget::toggle_pane,
   "Move the focus to the other pane of a split window."},
  {"tab-to-window", &KovWidget::tab_to_window,
   "Move the current tab to a window of its own (the window must have at least two tabs)."},
  {"window-to-tab", &KovWidget::window_to_tab,
   "Choose, from a list, another editing window that has a single tab, and move its buffer into a new tab of this window; that window closes."},
  {"new-tab", &KovWidget::new_tab,
   "Open a new empty tab."},
  {"select-next-tab", &KovWidget::select_next_tab,
   "Show the next tab of the window."},
  {"select-prev-tab", &KovWidget::select_prev_tab,
   "Show the previous tab of the window."},
  {"select-window", &KovWidget::select_window,
   "Choose one of the editing windows from a list and raise it."},
  {"quit-the-editor", &KovWidget::quit_the_editor,
   "Quit the editor. When buffers are modified, the editor asks \"Some editing buffers are modified, continue?\" once: Yes quits without saving them. When projects are open, it also asks whether to commit them, unless the option <tt>auto_commit</tt> is set."},
  {"restart-the-editor", &KovWidget::restart_the_editor,
   "Save the state, with backup copies of the modified buffers, and start the editor again, which opens them again. Nothing is asked."},
  {"project-file-list", &KovWidget::project_file_list,
   "Ask for a project folder and write the names of its files into a new tab, the file <tt>_flist_</tt> of that folder, separated by blanks; a name holding a blank, or beginning with <tt>\"</tt>, is written between double quotes, with a backslash before a quote or a backslash in it. Edit the list, save it, then run <kbd>create-repository</kbd> in that tab."},
  {"create-repository", &KovWidget::create_repository,
   "In the saved tab of <kbd>project-file-list</kbd>, create the version repository of the project from the files listed (also on the master host, when there is one); the list file is then deleted and its tab closed."},
  {"add-to-project", &KovWidget::add_to_project,
   "Add a file of the project folder, whose name is asked, to the project of the buffer's file."},
  {"remove-from-project", &KovWidget::remove_from_project,
   "Remove a file, whose name is asked, from the project of the buffer's file; its history in the local repository is deleted."},
  {"commit-project", &KovWidget::commit_project,
   "Commit the files of the project as a new version."},
  {"update-project", &KovWidget::update_project,
   "Bring the project up to date with its master repository."},
  {"check-in", &KovWidget::check_in,
   "Update the local repository of the project from its master repository; when the folder of the buffer's file has no repository yet, copy it from the master."},
  {"get-project-version", &KovWidget::get_project_version,
   "Restore the version of the project whose number is asked. The current version is written over the working files, except those newer than the repository; an older version is written beside them, each file named with the version number, a <kbd>-</kbd> and its name."},
  {"show-diff-window", &KovWidget::show_diff_window,
   "Ask for a second file and show the buffer's file and that file side by side in a diff window, aligned line by line: filler lines stand where one side has lines the other lacks, and the lines that differ are coloured (changed, only on the right, only on the left, or alike but not identical). The message line gives the share of identical lines. In a diff window, <kbd>next-diff</kbd> and <kbd>prev-diff</kbd> move from change to change and <kbd>apply-line-change</kbd> copies a line from one pane to the other."},
  {"next-diff", &KovWidget::next_diff,
   "In a diff window, move to the next change."},
  {"prev-diff", &KovWidget::prev_diff,
   "In a diff window, move to the previous change."},
  {"apply-line-change", &KovWidget::apply_line_change,
   "In a diff window, copy the current line over the line that faces it in the other pane."},
  {"make-diff", &KovWidget::make_diff,
   "In a diff window, compare the two panes again."},
  {"focus-other-pane", &KovWidget::focus_other_pane,
   "In a diff window, move the focus to the other pane."},
  {"change-tab-equivalent", &KovWidget::change_tab_equivalent,
   "Set the number of columns that a tab shows to <i>numarg</i>; 1 restores the default."},
  {"set-crypt-key", &KovWidget::set_crypt_key,
   "Ask for a new key used to encipher the file when it is saved."},
  {"infer-mode", &KovWidget::infer_mode,
   "Choose the mode of the buffer again from its name and content (a buffer of 64 bytes or less keeps its mode)."},
  {"process-buffer", &KovWidget::process_buffer,
   "Save the buffer and run the processing command of its mode."},
  {"line-counter", &KovWidget::line_counter,
   "Show the number of the current line and the number of lines of the buffer."},
  {"word-counter", &KovWidget::word_counter,
   "Show the number of words of the selection, or of the <i>region</i>."},
  {"repeat-command", &KovWidget::repeat_command,
   "Repeat the last command <i>numarg</i> times, with its own argument."},
  {"start-macro-learn", &KovWidget::start_macro_learn,
   "Start recording a keyboard macro."},
  {"stop-macro-learn", &KovWidget::stop_macro_learn,
   "Stop recording the keyboard macro."},
  {"exec-macro", &KovWidget::exec_macro,
   "Run the keyboard macro <i>numarg</i> times."},
  {"exec-user-cmd", &KovWidget::exec_user_cmd,
   "Run the user command whose name is the argument."},
  {"center-curline", &KovWidget::center_curline,
   "Scroll the window to display the current line at the center of the window. If called with <i>numarg</i> == 4, the current line is moved at the top of the window. If <i>numarg</i> == 16, the current line is displayed at the bottom of the window. Otherwise the current line is placed at the <i>numarg_th</i> vertical position."},
  {"copy-top-kill-stack", &KovWidget::copy_top_kill_stack,
   "Copy the top entry of the kill stack to the clipboard."},
  {"copy-line", &KovWidget::copy_line,
   "Push a copy of the end of the line on the kill stack. With the argument <font color=#008000><kbd>clipboard</kbd></font> it is also copied to the clipboard."},
  {"copy-point-mark", &KovWidget::copy_point_mark,
   "Push a copy of the <i>region</i> on the kill stack. With the argument <font color=#008000><kbd>clipboard</kbd></font> it is also copied to the clipboard."},
  {"pop-kill-stack", &KovWidget::pop_kill_stack,
   "Remove the <i>numarg</i> top entries of the kill stack."},
  {"multiplier", &KovWidget::multiplier,
   "Set the numeric argument: <kbd>Esc</kbd> followed by digits gives their value, each <kbd>^U</kbd> multiplies it by 4."},
  {"debug", &KovWidget::debug,
   nullptr},
  {"key-stroke", &KovWidget::key_stroke,
   nullptr},
  {"select-mode", &KovWidget::select_mode,
   "Choose the mode of the buffer from the list of modes."},
  {"unmodify-buffer", &KovWidget::unmodify_buffer,
   "Mark the buffer as not modified."},
  {"binary-display", &KovWidget::binary_display,
   "Show the non-ASCII bytes of the buffer as octal codes, or as characters again."},
  {"show-help", &KovWidget::show_help,
   "Show the manual."},
  {"apropos", &KovWidget::apropos,
   "Choose a command from the list of all commands (typing part of a name keeps the names that contain it) and show its keys and help."},
  {"explain-key", &KovWidget::explain_key,
   "Show the command bound to the next typed key, with its help."},
  {"fix-spelling", &KovWidget::fix_spelling,
   "Offer alternative spellings for the word at the cursor: a single one replaces the word at once, otherwise the one chosen from the menu replaces it."},
  {"check-spelling", &KovWidget::check_spelling,
   "Check the spelling of the whole buffer and underline the unknown words."},
  {"toggle-check-spelling", &KovWidget::toggle_check_spelling,
   "Turn the spelling checker on or off."},
  {"cycle-check-spelling", &KovWidget::cycle_check_spelling,
   "Switch the spelling checker in turn: off, the main language of the mode, its alternate language, off again."},
  {"add-word-to-dict", &KovWidget::add_word_to_dict,
   "Add the word at the cursor to the personal dictionary of the mode and check the spelling of the buffer again."},
  {"unbound-command", &KovWidget::unbound_command,
   "Bound to all the keys that are not bound to a command (<i>free</i> keys). This command can be used to invalidate unwanted inherited keys bindings."},
  {"toggle-line-numbers", &KovWidget::toggle_line_numbers,
   "</a>Show/Hide the line numbers on the left side of the window"},
  {"change-fontsize", &KovWidget::change_fontsize,
   "Make the font one point bigger (argument <kbd>+</kbd>) or smaller (argument <kbd>-</kbd>)."},
  {"toggle-auto-mode", &KovWidget::toggle_auto_mode,
   "Force the Fundamental mode for the buffer, or give it back its own mode."},
  {"toggle-word-replace-mode", &KovWidget::toggle_word_replace_mode,
   "Enter or leave the word replace submode: the typed characters replace those of the current word."},
  {"toggle-replace-mode", &KovWidget::toggle_replace_mode,
   "Switch between insert and replace modes."},
  {"toggle-read-only", &KovWidget::toggle_read_only,
   "Make the buffer read-only, or writable again."},
  {"toggle-iso-utf8", &KovWidget::toggle_iso_utf8,
   "Switch the character set used to save the file between ISO-8859-1 and UTF-8; a buffer that is not empty becomes modified."},
  {"toggle-wrap-mode", &KovWidget::toggle_wrap_mode,
   "Fold the long lines at the window width, or unfold them."},
  {"cycle-gzip-encrypt", &KovWidget::cycle_gzip_encrypt,
   "Cycle the saving format of the file: plain, gzip-compressed, enciphered, compressed then enciphered."},
  {nullptr, nullptr, nullptr},
};

// Named string arguments, in the order the keyword macro $cmd_args$ lists them.
const char* const KovWidget::cmd_args[5] = {
    "from_alias_table", "C-style", "clipboard", "selection", "awm",
};

// Slots indexed by hash() of a command name, each null or a pointer to a row of all_cmd; as
// statics they start null. init_command_table fills them through intern, which is also how a name
// is looked up later. A row found here may have a null function: the rows that only document a key
// are entered by name too.
KeyCommand* KovWidget::hashtable[512];
// Slots indexed by func_hash() of a command's function, each null or the first row of all_cmd with
// that function. Rows without a function never go in, so a name-only row cannot be found from a
// function. find_command and command_name search it through func_slot.
KeyCommand* KovWidget::ht_func[512];
KovMap* KovWidget::default_trans_table = nullptr;
KovMap* KovWidget::diff_trans_table = nullptr;
KovMap* KovWidget::mono_trans_table = nullptr;

// Both tables use this size and step. 512 is a power of two and 41 is odd, so they share no factor
// and stepping by 41 visits every slot exactly once in 512 probes; that is why both probe loops
// give up after HASH_SLOTS probes, when each slot has been looked at once. The step wraps around:
// from slot 496 the next is (496 + 41) % 512 = 25.
constexpr int HASH_SLOTS = 512;
constexpr int HASH_STEP = 41;

// Each byte multiplies the value by 19 and is XORed in as a signed char, and the value is reduced
// modulo 512 after each byte, so it stays within -511 to 511 and the next multiplication cannot
// overflow. Trace for "yank": 11 * 19 = 209, XOR 121 gives 168; 168 * 19 = 3192, XOR 97 gives
// 3097, reduced to 25; 25 * 19 = 475, XOR 110 gives 437; 437 * 19 = 8303, XOR 107 gives 8196,
// reduced to 4.
int KovWidget::hash(const char* name, int len) {
  int h = 11;
  for (int i = 0; i < len; i++) {
    h = (h * 19) ^ static_cast<signed char>(name[i]);
    h %= HASH_SLOTS;
  }
  // Bytes from 128 up are negative as signed chars and can leave a negative value, since % keeps
  // the sign of what it divides; adding 512 brings the slot back into 0 to 511. An empty name
  // gives 11.
  if (h < 0) h += HASH_SLOTS;
  return h;
}

// Whole names are compared: a shorter text is never taken for a command that
// merely begins with it ("ta" is not "tabulation").
KeyCommand** KovWidget::intern(const char* name, int len, bool lookup_only) {
  // A null name or a negative length finds nothing. Only len bytes of name are read, so it need
  // not end with a zero: a word in the middle of a longer text can be looked up in place. The slot
  // returned points into hashtable, and the caller fills an empty one by writing through it.
  if (!name || len < 0) return nullptr;
  int slot = hash(name, len);
  // Probing starts at the name's hash and steps by 41 with wrap-around: a name hashing to 4 whose
  // slot holds another name is tried next at 45, then 86, 127 and so on. After 512 probes every
  // slot has been seen, so a full table without the name gives null.
  for (int probes = 0; probes < HASH_SLOTS; probes++) {
    KeyCommand* row = hashtable[slot];
    // An empty slot ends the search, because entering a name stops at the first empty slot on its
    // path, so the name is absent. Unless the call only looks, that empty slot is handed back so
    // the caller can store the row there.
    if (!row) return lookup_only ? nullptr : &hashtable[slot];
    // strncmp agrees on the first len bytes, and the zero test after them turns away a longer
    // name: "yank" with len 4 agrees with "yank-previous" in strncmp, but that row's name[4] is
    // '-', so the probe goes on to the next slot.
    if (strncmp(row->name, name, len) == 0 && row->name[len] == '\0') return &hashtable[slot];
    slot = (slot + HASH_STEP) % HASH_SLOTS;
  }
  return nullptr;
}

// Copies the first eight bytes of the member pointer, drops their low four bits by dividing by 16,
// and multiplies by 11 modulo 512 three times. Example: an address of 0x1230 divided by 16 gives
// 291, then 129, 395 and finally slot 249.
static int func_hash(KovCmd cmd) {
  // A member-function pointer is an address and an adjustment; the address
  // alone spreads well enough.
  int64_t addr;
  static_assert(sizeof(KovCmd) >= sizeof addr, "member pointer holds an address");
  // memcpy moves the member pointer's bytes into an integer, which no cast can do; the
  // static_assert above ensures at least eight bytes are there to read.
  memcpy(&addr, &cmd, sizeof addr);
  int64_t h = addr / 16;
  // 11 is odd, so each round only permutes the residues modulo 512: the slot is the address
  // divided by 16, times 11 cubed, modulo 512. Two functions therefore start on the same slot only
  // when their addresses divided by 16 agree modulo 512, and func_slot's probing then parts them.
  // No product overflows, since the address divided by 16 stays below 2 to the 59th.
  for (int i = 0; i < 3; i++) h = (h * 11) % HASH_SLOTS;
  // A negative address leaves negative remainders, since % keeps the sign; adding 512 moves the
  // slot into 0 to 511.
  if (h < 0) h += HASH_SLOTS;
  return static_cast<int>(h);
}

// The same probing as intern, but by function. It returns the slot holding a row with this
// function, or the first empty slot on the way, which init_command_table fills and find_command
// reads as no row; it returns null after 512 probes through a full table without the function. The
// whole member pointer is compared, adjustment included, though only its address was hashed.
static KeyCommand** func_slot(KovCmd cmd) {
  int slot = func_hash(cmd);
  for (int probes = 0; probes < HASH_SLOTS; probes++) {
    KeyCommand* row = KovWidget::ht_func[slot];
    if (!row || row->cmd == cmd) return &KovWidget::ht_func[slot];
    slot = (slot + HASH_STEP) % HASH_SLOTS;
  }
  return nullptr;
}

KeyCommand* KovWidget::find_command(KovCmd cmd) {
  // A null function is answered at once: no row entered in ht_func has one.
  if (!cmd) return nullptr;
  KeyCommand** slot = func_slot(cmd);
  // An empty slot reads as null, so a function without a row gives null, as does a full table.
  return slot ? *slot : nullptr;
}

const char* KovWidget::command_name(KovCmd cmd) {
  // When rows share a function, the name is that of the first in table order, since
  // init_command_table enters only the first.
  KeyCommand* row = find_command(cmd);
  return row ? row->name : nullptr;
}

// The step whose argument is being answered, or null; it is set elsewhere and only read here.
const CommandStep* KovWidget::answering = nullptr;

bool KovWidget::typed_answer(const void* arg, unsigned char kind) {
  // True only while a step is set, when arg is the very pointer of that step's argument (equal
  // text elsewhere does not count), and the step's answer level is at least kind.
  return answering && arg == answering->arg && answering->answer >= kind;
}

// Cleans a string argument in place: leading blanks, tabs and double quotes are skipped, and the
// text up to the next quote or the end is moved to the front and ended with a zero. For example,
// "a b" becomes a b. The result never starts with a blank, tab or quote, so a second call leaves
// it as it is.
char* KovWidget::get_arg(char* arg) {
  // Non-string arguments and a typed answer come back untouched, blanks and quotes included.
  if (!is_string_arg(arg) || typed_answer(arg)) return arg;
  char c = arg[0];
  // Text that starts with anything else is taken as already clean, and a single blank, tab or
  // quote is kept as it is.
  if ((c != ' ' && c != '\t' && c != '"') || arg[1] == '\0') return arg;
  const char* p = arg;
  while (*p == ' ' || *p == '\t' || *p == '"') p++;
  size_t n = 0;
  while (p[n] && p[n] != '"') n++;
  // memmove because source and destination lie in the same buffer and may overlap; the text only
  // moves toward its start, so the ending zero always fits.
  memmove(arg, p, n);
  arg[n] = '\0';
  return arg;
}

// The built-in binding texts are resources (keys/*.txt); a missing one leaves
// the map with its defaults.
static const char* builtin_bindings(const char* name) {
  const unsigned char* text = find_resource(name, nullptr);
  // A null result becomes an empty text, so make_keymap always gets a string.
  return text ? reinterpret_cast<const char*>(text) : "";
}

void KovWidget::init_command_table() {
  // default_trans_table is assigned by the first call, so later calls return here. If the first
  // keymap were null, a later call would run again; intern and func_slot would then find each row
  // already in place, and only the keymaps would be built anew.
  if (default_trans_table) return;
  // Rows go in table order up to the closing row with a null name, so for a name or a function
  // given twice the earlier row keeps the slot.
  for (KeyCommand* row = all_cmd; row->name; row++) {
    // intern is called to enter, not only to look up: it returns the row's own slot when the name
    // is there, or else the first empty slot on its path.
    KeyCommand** slot = intern(row->name, static_cast<int>(strlen(row->name)), false);
    // The slot is null only when the table is full, which 512 slots never reach with this table; a
    // slot already holding a row of that name is left as it is.
    if (slot && !*slot) *slot = row;
    // Rows without a function, such as insert-emoji, can be found by name only.
    if (!row->cmd) continue;
    KeyCommand** fslot = func_slot(row->cmd);
    // For a function named by two rows, the first keeps the slot and is the one find_command
    // returns.
    if (fslot && !*fslot) *fslot = row;
  }
  // The keymaps are built only after both hash tables are filled, from the three binding texts;
  // default_trans_table is set first of the three.
  default_trans_table = make_keymap(builtin_bindings("keys/fundamental.txt"), true);
  diff_trans_table = make_keymap(builtin_bindings("keys/diff.txt"), true);
  mono_trans_table = make_keymap(builtin_bindings("keys/mono.txt"), true);
}
