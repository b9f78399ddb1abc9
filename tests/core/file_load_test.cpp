// Loading: undo of a load, damaged and unusual gzip files, keys that are
// missing or wrong, sizes, and what loading and inserting do to the flags.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/file_formats.h"
#include "core/memory_guard.h"
#include "file_test_util.h"

namespace {

using namespace filetest;

std::string gzip_of(const std::string& s) {
  ByteArray out;
  EXPECT_TRUE(mem_gzip(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out));
  return std::string(out.begin(), out.end());
}

// Saves `text` enciphered (and compressed when asked) under `key`.
std::string enciphered_file(const std::string& path, const std::string& text, bool aes, bool gzip,
                            const std::string& key) {
  KeyPrompt::reset(key);
  KovSettings::aes_crypt = aes;
  KovBuffer b;
  insert(b, text);
  b.file_flags = KovBuffer::FILE_ASCII | KovBuffer::FILE_CIPHER | (gzip ? KovBuffer::FILE_GZIP : 0);
  EXPECT_TRUE(b.write_file(path.c_str())) << b.last_message;
  KeyPrompt::reset(key);
  return read_bytes(path);
}

TEST_F(FileTest, UndoOfALoadRestoresTheTextAndTheName) {
  std::string a = file("a.txt"), b = file("b.txt");
  write_bytes(a, "first file\n");
  write_bytes(b, "second\r\nfile\r\n");
  KovBuffer buf;
  ASSERT_EQ(buf.load_file(a.c_str()), 1);
  insert(buf, "edited ");
  ASSERT_EQ(buf.load_file(b.c_str()), 1);
  EXPECT_EQ(text_of(buf), "second\nfile\n");
  EXPECT_STREQ(buf.file_name, b.c_str());
  EXPECT_FALSE(buf.modified);

  bool file_changed = false;
  ASSERT_TRUE(buf.undo_block(file_changed));
  EXPECT_TRUE(file_changed);
  EXPECT_EQ(text_of(buf), "edited first file\n");
  EXPECT_STREQ(buf.file_name, a.c_str());
  EXPECT_TRUE(buf.modified);

  ASSERT_TRUE(buf.redo_block(file_changed));
  EXPECT_EQ(text_of(buf), "second\nfile\n");
  EXPECT_STREQ(buf.file_name, b.c_str());
}

// A large load's Insert record ends the history where it starts, over the
// bytes of records that undo took back: its all-zero styles must read back as
// zeros, not as those bytes.
TEST_F(FileTest, ALargeLoadOverUndoneRecordsLogsZeroStyles) {
  std::string a = file("a.txt"), big = file("big.txt");
  write_bytes(a, "first file\n");
  std::string text;
  while (text.size() < (size_t(5) << 19)) text += "a line of the large file\n";
  write_bytes(big, text);
  KovBuffer buf;
  ASSERT_EQ(buf.load_file(a.c_str()), 1);
  buf.point = buf.text_end;
  buf.undo_write_block(UNDO_COMMAND, 0, nullptr, 0, nullptr);  // as a key does
  insert(buf, std::string(size_t(3) << 20, 'x'));
  bool file_changed = false;
  ASSERT_TRUE(buf.undo_block(file_changed));
  ASSERT_EQ(text_of(buf), "first file\n");
  ASSERT_EQ(buf.load_file(big.c_str()), 1);
  // The log as written: the last Insert record, found by the back links.
  fflush(buf.undo_fp);
  std::string log = read_bytes("/proc/self/fd/" + std::to_string(fileno(buf.undo_fp)));
  int64_t end = ftello(buf.undo_fp), start = -1;
  uint32_t type = 99;
  while (end > 0 && type != UNDO_INSERT) {
    memcpy(&start, &log[size_t(end) - UNDO_LINK], 8);
    memcpy(&type, &log[size_t(start)], 4);
    end = start;
  }
  ASSERT_EQ(type, uint32_t(UNDO_INSERT));
  int32_t n = 0;
  memcpy(&n, &log[size_t(start) + 29], 4);
  ASSERT_EQ(size_t(n), text.size());
  EXPECT_TRUE(log.compare(size_t(start) + UNDO_HEADER, size_t(n), text) == 0);
  std::string styles = log.substr(size_t(start) + UNDO_HEADER + size_t(n), size_t(n));
  EXPECT_EQ(std::count(styles.begin(), styles.end(), '\0'), n);

  ASSERT_TRUE(buf.undo_block(file_changed));
  EXPECT_EQ(text_of(buf), "first file\n");
  ASSERT_TRUE(buf.redo_block(file_changed));
  ASSERT_EQ(text_of(buf), text);
}

TEST_F(FileTest, UnopenableOrOversizedFilesChangeNothing) {
  KovBuffer buf;
  insert(buf, "keep me");
  EXPECT_EQ(buf.load_file(file("missing").c_str()), 0);
  EXPECT_EQ(buf.load_file(dir.c_str()), 0);  // a folder opens but cannot be read
  EXPECT_NE(buf.last_message.find("Cannot read"), std::string::npos) << buf.last_message;

  // A sparse file of 2 GiB: refused from its size, before any reading.
  std::string big = file("big");
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, MAX_TEXT_BYTES + 2), 0);
  close(fd);
  EXPECT_EQ(buf.load_file(big.c_str()), 0);
  EXPECT_NE(buf.last_message.find("File too large"), std::string::npos) << buf.last_message;
  EXPECT_EQ(text_of(buf), "keep me");
  EXPECT_EQ(buf.file_name, nullptr);
}

