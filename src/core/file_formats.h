#pragma once
// The layers a file may have around its text: gzip, and one of the two
// enciphered formats (a 4-byte header, then the enciphered bytes). Saving
// writes gzip inside the cipher; loading also reads gzip outside it.
#include <cstddef>

#include "core/kov_buffer.h"

extern const unsigned char AES_MAGIC[4];    // A4 7F B1 47, then the Aes256 stream
extern const unsigned char ROTOR_MAGIC[4];  // A3 7F B2 47, then the rotor-enciphered bytes

inline bool has_gzip_magic(const unsigned char* p, size_t n) {
  return n >= 3 && p[0] == 0x1F && p[1] == 0x8B && p[2] == 0x08;
}

enum InflateResult { INFLATE_OK, INFLATE_CORRUPT, INFLATE_TOO_LARGE, INFLATE_NO_MEMORY };

// Inflates a whole gzip file held in memory, member after member, to its
// end, checking every CRC and length. Anything else (a cut or damaged
// stream, bytes after the last member) is INFLATE_CORRUPT; more than
// max_out bytes of output is INFLATE_TOO_LARGE. out is replaced.
InflateResult mem_inflate(const unsigned char* gz, size_t n, ByteArray& out, size_t max_out);

// A gzip file of the n bytes at data (compression level 6, no name, no
// time stamp). out is replaced; false when memory runs out.
bool mem_gzip(const unsigned char* data, size_t n, ByteArray& out);

// As mem_inflate for a gzip file whose every member gives its own size in
// the extra field (subfield "BC", as BGZF writes it): the members are
// inflated side by side on several threads. Any other gzip file is
// inflated as mem_inflate does.
InflateResult mem_inflate_members(const unsigned char* gz, size_t n, ByteArray& out, size_t max_out);

// The n bytes at data as such a file, members of at most 60,000 input
// bytes each ending after a newline where one is near.
bool mem_gzip_members(const unsigned char* data, size_t n, ByteArray& out);

// Whether deciphered bytes look like what people encipher: a wrong key
// gives bytes with far more control codes than any text has.
bool plausible_plain(const unsigned char* p, size_t n);
