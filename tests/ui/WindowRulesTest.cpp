// How the windows behave as a desktop user expects: the start-up message, scroll bars exactly at
// the controls' extent, Return on a button, the order of the Decode message and its selection, a
// selection shown only while the box has the focus, and About after its window was minimised.

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "WindowTest.h"
#include "codetable/CodeTable.h"
#include "ui/TextBox.h"
#include "ui/Toolkit.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace Bincoder {
namespace {

using Test::TBoxCloser;

// A line long enough for the long-line view.
constexpr qsizetype LongLine = TBox::LongLine + 5000;

class WindowRulesTest : public Test::TWindowTest<> {
 protected:
  // Puts Content in the box, in the view that its lines need.
  void Put(const QString& Content) {
    Box().Replace(Content.toStdU16String());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
    ASSERT_EQ(Box().IsLong(), Content.size() > TBox::LongLine);
  }
  qsizetype SelectionLength() { return Box().Selection().second; }
};

class BothViewsRulesTest : public WindowRulesTest, public testing::WithParamInterface<bool> {
 protected:
  // Before the text a long line in the long form, nothing in the short one.
  QString Lead() const { return GetParam() ? QString(LongLine, u'0') : QString(); }
};

std::string ViewName(const testing::TestParamInfo<bool>& Info) {
  return Info.param ? "LongLine" : "Short";
}

TEST(StartUpTest, AnEmptyRankingShowsTheMessageOnceAndStartUpGoesOn) {
  static const TCodeTable Empty({});
  int WindowsShown = -1;
  TBoxCloser Closer(
      [&] {
        WindowsShown = 0;
        for (const QWidget* Window : QApplication::topLevelWidgets()) {
          if (Window->isVisible() && qobject_cast<const TForm1*>(Window) != nullptr) ++WindowsShown;
        }
      },
      true);
  TForm1 Form1([]() -> const TCodeTable& { return Empty; });
  EXPECT_EQ(Closer.Count(), 1);
  EXPECT_EQ(Closer.Seen().Text, "there is no item in our list");
  EXPECT_EQ(Closer.Seen().Icon, QMessageBox::NoIcon);
  EXPECT_EQ(Closer.Seen().Title, ApplicationTitle());
  EXPECT_EQ(WindowsShown, 0) << "the message comes while the window is being created";

  // The window works on, with a table that codes nothing.
  Form1.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form1));
  auto& Edit1 = *Form1.findChild<QTextEdit*>("Edit1");
  Edit1.setPlainText(QStringLiteral("Еа"));
  QTest::mouseClick(Form1.findChild<QPushButton*>("Encode"), Qt::LeftButton);
  EXPECT_EQ(BoxText(*Edit1.document()), "");
  EXPECT_EQ(Closer.Count(), 1);
}

struct TScrollCase {
  const char* Name;
  QSize Client;
  bool Horizontal;
  bool Vertical;
};

class ScrollBarTest : public WindowRulesTest, public testing::WithParamInterface<TScrollCase> {};

