// The "Key:" question of enciphered files, asked in the prompt line of the
// window that loads or saves, with the typed key drawn as '*'.
#include <cstring>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"

static bool ask_key_in_prompt(KovBuffer* asker, char* answer, int size) {
  KovEdit* e = nullptr;
  for (KovEdit* w = KovEdit::the_windows; w && !e; w = w->next)
    if (w == asker->owner) e = w;
  if (!e && KovEdit::the_windows) e = KovEdit::the_windows;
  if (!e || !e->query) return false;
  Query* q = e->query;
  q->input->password = 1;
  intptr_t r = q->show("Key:", QUERY_TEXT, nullptr, nullptr, false, false, nullptr, nullptr, false);
  q->input->password = 0;
  const char* text = reinterpret_cast<const char*>(r);
  if (!text) return false;
  snprintf(answer, size, "%s", text);
  // The key is not left in the answer buffer after use.
  memset(q->answer, 0, sizeof q->answer);
  return true;
}

void install_key_question() { KovBuffer::ask_key = ask_key_in_prompt; }
