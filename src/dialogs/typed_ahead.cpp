// Keys typed ahead of a question that confirmed itself: a unique completion
// ends the question while the rest of the name may still be on its way, and
// those keys must not land in the text as if typed there.
#include <FL/Fl.H>
#include <FL/x.H>

#include <vector>

#include "core/kov_buffer.h"
#include "dialogs/query.h"

void Query::drop_typed_ahead(const char* rest) {
  if (!fl_display || !rest || !*rest) return;
  // Only what has already reached this program: a key typed once the answer
  // is on screen is meant for what comes next.
  std::vector<XEvent> queued;
  while (XEventsQueued(fl_display, QueuedAfterReading) > 0) {
    XEvent ev;
    XNextEvent(fl_display, &ev);
    queued.push_back(ev);
  }
  bool matching = true;
  std::vector<XEvent> kept;
  for (XEvent& ev : queued) {
    if (matching && ev.type == KeyPress) {
      char c[8];
      KeySym sym;
      int n = XLookupString(&ev.xkey, c, sizeof c, &sym, nullptr);
      auto fold = [](char k) { return KovBuffer::_iso2ascii[static_cast<unsigned char>(k)]; };
      if (n == 1 && *rest && fold(c[0]) == fold(*rest)) {
        rest++;
        continue;   // it repeats the answer: dropped
      }
      matching = false;   // the first other key, and all after it, stay
    }
    kept.push_back(ev);
  }
  for (auto e = kept.rbegin(); e != kept.rend(); ++e) XPutBackEvent(fl_display, &*e);
}
