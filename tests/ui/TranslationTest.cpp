// Qt's own words in another language than English: both views' context menus read the same, and
// the system's own texts stay as they are.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>

#include "WindowTest.h"
#include "ui/Application.h"
#include "ui/Toolkit.h"

namespace Bincoder {
namespace {

// One entry of a context menu as it showed; a separator is an empty entry.
struct TEntry {
  QString Text;
  bool Enabled = false;
  bool operator==(const TEntry&) const = default;
};

void PrintTo(const TEntry& Entry, std::ostream* Out) {
  *Out << '"' << Entry.Text.toStdString() << '"' << (Entry.Enabled ? "" : " (disabled)");
}

// Qt's German words, installed before the windows are built.
struct TInGerman {
  std::unique_ptr<QTranslator> Translation =
      InstallQtTranslation(QLocale(QLocale::German, QLocale::Germany));
};

class TranslationTest : public TInGerman, public Test::TWindowTest<> {
 protected:
  void SetUp() override {
    ASSERT_NE(Translation, nullptr) << "Qt's German translation is not installed";
    TWindowTest::SetUp();
  }

  // The box holding Text, all of it selected, with text on the clipboard: every entry enabled.
  void Fill(const QString& Text) {
    QApplication::clipboard()->setText(Text);
    QWidget& Shown = Box().Shown();
    Shown.setFocus();
    QTest::keySequence(&Shown, QKeySequence::Paste);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
    QTest::keySequence(&Box().Shown(), QKeySequence::SelectAll);
  }

  std::vector<TEntry> Menu() {
    std::vector<TEntry> Entries;
    EXPECT_TRUE(Bincoder::Test::ReadContextMenu(Box().Shown(), [&](QMenu& Shown) {
      for (const QAction* Action : Shown.actions()) {
        Entries.push_back(
            {Action->isSeparator() ? QString() : Action->text(), Action->isEnabled()});
      }
    }));
    return Entries;
  }
};

TEST_F(TranslationTest, BothViewsShowQtsOwnMenuInTheLanguage) {
  Fill(QStringLiteral("abc"));
  ASSERT_FALSE(Box().IsLong());
  const std::vector<TEntry> Rich = Menu();
  Fill(QString(TBox::LongLine + 1, u'1'));
  ASSERT_TRUE(Box().IsLong());
  const std::vector<TEntry> Long = Menu();
  EXPECT_EQ(Long, Rich);

  const QString Undo = QCoreApplication::translate("QWidgetTextControl", "&Undo");
  EXPECT_NE(Undo, "&Undo") << "the words are Qt's English ones";
  ASSERT_FALSE(Long.empty());
  EXPECT_EQ(Long.front().Text,
            Undo + u'\t' + QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText));
  EXPECT_TRUE(Long.front().Text.contains("Strg")) << "the shortcut in the language's words";
}

TEST_F(TranslationTest, TheSystemsOwnTextsStayAsTheyAre) {
  EXPECT_EQ(Button("Encode").text(), "Encode");
  EXPECT_EQ(Button("Decode").text(), "Decode");
  EXPECT_EQ(Button("Button1").text(), "About");
  EXPECT_EQ(Form2.windowTitle(), "About -version 1.1");
  EXPECT_EQ(Form2.findChild<QLabel*>("Label4")->text(), "With best regards!");

  QString Ok;
  Bincoder::Test::TBoxCloser Closer([&] {
    auto* Shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    Ok = Shown->button(QMessageBox::Ok)->text();
  });
  Edit1().setPlainText(QStringLiteral("01x"));
  QTest::mouseClick(&Button("Decode"), Qt::LeftButton);
  ASSERT_TRUE(Closer.Seen().Shown);
  EXPECT_EQ(Closer.Seen().Text, "There is some wrong symbol in your code120");
  EXPECT_EQ(Closer.Seen().Title, ApplicationTitle());
  EXPECT_EQ(Ok, QCoreApplication::translate("QPlatformTheme", "OK")) << "the platform's button";
}

// The application object of the tests is the program's: it loaded Qt's words for the locale that
// the environment gives (ui.QtsWordsInTheUsersLanguage runs this in German).
TEST(StartUpTest, LoadsQtsWordsInTheUsersLanguage) {
  if (QLocale().language() == QLocale::C || QLocale().language() == QLocale::English) {
    GTEST_SKIP() << "Qt's words are English here; ui.QtsWordsInTheUsersLanguage runs it in German";
  }
  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Undo"), "&Rückgängig");
}

}  // namespace
}  // namespace Bincoder
