#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <vector>

#include "ui/longline/LongLineView.h"

namespace Bincoder {
namespace {

// A stretch of the preedit in a format of the input method's.
struct TPreeditFormat {
  int Start;
  int Length;
  QTextCharFormat::UnderlineStyle Underline = QTextCharFormat::NoUnderline;
  QColor UnderlineColour = {};
  QColor Background = {};
  QColor Foreground = {};
};

struct TComposedCase {
  const char* Name;
  QString Text;
  // The caret, or with AtSecondRow the start of the text's second row, where it wraps.
  int Caret;
  QString Preedit;
  int Cursor;
  std::vector<TPreeditFormat> Formats;
  bool AtSecondRow = false;
};

void PrintTo(const TComposedCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// The view and a QTextEdit of the same font and size, each a window of its own, given the same
// input method events: the composed text must stand, look and be told to the input method as the
// rich box's.
class ComposedRowsTest : public ::testing::TestWithParam<TComposedCase> {
 protected:
  void SetUp() override {
    // A steady cursor, so that both pictures show it.
    QApplication::setCursorFlashTime(0);
    QFont Font = View.font();
    Font.setKerning(false);
    for (QAbstractScrollArea* Box :
         {static_cast<QAbstractScrollArea*>(&Rich), static_cast<QAbstractScrollArea*>(&View)}) {
      Box->setFont(Font);
      Box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      Box->resize(420, 160);
      Box->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Box));
    }
    ASSERT_EQ(View.viewport()->size(), Rich.viewport()->size());
  }
  void TearDown() override { QApplication::setCursorFlashTime(Flash); }

  void Compose(const TComposedCase& Case) {
    View.SetPlainText(Case.Text);
    const std::ptrdiff_t Caret = Case.AtSecondRow ? View.RowSpan(1).first : Case.Caret;
    View.SetSelection(Caret, 0);
    Rich.setPlainText(Case.Text);
    QTextCursor Cursor = Rich.textCursor();
    Cursor.setPosition(int(Caret));
    Rich.setTextCursor(Cursor);
    QList<QInputMethodEvent::Attribute> Attributes{
        {QInputMethodEvent::Cursor, Case.Cursor, 1, QVariant()}};
    for (const TPreeditFormat& Stretch : Case.Formats) {
      QTextCharFormat Format;
      Format.setUnderlineStyle(Stretch.Underline);
      if (Stretch.UnderlineColour.isValid()) Format.setUnderlineColor(Stretch.UnderlineColour);
      if (Stretch.Background.isValid()) Format.setBackground(Stretch.Background);
      if (Stretch.Foreground.isValid()) Format.setForeground(Stretch.Foreground);
      Attributes.append({QInputMethodEvent::TextFormat, Stretch.Start, Stretch.Length, Format});
    }
    for (QWidget* Box : {static_cast<QWidget*>(&Rich), static_cast<QWidget*>(&View)}) {
      // Focused, as the caret is drawn only then; the two windows cannot both be active.
      QFocusEvent In(QEvent::FocusIn, Qt::OtherFocusReason);
      QApplication::sendEvent(Box, &In);
      QInputMethodEvent Event(Case.Preedit, Attributes);
      QApplication::sendEvent(Box, &Event);
    }
  }

  // The first pixel where the two pictures differ, or success.
  static ::testing::AssertionResult SamePicture(const QImage& Got, const QImage& Want) {
    for (int Y = 0; Y < Want.height(); ++Y) {
      for (int X = 0; X < Want.width(); ++X) {
        if (Got.pixel(X, Y) != Want.pixel(X, Y)) {
          return ::testing::AssertionFailure()
                 << "at " << X << "," << Y << " the view has " << std::hex << Got.pixel(X, Y)
                 << " where the rich box has " << Want.pixel(X, Y);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  QTextEdit Rich;
  TLongLineView View;
  const int Flash = QApplication::cursorFlashTime();
};

TEST_P(ComposedRowsTest, StandAndLookAsTheRichBoxs) {
  const TComposedCase& Case = GetParam();
  ASSERT_NO_FATAL_FAILURE(Compose(Case));
  EXPECT_EQ(View.PlainText(), Case.Text) << "the preedit is not in the text";
  const QRect Want = Rich.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QRect Got = static_cast<QWidget&>(View).inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_EQ(Got, Want) << "the cursor rectangle told to the input method";
  // The text, the preedit in its formats, the rows it moves and its cursor.
  EXPECT_TRUE(SamePicture(View.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                          Rich.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32)));
}

const QString Zh = QString::fromUtf8("\u0436");
const QString Words = QStringLiteral(
    "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
    "labore et dolore magna aliqua ut enim ad minim veniam quis nostrud exercitation");
const TComposedCase ComposedCases[] = {
    // A tab stands at the rich box's tab stop, not as four blanks.
    {"AfterATab", "ab\tcd", 3, Zh + Zh, 1, {}},
    {"WithATabInIt", "abcd efgh", 2, Zh + "\t" + Zh, 3, {}},
    // Right to left: the preedit and its cursor in visual order, the row to the right edge.
    {"InHebrew", QString::fromUtf8("שלום עולם"), 4, QString::fromUtf8("אבג"), 1, {}},
    {"InArabic", QString::fromUtf8("مرحبا بالعالم"), 5, QString::fromUtf8("سلم"), 2, {}},
    // The paragraph's first strong character is in the preedit: its direction stays that of
    // the text, as the rich box takes it from the text alone.
    {"HebrewIntoDigits", "123 456", 3, QString::fromUtf8("אבג"), 3, {}},
    // A mark that joins the letter before the caret, the cursor between the two marks.
    {"CombiningMarks", "cafe bar", 4, QString::fromUtf8("\u0301\u0323x"), 1, {}},
    // The preedit pushes words onto the next row, and those rows' words further on.
    {"WrapsOntoTheNextRow", Words, 12, QString(40, QChar(0x436)), 30, {}},
    // At a row's end the preedit and the word after it fit on the row before.
    {"AtARowEnd", Words, 0, Zh + " ", 2, {}, true},
    // A digit string's rows all move by the preedit.
    {"InADigitString", QString(400, '1'), 70, Zh + Zh + Zh, 3, {}},
    {"UnderlineStyles",
     "abc def",
     4,
     Zh + Zh + Zh + Zh + Zh + Zh,
     2,
     {{0, 2, QTextCharFormat::WaveUnderline, QColor(255, 0, 0)},
      {2, 2, QTextCharFormat::DashUnderline},
      {4, 2, QTextCharFormat::SpellCheckUnderline, QColor(0, 0, 255)}}},
    {"BackgroundAndForeground",
     "abc def",
     4,
     Zh + Zh + Zh + Zh,
     4,
     {{0, 4, QTextCharFormat::SingleUnderline},
      {1, 2, QTextCharFormat::NoUnderline, QColor(), QColor(0, 0, 160), QColor(255, 255, 255)}}},
    // Formats that overlap, given out of order: by their start, the later over the earlier.
    {"OverlappingFormatsOutOfOrder",
     "abc def",
     4,
     Zh + Zh + Zh + Zh,
     1,
     {{2, 2, QTextCharFormat::NoUnderline, QColor(), QColor(160, 0, 0)},
      {0, 4, QTextCharFormat::NoUnderline, QColor(), QColor(0, 0, 160)}}},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, ComposedRowsTest, testing::ValuesIn(ComposedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder
