// Pastes and drops of another program's data into both views of the real window's box: data
// without text changes neither the text nor its history, text goes in as Qt's box decodes it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <functional>
#include <ostream>
#include <string>

#include "WindowTest.h"
#include "ui/Box.h"
#include "ui/longline/text/Document.h"

namespace Bincoder {
namespace {

struct TOfferCase {
  const char* Name;
  std::function<void(QMimeData&)> Fill;
  // What goes in; nothing for data without text.
  QString Pasted;
};

void PrintTo(const TOfferCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

enum class TView { Rich, Long };
enum class TRoute { Paste, Drop };

using TPasteParam = std::tuple<TOfferCase, TView, TRoute>;

const TOfferCase OfferCases[] = {
    // As X gives it when no one owns the selection, or the owner is gone or does not answer.
    {"NoFormats", [](QMimeData&) {}, ""},
    {"ImageOnly", [](QMimeData& Data) { Data.setData("image/png", "\x89PNG\r\n\x1a\n"); }, ""},
    // Qt's own box would paste the URIs as text.
    {"UriListOnly", [](QMimeData& Data) { Data.setUrls({QUrl("file:///tmp/a.txt")}); }, ""},
    {"EmptyText", [](QMimeData& Data) { Data.setText(""); }, ""},
    {"Latin1Charset",
     [](QMimeData& Data) { Data.setData("text/plain;charset=iso-8859-1", "caf\xe9"); }, ""},
    {"Utf16Charset",
     [](QMimeData& Data) { Data.setData("text/plain;charset=utf-16", QByteArray("h\0i\0", 4)); },
     ""},
    {"InvalidUtf8",
     [](QMimeData& Data) {
       Data.setData("text/plain",
                    "a\xff\xfe"
                    "b");
     },
     QStringLiteral("a\uFFFD\uFFFDb")},
    {"Utf8CharsetAlone",
     [](QMimeData& Data) { Data.setData("text/plain;charset=utf-8", "\xd0\xb6\xd0\xb6"); },
     QStringLiteral("жж")},
    {"TextBesideUris",
     [](QMimeData& Data) {
       Data.setUrls({QUrl("file:///tmp/a.txt")});
       Data.setText("t");
     },
     "t"},
    {"HtmlAlone", [](QMimeData& Data) { Data.setHtml("<b>x</b>y"); }, "xy"},
    {"MarkdownFirst", [](QMimeData& Data) { Data.setData("text/markdown", "**m**"); }, "m"},
};

class PasteTest : public Test::TWindowTest<>, public testing::WithParamInterface<TPasteParam> {
 protected:
  const TOfferCase& Case() const { return std::get<0>(GetParam()); }
  bool Long() const { return std::get<1>(GetParam()) == TView::Long; }
  bool Drops() const { return std::get<2>(GetParam()) == TRoute::Drop; }

  QString Text() { return ToQString(Box().Text()); }
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  }

  void Drop(QMimeData& Data) {
    QWidget* Port = Long() ? Box().Long().viewport() : Edit1().viewport();
    // The first character's place: the start of the text in either view.
    const QPoint Start(1, 1);
    QDragEnterEvent Enter(Start, Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Enter);
    QDragMoveEvent Move(Start, Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Move);
    QDropEvent Dropped(Start, Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Dropped);
  }
};

TEST_P(PasteTest, DataWithoutTextChangesNothingAndTextGoesIn) {
  // One undo step of text in the view under test, the caret at its end for a paste.
  const std::string Before = Long() ? "abc" + std::string(TBox::LongLine, '1') : "abc";
  Box().Replace(Before);
  ASSERT_EQ(Box().IsLong(), Long());
  QWidget& Shown = Box().Shown();
  Shown.setFocus();
  if (Drops()) {
    QMimeData Data;
    Case().Fill(Data);
    Drop(Data);
  } else {
    Box().Select(std::ptrdiff_t(Before.size()), 0);
    auto* Data = new QMimeData;
    Case().Fill(*Data);
    QGuiApplication::clipboard()->setMimeData(Data);
    QTest::keyClick(&Shown, Qt::Key_V, Qt::ControlModifier);
  }
  Settle();
  const QString Old = QString::fromStdString(Before);
  EXPECT_EQ(Text(), Drops() ? Case().Pasted + Old : Old + Case().Pasted);
  EXPECT_EQ(Box().IsLong(), Long());
  // The history: the paste is one step where it brought text, none where it did not.
  if (!Case().Pasted.isEmpty()) {
    Box().Undo();
    Settle();
    EXPECT_EQ(Text(), Old);
  }
  Box().Undo();
  Settle();
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(Box().CanUndo());
}

INSTANTIATE_TEST_SUITE_P(Box, PasteTest,
                         testing::Combine(testing::ValuesIn(OfferCases),
                                          testing::Values(TView::Rich, TView::Long),
                                          testing::Values(TRoute::Paste, TRoute::Drop)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) == TView::Long ? "IntoLongLineView"
                                                                          : "IntoRichBox") +
                                  (std::get<2>(Info.param) == TRoute::Drop ? "Dropped" : "Pasted");
                         });

// Data whose owner goes after the first look at its formats, as under X the list comes back
// empty once the owner has exited; its text is still there to be read, as Qt holds it.
class TVanishingData : public QMimeData {
 public:
  QStringList formats() const override {
    if (Looks++ > 0) return {};
    return {QStringLiteral("text/plain")};
  }
  bool hasFormat(const QString& Format) const override { return formats().contains(Format); }

 protected:
  QVariant retrieveData(const QString& Format, QMetaType) const override {
    if (Format != QLatin1String("text/plain")) return {};
    return QStringLiteral("t");
  }

 private:
  mutable int Looks = 0;
};

class VanishingOwnerTest : public Test::TWindowTest<> {};

TEST_F(VanishingOwnerTest, APasteReadsTheFormatsOnceAndTakesWhatTheyOffered) {
  Box().Replace(std::string("abc"));
  Box().Select(3, 0);
  QGuiApplication::clipboard()->setMimeData(new TVanishingData);
  Edit1().setFocus();
  QTest::keyClick(&Edit1(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ToQString(Box().Text()), "abct");
}

}  // namespace
}  // namespace Bincoder
