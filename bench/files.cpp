// Loading and saving a 100 MB file in each format, and AES throughput beside
// openssl and gzip on the same data. Prints figures; checks nothing.
//   bench_files [megabytes]
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "cipher/aes256.h"
#include "bench_home.h"
#include "core/file_formats.h"
#include "core/kov_buffer.h"

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string make_text(size_t size, bool utf8, bool crlf) {
  static const char* words[] = {"the", "editor", "keeps", "every", "byte", "of", "a", "file",
                                "while", "loading", "and", "saving", "text", "lines", "quickly"};
  static const char* extra[] = {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE4\xB8\xAD"};
  std::mt19937 rng(1);
  std::string s;
  s.reserve(size + 100);
  size_t col = 0;
  while (s.size() < size) {
    const char* w = utf8 && rng() % 6 == 0 ? extra[rng() % 4] : words[rng() % 15];
    s += w;
    col += strlen(w) + 1;
    if (col > 60) {
      s += crlf ? "\r\n" : "\n";
      col = 0;
    } else {
      s += ' ';
    }
  }
  return s;
}

void write_file_bytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
}

double run(const std::string& cmd) {
  double t = now();
  if (system(cmd.c_str()) != 0) return -1;
  return now() - t;
}

bool key_prompt(KovBuffer*, char* out, int size) {
  snprintf(out, size, "bench key");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100;
  size_t size = mb << 20;
  std::string dir = private_home();
  if (dir.empty()) return 1;
  KovBuffer::ask_key = key_prompt;

  std::string ascii = make_text(size, false, false);
  struct Case {
    const char* name;
    std::string bytes;
    int layers;
  };
  Case cases[] = {
      {"ASCII", ascii, 0},
      {"UTF-8", make_text(size, true, false), 0},
      {"CR LF", make_text(size, false, true), 0},
      {"gzip", ascii, KovBuffer::FILE_GZIP},
      {"AES", ascii, KovBuffer::FILE_CIPHER},
  };
  printf("%zu MB files (%s)\n", mb, dir.c_str());
  printf("%-8s %10s %10s   (median of 3)\n", "format", "load s", "save s");
  for (Case& c : cases) {
    std::string plain = dir + "/plain", path = dir + "/file", copy = dir + "/copy";
    write_file_bytes(plain, c.bytes);
    if (c.layers) {
      KovBuffer maker;
      maker.load_file(plain.c_str());
      maker.file_flags |= c.layers;
      if (!maker.write_file(path.c_str())) return 1;
    } else {
      rename(plain.c_str(), path.c_str());
    }
    if (system(("cat " + path + " > /dev/null").c_str()) != 0) return 1;  // in the page cache
    // The median of three runs: other work on the machine makes single runs noisy.
    double loads[3], saves[3];
    for (int r = 0; r < 3; r++) {
      KovBuffer b;
      double t0 = now();
      if (b.load_file(path.c_str()) != 1) return 1;
      loads[r] = now() - t0;
      t0 = now();
      if (!b.write_file(copy.c_str())) return 1;
      saves[r] = now() - t0;
      b.undo_off = 1;
    }
    std::sort(loads, loads + 3);
    std::sort(saves, saves + 3);
    double load = loads[1], save = saves[1];
    printf("%-8s %10.3f %10.3f\n", c.name, load, save);
    unlink(copy.c_str());
    unlink(path.c_str());
    unlink(plain.c_str());
  }

  // gzip -6 on the same data, and our gzip save of it.
  std::string path = dir + "/plain";
  write_file_bytes(path, ascii);
  double gz = run("gzip -6 -c " + path + " > " + dir + "/out.gz");
  double t0 = now();
  ByteArray packed;
  mem_gzip(reinterpret_cast<const unsigned char*>(ascii.data()), ascii.size(), packed);
  double ours = now() - t0;
  printf("gzip -6: %.3f s, ours: %.3f s (%.2fx)\n", gz, ours, gz > 0 ? ours / gz : 0.0);

  // AES both ways in memory, beside openssl on the same data.
  ByteArray key(13, 'k'), enc, dec;
  t0 = now();
  Aes256::encrypt(key, reinterpret_cast<const unsigned char*>(ascii.data()), ascii.size(), enc);
  double te = now() - t0;
  t0 = now();
  Aes256::decrypt(key, enc, dec);
  double td = now() - t0;
  if (dec.size() != ascii.size() || memcmp(dec.data(), ascii.data(), ascii.size()) != 0) {
    fprintf(stderr, "AES round trip failed\n");
    return 1;
  }
  double ossl = run("openssl enc -aes-256-cbc -K " + std::string(64, '1') + " -iv " +
                    std::string(32, '2') + " -in " + path + " -out " + dir + "/out.enc 2>/dev/null");
  printf("AES: encrypt %.0f MB/s, decrypt %.0f MB/s; openssl enc -aes-256-cbc %.0f MB/s\n",
         mb / te, mb / td, ossl > 0 ? mb / ossl : 0.0);

  nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
  return 0;
}
