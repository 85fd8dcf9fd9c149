#pragma once

#include <QAccessibleWidget>
#include <cstddef>
#include <optional>
#include <utility>

#include "ui/longline/text/Document.h"

namespace Bincoder {

class TLongLineView;

// What assistive technology sees of a long-line view: an editable text with its caret and
// selection. Every answer reads a bounded stretch of the text, never the whole of it.
class TViewAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit TViewAccessible(TLongLineView* View);

  // Makes Qt ask this class for every long-line view; once is enough.
  static void Install();

  void* interface_cast(QAccessible::InterfaceType Type) override;
  QString text(QAccessible::Text Type) const override;
  QAccessible::State state() const override;

  void selection(int Index, int* Start, int* End) const override;
  int selectionCount() const override;
  void addSelection(int Start, int End) override;
  void removeSelection(int Index) override;
  void setSelection(int Index, int Start, int End) override;
  int cursorPosition() const override;
  void setCursorPosition(int Position) override;
  QString text(int Start, int End) const override;
  QString textBeforeOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start,
                           int* End) const override;
  QString textAfterOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start,
                          int* End) const override;
  QString textAtOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* Start,
                       int* End) const override;
  int characterCount() const override;
  QRect characterRect(int Offset) const override;
  int offsetAtPoint(const QPoint& Point) const override;
  void scrollToSubstring(int Start, int End) override;
  QString attributes(int Offset, int* Start, int* End) const override;

  void deleteText(int Start, int End) override;
  void insertText(int Offset, const QString& Text) override;
  void replaceText(int Start, int End, const QString& Text) override;

  // The most text that one answer gives.
  static constexpr int Window = 4096;
  // The text of Range (start and length) of Doc for assistive technology to hear removed: a
  // window of it while one listens, else nothing.
  static QString Removing(const TDocument& Doc,
                          std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> Range);

 private:
  TLongLineView& View() const;
  // The stretch of the kind Boundary that holds Offset.
  std::pair<int, int> Around(int Offset, QAccessible::TextBoundaryType Boundary) const;
};

}  // namespace Bincoder
