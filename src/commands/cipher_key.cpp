// set-crypt-key: the key that the next save enciphers with.
#include "app/kov_edit.h"
#include "core/kov_widget.h"

bool KovWidget::set_crypt_key(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1) return false;
  if (get_key(true)) message("Crypt key set");
  return false;
}
