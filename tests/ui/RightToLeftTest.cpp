// A right-to-left language mirrors the windows: every control stands where the left-to-right
// design puts it, mirrored about the window's width, whether the direction is set before the
// window is built or changes while it shows; and back to left to right, exactly as designed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <map>
#include <string>

#include "WindowTest.h"
#include "ui/Box.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

// Readable places in test failures.
void PrintTo(const QRect& Place, std::ostream* Out) {
  *Out << Place.x() << ',' << Place.y() << ' ' << Place.width() << 'x' << Place.height();
}

namespace Bincoder {
namespace {

// Where each named control stands in Window's client area.
using TPlaces = std::map<std::string, QRect>;

QRect PlaceIn(const QWidget& Window, const QWidget& Control) {
  return {Control.mapTo(&Window, QPoint(0, 0)), Control.size()};
}

QRect MirroredAbout(const QRect& Place, int Width) {
  return {Width - Place.x() - Place.width(), Place.y(), Place.width(), Place.height()};
}

TPlaces MirroredAbout(const TPlaces& Places, int Width) {
  TPlaces Mirrored;
  for (const auto& [Name, Place] : Places) Mirrored[Name] = MirroredAbout(Place, Width);
  return Mirrored;
}

// The application's direction for the test's length; left to right again at its end.
class TDirection {
 public:
  ~TDirection() { QApplication::setLayoutDirection(Qt::LeftToRight); }
  void Set(Qt::LayoutDirection Direction) { QApplication::setLayoutDirection(Direction); }
};

// A main window, shown at its designed size or resized, holding a short text or a long line.
class TShownForm1 {
 public:
  TShownForm1(QSize Client, bool LongLine) {
    Form1.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form1));
    if (Client.isValid()) {
      Form1.resize(Client);
      EXPECT_TRUE(QTest::qWaitFor([&] { return Form1.size() == Client; }));
    }
    Box().Replace(QString(LongLine ? TBox::LongLine + 100 : 10, u'0').toStdU16String());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
    EXPECT_EQ(Box().IsLong(), LongLine);
  }

  TPlaces Places() {
    // Wait until the scroll area has placed its widget after the last change.
    QApplication::processEvents();
    TPlaces Places{{"Box", PlaceIn(Form1, Box().Shown())}};
    for (const char* Name : {"Encode", "Decode", "Button1"}) {
      Places[Name] = PlaceIn(Form1, *Form1.findChild<QWidget*>(Name));
    }
    return Places;
  }
  int Width() const { return Form1.width(); }

 private:
  TBox& Box() { return *Form1.findChild<TBox*>(); }

  TForm1 Form1;
};

struct TMirrorCase {
  const char* Name;
  QSize Client;  // invalid: the designed size
  bool LongLine;
};

class RightToLeftTest : public testing::TestWithParam<TMirrorCase> {
 protected:
  TDirection Direction;
};

TEST_P(RightToLeftTest, MirrorsEveryControlAboutTheWindowsWidth) {
  const TMirrorCase& Case = GetParam();
  Direction.Set(Qt::LeftToRight);
  TShownForm1 Designed(Case.Client, Case.LongLine);
  const TPlaces LeftToRight = Designed.Places();

  Direction.Set(Qt::RightToLeft);
  EXPECT_EQ(Designed.Places(), MirroredAbout(LeftToRight, Designed.Width()))
      << "after a change of direction while the window shows";
  TShownForm1 BuiltRightToLeft(Case.Client, Case.LongLine);
  ASSERT_EQ(BuiltRightToLeft.Width(), Designed.Width());
  EXPECT_EQ(BuiltRightToLeft.Places(), MirroredAbout(LeftToRight, Designed.Width()))
      << "in a window built right to left";

  Direction.Set(Qt::LeftToRight);
  EXPECT_EQ(Designed.Places(), LeftToRight) << "back to left to right";
  EXPECT_EQ(BuiltRightToLeft.Places(), LeftToRight) << "built right to left, then left to right";
}

void PrintTo(const TMirrorCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// Wider than the design, the room to spare goes to the left; narrower and lower, both scroll
// bars show, the vertical one on the left.
const TMirrorCase MirrorCases[] = {
    {"DesignedSize", {}, false},
    {"Wider", {900, 600}, false},
    {"SmallerThanTheControls", {400, 300}, false},
    {"LongLineView", {}, true},
};

INSTANTIATE_TEST_SUITE_P(Form1, RightToLeftTest, testing::ValuesIn(MirrorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(AboutRightToLeftTest, MirrorsThePictureAndTheLabelsAboutTheWindowsWidth) {
  TDirection Direction;
  const auto PlacesOf = [](TForm2& Form2) {
    TPlaces Places;
    for (const QLabel* Label : Form2.findChildren<QLabel*>()) {
      Places[Label->objectName().toStdString()] = PlaceIn(Form2, *Label);
    }
    return Places;
  };
  TForm2 Designed;
  const TPlaces LeftToRight = PlacesOf(Designed);
  ASSERT_EQ(LeftToRight.size(), 6U);
  Direction.Set(Qt::RightToLeft);
  TForm2 BuiltRightToLeft;
  EXPECT_EQ(PlacesOf(Designed), MirroredAbout(LeftToRight, Designed.width()));
  EXPECT_EQ(PlacesOf(BuiltRightToLeft), MirroredAbout(LeftToRight, Designed.width()));
}

}  // namespace
}  // namespace Bincoder
