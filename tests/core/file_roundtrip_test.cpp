// Every kind of file, loaded and saved without an edit, must come back as
// the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cipher/aes256.h"
#include "core/file_formats.h"
#include "file_test_util.h"

namespace {

using namespace filetest;

// One case of the round-trip suite. With `layers` at 0, the plain file itself is reloaded and
// saved; otherwise it is first saved with those layers added, and that file is reloaded.
struct RoundTrip {
  const char* name;
  std::string bytes;     // the plain file
  int layers;            // FILE_GZIP and FILE_CIPHER added before the first save
  bool aes;              // the cipher written
  int flags;             // the file type flags after loading the plain file
};

std::string binary_bytes() {
  std::string s;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 256; c++) s += static_cast<char>(c);
  return s + "\r\n\r";
}

const std::string utf8_text =
    "Fa\xC3\xA7" "ade \xE2\x82\xAC 5, \xC5\x92uvre\n"
    "\xC2\xA4 \xC2\xAA \xC2\xBA \xC2\xB4 \xC2\x80\xC2\x9F \xC3\x83\xC2\xA9 \xC3\xA9\xE2\x82\xAC\xE2\x82\xAC\n"
    "\xF0\x9F\x98\x80 \xF0\x9F\x9A\x80 \xE4\xB8\xAD\xE6\x96\x87 \xCE\xBC\n";

// Files larger than the pieces they are read in, with a sequence or a line
// end across every even offset: the type of each is that of its bytes.
std::string odd_pairs(const char* pair, size_t bytes) {
  // Starting with "a" puts each pair at offsets 2k+1 and 2k+2, so a pair straddles each even
  // offset. The loop stops at the first size not below `bytes`: for 3 << 20 (3145728) the result
  // has 3145729 bytes.
  std::string s = "a";
  while (s.size() < bytes) s += pair;
  return s;
}

// The last field must equal file_flags after the plain file loads; a layered file, reloaded, must
// give that value with `layers` added.
const RoundTrip cases[] = {
    {"large utf8", odd_pairs("\xC3\xA9", size_t(3) << 20) + "\n", 0, false, 2},
    {"large crlf", odd_pairs("\r\n", size_t(3) << 20), 0, false, 20},
    {"large latin1", odd_pairs("\xE9\xE8", size_t(3) << 20) + "\n", 0, false, 1},
    {"ascii", "hello\nworld\n", 0, false, 4},
    {"latin1", "caf\xE9 cr\xE8me br\xFBl\xE9\x65\n", 0, false, 1},
    {"utf8", utf8_text, 0, false, 2},
    {"crlf", "one\r\ntwo\r\n", 0, false, 20},
    {"crlf with lone cr", "a\rb\r\nc\r\r\n", 0, false, 20},
    {"utf8 crlf", "\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC\r\n", 0, false, 18},
    {"mixed line ends", "a\r\nb\r\nc\r\nd\n", 0, false, 4},
    {"no final newline", "abc\ndef", 0, false, 4},
    {"empty", "", 0, false, 4},
    {"binary", binary_bytes(), 0, false, 8},
    {"malformed utf8", "\xC3\xA9\xC3\xA9\xC3\xA9\xFF\n", 0, false, 1},
    {"gzip", utf8_text, KovBuffer::FILE_GZIP, false, 2},
    {"gzip empty", "", KovBuffer::FILE_GZIP, false, 4},
    {"rotor", "secret plans\n", KovBuffer::FILE_CIPHER, false, 4},
    {"rotor gzip", utf8_text, KovBuffer::FILE_CIPHER | KovBuffer::FILE_GZIP, false, 2},
    {"aes", utf8_text, KovBuffer::FILE_CIPHER, true, 2},
    {"aes crlf", "one\r\ntwo\r\n", KovBuffer::FILE_CIPHER, true, 20},
    {"gzip then aes", utf8_text, KovBuffer::FILE_CIPHER | KovBuffer::FILE_GZIP, true, 2},
};

// What an AES file holds under its random salt: the deciphered stream.
std::string aes_body(const std::string& file) {
  // Files under 4 bytes give a marker instead of a body, so nothing past their end is read.
  if (file.size() < 4) return "<short>";
  ByteArray out;
  // Deciphers everything after the 4-byte magic with the key left by the last load or save, and
  // puts the magic back in front. Two saves of one text can then compare equal although their
  // enciphered bytes differ.
  Aes256::decrypt(KovBuffer::aes_key, reinterpret_cast<const unsigned char*>(file.data()) + 4,
                  file.size() - 4, out);
  return std::string(file.substr(0, 4)) + std::string(out.begin(), out.end());
}

