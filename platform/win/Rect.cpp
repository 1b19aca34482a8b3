// Rectangles: the arithmetic of RECT (setting, comparing, moving, growing, intersection,
// union and subtraction, points in them) and MulDiv, rounded as Windows rounds it.
#include "platform/win/WinUser.h"

#include <algorithm>
#include <cstdint>

// Does rectangle arithmetic on caller-owned structs; nothing is kept between calls. Right and
// bottom edges are exclusive, so a rectangle whose right or bottom does not exceed its left or top
// counts as empty. Intersection, union and subtraction all rely on that one emptiness test. A null
// pointer yields FALSE, except that the emptiness test reports it as empty.
BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) {
  return SetRect(r, 0, 0, 0, 0);
}
BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* r) {
  return !r || r->right <= r->left || r->bottom <= r->top;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Negative amounts shrink, and the edges may cross: 0..10 with dx -6 becomes 6..4, which
// IsRectEmpty treats as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local so that dst may be the same rectangle as a or b.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty input is ignored, so its coordinates cannot stretch the union.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      SetRectEmpty(dst);
      return FALSE;
    }
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a;
  RECT i;
  // Trims only when the overlap spans a's full height or width and touches an edge; otherwise a is
  // copied whole, since the remainder would not be one rectangle.
  if (IntersectRect(&i, a, b)) {
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left)
        r.left = i.right;
      else if (i.right == r.right)
        r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top)
        r.top = i.bottom;
      else if (i.bottom == r.bottom)
        r.bottom = i.top;
    }
  }
  *dst = r;
  return !IsRectEmpty(dst);
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // Widened before multiplying, so the product cannot overflow.
  int64_t p = static_cast<int64_t>(number) * numerator;
  int64_t d = denominator;
  if (d < 0) {
    d = -d;
    p = -p;
  }
  // Rounds half away from zero, as Windows does.
  int64_t q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  // -1 can also be a genuine quotient, so callers cannot tell failure from it.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}
