#pragma once
// Helpers of the PDF commands, kept apart for their tests.
#include <cstddef>
#include <string>

// The default answer of export-to-PDF for a buffer's file name.
std::string pdf_name_for(const char* file);
// The viewer's command line for file, into out; false when it does not fit.
bool pdf_viewer_command(const char* viewer, const char* file, char* out, size_t size);
