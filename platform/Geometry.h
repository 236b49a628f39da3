// platform/Geometry.h: plain size, point and rectangle values in pixels (y grows downwards).
#pragma once

// An extent rather than a position; subtracting two points gives one, and adding one to a point
// moves that point.
struct CSize {
  int cx = 0;
  int cy = 0;
  constexpr CSize() = default;
  constexpr CSize(int x, int y) : cx(x), cy(y) {}
  constexpr bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
  constexpr bool operator!=(const CSize& o) const { return !(*this == o); }
};

struct CPoint {
  int x = 0;
  int y = 0;
  constexpr CPoint() = default;
  constexpr CPoint(int px, int py) : x(px), y(py) {}
  constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const CPoint& o) const { return !(*this == o); }
  constexpr CPoint operator+(const CSize& s) const { return {x + s.cx, y + s.cy}; }
  constexpr CPoint operator-(const CSize& s) const { return {x - s.cx, y - s.cy}; }
  // The offset from o to this point, e.g. (5,7) minus (2,3) gives the size (3,4).
  constexpr CSize operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
};

// Right and bottom are exclusive, as the window system's rectangles are.
struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  // CPoint(2,3) with CSize(4,5) gives left 2, top 3, right 6, bottom 8, so Width is 4 as the
  // exclusive edges require.
  constexpr CRect(CPoint topLeft, CSize size)
      : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr CSize Size() const { return {Width(), Height()}; }
  constexpr CPoint TopLeft() const { return {left, top}; }
  constexpr CPoint BottomRight() const { return {right, bottom}; }
  // Integer division truncates toward zero: left 0 and right 5 give x 2, while left -5 and right 0
  // give x -2.
  constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // A zero or negative width or height counts as empty, so an inverted rectangle is empty too.
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr bool PtInRect(CPoint p) const {
    // The right and bottom edges are outside: in (0,0,10,10) the point (9,9) is inside and (10,5)
    // is not.
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  // Moves all four edges by the same amount, so the size stays as it was.
  constexpr void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  constexpr bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  constexpr bool operator!=(const CRect& o) const { return !(*this == o); }
};
