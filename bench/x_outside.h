#pragma once
// Measuring a program's window from outside, as the X server sees it: a key
// sent with XTEST, then the damage the server records on the top-level
// window (XDamage, raw rectangles): the time to the first damage and the
// area that the key's burst covered, until a quiet spell.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct XOutside {
  Display* dpy = nullptr;
  int damage_event = 0, damage_error = 0;

  bool open() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    int major = 0, minor = 0, ev = 0, err = 0;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) return false;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) return false;
    return true;
  }

  static double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  }

  // A mapped top-level window whose class is `cls` (the largest one), 0 if
  // none shows before the deadline.
  Window find_top(const char* cls, double deadline_ms) {
    double end = now_ms() + deadline_ms;
    while (now_ms() < end) {
      Window root_ret, parent, *kids = nullptr;
      unsigned n = 0;
      Window best = 0;
      long best_area = 0;
      if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; i++) {
          XClassHint hint;
          if (!XGetClassHint(dpy, kids[i], &hint)) continue;
          bool match = hint.res_class && !strcmp(hint.res_class, cls);
          XFree(hint.res_name);
          XFree(hint.res_class);
          XWindowAttributes a;
          if (!match || !XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
          if (long(a.width) * a.height > best_area) best = kids[i], best_area = long(a.width) * a.height;
        }
        if (kids) XFree(kids);
      }
      if (best) return best;
      usleep(20000);
    }
    return 0;
  }

  // Waits for the next damage on `win` until `until_ms`; false at the deadline.
  bool next_damage(Window win, double until_ms, XRectangle& r) {
    for (;;) {
      while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != damage_event + XDamageNotify) continue;
        auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
        if (d->drawable != win) continue;
        r = d->area;
        return true;
      }
      double left = until_ms - now_ms();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, std::max(1, static_cast<int>(left)));
    }
  }

  // The area of the union of some rectangles.
  static long union_area(const std::vector<XRectangle>& rs) {
    std::vector<int> xs;
    for (const auto& r : rs) xs.push_back(r.x), xs.push_back(r.x + r.width);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    long area = 0;
    for (size_t i = 0; i + 1 < xs.size(); i++) {
      std::vector<std::pair<int, int>> spans;
      for (const auto& r : rs)
        if (r.x <= xs[i] && r.x + r.width >= xs[i + 1]) spans.push_back({r.y, r.y + r.height});
      std::sort(spans.begin(), spans.end());
      int covered = 0, top = -(1 << 30), bottom = -(1 << 30);
      for (auto s : spans) {
        if (s.first > bottom) {
          covered += bottom - top;
          top = s.first, bottom = s.second;
        } else {
          bottom = std::max(bottom, s.second);
        }
      }
      covered += bottom - top;
      area += long(covered) * (xs[i + 1] - xs[i]);
    }
    return area;
  }

  // Reads damage until `quiet_ms` pass without any; the union's area.
  long drain(Window win, double quiet_ms, std::vector<XRectangle>* rects = nullptr) {
    std::vector<XRectangle> rs;
    XRectangle r;
    while (next_damage(win, now_ms() + quiet_ms, r)) rs.push_back(r);
    if (rects) *rects = rs;
    return union_area(rs);
  }

  void send_key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy, sym);
    bool shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym;
    KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
    XFlush(dpy);
  }
};
