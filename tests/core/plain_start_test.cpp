// The start of a large file that can be shown before the rest is read: only
// plain text, cut after a line feed, whose decoding depends on what follows
// only in one way: CR LF line ends that a bare line feed later keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/kov_buffer.h"

namespace {

std::string write_file(const std::string& name, const std::string& bytes) {
  std::string p = KovBuffer::home_dir + "/" + name;
  FILE* f = fopen(p.c_str(), "wb");
  EXPECT_TRUE(f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  if (f) fclose(f);
  return p;
}

std::string lines(size_t bytes, const std::string& line) {
  std::string s;
  while (s.size() < bytes) s += line;
  return s;
}

TEST(PlainStart, OnlyPlainTextCutAfterALineFeed) {
  const int64_t from = 4096, most = 1000;
  std::string plain = lines(8000, "seventeen bytes.\n");  // 17 bytes a line: 58 whole lines in 1000
  std::string utf8 = lines(8000, "d\xC3\xA9j\xC3\xA0 vu\n");
  struct Case {
    const char* name;
    std::string bytes;
    int64_t expected;
  } cases[] = {
      {"plain", plain, 58 * 17},
      {"utf8", utf8, 1000},  // 10 bytes a line
      {"latin1", lines(8000, "d\xE9j\xE0 vu\n"), 1000},  // 8 bytes a line
      // Too small to be worth it.
      {"small", lines(4000, "seventeen bytes.\n"), 0},
      // CR LF lines (shown without their CR), and a bare line feed after a
      // CR LF, which keeps every CR in the start as in the whole file.
      {"crlf", lines(8000, "a line\r\n"), 1000},  // 8 bytes a line
      {"one cr", "x\r\n" + plain, 3 + 58 * 17},
      // A layer to take off first.
      {"gzip", "\x1f\x8b\x08" + plain, 0},
      {"aes", "\xA4\x7F\xB1\x47" + plain, 0},
      {"rotor", "\xA3\x7F\xB2\x47" + plain, 0},
      // No line end within the piece, bytes that are no text, and broken UTF-8.
      {"one long line", std::string(8000, 'x'), 0},
      {"binary", lines(8000, "\x80\x81\x82\x83\x84\x85\x86\x87\x88\n"), 0},
      {"bad utf8", lines(8000, "d\xC3\xA9j\xC3\xA0 vu\n\xC3 x\n"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KovBuffer::plain_start(write_file("piece.txt", c.bytes).c_str(), from, most), c.expected);
  }
  EXPECT_EQ(KovBuffer::plain_start((KovBuffer::home_dir + "/none").c_str(), from, most), 0);
}

}  // namespace
