#include "ui/Toolkit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <new>

// The pictures live in a static library, whose resources are registered only when asked for.
static void RegisterResources() {
  Q_INIT_RESOURCE(Bincoder);
}

namespace Bincoder {

namespace {

void ShowBox(QMessageBox::Icon Icon, const QString& Text) {
  // No parent: the box is centred on the screen and blocks every window of the program.
  QMessageBox Box(Icon, ApplicationTitle(), Text, QMessageBox::Ok);
  Box.exec();
}

}  // namespace

QString ApplicationTitle() {
  const QString Name = QCoreApplication::applicationName();
  return Name.isEmpty() ? QStringLiteral("bincoder") : Name;
}

void ShowMessage(const QString& Text) {
  ShowBox(QMessageBox::NoIcon, Text);
}

void ShowError(const QString& Text) {
  ShowBox(QMessageBox::Critical, Text);
}

void ShowCurrentError() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    ShowError(QStringLiteral("Out of memory."));
  } catch (const std::exception& Error) {
    ShowError(QString::fromLocal8Bit(Error.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error."));
  }
}

void PrepareWindows() {
  static const bool Prepared = [] {
    RegisterResources();
    UseSubstituteFonts();
    return true;
  }();
  (void)Prepared;
}

QIcon WindowIcon() {
  QIcon Icon;
  for (const int Size : {16, 32}) {
    Icon.addFile(QStringLiteral(":/Bincoder/Bincoder-%1.png").arg(Size), QSize(Size, Size));
  }
  return Icon;
}

void UseSubstituteFonts() {
  // Names of installed families only: fontconfig's aliases (such as Arial) are not looked up
  // among substitutes.
  QFont::insertSubstitutions(
      QStringLiteral("MS Sans Serif"),
      {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
       QStringLiteral("Nimbus Sans L"), QStringLiteral("FreeSans")});
}

QRect FitIntoArea(const QRect& Frame, const QRect& Area) {
  const QSize Size = Frame.size().boundedTo(Area.size());
  const int Left = std::clamp(Frame.left(), Area.left(), Area.left() + Area.width() - Size.width());
  const int Top = std::clamp(Frame.top(), Area.top(), Area.top() + Area.height() - Size.height());
  return {QPoint(Left, Top), Size};
}

TDesignedPlace::TDesignedPlace(QWidget& Window, QPoint TopLeft, QSize FrameSize)
    : QObject(&Window), Window(Window), TopLeft(TopLeft), FrameSize(FrameSize) {
  Place();
  Window.installEventFilter(this);
}

bool TDesignedPlace::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &Window && !Framed && Event->type() == QEvent::Move &&
      Window.frameGeometry() != Window.geometry()) {
    // The window manager has put its frame around the window: place the frame itself.
    Framed = true;
    Place();
  }
  return QObject::eventFilter(Watched, Event);
}

void TDesignedPlace::Place() {
  const QRect Client = Window.geometry();
  const QRect Frame = Window.frameGeometry();
  const QSize Margins = Frame.size() - Client.size();
  const QSize Size = FrameSize.isValid() ? FrameSize : Client.size() + Margins;
  const QScreen* Screen = Window.screen();
  const QRect Fitted = Screen != nullptr ? FitIntoArea({TopLeft, Size}, Screen->availableGeometry())
                                         : QRect(TopLeft, Size);
  // move() places the frame, resize() sets the client area.
  Window.move(Fitted.topLeft());
  if (Fitted.size() != Client.size() + Margins) Window.resize(Fitted.size() - Margins);
}

TMirroredPlaces::TMirroredPlaces(QWidget& Area) : QObject(&Area), Area(Area) {
  Follow();
  Area.installEventFilter(this);
}

bool TMirroredPlaces::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &Area && Event->type() == QEvent::LayoutDirectionChange) Follow();
  return QObject::eventFilter(Watched, Event);
}

void TMirroredPlaces::Follow() {
  if (Area.isRightToLeft() == Mirrored) return;
  Mirrored = !Mirrored;
  for (QWidget* Child : Area.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    Child->move(Area.width() - Child->x() - Child->width(), Child->y());
  }
  // A scroll area aligns its widget anew on a resize, not on a change of direction.
  QWidget* Viewport = Area.parentWidget();
  auto* Scroll =
      Viewport != nullptr ? qobject_cast<QScrollArea*>(Viewport->parentWidget()) : nullptr;
  if (Scroll != nullptr && Scroll->widget() == &Area) {
    QCoreApplication::postEvent(Scroll, new QEvent(QEvent::LayoutRequest));
  }
}

}  // namespace Bincoder
