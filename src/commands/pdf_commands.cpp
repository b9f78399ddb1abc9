// export-to-PDF and view-PDF: the commands over the PDF export.
#include "commands/pdf_commands.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/file_commands.h"
#include "commands/process_command.h"
#include "core/kov_widget.h"
#include "core/save_target.h"
#include "modes/global_option_vars.h"

// The default answer: the file's name (without its folders) with ".pdf" in
// place of everything from its first '.', or added when it has none; a
// leading dot is part of the name.
std::string pdf_name_for(const char* file) {
  if (!file || !*file) return std::string();
  std::string name = last_component(file);
  size_t dot = name.find('.', 1);
  if (dot != std::string::npos) name.erase(dot);
  return name + ".pdf";
}

// "%s %s &": the viewer command as the user wrote it (it may carry its own
// switches), the file quoted. False when it does not fit in size bytes.
bool pdf_viewer_command(const char* viewer, const char* file, char* out, size_t size) {
  std::string quoted = shell_quote(file);
  int n = snprintf(out, size, "%s %s &", viewer, quoted.c_str());
  return n >= 0 && static_cast<size_t>(n) < size;
}

bool KovWidget::export_to_PDF(int, void* arg) {
  if (!KovEdit::editing_window(this)) return false;
  bool asked = !is_string_arg(arg);
  std::string initial = pdf_name_for(file_name);
  std::string name = file_name_arg(arg, "Export to PDF:", "Export to PDF file", true, "*.pdf",
                                   initial.empty() ? nullptr : initial.c_str());
  if (name.empty()) return false;
  if (asked && access(name.c_str(), F_OK) == 0 &&
      !(owner && owner->query_yes_no("File exists, overwrite it? [Y/n]", true)))
    return false;
  if (!export_to_PDF(name.c_str())) message("Cannot create PdfDoc object");
  return false;
}

bool KovWidget::view_PDF(int, void*) {
  if (!KovEdit::editing_window(this)) return false;
  if (!pdf_viewer_cmd || !*pdf_viewer_cmd) {
    message("No PDF viewer defined.");
    return false;
  }
  // The preview lies in this user's private folder, where nobody else can
  // read it or plant a link; whatever is at its name is replaced, never
  // written through.
  std::string preview = pdf_preview_path ? pdf_preview_path : private_tmp_dir();
  if (preview.empty()) {
    message("Cannot create a private folder for the preview");
    return false;
  }
  if (!pdf_preview_path) preview += "/_orvane.pdf";
  if (!export_to_PDF(preview.c_str(), false)) {
    message("Cannot create PdfDoc object");
    return false;
  }
  char command[1024];
  if (!pdf_viewer_command(pdf_viewer_cmd, preview.c_str(), command, sizeof command)) {
    message("PDF viewer command too long");
    return false;
  }
  if (system(command) != 0) message("Cannot start the PDF viewer");
  return false;
}
