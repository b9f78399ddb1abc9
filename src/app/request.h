#pragma once
// A client's request as it arrives on the socket: the messages are gathered
// as bytes and decoded only when the whole request is there.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/startup.h"

struct Request {
  int32_t pid = -1;            // the waiting client's process, or -1
  bool quit = false;           // -q
  bool diff = false;           // -D
  char left[512] = "";         // the two files of -D
  char right[512] = "";
  int32_t count = 0;           // records sent; negative under -f
  std::vector<Filereq> files;  // abs(count) records
  int messages = 0;            // messages decoded so far
};

enum class RequestState { INCOMPLETE, COMPLETE, BAD };

// The longest well-formed request, in bytes: more is never read.
constexpr size_t MAX_REQUEST_BYTES = 7 * 4 + 4 + 1 + 1 + 2 * 512 + 4 + MAX_FILES * sizeof(Filereq);

// Decodes the bytes received so far. BAD: a message of the wrong length or a
// count out of range; r.messages then tells how far the request was sound.
RequestState parse_request(const unsigned char* bytes, size_t n, Request& r);