TEST_F(FileTest, GzipIsReadToItsRealEnd) {
  std::string text(200000, 'a');  // compresses far better than 100:1
  text += "\nend\n";
  write_bytes(file("big.gz"), gzip_of(text));
  KovBuffer buf;
  ASSERT_EQ(buf.load_file(file("big.gz").c_str()), 1);
  EXPECT_EQ(text_of(buf), text);
  EXPECT_EQ(buf.file_flags, KovBuffer::FILE_ASCII | KovBuffer::FILE_GZIP);

  write_bytes(file("two.gz"), gzip_of("first member\n") + gzip_of("second member\n"));
  ASSERT_EQ(buf.load_file(file("two.gz").c_str()), 1);
  EXPECT_EQ(text_of(buf), "first member\nsecond member\n");
}

TEST(SizedGzipMembers, InflateSideBySideToTheSameTextAsAnyGzipReader) {
  std::string text;
  for (int i = 0; text.size() < 300000; i++) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  ByteArray gz, plain, serial;
  ASSERT_TRUE(mem_gzip_members(t, text.size(), gz));
  ASSERT_EQ(mem_inflate_members(gz.data(), gz.size(), plain, 1 << 24), INFLATE_OK);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), text);
  ASSERT_EQ(mem_inflate(gz.data(), gz.size(), serial, 1 << 24), INFLATE_OK);  // plain gzip to any reader
  EXPECT_EQ(std::string(serial.begin(), serial.end()), text);
  size_t first = (gz[16] | gz[17] << 8) + 1u;  // the first member's own size, in its header
  EXPECT_LT(first, gz.size()) << "several members";
  size_t first_text = gz[first - 4] | gz[first - 3] << 8 | gz[first - 2] << 16;
  EXPECT_EQ(text[first_text - 1], '\n') << "a member ends after a newline";
  // A damaged member, a cut file and an over-large one are refused.
  ByteArray bad = gz;
  bad[bad.size() / 2] ^= 0x55;
  EXPECT_EQ(mem_inflate_members(bad.data(), bad.size(), plain, 1 << 24), INFLATE_CORRUPT);
  EXPECT_TRUE(plain.empty());
  EXPECT_NE(mem_inflate_members(gz.data(), gz.size() - 5, plain, 1 << 24), INFLATE_OK);
  EXPECT_EQ(mem_inflate_members(gz.data(), gz.size(), plain, 1000), INFLATE_TOO_LARGE);
  // A member whose deflate data is whole but whose CRC or length says
  // otherwise is damaged too: the first member's trailer, each field.
  for (size_t at : {first - 8, first - 5, first - 4}) {
    SCOPED_TRACE(at == first - 4 ? "length" : "crc");
    ByteArray trailer = gz;
    trailer[at] ^= 0x01;
    EXPECT_EQ(mem_inflate_members(trailer.data(), trailer.size(), plain, 1 << 24), INFLATE_CORRUPT);
    EXPECT_TRUE(plain.empty());
  }
  // Ordinary gzip goes the serial way.
  std::string one = gzip_of(text);
  ASSERT_EQ(mem_inflate_members(reinterpret_cast<const unsigned char*>(one.data()), one.size(), plain, 1 << 24),
            INFLATE_OK);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), text);
}

