// The long-line view's rows on screen against a QTextEdit of the same font, size and text: where
// rows break, how high they are, where the caret stands, how the text scrolls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QWheelEvent>
#include <functional>
#include <set>

#include "ui/longline/LongLineView.h"

namespace Bincoder {
namespace {

// The rich box and the view side by side, each a widget of the same size.
class TSideBySide {
 public:
  explicit TSideBySide(QSize Size) {
    Rich = new QTextEdit(&Window);
    View = new TLongLineView(&Window);
    Rich->setTabChangesFocus(true);
    // Without kerning, as the window's rich box.
    QFont Font = View->font();
    Font.setKerning(false);
    Rich->setFont(Font);
    View->setFont(Font);
    Rich->setGeometry(QRect(QPoint(0, 0), Size));
    View->setGeometry(QRect(QPoint(Size.width() + 10, 0), Size));
    Window.resize(2 * Size.width() + 20, Size.height() + 10);
    Window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }

  void SetText(const QString& Text) {
    Rich->setPlainText(Text);
    View->SetPlainText(Text);
    Place(0);
  }
  void Place(int Pos) {
    QTextCursor Cursor = Rich->textCursor();
    Cursor.setPosition(Pos);
    Rich->setTextCursor(Cursor);
    View->SetSelection(Pos, 0);
    QApplication::processEvents();
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Rich, Key, Modifiers);
    QTest::keyClick(View, Key, Modifiers);
    QApplication::processEvents();
  }
  void Click(QPoint Point, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::mouseClick(Rich->viewport(), Qt::LeftButton, Modifiers, Point);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Modifiers, Point);
    // Apart, so that no click counts as the second of a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 10);
  }
  void Wheel(int Steps) {
    for (QAbstractScrollArea* Area :
         {static_cast<QAbstractScrollArea*>(Rich), static_cast<QAbstractScrollArea*>(View)}) {
      const QPointF Where(30, 30);
      QWheelEvent Event(Where, Area->viewport()->mapToGlobal(Where), QPoint(),
                        QPoint(0, -120 * Steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                        false);
      QApplication::sendEvent(Area->viewport(), &Event);
    }
  }

  static QRect CaretOf(QWidget* Widget) {
    return Widget->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toRect();
  }

  // Caret, anchor, caret rectangle, scroll place and scroll bar the same in both.
  ::testing::AssertionResult Same() const {
    const QTextCursor Cursor = Rich->textCursor();
    const QScrollBar* Ours = View->verticalScrollBar();
    const QScrollBar* Theirs = Rich->verticalScrollBar();
    const QRect OurCaret = CaretOf(View);
    const QRect TheirCaret = CaretOf(Rich);
    if (Cursor.position() == View->CaretPosition() &&
        Cursor.anchor() == View->Document().Anchor() && OurCaret == TheirCaret &&
        Ours->value() == Theirs->value() && Ours->isVisible() == Theirs->isVisible()) {
      return ::testing::AssertionSuccess();
    }
    const auto Shown = [](const QRect& Rect) {
      return QStringLiteral("(%1,%2 %3x%4)")
          .arg(Rect.x())
          .arg(Rect.y())
          .arg(Rect.width())
          .arg(Rect.height())
          .toStdString();
    };
    return ::testing::AssertionFailure()
           << "the view: caret " << View->CaretPosition() << " anchor " << View->Document().Anchor()
           << " at " << Shown(OurCaret) << ", scrolled " << Ours->value() << " bar "
           << Ours->isVisible() << "; the rich box: caret " << Cursor.position() << " anchor "
           << Cursor.anchor() << " at " << Shown(TheirCaret) << ", scrolled " << Theirs->value()
           << " bar " << Theirs->isVisible();
  }

  // The same at every position of the text from From: the rows break in the same places and the
  // caret stands in the same place on them.
  ::testing::AssertionResult SameEverywhere(int Step = 1, int From = 0) {
    const int Size = Rich->document()->characterCount() - 1;
    for (int Pos = From; Pos <= Size; Pos += Step) {
      Place(Pos);
      if (auto Result = Same(); !Result) return Result << " at " << Pos;
    }
    return ::testing::AssertionSuccess();
  }

  // A click anywhere on screen, every Step pixels across and down, hits the same position.
  ::testing::AssertionResult SameHits(int Step) const {
    const QSize Size = Rich->viewport()->size();
    for (int Y = 0; Y < Size.height(); Y += Step) {
      for (int X = 0; X < Size.width(); X += Step) {
        const int Want = Rich->cursorForPosition(QPoint(X, Y)).position();
        const std::ptrdiff_t Got = View->PositionAt(QPoint(X, Y));
        if (Got != Want) {
          return ::testing::AssertionFailure() << "a click at " << X << "," << Y << " hits " << Got
                                               << " where the rich box has " << Want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Both draw the same pixels, the selection's included; neither has the focus, so that no caret
  // blinks. The line of pixels where two rows meet is left out: glyphs of each reach into the
  // other, and the rich box paints a paragraph's selection before its text, clipped to it while
  // it has one, the view row by row.
  ::testing::AssertionResult SamePixels() const {
    if (QWidget* Focused = QApplication::focusWidget()) Focused->clearFocus();
    QApplication::processEvents();
    const QImage Ours = View->viewport()->grab().toImage();
    const QImage Theirs = Rich->viewport()->grab().toImage();
    if (Ours.size() != Theirs.size()) return ::testing::AssertionFailure() << "another size";
    std::set<int> Tops;
    for (std::ptrdiff_t Row = View->FirstVisibleRow();
         Row <= View->FirstVisibleRow() + View->VisibleRows() && Row < View->RowCount(); ++Row) {
      const QRect Rect = View->CharacterRect(View->RowSpan(Row).first);
      Tops.insert(Rect.top());
      Tops.insert(Rect.bottom() + 1);
    }
    for (int Y = 0; Y < Ours.height(); ++Y) {
      if (Tops.count(Y) != 0) continue;
      for (int X = 0; X < Ours.width(); ++X) {
        if (Ours.pixel(X, Y) != Theirs.pixel(X, Y)) {
          return ::testing::AssertionFailure() << "the pixel at " << X << "," << Y << " differs";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  QWidget Window;
  QTextEdit* Rich = nullptr;
  TLongLineView* View = nullptr;
};

QString Repeated(const QString& Piece, int Times) {
  QString Text;
  for (int Index = 0; Index < Times; ++Index) Text += Piece;
  return Text;
}

const QString Prose =
    Repeated(QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. "), 12);

struct TGeometryCase {
  const char* Name;
  QString Text;
  // What both are given, then compared.
  std::function<void(TSideBySide&)> Steps;
};

const TGeometryCase kGeometryCases[] = {
    // Row 1: the wrap width and a scroll bar only when the text needs one.
    {"DigitsWrapAtTheBoxWidth", QString(3000, u'1'),
     [](TSideBySide& Both) { EXPECT_TRUE(Both.SameEverywhere(7)); }},
    {"NoScrollBarForAShortText", QStringLiteral("0110 1001"),
     [](TSideBySide& Both) { EXPECT_TRUE(Both.SameEverywhere()); }},
    // Row 2: each row as high as the rich box's, down the whole text.
    {"RowHeight", Repeated(QStringLiteral("a\n"), 40),
     [](TSideBySide& Both) { EXPECT_TRUE(Both.SameEverywhere(2)); }},
    // Row 3: a row that wraps after a blank ends before it, for End, Shift+End and a click.
    {"EndOfARowThatWrapsAfterABlank", Prose,
     [](TSideBySide& Both) {
       for (const int Row : {0, 1, 2}) {
         Both.Place(0);
         for (int Down = 0; Down < Row; ++Down) Both.Key(Qt::Key_Down);
         Both.Key(Qt::Key_End);
         EXPECT_TRUE(Both.Same()) << "End on row " << Row;
         Both.Key(Qt::Key_Home);
         Both.Key(Qt::Key_End, Qt::ShiftModifier);
         EXPECT_TRUE(Both.Same()) << "Shift+End on row " << Row;
         const QRect Caret = TSideBySide::CaretOf(Both.Rich);
         Both.Click(QPoint(Both.Rich->viewport()->width() - 3, Caret.center().y()));
         EXPECT_TRUE(Both.Same()) << "a click past the end of row " << Row;
       }
     }},
    // Row 11: right to left, the caret and the clicks in visual order.
    {"RightToLeft",
     Repeated(QStringLiteral("مرحبا بكم في العالم شكرا جزيلا. שלום עולם, מה שלומך? "), 8),
     [](TSideBySide& Both) {
       EXPECT_TRUE(Both.SameEverywhere());
       for (int X = 10; X < Both.Rich->viewport()->width(); X += 23) {
         Both.Click(QPoint(X, 10));
         EXPECT_TRUE(Both.Same()) << "a click at " << X;
       }
     }},
    {"MixedDirections",
     Repeated(QStringLiteral("abc שלום עולם def مرحبا 123 ghi\nשלום abc\nabc שלום\n"), 8),
     [](TSideBySide& Both) { EXPECT_TRUE(Both.SameEverywhere()); }},
    // Row 12: tab stops.
    {"Tabs",
     Repeated(QStringLiteral("a\tbc\tdef\t\tg\nщ\tюя\t1\t22\t333\t4444\t55555\t666666\t7\n"), 8),
     [](TSideBySide& Both) { EXPECT_TRUE(Both.SameEverywhere()); }},
    // Row 13: breaks after hyphens, slashes and zero-width spaces.
    {"BreakOpportunities",
     Repeated(QStringLiteral("по-моему/либо-либо\u200bсамо\u200bсобой-разумеющееся/и/или "
                             "well-known/self-made\u200bthing "),
              14),
     [](TSideBySide& Both) { EXPECT_TRUE(Both.SameEverywhere()); }},
    // Clicks above the first row, on the pixel row where a paragraph ends, on the last row's
    // bottom and below it, and where two rows of one paragraph meet.
    {"ClicksAtTheEdgesOfRowsAndParagraphs",
     Prose.left(200) + QStringLiteral("\nщ\n") + Prose.left(90),
     [](TSideBySide& Both) {
       const int Size = Both.Rich->document()->characterCount() - 1;
       for (const int Pos : {0, 60, 200, 202, Size}) {
         Both.Place(Pos);
         const QRect Caret = TSideBySide::CaretOf(Both.Rich);
         for (const int Y : {Caret.top() - 1, Caret.top(), Caret.bottom(), Caret.bottom() + 1,
                             Caret.bottom() + 2}) {
           for (const int X : {30, Both.Rich->viewport()->width() / 2}) {
             Both.Click(QPoint(X, Y));
             EXPECT_TRUE(Both.Same()) << "a click at " << X << "," << Y << " near " << Pos;
           }
         }
       }
       Both.Click(QPoint(30, 0));
       EXPECT_TRUE(Both.Same()) << "a click in the top margin";
       Both.Click(QPoint(30, Both.Rich->viewport()->height() - 2));
       EXPECT_TRUE(Both.Same()) << "a click below the text";
     }},
    // Row 20: a wheel step.
    {"WheelStep", Repeated(Prose, 4),
     [](TSideBySide& Both) {
       Both.Wheel(1);
       EXPECT_TRUE(Both.Same());
       Both.Wheel(2);
       EXPECT_TRUE(Both.Same());
     }},
    // Row 25: scrolled by the pixel, the margin above the first row, Ctrl+Home and Ctrl+End.
    {"ScrollingAndTheMargin", Repeated(Prose, 4),
     [](TSideBySide& Both) {
       Both.Key(Qt::Key_End, Qt::ControlModifier);
       EXPECT_TRUE(Both.Same());
       Both.Wheel(-1);
       Both.Key(Qt::Key_Up);
       EXPECT_TRUE(Both.Same());
       Both.Key(Qt::Key_Home, Qt::ControlModifier);
       EXPECT_TRUE(Both.Same());
       Both.Wheel(3);
       Both.Click(QPoint(40, 40));
       EXPECT_TRUE(Both.Same());
     }},
};

class GeometryTest : public ::testing::TestWithParam<TGeometryCase> {};

TEST_P(GeometryTest, AsTheRichBox) {
  TSideBySide Both(QSize(333, 200));
  Both.SetText(GetParam().Text);
  GetParam().Steps(Both);
}

INSTANTIATE_TEST_SUITE_P(LongLineView, GeometryTest, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Right-to-left runs whose neutrals, numbers and brackets stand at the edges of rows: their
// levels come from the characters of the rows around them, as in the rich box's paragraph.
struct TBidiCase {
  const char* Name;
  QString Text;
  int Width;
  // Whether the pixels are compared too.
  bool Pixels = true;
};

const TBidiCase kBidiCases[] = {
    {"HebrewPunctuationInLatin",
     QStringLiteral("abc ") + Repeated(QStringLiteral("שלום עולם! (מה שלומך) - 12 טוב, "), 80),
     333},
    {"HebrewPunctuationInLatinNarrow",
     QStringLiteral("abc ") + Repeated(QStringLiteral("שלום עולם! (מה שלומך) - 12 טוב, "), 80),
     251},
    {"ArabicNumbersWithSigns",
     Repeated(QStringLiteral("مرحبا 1+2 بكم 3/4 في 5% العالم (6) 7.8 "), 80), 333},
    {"ArabicNumbersWithSignsWide",
     Repeated(QStringLiteral("مرحبا 1+2 بكم 3/4 في 5% العالم (6) 7.8 "), 80), 417},
    {"ArabicNumbersInLatin", Repeated(QStringLiteral("abc مرحبا 12+34 شكرا 5-6, def "), 80), 333},
    {"LatinInHebrew", Repeated(QStringLiteral("שלום abc, def (ghi) עולם 1-2 jkl! "), 80), 290},
    {"ParagraphsOfBothDirections",
     Repeated(QStringLiteral("abc שלום, עולם (12) def\nשלום abc, 1+2 def עולם\n"), 48), 333},
    // Nothing right to left but Arabic numbers, or an embedding longer than a row.
    {"ArabicDigitsInLatin",
     Repeated(QStringLiteral("abc \u0661\u0662\u0663, \u0664\u0665\u0666 def (\u0667\u0668) ghi "),
              80),
     333},
    {"EmbeddingAcrossRows",
     Repeated(QStringLiteral("abc \u202B") + Repeated(QStringLiteral("def, ghi (jkl) "), 12) +
                  QStringLiteral("\u202C mno "),
              6),
     333},
    // Rows far past the paragraph's one right-to-left letter, which sets its direction. Two pixels
    // of a glyph's edge at the right margin are shaded a level apart from the rich box's: its
    // pixels are left out.
    {"LatinFarIntoAHebrewParagraph",
     QStringLiteral("\u05D0 ") + Repeated(QStringLiteral("abc, def (12) ghi! "), 150), 333, false},
    {"BracketsAcrossRows",
     QStringLiteral("abc ") + Repeated(QStringLiteral("שלום (עולם מה שלומך היום) def "), 80), 333},
};

class BidiTest : public ::testing::TestWithParam<TBidiCase> {};

TEST_P(BidiTest, RowsResolvedAsTheParagraph) {
  TSideBySide Both(QSize(GetParam().Width, 200));
  Both.SetText(GetParam().Text);
  // From the end back, so that each row is laid out first as the top one on screen, with the
  // rows before it not laid out yet; then on, so that rows are laid out before the rest.
  const int Size = Both.Rich->document()->characterCount() - 1;
  for (int Pos = Size; Pos >= 0; --Pos) {
    Both.Place(Pos);
    ASSERT_TRUE(Both.Same()) << " at " << Pos << " from the end back";
  }
  EXPECT_TRUE(Both.SameEverywhere());
  Both.Place(0);
  EXPECT_TRUE(Both.SameHits(3));
  // Selections that start and end on rows' edges and inside them, in runs of both directions.
  for (const auto& [From, To] : {std::pair(0, Size / 3), std::pair(Size / 7, Size / 2)}) {
    QTextCursor Cursor = Both.Rich->textCursor();
    Cursor.setPosition(From);
    Cursor.setPosition(To, QTextCursor::KeepAnchor);
    Both.Rich->setTextCursor(Cursor);
    Both.View->SetSelection(From, To - From);
    Both.Rich->verticalScrollBar()->setValue(0);
    Both.View->verticalScrollBar()->setValue(0);
    if (GetParam().Pixels) {
      EXPECT_TRUE(Both.SamePixels()) << "selected from " << From << " to " << To;
    }
  }
}

// A box tall enough to show the whole text, and with it where the rows laid out together end in
// the paragraph's middle: there too a click past a row's visual end, or on its logical end inside
// it, lands as in the rich box.
TEST(TallBoxTest, HitsTheRowsWhereTheirLayoutsMeet) {
  TSideBySide Both(QSize(333, 1000));
  for (const TBidiCase& Case : kBidiCases) {
    Both.SetText(Case.Text);
    EXPECT_TRUE(Both.SameHits(4)) << Case.Name;
  }
}

// A paragraph longer than any stretch searched at once takes its direction from its first strong
// character, far before the rows on screen; text pasted before it moves it, and the rows of the
// paragraph before it that stand where it stood keep their own direction; and it takes its
// direction again after that character is deleted.
TEST(LongParagraphTest, TakesItsDirectionFromItsFirstStrongCharacter) {
  TSideBySide Both(QSize(333, 200));
  const QString Long = QStringLiteral("abc ") + Repeated(QStringLiteral("שלום עולם, "), 7000);
  Both.SetText(QStringLiteral("א\n") + Long + QStringLiteral("\nend"));
  const int End = 2 + int(Long.size());
  EXPECT_TRUE(Both.SameEverywhere(7, End - 300));
  Both.Place(0);
  const QString Pasted = Repeated(QStringLiteral("שלום "), 40);
  Both.Rich->textCursor().insertText(Pasted);
  Both.View->InsertText(Pasted);
  for (int Pos = 0; Pos < int(Pasted.size()) + 40; ++Pos) {
    Both.Place(Pos);
    ASSERT_TRUE(Both.Same()) << " at " << Pos << " after the paste";
  }
  Both.Place(int(Pasted.size()) + 2);
  for (int Key = 0; Key < 4; ++Key) Both.Key(Qt::Key_Delete);
  EXPECT_TRUE(Both.SameEverywhere(7, int(Pasted.size()) + End - 304));
}

INSTANTIATE_TEST_SUITE_P(LongLineView, BidiTest, ::testing::ValuesIn(kBidiCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder
