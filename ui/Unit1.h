#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class TForm1;
}

namespace Bincoder {

class TCodeTable;
struct TMachine;
class TEncoder;
class TForm2;
class TBox;

// The main window: the text box Edit1 and the buttons Encode, Decode and About (Button1).
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The title that shows as an empty title bar. Qt puts the application's name in place of an
  // empty title, so the title is one zero width space instead.
  static const QString BlankTitle;

  // Where FormCreate takes the code table from.
  using TTableSource = std::function<const TCodeTable&()>;

  // Builds the window from its design, then runs FormCreate with the built-in code table. The
  // window stays hidden.
  explicit TForm1(QWidget* Parent = nullptr);
  // The same with the code table that TableSource gives.
  explicit TForm1(TTableSource TableSource, QWidget* Parent = nullptr);
  ~TForm1() override;

  // How Encode and Decode use the machine: one thread, as the filter, and no room prepared on
  // every core, up to the sizes where the other cores save more than they cost.
  static const TMachine& ActionMachine();

  // The window that About shows; none until it is set.
  void SetAboutForm(TForm2* Form) { Form2 = Form; }

 public slots:
  void FormCreate();
  void EncodeClick();
  void DecodeClick();
  void Button1Click();

 protected:
  // Runs Action; a failure that escapes it is shown in an error box, and the box's text and undo
  // history stay as they were.
  void Guarded(const std::function<void()>& Action);

 private:
  const TCodeTable& CodeTable();
  const TEncoder& Coder();

  std::unique_ptr<Ui::TForm1> Ui;
  TTableSource TableSource;
  // Set by FormCreate; until then, and where it fails, an empty table codes nothing.
  const TCodeTable* Table = nullptr;
  std::unique_ptr<TEncoder> Encoder;
  // Edit1, with the long-line view that takes its place while a line is too long for it.
  TBox* Box = nullptr;
  TForm2* Form2 = nullptr;
};

}  // namespace Bincoder
