// Decoding a client's request: length-prefixed messages of fixed sizes.
#include "app/request.h"

#include <cstring>

namespace {

// Walks the messages of a byte buffer; each must have exactly the size
// expected of it.
struct Reader {
  const unsigned char* p;
  size_t n, at = 0;
  bool short_of_bytes = false;

  // false with short_of_bytes when it has not all arrived, else false on a
  // wrong length.
  bool message(void* out, size_t size) {
    if (n - at < 4) return !(short_of_bytes = true);
    int32_t len;
    memcpy(&len, p + at, 4);
    if (len < 0 || static_cast<size_t>(len) != size) return false;
    if (n - at - 4 < size) return !(short_of_bytes = true);
    memcpy(out, p + at + 4, size);
    at += 4 + size;
    return true;
  }
};

}  // namespace

RequestState parse_request(const unsigned char* bytes, size_t n, Request& r) {
  r = Request();
  Reader in{bytes, n};
  auto fail = [&] { return in.short_of_bytes ? RequestState::INCOMPLETE : RequestState::BAD; };
  if (!in.message(&r.pid, 4)) return fail();
  r.messages = 1;
  unsigned char flag = 0;
  if (!in.message(&flag, 1)) return fail();
  r.messages = 2;
  r.quit = flag != 0;
  if (r.quit) return RequestState::COMPLETE;
  if (!in.message(&flag, 1)) return fail();
  r.messages = 3;
  r.diff = flag != 0;
  if (r.diff) {
    if (!in.message(r.left, sizeof r.left) || !in.message(r.right, sizeof r.right)) return fail();
    r.left[sizeof r.left - 1] = r.right[sizeof r.right - 1] = 0;
    r.messages = 5;
  }
  if (!in.message(&r.count, 4)) return fail();
  if (r.count < -MAX_FILES || r.count > MAX_FILES) return RequestState::BAD;
  r.messages = 6;
  int k = r.count < 0 ? -r.count : r.count;
  if (k == 0) return RequestState::COMPLETE;
  r.files.resize(k);
  if (!in.message(r.files.data(), k * sizeof(Filereq))) return fail();
  for (Filereq& f : r.files) {
    f.name[sizeof f.name - 1] = 0;
    f.search[sizeof f.search - 1] = 0;
  }
  r.messages = 7;
  return RequestState::COMPLETE;
}
