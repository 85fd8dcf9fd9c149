#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

namespace Bincoder {

// The About window: a picture, a short description and the author's addresses. A tool window of
// fixed size with only a close box; closing it only hides it.
class TForm2 : public QWidget {
  Q_OBJECT

 public:
  // Builds the window from its design, hidden.
  explicit TForm2(QWidget* Parent = nullptr);
  ~TForm2() override;

 private:
  std::unique_ptr<Ui::TForm2> Ui;
};

}  // namespace Bincoder
