/*
 * Drives the program's two windows together and checks the About window, Form2, for its fixed look
 * and for how it opens, closes and shares the screen with Form1. The behaviour tests open it by a
 * simulated click on Form1's button, then wait until the window system has exposed it before they
 * look at it. The layout tests read its widgets without showing it. Widgets are found by object
 * name, so renaming one in the windows breaks these tests even when nothing visible changes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "WindowTest.h"
#include "ui/TextBox.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace Bincoder {
namespace {

class Form2Test : public Test::TWindowTest<> {
 protected:
  void ClickAbout() { QTest::mouseClick(Form1.findChild<QPushButton*>("Button1"), Qt::LeftButton); }
  QLabel& Label(const char* Name) { return *Form2.findChild<QLabel*>(Name); }
  // Counts over the whole application, not just the fixture's Form2, so a second About window
  // created by a click would be found too.
  int VisibleAboutWindows() {
    int Count = 0;
    for (QWidget* Window : QApplication::topLevelWidgets()) {
      if (Window->isVisible() && qobject_cast<TForm2*>(Window) != nullptr) ++Count;
    }
    return Count;
  }
};

TEST_F(Form2Test, IsAFixedToolWindowWithOnlyACloseBox) {
  EXPECT_EQ(Form2.windowTitle(), "About -version 1.1");
  EXPECT_EQ(Form2.size(), QSize(378, 181));
  EXPECT_EQ(Form2.minimumSize(), Form2.maximumSize()) << "it cannot be resized";
  const Qt::WindowFlags Flags = Form2.windowFlags();
  // Qt::Tool shares bits with Qt::Dialog and Qt::Popup, so the masked type is compared as a whole;
  // testing for a bit would accept those as well.
  EXPECT_EQ(Flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(Form2.testAttribute(Qt::WA_QuitOnClose)) << "only the main window ends the program";
}

struct TLabelCase {
  const char* Name;
  QPoint TopLeft;
  QString Text;
};

class AboutLabelTest : public Form2Test, public testing::WithParamInterface<TLabelCase> {};

TEST_P(AboutLabelTest, StandsAtItsPlaceAndShowsAllOfItsText) {
  QLabel& Shown = Label(GetParam().Name);
  EXPECT_EQ(Shown.pos(), GetParam().TopLeft);
  EXPECT_EQ(Shown.text(), GetParam().Text);
  EXPECT_EQ(Shown.textFormat(), Qt::PlainText) << "the addresses open nothing";
  // A wrapped label is as tall as its own width demands, so only its height is really tested; an
  // unwrapped one must match its size hint both ways.
  const QSize Needed = Shown.wordWrap() ? QSize(Shown.width(), Shown.heightForWidth(Shown.width()))
                                        : Shown.sizeHint();
  EXPECT_EQ(Shown.size(), Needed);
  EXPECT_TRUE(QRect(QPoint(), Form2.size()).contains(Shown.geometry())) << "inside the window";
}

// Each name serves as the lookup key and as the test's name, so it must be unique and
// alphanumeric. Label4 at (264, 152) has 114 by 29 pixels left in the 378 by 181 window.
const TLabelCase LabelCases[] = {
    {"Label1",
     {120, 24},
     "This tool encode your text data to binary code,  and decodes it. This program is "
     "absolutely free."},
    {"Label2", {120, 64}, "If you have some troubles with using it, please, let me know."},
    {"Label3", {120, 128}, "www.bincoder.example.org"},
    {"Label4", {264, 152}, "With best regards!"},
    {"Label5", {120, 104}, "author@example.org"},
};

INSTANTIATE_TEST_SUITE_P(Form2, AboutLabelTest, testing::ValuesIn(LabelCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Form2Test, ShowsItsPictureScaledIntoItsSquare) {
  QLabel& Image1 = Label("Image1");
  EXPECT_EQ(Image1.geometry(), QRect(16, 24, 65, 65));
  EXPECT_EQ(Image1.pixmap().size(), QSize(99, 99));
  EXPECT_TRUE(Image1.hasScaledContents());
  EXPECT_TRUE(Label("Label3").font().bold());
}

// The icons that install for the desktop's menu and dock, in the two sizes of the window icon.
TEST_F(Form2Test, BothWindowsCarryTheInstalledIconInItsSmallAndLargeSize) {
  for (const QWidget* Window : {static_cast<QWidget*>(&Form1), static_cast<QWidget*>(&Form2)}) {
    const QIcon Icon = Window->windowIcon();
    for (const int Size : {16, 32}) {
      SCOPED_TRACE(Window->objectName().toStdString() + " at " + std::to_string(Size));
      // Checked first because pixmap() may scale a larger image down, which would hide a missing
      // size.
      ASSERT_TRUE(Icon.availableSizes().contains(QSize(Size, Size)));
      const QImage Installed(QStringLiteral(BINCODER_ICONS "/Bincoder-%1.png").arg(Size));
      ASSERT_FALSE(Installed.isNull());
      EXPECT_EQ(Installed.colorCount(), 16) << "a window icon of 16 colours";
      // Images of different formats never compare equal, and the installed one is indexed, so both
      // are converted first.
      EXPECT_EQ(Icon.pixmap(Size).toImage().convertToFormat(QImage::Format_ARGB32),
                Installed.convertToFormat(QImage::Format_ARGB32));
    }
  }
}

TEST_F(Form2Test, AboutShowsOneWindowInFront) {
  EXPECT_FALSE(Form2.isVisible());
  ClickAbout();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2));
  ClickAbout();
  EXPECT_EQ(VisibleAboutWindows(), 1);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&Form2));
}

TEST_F(Form2Test, ClosingHidesItAndAboutShowsItAgainWhereItWas) {
  ClickAbout();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2));
  Form2.move(300, 310);
  // Read back rather than taken as (300, 310), since a window manager may adjust a requested
  // position.
  const QPoint Left = Form2.pos();
  EXPECT_TRUE(Form2.close());
  EXPECT_FALSE(Form2.isVisible());
  ClickAbout();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2));
  EXPECT_EQ(Form2.pos(), Left);
  EXPECT_EQ(VisibleAboutWindows(), 1);
}

TEST_F(Form2Test, TheMainWindowWorksBesideIt) {
  ClickAbout();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2));
  auto& Edit1 = *Form1.findChild<QTextEdit*>("Edit1");
  Edit1.setPlainText(QStringLiteral("А"));
  QTest::mouseClick(Form1.findChild<QPushButton*>("Encode"), Qt::LeftButton);
  // "А" has the code "10", so this text shows that the click reached Form1 and About does not
  // block it.
  EXPECT_EQ(BoxText(*Edit1.document()), "10");
  EXPECT_TRUE(Form2.isVisible());
}

}  // namespace
}  // namespace Bincoder