// The controls reach 595 x 497: from there on no scroll bar, one pixel less in a direction and
// that direction's bar.
TEST_P(ScrollBarTest, ShowOnlyWhereTheControlsDoNotFit) {
  const TScrollCase& Case = GetParam();
  Form1.resize(Case.Client);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form1.size() == Case.Client; }));
  const auto& Scroll = *Form1.findChild<QScrollArea*>();
  const QScrollBar& Bar =
      Case.Vertical ? *Scroll.verticalScrollBar() : *Scroll.horizontalScrollBar();
  if (Case.Horizontal || Case.Vertical) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar.isVisible(); }));
  } else {
    // The ranges follow the resize at once; the bars show a moment later.
    EXPECT_EQ(Scroll.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(Scroll.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(Scroll.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Scroll.verticalScrollBar()->isVisible());
  }
}

void PrintTo(const TScrollCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const TScrollCase ScrollCases[] = {
    {"DesignedSize", {610, 536}, false, false},
    {"ControlsExtent", {595, 497}, false, false},
    {"OneNarrower", {594, 497}, true, false},
    {"OneLower", {595, 496}, false, true},
};

INSTANTIATE_TEST_SUITE_P(Form1, ScrollBarTest, testing::ValuesIn(ScrollCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TReturnCase {
  const char* Name;
  const char* Button;
  Qt::Key Key;
};

void PrintTo(const TReturnCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class ReturnTest : public WindowRulesTest, public testing::WithParamInterface<TReturnCase> {};

TEST_P(ReturnTest, PressesTheFocusedButtonAsSpaceDoes) {
  QPushButton& Focused = Button(GetParam().Button);
  Focused.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Focused.hasFocus(); }));
  const QSignalSpy Clicked(&Focused, &QPushButton::clicked);
  QTest::keyClick(&Focused, GetParam().Key);
  EXPECT_EQ(Clicked.count(), 1);
}

const TReturnCase ReturnCases[] = {
    {"ReturnOnEncode", "Encode", Qt::Key_Return}, {"ReturnOnDecode", "Decode", Qt::Key_Return},
    {"ReturnOnAbout", "Button1", Qt::Key_Return}, {"KeypadEnterOnEncode", "Encode", Qt::Key_Enter},
    {"SpaceOnEncode", "Encode", Qt::Key_Space},
};

INSTANTIATE_TEST_SUITE_P(Form1, ReturnTest, testing::ValuesIn(ReturnCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(BothViewsRulesTest, ReturnInTheBoxStartsANewLineAndPressesNoButton) {
  Put(Lead() + "ab");
  QWidget& Shown = Box().Shown();
  Shown.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown.hasFocus(); }));
  const QSignalSpy Encoded(&Button("Encode"), &QPushButton::clicked);
  Box().Select(Lead().size() + 1, 0);
  QTest::keyClick(&Shown, Qt::Key_Return);
  EXPECT_EQ(ToQString(Box().Text()), Lead() + "a\r\nb");
  EXPECT_EQ(Encoded.count(), 0);
}

TEST_P(BothViewsRulesTest, DecodeShowsTheMessageBeforeItSelects) {
  Put(Lead() + "01x0");
  qsizetype SelectedWhileShown = -1;
  TBoxCloser Closer([&] { SelectedWhileShown = SelectionLength(); });
  QTest::mouseClick(&Button("Decode"), Qt::LeftButton);
  ASSERT_TRUE(Closer.Seen().Shown);
  EXPECT_EQ(SelectedWhileShown, 0) << "nothing is selected while the message is up";
  EXPECT_EQ(SelectionLength(), 1) << "the wrong symbol is selected once it is closed";
}

// Pixels of the colour that the box draws a selection in while it has the focus.
int HighlightedPixels(QWidget& Shown) {
  const QColor Highlight = Shown.palette().color(QPalette::Active, QPalette::Highlight);
  const QImage Picture = Shown.grab().toImage();
  int Count = 0;
  for (int Y = 0; Y < Picture.height(); ++Y) {
    for (int X = 0; X < Picture.width(); ++X) {
      if (Picture.pixelColor(X, Y).rgb() == Highlight.rgb()) ++Count;
    }
  }
  return Count;
}

TEST_P(BothViewsRulesTest, TheSelectionShowsOnlyWhileTheBoxHasTheFocus) {
  Put(Lead() + QString(200, u'x'));
  Box().Select(0, Lead().size() + 200);
  QWidget& Shown = Box().Shown();
  Button("Decode").setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Shown.hasFocus(); }));
  EXPECT_EQ(HighlightedPixels(Shown), 0);
  Shown.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown.hasFocus(); }));
  EXPECT_GT(HighlightedPixels(Shown), 1000);
}

INSTANTIATE_TEST_SUITE_P(Form1, BothViewsRulesTest, testing::Bool(), ViewName);

TEST_F(WindowRulesTest, AboutBringsAMinimisedAboutWindowBackInItsNormalState) {
  QPushButton& About = Button("Button1");
  QTest::mouseClick(&About, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2));
  Form2.showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form2.isMinimized(); }));
  QTest::mouseClick(&About, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Form2.isMinimized(); }));
  EXPECT_EQ(Form2.windowState(), Qt::WindowNoState);
  EXPECT_TRUE(Form2.isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(&Form2));
}

// On any screen, one smaller than the windows included: both lie inside its available area, and
// the main window's scroll bars reach the far corner of its controls.
TEST_F(WindowRulesTest, BothWindowsStayOnTheScreenWithEveryControlInReach) {
  const QRect Area = Form1.screen()->availableGeometry();
  EXPECT_TRUE(Area.contains(Form1.frameGeometry()));
  QTest::mouseClick(&Button("Button1"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2));
  EXPECT_TRUE(Area.contains(Form2.frameGeometry()));

  auto& Scroll = *Form1.findChild<QScrollArea*>();
  Scroll.horizontalScrollBar()->setValue(Scroll.horizontalScrollBar()->maximum());
  Scroll.verticalScrollBar()->setValue(Scroll.verticalScrollBar()->maximum());
  const QWidget& Viewport = *Scroll.viewport();
  const QPoint FarCorner =
      Scroll.widget()->mapFrom(&Viewport, QPoint(Viewport.width(), Viewport.height()));
  EXPECT_GE(FarCorner.x(), 595);
  EXPECT_GE(FarCorner.y(), 497);
}

}  // namespace
}  // namespace Bincoder
