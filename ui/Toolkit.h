#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace Bincoder {

// The title of every message box: the program file's name, or "bincoder" where the platform
// gives none.
QString ApplicationTitle();

// A modal box with Text, one OK button and no icon, titled with the application title and centred
// on the screen. Returns when the user has closed it.
void ShowMessage(const QString& Text);

// The same box with an error icon, for a failure that ended an action.
void ShowError(const QString& Text);

// Call only inside a catch block: shows the error being handled in the error box.
void ShowCurrentError();

// Registers the windows' pictures and the font substitutes; the windows call it before they build.
void PrepareWindows();

// The window icon, 16 x 16 and 32 x 32 pixels: the program's icon, as the desktop shows it.
QIcon WindowIcon();

// Maps the designed font "MS Sans Serif", which Linux lacks, to a sans serif of similar widths
// (Arial's metrics) where one is installed; otherwise the default sans serif stands in.
void UseSubstituteFonts();

// Frame moved just enough to lie inside Area; a frame larger than Area is cut to its size.
QRect FitIntoArea(const QRect& Frame, const QRect& Area);

// Puts a top-level window's frame at its designed place, moved to fit the screen's available
// area. The frame's size is known only once the window manager has framed the window, so the
// placement is made again when the frame first shows up. FrameSize, when given, is the size of
// the window frame included; otherwise the window keeps its client size.
class TDesignedPlace : public QObject {
 public:
  TDesignedPlace(QWidget& Window, QPoint TopLeft, QSize FrameSize = {});

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Place();

  QWidget& Window;
  QPoint TopLeft;
  QSize FrameSize;
  bool Framed = false;
};

// Qt mirrors what its layouts place in a right-to-left language, not a widget placed by hand.
// This keeps the children of Area, whose places are designed left to right, mirrored about Area's
// width while Area lays out right to left, and back at their designed places otherwise; Area keeps
// its size. Where Area is a scroll area's widget, the scroll area places it anew after a change.
class TMirroredPlaces : public QObject {
 public:
  explicit TMirroredPlaces(QWidget& Area);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Follow();

  QWidget& Area;
  bool Mirrored = false;
};

}  // namespace Bincoder
