// Makes the program's icon in the sizes that the window and the desktop show from its one picture.
// Usage: ScaleIcon PICTURE FOLDER SIZE...; writes FOLDER/Bincoder-SIZE.png for each SIZE. Sizes of
// 32 pixels and less keep 16 colours, as a window icon of that size has.

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int SmallSize = 32;
constexpr int SmallColours = 16;

// The image in its most frequent colours; fully transparent pixels count as one colour.
QImage WithFewColours(const QImage& Image, int Colours) {
  QHash<QRgb, int> Counts;
  for (int Y = 0; Y < Image.height(); ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
    for (int X = 0; X < Image.width(); ++X) ++Counts[qAlpha(Row[X]) == 0 ? 0 : Row[X]];
  }
  QList<QRgb> Table = Counts.keys();
  std::sort(Table.begin(), Table.end(),
            [&](QRgb A, QRgb B) { return Counts[A] != Counts[B] ? Counts[A] > Counts[B] : A < B; });
  if (Table.size() > Colours) Table.resize(Colours);
  return Image.convertToFormat(QImage::Format_Indexed8, Table, Qt::ThresholdDither);
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 4) {
    std::fprintf(stderr, "usage: ScaleIcon PICTURE FOLDER SIZE...\n");
    return 2;
  }
  const QImage Picture =
      QImage(QString::fromLocal8Bit(Argv[1])).convertToFormat(QImage::Format_ARGB32);
  if (Picture.isNull()) {
    std::fprintf(stderr, "ScaleIcon: cannot read %s\n", Argv[1]);
    return 1;
  }
  for (int Index = 3; Index < Argc; ++Index) {
    const int Size = QString::fromLocal8Bit(Argv[Index]).toInt();
    QImage Icon = Picture.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (Size <= SmallSize) Icon = WithFewColours(Icon, SmallColours);
    const QString Output =
        QStringLiteral("%1/Bincoder-%2.png").arg(QString::fromLocal8Bit(Argv[2])).arg(Size);
    if (Size <= 0 || !Icon.save(Output, "PNG")) {
      std::fprintf(stderr, "ScaleIcon: cannot write the icon of size %s\n", Argv[Index]);
      return 1;
    }
  }
  return 0;
}
