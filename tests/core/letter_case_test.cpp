// Case of letters beyond ASCII: the mappings against Unicode's own data, and
// case changes of text in the internal code, which must save as the UTF-8 of
// the changed text and never as broken UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../valid_utf8.h"
#include "internal_code.h"
#include "core/char_code.h"
#include "core/kov_buffer.h"

namespace {

using U = const unsigned char*;

// Unicode's simple mappings, from the database the system's unicode-data
// package installs: code point -> (upper, lower); absent fields map to the
// code point itself.
struct Mapping {
  uint32_t upper, lower;
};
const char* const UNICODE_DATA = "/usr/share/unicode/UnicodeData.txt";

std::map<uint32_t, Mapping> read_unicode_data() {
  std::map<uint32_t, Mapping> m;
  std::ifstream in(UNICODE_DATA);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string field; std::getline(ss, field, ';');) f.push_back(field);
    while (f.size() < 15) f.push_back("");
    uint32_t cp = static_cast<uint32_t>(std::stoul(f[0], nullptr, 16));
    uint32_t up = f[12].empty() ? cp : static_cast<uint32_t>(std::stoul(f[12], nullptr, 16));
    uint32_t lo = f[13].empty() ? cp : static_cast<uint32_t>(std::stoul(f[13], nullptr, 16));
    if (up != cp || lo != cp) m[cp] = {up, lo};
  }
  return m;
}

// The scripts whose letters the editor changes: there, every mapping is
// Unicode's; elsewhere a code point either maps as Unicode says or stays.
bool covered(uint32_t cp) {
  return cp <= 0x024F || (cp >= 0x0370 && cp <= 0x03FF) || (cp >= 0x0400 && cp <= 0x052F) ||
         (cp >= 0x0531 && cp <= 0x0586) || (cp >= 0x1E00 && cp <= 0x1EFF) || (cp >= 0xFF21 && cp <= 0xFF5A);
}

TEST(LetterCase, MappingsAreUnicodesOwn) {
  std::map<uint32_t, Mapping> data = read_unicode_data();
  if (data.empty()) GTEST_SKIP() << UNICODE_DATA << " is missing (Debian package unicode-data)";
  int wrong = 0;
  for (uint32_t cp = 0; cp <= 0x10FFFF && wrong < 20; cp++) {
    auto it = data.find(cp);
    Mapping want = it == data.end() ? Mapping{cp, cp} : it->second;
    uint32_t up = upper_case(cp), lo = lower_case(cp);
    if (covered(cp)) {
      if (up != want.upper || lo != want.lower) {
        ADD_FAILURE() << std::hex << "U+" << cp << ": upper " << up << " lower " << lo << ", Unicode says "
                      << want.upper << " " << want.lower;
        wrong++;
      }
    } else if ((up != cp && up != want.upper) || (lo != cp && lo != want.lower)) {
      ADD_FAILURE() << std::hex << "U+" << cp << " maps to " << up << "/" << lo << ", not Unicode's";
      wrong++;
    }
  }
}

// The UTF-8 that saving writes of a text in the internal code.
std::string save(const std::string& internal) {
  std::string out(4 * internal.size() + 1, '\0');
  int64_t n = KovBuffer::iso2utf8(reinterpret_cast<U>(internal.data()), reinterpret_cast<unsigned char*>(&out[0]),
                                  internal.size());
  out.resize(n);
  return out;
}

// The whole text changed from its first byte to `word_end` bytes of the
// internal text (all of it when npos), saved as UTF-8.
std::string changed(const std::string& utf8, CaseChange how, size_t word_bytes = std::string::npos) {
  std::string text = internal_code_of(utf8);
  size_t n = std::min(word_bytes, text.size());
  U p = reinterpret_cast<U>(text.data());
  std::string out;
  if (!change_case(p, p + n, p + text.size(), true, how, out)) return save(text);
  return save(out + text.substr(n));
}

