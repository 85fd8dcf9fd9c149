#pragma once

#include <QInputMethodEvent>
#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <QTextLayout>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "ui/longline/layout/RowLayout.h"
#include "ui/longline/layout/RowRenderer.h"
#include "ui/longline/text/Document.h"
#include "ui/longline/view/EditCommands.h"

namespace Bincoder {

// The caret's row with the preedit inserted at the caret, broken into rows as Qt's layout breaks
// it, one QTextLayout a row; the rows of the paragraph after it are taken in while the preedit
// moves their breaks, up to the bottom of the view. The rest of the text stays as it is, so that
// composing costs the same whatever the text's size.
struct TComposed {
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

// The input method's side of a view: the text it composes, shown at the caret in rows of their
// own until it is committed, its commits into the document as typing, and what it may ask of the
// text around the caret.
class TInputMethod {
 public:
  TInputMethod(TDocument& Doc, const TRowLayout& Layout, const TRowRenderer& Renderer,
               TEditCommands& Commands, const QWidget& Owner)
      : Doc(Doc), Layout(Layout), Renderer(Renderer), Commands(Commands), Owner(Owner) {}

  // While the input method composes a text.
  bool Composing() const { return !Preedit.Text.isEmpty(); }
  // Takes in what Event commits, and the text that it composes.
  void Take(const QInputMethodEvent& Event);
  // The rows around the caret laid out with the preedit in them, or nothing while there is no
  // preedit.
  std::unique_ptr<TComposed> Compose() const;
  // Draws the composed rows, and the preedit's cursor when WithCursor.
  void Paint(QPainter& Painter, const QPalette& Colours, const TComposed& Composed,
             bool WithCursor) const;
  // The answer to Query, or nothing where the widget answers it.
  std::optional<QVariant> Answer(Qt::InputMethodQuery Query) const;

 private:
  // The width of the caret, as the style gives QTextEdit's.
  int CursorWidth() const;
  // The caret on the viewport: at the preedit's cursor while one is composed.
  QRect CaretRect(const TComposed* Composed) const;

  TDocument& Doc;
  const TRowLayout& Layout;
  const TRowRenderer& Renderer;
  TEditCommands& Commands;
  const QWidget& Owner;
  // The input method's text being composed, with its cursor and formats (from its start).
  struct TPreedit {
    QString Text;
    int Cursor = 0;
    bool CursorShown = true;
    QList<QTextLayout::FormatRange> Formats;
  };
  TPreedit Preedit;
};

}  // namespace Bincoder
