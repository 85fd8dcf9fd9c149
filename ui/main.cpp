#include "ui/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char* argv[]) {
  Bincoder::TApplication Application(argc, argv);
  // Ties the windows to the desktop entry, whose icon is the program icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Bincoder"));
  Bincoder::TForm1 Form1;
  Bincoder::TForm2 Form2;
  Form1.SetAboutForm(&Form2);
  Form1.show();
  return QApplication::exec();
}