TEST(LetterCase, WordsOfEveryScriptSaveAsTheirUtf8) {
  struct Case {
    const char* in;
    CaseChange how;
    const char* out;  // from Unicode's case rules
  } cases[] = {
      {"Привет", CaseChange::UPPER, "ПРИВЕТ"},
      {"ПРИВЕТ", CaseChange::LOWER, "привет"},
      {"αβγ", CaseChange::TOGGLE_FIRST, "Αβγ"},
      {"Ωμέγα", CaseChange::TOGGLE_FIRST, "ωμέγα"},
      {"άέήίόύώ", CaseChange::UPPER, "ΆΈΉΊΌΎΏ"},
      {"ΟΔΟΣ", CaseChange::LOWER, "οδος"},        // a final sigma ends the word
      {"ΣΟΦΟΣ", CaseChange::LOWER, "σοφος"},
      {"σοφος", CaseChange::UPPER, "ΣΟΦΟΣ"},
      {"中文", CaseChange::UPPER, "中文"},
      {"\xF0\x9F\x98\x80x\xF0\x9F\x9A\x80y", CaseChange::UPPER, "\xF0\x9F\x98\x80X\xF0\x9F\x9A\x80Y"},
      {"élan", CaseChange::UPPER, "ÉLAN"},
      {"ÉTÉ", CaseChange::LOWER, "été"},
      {"œuvre", CaseChange::UPPER, "ŒUVRE"},
      {"ŒUVRE", CaseChange::LOWER, "œuvre"},
      {"ÿes", CaseChange::UPPER, "ŸES"},
      {"ŸES", CaseChange::LOWER, "ÿes"},
      {"łódź", CaseChange::UPPER, "ŁÓDŹ"},
      {"ŠŽČ", CaseChange::LOWER, "šžč"},
      {"İstanbul", CaseChange::LOWER, "istanbul"},
      {"ıi", CaseChange::UPPER, "II"},
      {"ǅemal", CaseChange::UPPER, "ǄEMAL"},
      {"Tiếng", CaseChange::UPPER, "TIẾNG"},
      {"Ｆｕｌｌ", CaseChange::UPPER, "ＦＵＬＬ"},
      {"Հայերեն", CaseChange::UPPER, "ՀԱՅԵՐԵՆ"},
      {"ß", CaseChange::UPPER, "ß"},           // no single capital: left as it is
      {"a×b÷c", CaseChange::UPPER, "A×B÷C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string saved = changed(c.in, c.how);
    EXPECT_TRUE(valid_utf8(saved)) << saved;
    EXPECT_EQ(saved, c.out);
  }
}

// Bytes of the internal code that would join the codes after them into a
// UTF-8 sequence are kept raw by loading; a changed letter must keep the
// same rule, or the save turns it and its neighbours into another character.
TEST(LetterCase, ALatin1LetterBeforeEmojiCodesStaysRaw) {
  struct Case {
    const char* in;
    size_t word_bytes;  // of the internal text
    CaseChange how;
    const char* out;
  } cases[] = {
      // É then two emoji: as bytes C9 80 80 they would read back as U+0240.
      {"É\xF0\x9F\x98\x80\xF0\x9F\x98\x80", std::string::npos, CaseChange::LOWER, "é\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"é\xF0\x9F\x98\x80\xF0\x9F\x98\x80", std::string::npos, CaseChange::UPPER, "É\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      // The word ends before the emoji: the bytes after it count too.
      {"Éx", std::string::npos, CaseChange::LOWER, "éx"},
      {"É\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2, CaseChange::LOWER, "é\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"Ð\xF0\x9F\x98\x80", 2, CaseChange::LOWER, "ð\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string saved = changed(c.in, c.how, c.word_bytes);
    EXPECT_TRUE(valid_utf8(saved)) << saved;
    EXPECT_EQ(saved, c.out);
  }
}

// In an ISO-8859-1 buffer every byte is a Latin-1 character: raw UTF-8
// does not exist there, and a letter whose other case is not Latin-1 stays.
TEST(LetterCase, Latin1BufferChangesBytes) {
  std::string text = "\xD0\x9F\xE9\xFF\xB5x";  // Ð, 0x9F (an emoji), é, ÿ, µ, x
  U p = reinterpret_cast<U>(text.data());
  std::string out;
  ASSERT_TRUE(change_case(p, p + text.size(), p + text.size(), false, CaseChange::LOWER, out));
  EXPECT_EQ(out, "\xF0\x9F\xE9\xFF\xB5x");
  ASSERT_TRUE(change_case(p, p + text.size(), p + text.size(), false, CaseChange::UPPER, out));
  EXPECT_EQ(out, "\xD0\x9F\xC9\xFF\xB5X");
  EXPECT_FALSE(change_case(p + 3, p + 5, p + text.size(), false, CaseChange::TOGGLE_FIRST, out));  // ÿ
}

}  // namespace
