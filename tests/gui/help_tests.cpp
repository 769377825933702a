// The help window and its text: the stream that delivers the RTF document in pieces, the
// RTF reader, the about box, and the window program's own command line.
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/about_win.hpp"
#include "app/gui/command_line.hpp"
#include "app/gui/help_text.hpp"
#include "app/gui/help_win.hpp"
#include "app/gui/rtf_reader.hpp"
#include "app/version.hpp"
#include "fakes.hpp"

using namespace vl::gui;

namespace {

// A compact picture of a document: paragraphs joined by '|', each run as
// "[flags]text" with b (bold), i (italic) and the colour's name when it has one.
QString Describe(const TRtfDocument& document) {
  // Every run opens with brackets even when it has no flags, so a needless split into two runs
  // shows up. A paragraph without runs gives empty text, as after the last bar in "[]one|[]two|".
  QStringList paragraphs;
  for (const TRtfParagraph& paragraph : document.Paragraphs) {
    QString text;
    for (const TRtfRun& run : paragraph.Runs) {
      text += '[';
      if (run.Bold) text += 'b';
      if (run.Italic) text += 'i';
      if (run.Color) text += run.Color->name();
      text += ']' + run.Text;
    }
    paragraphs << text;
  }
  return paragraphs.join('|');
}

// The formatting of the first fragment of the view's text that holds `text`.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // A fragment holds text of one format. Text that spans two formats is therefore not found and
    // gives the default format; with several matches the first in the document counts.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().text().contains(text)) return it.fragment().charFormat();
    }
  }
  return {};
}