TEST_F(FileTest, DamagedGzipLoadsRawWithoutTheGzipFlag) {
  std::string good = gzip_of("some text that is long enough to matter\n");
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x55;
  std::string bad_crc = good;
  bad_crc[good.size() - 6] ^= 1;
  // The editor's own gzip: members that give their size, read side by side.
  std::string text;
  for (int i = 0; text.size() < 200000; i++) text += "row " + std::to_string(i * 7919 % 100003) + "\n";
  ByteArray own;
  ASSERT_TRUE(mem_gzip_members(reinterpret_cast<const unsigned char*>(text.data()), text.size(), own));
  std::string members_crc(own.begin(), own.end());
  size_t first = (own[16] | own[17] << 8) + 1u;
  ASSERT_LT(first, own.size());
  members_crc[first - 7] ^= 0x10;  // the first member's CRC
  const std::pair<const char*, std::string> cases[] = {
      {"flipped byte", flipped},
      {"bad crc", bad_crc},
      {"bad crc of a member", members_crc},
      {"cut short", good.substr(0, good.size() - 3)},
      {"shorter than a header", std::string("\x1F\x8B\x08\x00", 4)},
      {"bytes after the member", good + "junk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    write_bytes(file("bad.gz"), c.second);
    KovBuffer buf;
    ASSERT_EQ(buf.load_file(file("bad.gz").c_str()), 1);
    EXPECT_EQ(text_of(buf), c.second);
    EXPECT_EQ(buf.file_flags, KovBuffer::FILE_RAW);
    EXPECT_TRUE(buf.code_display);
    EXPECT_NE(buf.last_message.find("Damaged gzip"), std::string::npos) << buf.last_message;
    ASSERT_TRUE(buf.write_file(file("copy").c_str()));
    EXPECT_EQ(read_bytes(file("copy")), c.second);
  }
}

TEST_F(FileTest, WithoutAKeyTheFileLoadsRawAndSavesUnchanged) {
  for (bool at_startup : {false, true}) {
    SCOPED_TRACE(at_startup ? "at start-up" : "question cancelled");
    std::string bytes = enciphered_file(file("x.aes"), "caf\xE9\r\nline\r\n", true, false, "k");
    KovBuffer::at_startup = at_startup;
    KeyPrompt::cancel = true;
    KovBuffer buf;
    buf.dos_line_ends = buf.utf8_charset = 1;
    ASSERT_EQ(buf.load_file(file("x.aes").c_str()), 1);
    EXPECT_EQ(KeyPrompt::asked, at_startup ? 0 : 1);
    EXPECT_EQ(text_of(buf), bytes);
    EXPECT_EQ(buf.file_flags, KovBuffer::FILE_RAW);
    EXPECT_FALSE(buf.dos_line_ends);
    EXPECT_FALSE(buf.utf8_charset);
    EXPECT_TRUE(buf.code_display);
    EXPECT_TRUE(buf.read_only) << "what is typed would be saved among the enciphered bytes";
    ASSERT_TRUE(buf.write_file(file("copy").c_str()));
    EXPECT_EQ(read_bytes(file("copy")), bytes);
  }
}

// Nothing in the format checks the key, and a wrong key's garbage may pass
// for text by its share of control codes. Deciphered bytes that the file
// type rule calls binary are shown read-only, as a wrong key's are, and the
// key is asked again. The deciphered bytes here are what a wrong key gave:
// they are enciphered with that key, so loading with it gives them exactly.
TEST_F(FileTest, ADecipheredTextThatIsBinaryOpensReadOnly) {
  const std::string garbage = "a text deciphered \xF7\xB2 wrongly, \xA9\xFE\n";
  // No control codes: no wrong key's garbage by their share; bytes of no
  // character set: binary.
  ASSERT_TRUE(plausible_plain(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()));
  struct Case {
    const char* name;
    bool aes, gzip;
  };
  const Case cases[] = {{"aes", true, false}, {"rotor", false, false}, {"aes gzip", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enciphered_file(file("x"), garbage, c.aes, c.gzip, "wr0ng");
    KeyPrompt::answer = "wr0ng";
    KovBuffer buf;
    ASSERT_EQ(buf.load_file(file("x").c_str()), 1);
    EXPECT_EQ(buf.last_message, "wrong key?");
    EXPECT_TRUE(buf.read_only);
    EXPECT_EQ(text_of(buf), garbage);
    EXPECT_EQ(buf.file_flags & 15, KovBuffer::FILE_BINARY);
    EXPECT_EQ(KovBuffer::crypt_key[0], 0) << "the next load or save asks again";
  }
  // A text is no wrong key's: it opens as always.
  enciphered_file(file("t"), "a plain text\n", true, false, "k3y");
  KeyPrompt::answer = "k3y";
  KovBuffer text;
  ASSERT_EQ(text.load_file(file("t").c_str()), 1);
  EXPECT_FALSE(text.read_only);
  EXPECT_EQ(text_of(text), "a plain text\n");
}

TEST_F(FileTest, AWrongKeyOpensReadOnlyAndAsksAgainNextTime) {
  struct Case {
    const char* name;
    bool aes, gzip;
  };
  const Case cases[] = {{"aes", true, false}, {"rotor", false, false},
                        {"aes gzip", true, true}, {"rotor gzip", false, true}};
  std::string text;
  // Long enough, even compressed, that garbage cannot pass for text.
  for (int i = 0; i < 300; i++) text += "Line " + std::to_string(i * 7919 % 1009) + " of a text.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = enciphered_file(file("x"), text, c.aes, c.gzip, "right");
    KeyPrompt::answer = "wrong";
    KovBuffer buf;
    ASSERT_EQ(buf.load_file(file("x").c_str()), 1);
    EXPECT_EQ(buf.last_message, "wrong key?");
    EXPECT_TRUE(buf.read_only);
    EXPECT_EQ(text_of(buf), bytes);  // the file as it is, not the garbage
    EXPECT_EQ(buf.file_flags & KovBuffer::FILE_CIPHER, 0);
    EXPECT_EQ(KovBuffer::crypt_key[0], 0);

    KeyPrompt::answer = "right";
    KovBuffer again;
    ASSERT_EQ(again.load_file(file("x").c_str()), 1);
    EXPECT_EQ(KeyPrompt::asked, 2);
    EXPECT_EQ(text_of(again), text);
    EXPECT_FALSE(again.read_only);
  }
}

TEST_F(FileTest, DamagedAesStreamsAreALoadErrorNotAnUnderflow) {
  std::string bytes = enciphered_file(file("x.aes"), "hello\n", true, false, "key");
  ASSERT_GT(bytes.size(), 4u + 19u) << "the enciphered file was not written";
  std::string bad_pad = bytes;
  bad_pad[4 + 19] = 16;  // the pad count after the 19 salt bytes of a 13-byte key
  const std::pair<const char*, std::string> cases[] = {
      {"pad count 16", bad_pad},
      {"shorter than its salt", bytes.substr(0, 20)},
      {"cut inside a block", bytes.substr(0, bytes.size() - 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    write_bytes(file("bad.aes"), c.second);
    KovBuffer buf;
    ASSERT_EQ(buf.load_file(file("bad.aes").c_str()), 1);
    EXPECT_NE(buf.last_message.find("Damaged AES"), std::string::npos) << buf.last_message;
    EXPECT_EQ(text_of(buf), c.second);
    EXPECT_EQ(buf.file_flags, KovBuffer::FILE_RAW);
  }
}

TEST_F(FileTest, AnEmptyFileResetsTheFlags) {
  write_bytes(file("dos"), "\xC3\xA9\r\n");
  write_bytes(file("empty"), "");
  KovBuffer buf;
  ASSERT_EQ(buf.load_file(file("dos").c_str()), 1);
  ASSERT_TRUE(buf.dos_line_ends && buf.utf8_charset);
  ASSERT_EQ(buf.load_file(file("empty").c_str()), 1);
  EXPECT_EQ(buf.length(), 0);
  EXPECT_EQ(buf.file_flags, KovBuffer::FILE_ASCII);
  EXPECT_FALSE(buf.dos_line_ends);
  EXPECT_FALSE(buf.utf8_charset);
  EXPECT_FALSE(buf.code_display);
}

// A file that fits alone but not with the text already in the buffer is
// refused from its size, before it is read (a sparse file of nearly 2 GiB
// here), and the text stays as it was.
TEST_F(FileTest, AFileTooLargeForTheTextAlreadyThereIsRefusedUnread) {
  std::string big = file("big");
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, MAX_TEXT_BYTES - 3), 0);
  close(fd);
  KovBuffer buf;
  insert(buf, "keep me");
  FILE* f = fopen(big.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(buf.insert_file(f, big.c_str(), false));
  EXPECT_EQ(ftello(f), 0) << "read before it was refused";
  fclose(f);
  EXPECT_EQ(buf.last_message, "File too large: big (a text stays below 2 GiB)");
  EXPECT_EQ(text_of(buf), "keep me");
}

// Memory running out while a file is loaded (here: when the key of an
// enciphered file is asked, as a failed allocation would) refuses the load
// with a message and leaves the buffer as it was; it does not end the
// program, as the same failure outside a load does.
TEST_F(FileTest, MemoryRunningOutDuringALoadRefusesIt) {
  enciphered_file(file("x"), "secret text\n", true, false, "k");
  KovBuffer buf;
  insert(buf, "keep me");
  static bool would_end = false;
  would_end = false;
  KovBuffer::ask_key = [](KovBuffer*, char*, int) -> bool {
    // What every allocation of the load does when memory is short.
    if (MemoryGuard::depth > 0) throw std::bad_alloc();
    would_end = true;
    return false;
  };
  EXPECT_EQ(buf.load_file(file("x").c_str()), 0);
  EXPECT_FALSE(would_end) << "the failure would have ended the program";
  EXPECT_EQ(buf.last_message, "Not enough memory to load x");
  EXPECT_EQ(text_of(buf), "keep me");
  EXPECT_EQ(buf.file_name, nullptr);
  KeyPrompt::reset();
}

TEST_F(FileTest, InsertFileConvertsByItsOwnTypeAndKeepsTheHostFlags) {
  write_bytes(file("host"), "caf\xC3\xA9\r\n");
  write_bytes(file("latin"), "\xE9t\xE9\n");
  write_bytes(file("utf8"), "\xE2\x82\xAC\r\n");
  KovBuffer buf;
  ASSERT_EQ(buf.load_file(file("host").c_str()), 1);
  int flags = buf.file_flags;
  buf.set_point(buf.text_end);
  FILE* f = fopen(file("latin").c_str(), "rb");
  ASSERT_TRUE(buf.insert_file(f, file("latin").c_str(), false));
  fclose(f);
  f = fopen(file("utf8").c_str(), "rb");
  ASSERT_TRUE(buf.insert_file(f, file("utf8").c_str(), false));
  fclose(f);
  EXPECT_EQ(text_of(buf), "caf\xE9\n\xE9t\xE9\n\xA4\n");
  EXPECT_EQ(buf.file_flags, flags);
  EXPECT_TRUE(buf.dos_line_ends);
  EXPECT_TRUE(buf.utf8_charset);
  ASSERT_TRUE(buf.write_file(file("copy").c_str()));
  EXPECT_EQ(read_bytes(file("copy")), "caf\xC3\xA9\r\n\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC\r\n");
}

TEST_F(FileTest, RawLoadKeepsEveryByte) {
  std::string bytes = "a\r\nb\xC3\xA9\r\n";
  write_bytes(file("x"), bytes);
  KovBuffer buf;
  FILE* f = fopen(file("x").c_str(), "rb");
  ASSERT_TRUE(buf.load_file(f, file("x").c_str(), true));
  fclose(f);
  EXPECT_EQ(text_of(buf), bytes);
  EXPECT_EQ(buf.file_flags, KovBuffer::FILE_RAW);
  EXPECT_FALSE(buf.dos_line_ends);
}

}  // namespace

namespace {

// Keys typed at the top of a text just loaded: the store keeps its blocks
// (no copy of the whole text into a larger store), and the text, its
// sentinels, styles and line index stay right. The first text fills its
// blocks exactly as read (long lines, no conversion).
TEST_F(FileTest, KeysAfterALoadKeepTheStore) {
  struct Shape {
    const char* name;
    std::string bytes;     // the file
    std::string loaded;    // the text it gives
  };
  std::string long_lines, short_lines, utf8, utf8_loaded;
  for (int i = 0; i < 200; i++) long_lines += std::string(99, 'a' + i % 26) + "\n";
  for (int i = 0; i < 3000; i++) short_lines += "x\n";
  for (int i = 0; i < 2000; i++) utf8 += "\xc3\xa9t\xc3\xa9\n", utf8_loaded += "\xe9t\xe9\n";
  const Shape shapes[] = {
      {"long lines", long_lines, long_lines},
      {"short lines", short_lines, short_lines},
      {"UTF-8", utf8, utf8_loaded},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    std::string path = file("keys.txt");
    write_bytes(path, s.bytes);
    KovBuffer buf;
    ASSERT_EQ(buf.load_file(path.c_str()), 1);
    ASSERT_EQ(text_of(buf), s.loaded);
    buf.make_lines(false);
    const unsigned char* store = buf.text_start;
    std::string typed;
    for (int i = 0; i < 300; i++) {
      std::string key = i % 50 == 49 ? "\n" : std::string(1, 'A' + i % 26);
      buf.set_point(buf.text_start);
      insert(buf, key);
      typed.insert(0, key);
      ASSERT_EQ(buf.text_start, store) << "key " << i << " moved the text into a new store";
    }
    EXPECT_EQ(text_of(buf), typed + s.loaded);
    EXPECT_EQ(buf.text_start[-1], '\n');
    EXPECT_EQ(*buf.text_end, '\n');
    EXPECT_EQ(*buf.style_end, 0);
    for (int64_t i = 0; i < buf.length(); i++) ASSERT_EQ(buf.style_start[i], 0) << i;
    buf.make_lines(false);
    EXPECT_EQ(buf.line_count, count_newlines(buf.text_start, buf.text_end) + 1);
    for (int i = 1; i < buf.line_count; i++) ASSERT_EQ(buf.lines[i][-1], '\n') << "line " << i;
  }
}

}  // namespace
