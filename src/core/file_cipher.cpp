// The key of the enciphered formats and the AES stream of a whole buffer.
#include <cstring>

#include "cipher/aes256.h"
#include "core/kov_buffer.h"

char KovBuffer::crypt_key[14] = "";
ByteArray KovBuffer::aes_key;
bool KovBuffer::at_startup = false;

static bool no_prompt(KovBuffer* asker, char*, int) {
  asker->message("Not yet available: the key prompt");
  return false;
}

KovBuffer::AskKeyFn KovBuffer::ask_key = no_prompt;

int KovBuffer::get_key(bool ask) {
  if (!ask) {
    if (crypt_key[0]) return 1;
    if (at_startup || no_questions || key_cancelled) return 0;
  }
  char answer[256] = "";
  if (!ask_key || !ask_key(this, answer, sizeof answer)) {
    key_cancelled = !ask;
    return 0;
  }
  answer[sizeof answer - 1] = 0;
  hash(answer);
  memset(answer, 0, sizeof answer);
  encrypt_setup();
  crypt_setup();
  return 1;
}

void KovBuffer::encrypt_setup() {
  aes_key.assign(crypt_key, crypt_key + strlen(crypt_key));
}

bool KovBuffer::encrypt_buffer(const unsigned char* data, size_t n, ByteArray& out) {
  if (n == 0) return true;  // an empty text is the header alone
  Aes256 aes(aes_key);
  aes.encrypt_start(n, out);
  aes.encrypt_continue(data, n, out);
  aes.encrypt_end(out);
  return !aes.failed();
}

int64_t KovBuffer::decrypt_buffer(const unsigned char* in, size_t n, ByteArray& out) {
  out.clear();
  if (n == 0) return 0;
  Aes256 aes(aes_key);
  // Salt, pad count, then whole blocks: any other length is a damaged file.
  if (n < aes.salt_size() + 1 || (n - aes.salt_size() - 1) % 16 != 0) return -1;
  aes.decrypt_start(n);
  aes.decrypt_continue(in, n, out);
  aes.decrypt_end(out);
  if (aes.failed()) {
    out.clear();
    return -1;
  }
  return static_cast<int64_t>(out.size());
}
