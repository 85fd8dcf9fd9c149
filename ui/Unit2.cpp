#include "ui/Unit2.h"

#include <QLabel>

#include "Version.h"
#include "ui/Toolkit.h"
#include "ui_Unit2.h"

namespace Bincoder {

namespace {

constexpr QPoint DesignedPlace(244, 244);
constexpr QSize ClientSize(378, 181);

// A label keeps its left and top edges and takes the size of its text: a wrapped label its
// width's worth of lines, any other label its one line. Where the font that stands in for the
// designed one is wider, a one-line label that would run past the window's right edge gets a
// smaller font, so that all of its text shows.
void FitToText(QLabel& Label, int RightEdge) {
  if (Label.wordWrap()) {
    Label.resize(Label.width(), Label.heightForWidth(Label.width()));
    return;
  }
  QFont Font = Label.font();
  while (Label.x() + Label.sizeHint().width() > RightEdge && Font.pointSizeF() > 6) {
    Font.setPointSizeF(Font.pointSizeF() - 0.5);
    Label.setFont(Font);
  }
  Label.resize(Label.sizeHint());
}

}  // namespace

TForm2::TForm2(QWidget* Parent) : QWidget(Parent), Ui(std::make_unique<Ui::TForm2>()) {
  PrepareWindows();
  Ui->setupUi(this);
  setWindowTitle(QStringLiteral("About -version ") + QLatin1String(Version));
  setWindowIcon(WindowIcon());
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(ClientSize);
  // Only the main window's closing ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  for (QLabel* Label : {Ui->Label1, Ui->Label2, Ui->Label3, Ui->Label4, Ui->Label5}) {
    FitToText(*Label, ClientSize.width());
  }
  new TMirroredPlaces(*this);
  new TDesignedPlace(*this, DesignedPlace);
}

TForm2::~TForm2() = default;

}  // namespace Bincoder