// What a stream written by the code under test holds.
std::string ReadBack(std::FILE* file) {
  std::string text;
  // The code under test leaves the position at the end of what it wrote, and C requires
  // repositioning between writing and reading the same stream.
  std::rewind(file);
  // The character is held in an int so that EOF stays distinct from the byte 0xFF.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and fills a table,
// and the slot of the same name then runs once per row, fetching the columns by name.
class THelpTests : public QObject {
  Q_OBJECT

 private slots:
  void streamDeliversTheWholeTextInAnyPieceSize_data() {
    QTest::addColumn<int>("pieceSize");
    // Measured from the text itself, so the two boundary rows stay on the boundary when the help
    // text changes.
    const int length = static_cast<int>(std::strlen(kHelpText));
    QTest::newRow("1 byte") << 1;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("default") << static_cast<int>(kStreamPieceSize);
    QTest::newRow("exactly the text") << length;
    QTest::newRow("more than the text") << length + 1;
  }
  void streamDeliversTheWholeTextInAnyPieceSize() {
    QFETCH(int, pieceSize);
    // The stream keeps only the address of this state, so the state has to live until ReadStream
    // returns; the callback moves its position on with each piece.
    THelpStream state{kHelpText, std::strlen(kHelpText), 0};
    TEditStream stream{&state, 0, &HelpStreamCallback};
    QCOMPARE(ReadStream(stream, pieceSize), std::string(kHelpText));
    // Reading must have used up the source as well as returned the right text.
    QCOMPARE(state.Position, state.Length);
    QCOMPARE(stream.Error, 0u);
  }

  void callbackCopiesWhatIsLeftAndReportsZeroAtTheEnd() {
    const char text[] = "abcdefghij";
    // The length of 10 leaves out the closing zero, and position 7 leaves 3 bytes, fewer than the
    // 16 the buffer could take.
    THelpStream state{text, 10, 7};
    char buffer[16] = {};
    // Starts at a value the callback never reports, so a count left unwritten would be noticed.
    std::int32_t count = -1;
    QCOMPARE(HelpStreamCallback(&state, buffer, 16, &count), 0u);
    QCOMPARE(count, 3);
    QCOMPARE(std::string(buffer, 3), std::string("hij"));
    // The end is told by a count of 0, while the returned 0 still means no error.
    QCOMPARE(HelpStreamCallback(&state, buffer, 16, &count), 0u);
    QCOMPARE(count, 0);
  }

  void readerFollowsGroupsFormattingAndParagraphs_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("{\\rtf1 Hello}") << "[]Hello";
    // One space after a control word belongs to the word. Of the two after \b0 only the second is
    // text, hence "[] c".
    QTest::newRow("bold on and off") << QByteArray("{\\rtf1 a \\b b\\b0  c}") << "[]a [b]b[] c";
    QTest::newRow("group ends formatting") << QByteArray("{\\rtf1 {\\b\\i x}y}") << "[bi]x[]y";
    QTest::newRow("italic off keeps bold") << QByteArray("{\\rtf1\\b\\i x\\i0 y}")
                                           << "[bi]x[b]y";
    // The table's first entry is empty, so index 1 is blue, 2 is red and 0 means no colour. Index
    // 9 lies beyond the table and also gives no colour, which joins "n" and "x" into one run.
    QTest::newRow("colour table")
        << QByteArray("{\\rtf1{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}"
                      "\\cf2 r\\cf1 b\\cf0 n\\cf9 x}")
        << "[#ff0000]r[#0000ff]b[]nx";
    // Raw line ends in the source are not text; only \par ends a paragraph. Three of them give
    // "one", "two" and an empty paragraph, with none added after the last.
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 one\\par\r\ntwo\\par\\par}")
                                << "[]one|[]two|";
    QTest::newRow("text after the last par") << QByteArray("{\\rtf1 one\\par two}")
                                             << "[]one|[]two";
    QTest::newRow("font table skipped")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 x}") << "[]x";
    // The mark \* lets a reader skip a group it does not know, while an unknown word outside such
    // a group is dropped alone, with its number and the space after it.
    QTest::newRow("unknown destination and word")
        << QByteArray("{\\rtf1{\\*\\unknown hidden}\\foo42 shown}") << "[]shown";
    QTest::newRow("escapes") << QByteArray("{\\rtf1 caf\\'e9 \\{\\}\\\\}")
                             << QString::fromUtf8("[]caf\xc3\xa9 {}\\");
    // Surplus closing braces are ignored, \'zz is no hexadecimal pair and leaves "zz", the
    // overlong number is dropped with its word, and the escape cut off at the end adds nothing.
    QTest::newRow("unbalanced and cut off")
        << QByteArray("}}{\\b bold\\'zz\\foo99999999999999999 x\\'4") << "[b]boldzzx";
    QTest::newRow("lone backslash") << QByteArray("a\\") << "[]a";
  }
  void readerFollowsGroupsFormattingAndParagraphs() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(Describe(ReadRtf(std::string_view(rtf.constData(), rtf.size()))), expected);
  }

  void readerKeepsSizesOfRunsAndParagraphMarks() {
    // Sizes are in half points, so 18 means 9 points. The second paragraph has no run to carry its
    // size, so it must be kept on the paragraph itself.
    const TRtfDocument document = ReadRtf("{\\rtf1\\fs18 x\\par\\fs20\\par}");
    QCOMPARE(document.Paragraphs.size(), size_t{2});
    QCOMPARE(document.Paragraphs[0].Runs.at(0).HalfPoints, 18);
    QVERIFY(document.Paragraphs[1].Runs.empty());
    QCOMPARE(document.Paragraphs[1].HalfPoints, 20);
  }

  void helpWindowShowsTheFormattedPageReadOnly() {
    THelpWin help(nullptr);
    QCOMPARE(help.windowTitle(), QStringLiteral("Vesperline Help"));
    QCOMPARE(help.size(), QSize(420, 280));
    QCOMPARE(help.Label1->text(), QStringLiteral(" How To Use Vesperline"));
    QVERIFY(help.Label1->font().bold());
    QVERIFY(help.RichEdit1->isReadOnly());
    QCOMPARE(help.RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(help.RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    const QTextDocument& page = *help.RichEdit1->document();
    QStringList paragraphs;
    // Empty blocks are left out, so the count of 7 covers only paragraphs with text.
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next())
      if (!block.text().isEmpty()) paragraphs << block.text();
    QCOMPARE(paragraphs.size(), 7);
    QVERIFY(paragraphs[0].startsWith("Vesperline disassembles"));
    QVERIFY(paragraphs[1].contains("RESOURCE.MAP"));
    QVERIFY(paragraphs[6].contains("VOCABxxx.TXT"));
    const QTextBlock last = page.lastBlock();
    QVERIFY(last.text().isEmpty());
    // This block has no fragment to ask, so the size of its paragraph mark can be read only from
    // the block's own format.
    QCOMPARE(last.charFormat().fontPointSize(), 10.0);

    const QTextCharFormat name = FormatOf(page, "Vesperline");
    QVERIFY(name.fontWeight() == QFont::Bold && name.fontItalic());
    QCOMPARE(name.fontPointSize(), 9.0);
    QCOMPARE(FormatOf(page, "Start Disassembly").foreground().color(), QColor(Qt::blue));
    for (const char* key : {"left SHIFT", "right SHIFT", "MINUS"})
      QCOMPARE(FormatOf(page, key).foreground().color(), QColor(Qt::red));
    QCOMPARE(FormatOf(page, "Extracted files work too.").fontWeight(), int(QFont::Bold));
    // The match must lie within one fragment, so finding it at normal weight also shows that its
    // leading space is no longer bold.
    QCOMPARE(FormatOf(page, " A folder of extracted").fontWeight(), int(QFont::Normal));

    const QString before = page.toPlainText();
    help.show();
    help.RichEdit1->setFocus();
    // Key events are sent to the page itself, so read-only is tested by its effect on the text as
    // well as by the flag above.
    QTest::keyClicks(help.RichEdit1, "typed");
    QTest::keyClick(help.RichEdit1, Qt::Key_Delete);
    QCOMPARE(page.toPlainText(), before);
  }

  void aboutBoxOpensTheProjectPageAndIsGoneWhenClosed() {
    testing::TFakeServices fakes;
    // The guarded pointer turns null when the box is destroyed, which is how the end of this test
    // can tell that closing deletes it.
    QPointer<TAboutWin> about = new TAboutWin(fakes.Services(), nullptr);
    QVERIFY(about->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(about->size(), QSize(238, 144));
    QCOMPARE(about->Label1->text(), QStringLiteral("Vesperline"));
    QCOMPARE(about->Label6->geometry().topLeft() - about->Label1->geometry().topLeft(),
             QPoint(2, 2));
    QVERIFY(about->Label5->font().bold() && about->Label5->font().underline());
    QCOMPARE(about->Label5->cursor().shape(), Qt::PointingHandCursor);
    about->show();

    QTest::mouseClick(about->Label5, Qt::LeftButton);
    QCOMPARE(fakes.UrlOpener.Opened, std::vector<QUrl>{QUrl(kProjectPageUrl)});
    QVERIFY(about->isVisible());

    QTest::mouseClick(about->BitBtn1, Qt::LeftButton);
    // A deferred deletion waits for control to return to an event loop, and this test runs none;
    // the request is therefore delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(about.isNull());
  }

  // Before the application object exists, Qt's options are let through; after it has taken
  // its own, whatever is left must be ours.
  void commandLineTakesItsOwnOptionsAndLeavesQtsToQt_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("qtOptionsLeft");
    QTest::addColumn<int>("code");  // -1: the program goes on
    QTest::addColumn<QString>("screenshotDir");
    QTest::addColumn<QString>("out");
    const QString version = QString::fromStdString(vl::VersionLine("vesperline-gui")) + '\n';
    QTest::newRow("version") << QStringList{"--version"} << true << 0 << "" << version;
    QTest::newRow("help") << QStringList{"-h"} << true << 0 << "" << "--screenshot DIR";
    // The same Qt options pass while they may still be present, and give code 64 in a later row
    // where Qt has already taken its own.
    QTest::newRow("Qt's options first")
        << QStringList{"-platform", "offscreen", "--screenshot", "shots"} << true << -1
        << "shots" << "";
    QTest::newRow("nothing left") << QStringList{} << false << -1 << "" << "";
    QTest::newRow("unknown once Qt has had its own")
        << QStringList{"-platform", "offscreen"} << false << 64 << "" << "";
    QTest::newRow("folder missing") << QStringList{"--screenshot"} << true << 64 << "" << "";
  }
  void commandLineTakesItsOwnOptionsAndLeavesQtsToQt() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, qtOptionsLeft);
    QFETCH(int, code);
    QFETCH(QString, screenshotDir);
    QFETCH(QString, out);
    std::vector<std::string> texts{"vesperline-gui"};
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    // Pointers are taken only once all texts are stored, since a growing vector moves its strings
    // and could leave earlier pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& text : texts) argv.push_back(text.c_str());
    std::FILE* outFile = std::tmpfile();
    std::FILE* errFile = std::tmpfile();
    QVERIFY(outFile && errFile);
    TGuiOptions options;
    const std::optional<int> result = ParseGuiCommandLine(
        static_cast<int>(argv.size()), argv.data(), qtOptionsLeft, options, outFile, errFile);
    const std::string printed = ReadBack(outFile);
    const std::string errors = ReadBack(errFile);
    std::fclose(outFile);
    std::fclose(errFile);
    // An empty result means that the program goes on, and stands as -1 in the table.
    QCOMPARE(result.value_or(-1), code);
    QCOMPARE(QString::fromStdString(options.ScreenshotDir), screenshotDir);
    // An expected text with a line end is compared whole, as for the version; the help row needs
    // only its one option to occur in the output.
    if (code == 0 && out.endsWith('\n'))
      QCOMPARE(QString::fromStdString(printed), out);
    else
      QVERIFY2(QString::fromStdString(printed).contains(out), printed.c_str());
    // Both directions are checked: code 64 must come with a message that starts with the program's
    // name, and the other codes must not.
    QCOMPARE(errors.rfind("vesperline-gui: ", 0) == 0, code == 64);
  }
};

// Creates the application object before the first slot runs, which widgets require.
QTEST_MAIN(THelpTests)
#include "help_tests.moc"
