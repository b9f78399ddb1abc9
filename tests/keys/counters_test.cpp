// Line and word counts, and the command line of process-buffer.
#include <gtest/gtest.h>

#include "commands/process_command.h"
#include "editor_fixture.h"

TEST(Counters, WordsOfTheRegionAndLines) {
  Editor ed;
  ed.load("a b  c|\nsecond\n");
  ed.w->mark[0] = ed.w->text_start;
  ed.w->word_counter(1, nullptr);
  EXPECT_EQ(ed.w->last_message, "3 words in the region");
  ed.w->line_counter(1, nullptr);
  EXPECT_EQ(ed.w->last_message, "1 / 3");
}

TEST(Counters, ProcessCommandLines) {
  struct Case { const char* command; const char* file; const char* line; };
  const Case cases[] = {
      {"make %b", "/home/u/src/prog.c",
       "cd '/home/u/src'; make '/home/u/src/prog' </dev/zero >/dev/null 2>&1"},
      {"latex %f && dvips", "/d/paper.tex",
       "cd '/d'; latex '/d/paper.tex' && dvips </dev/zero >/dev/null 2>&1"},
      {"make", "/x/y.c", "cd '/x'; make </dev/zero >/dev/null 2>&1"},
      // A name with a quote and a semicolon stays one word for the shell.
      {"cc %f", "/t/it's;rm -rf x.c",
       "cd '/t'; cc '/t/it'\\''s;rm -rf x.c' </dev/zero >/dev/null 2>&1"},
      {"run %x now", "/a/b.c", "cd '/a'; run  now </dev/zero >/dev/null 2>&1"},
      // Every name is put in, not only the first.
      {"cc -o %b %f && ./%b", "/p/m.c",
       "cd '/p'; cc -o '/p/m' '/p/m.c' && ./'/p/m' </dev/zero >/dev/null 2>&1"},
  };
  for (const Case& c : cases) EXPECT_EQ(process_command_line(c.command, c.file), c.line) << c.command;
}
