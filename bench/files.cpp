// Loading and saving a 100 MB file in each format, and AES throughput beside
// openssl and gzip on the same data. Prints figures; checks nothing.
//   bench_files [megabytes] [aes]     (aes: the AES figures alone)
#include <ftw.h>
#include <strings.h>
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

double median(double* v, int n) {
  std::sort(v, v + n);
  return v[n / 2];
}

// openssl's own in-memory figure for a cipher, in MiB/s (0 when it cannot tell).
double openssl_speed(const char* cipher) {
  std::string cmd = std::string("openssl speed -evp ") + cipher + " -bytes 16384 -seconds 1 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char line[256];
  double kb = 0;
  while (fgets(line, sizeof line, p)) {
    char name[64];
    double v;
    if (sscanf(line, "%63s %lfk", name, &v) == 2 && strcasecmp(name, cipher) == 0) kb = v;
  }
  pclose(p);
  return kb * 1000 / (1 << 20);
}

// AES both ways beside openssl on the same data. Ours runs in memory, with a
// fresh output array each time as a save or a load has (its page faults
// included) and with one already touched (the cipher alone). openssl's whole
// process is timed on the file in the page cache, writing to /dev/null, in
// CBC (the usual mode, serial when enciphering) and in ECB (the mode of the
// stream here), and openssl's own in-memory figures are printed beside them.
void aes_figures(const std::string& plain, const std::string& path, const std::string& dir, size_t mb) {
  const int RUNS = 5;
  ByteArray key(13, 'k'), enc, dec, warm;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(plain.data());
  double enc_cold[RUNS], dec_cold[RUNS], enc_warm[RUNS], dec_warm[RUNS];
  for (int r = 0; r < RUNS; r++) {
    ByteArray().swap(enc);
    double t0 = now();
    Aes256::encrypt(key, in, plain.size(), enc);
    enc_cold[r] = now() - t0;
    ByteArray().swap(dec);
    t0 = now();
    Aes256::decrypt(key, enc, dec);
    dec_cold[r] = now() - t0;
    if (dec.size() != plain.size() || memcmp(dec.data(), in, plain.size()) != 0) {
      fprintf(stderr, "AES round trip failed\n");
      exit(1);
    }
    warm.clear();
    t0 = now();
    Aes256::encrypt(key, in, plain.size(), warm);
    enc_warm[r] = now() - t0;
    dec.clear();
    t0 = now();
    Aes256::decrypt(key, enc, dec);
    dec_warm[r] = now() - t0;
  }
  std::string hexkey(64, '1'), iv(32, '2');
  double cbc_enc[RUNS], cbc_dec[RUNS], ecb_enc[RUNS];
  std::string cbc = dir + "/out.cbc";
  for (int r = 0; r < RUNS; r++) {
    cbc_enc[r] = run("openssl enc -aes-256-cbc -K " + hexkey + " -iv " + iv + " -in " + path + " -out /dev/null");
    ecb_enc[r] = run("openssl enc -aes-256-ecb -K " + hexkey + " -in " + path + " -out /dev/null");
  }
  if (run("openssl enc -aes-256-cbc -K " + hexkey + " -iv " + iv + " -in " + path + " -out " + cbc) < 0) return;
  for (int r = 0; r < RUNS; r++)
    cbc_dec[r] = run("openssl enc -d -aes-256-cbc -K " + hexkey + " -iv " + iv + " -in " + cbc + " -out /dev/null");
  unlink(cbc.c_str());
  auto rate = [&](double* v) {
    double t = median(v, RUNS);
    return t > 0 ? mb / t : 0.0;
  };
  printf("AES, %zu MiB, MiB/s (median of %d)   encrypt  decrypt\n", mb, RUNS);
  printf("  ours in memory, fresh output          %7.0f  %7.0f\n", rate(enc_cold), rate(dec_cold));
  printf("  ours in memory, output reused         %7.0f  %7.0f\n", rate(enc_warm), rate(dec_warm));
  printf("  openssl enc -aes-256-cbc, process     %7.0f  %7.0f\n", rate(cbc_enc), rate(cbc_dec));
  printf("  openssl enc -aes-256-ecb, process     %7.0f\n", rate(ecb_enc));
  printf("  openssl speed (in memory): aes-256-cbc %.0f, aes-256-ecb %.0f\n", openssl_speed("aes-256-cbc"),
         openssl_speed("aes-256-ecb"));
}
}  // namespace

int main(int argc, char** argv) {
  size_t mb = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100;
  bool aes_only = argc > 2 && strcmp(argv[2], "aes") == 0;
  size_t size = mb << 20;
  std::string dir = private_home();
  if (dir.empty()) return 1;
  KovBuffer::ask_key = key_prompt;

  std::string ascii = make_text(size, false, false);
  if (!aes_only) {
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
  }

  std::string path = dir + "/plain";
  write_file_bytes(path, ascii);
  if (!aes_only) {  // gzip -6 on the same data, and our gzip save of it.
    double gz = run("gzip -6 -c " + path + " > " + dir + "/out.gz");
    double t0 = now();
    ByteArray packed;
    mem_gzip(reinterpret_cast<const unsigned char*>(ascii.data()), ascii.size(), packed);
    double ours = now() - t0;
    printf("gzip -6: %.3f s, ours: %.3f s (%.2fx)\n", gz, ours, gz > 0 ? ours / gz : 0.0);
  }

  aes_figures(ascii, path, dir, mb);

  nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
  return 0;
}
