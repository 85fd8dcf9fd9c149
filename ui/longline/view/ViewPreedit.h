#pragma once

#include <QRectF>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "ui/longline/LongLineView.h"

namespace Bincoder {

// The caret's row with the preedit inserted at the caret, broken into rows as Qt's layout breaks
// it, one QTextLayout a row; the rows of the paragraph after it are taken in while the preedit
// moves their breaks, up to the bottom of the view. The rest of the text stays as it is, so that
// composing costs the same whatever the text's size.
struct TLongLineView::TComposed {
  // The first of the view's rows that the composed ones stand for, and how many.
  std::ptrdiff_t FirstRow = 0;
  std::ptrdiff_t Replaced = 1;
  // The composed rows and where each starts in the composed text.
  std::vector<std::unique_ptr<QTextLayout>> Rows;
  std::vector<int> Starts;
  // The preedit's cursor in the composed text.
  int Cursor = 0;
  // The top of the first composed row on the viewport, and the rows' pitch, in pixels.
  double Top = 0;
  double Pitch = 1;

  bool Covers(std::ptrdiff_t Row) const { return Row >= FirstRow && Row < FirstRow + Replaced; }
  // The rows that the view's rows after the composed ones move down by.
  std::ptrdiff_t Added() const { return std::ptrdiff_t(Rows.size()) - Replaced; }
  // The composed row of the preedit's cursor: where a row wraps, the row after it, as Qt's
  // layout finds a line for a position.
  std::size_t CursorRow() const;
  // The preedit's cursor on the viewport, Width wide and a row high, with the text at Left.
  QRectF CursorRect(double Left, int Width) const;
};

}  // namespace Bincoder