class FileRoundTrip : public FileTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FileRoundTrip, LoadedAndSavedUneditedGivesTheSameBytes) {
  const RoundTrip& c = GetParam();
  std::string plain = file("plain"), original = file("original"), copy = file("copy");
  write_bytes(plain, c.bytes);

  KovBuffer first;
  ASSERT_EQ(first.load_file(plain.c_str()), 1);
  EXPECT_EQ(first.file_flags, c.flags);
  // Set before the first save, so the layered file and the later copy both use the case's cipher.
  KovSettings::aes_crypt = c.aes;
  if (c.layers) {
    first.file_flags |= c.layers;
    ASSERT_TRUE(first.write_file(original.c_str())) << first.last_message;
    EXPECT_NE(read_bytes(original), c.bytes);
    // With the key cleared, the reload must ask once more. The count checked below is 2: once for
    // this save, once for the reload. The copy's save reuses the key.
    KovBuffer::crypt_key[0] = 0;  // the load must ask for the key again
  } else {
    original = plain;
  }

  KovBuffer b;
  ASSERT_EQ(b.load_file(original.c_str()), 1);
  EXPECT_EQ(b.file_flags, c.flags | c.layers);
  EXPECT_EQ(text_of(b), text_of(first));
  EXPECT_EQ(KeyPrompt::asked, (c.layers & KovBuffer::FILE_CIPHER) ? 2 : 0);
  EXPECT_FALSE(b.modified);
  EXPECT_FALSE(b.read_only);
  ASSERT_TRUE(b.write_file(copy.c_str())) << b.last_message;
  // AES saves differ byte for byte, so only their deciphered bodies are compared.
  if (c.aes && (c.layers & KovBuffer::FILE_CIPHER))
    EXPECT_EQ(aes_body(read_bytes(copy)), aes_body(read_bytes(original)));
  else
    EXPECT_EQ(read_bytes(copy), read_bytes(original));
  // Only an unlayered copy can match the case bytes; a layered one is compressed or enciphered.
  if (!c.layers) {
    EXPECT_EQ(read_bytes(copy), c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileRoundTrip, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           // Parameter names may hold only letters, digits and '_', so every other
                           // character becomes '_': "gzip then aes" becomes "gzip_then_aes".
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

// With both layers set, gzip is applied before the cipher. The AES file starts with AES_MAGIC, and
// its deciphered body starts with gzip magic.
TEST_F(FileTest, SavedFormatsCarryTheirHeaders) {
  KovBuffer b;
  b.insert_string(reinterpret_cast<const unsigned char*>("abc\n"), 4, nullptr);
  b.file_flags = KovBuffer::FILE_ASCII | KovBuffer::FILE_GZIP | KovBuffer::FILE_CIPHER;
  KovSettings::aes_crypt = true;
  ASSERT_TRUE(b.write_file(file("aes").c_str()));
  std::string aes = read_bytes(file("aes"));
  EXPECT_EQ(aes.substr(0, 4), std::string(reinterpret_cast<const char*>(AES_MAGIC), 4));
  // substr(4) drops the magic that aes_body puts back in front.
  std::string inner = aes_body(aes).substr(4);
  EXPECT_TRUE(has_gzip_magic(reinterpret_cast<const unsigned char*>(inner.data()), inner.size()));
  KovSettings::aes_crypt = false;
  ASSERT_TRUE(b.write_file(file("rotor").c_str()));
  EXPECT_EQ(read_bytes(file("rotor")).substr(0, 4), std::string(reinterpret_cast<const char*>(ROTOR_MAGIC), 4));
  b.file_flags = KovBuffer::FILE_ASCII | KovBuffer::FILE_GZIP;
  ASSERT_TRUE(b.write_file(file("gz").c_str()));
  // 1F 8B are the gzip ID bytes, and 08 is deflate, its compression method.
  EXPECT_EQ(read_bytes(file("gz")).substr(0, 3), "\x1F\x8B\x08");
}

}  // namespace
