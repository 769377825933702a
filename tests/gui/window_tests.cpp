// The main window: its layout and first state, the generation choice, the output
// directory box and its mirror rule, folder browsing, runs started from the window (on a
// thread of their own, the window handling its events meanwhile), and the help and about
// windows it opens.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/gui/about_win.hpp"
#include "app/gui/application.hpp"
#include "app/gui/decomp_win.hpp"
#include "app/gui/help_win.hpp"
#include "fakes.hpp"
#include "platform/files.hpp"
#include "testkit/builder.hpp"
#include "tools/sample_game_sci11.hpp"
#include "tools/sample_game_sci2.hpp"

using vl::gui::TDecompWin;
using vl::gui::testing::TFakeServices;
using vl::gui::testing::TRecordingMessages;

namespace {

// Set by main before any test runs and valid as long as main's local object lives. It is separate
// from the window's own fakes because exceptions escaping an event handler are shown by the
// application object, not by the window.
TRecordingMessages* gApplicationMessages = nullptr;

// An object whose event handler fails.
class TThrowingObject final : public QObject {
 public:
  bool event(QEvent*) override { throw std::runtime_error("handler failed"); }
};

// On failure the macros return from this helper only. The running test is marked as failed but
// carries on with the file missing or incomplete. The file is closed, and so flushed, when the
// function returns.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Built byte by byte because these files contain zeros, at which a plain C string would end.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int value : values) bytes.append(static_cast<char>(value));
  return bytes;
}

// The smallest game directory whose vocabulary chain succeeds, with one empty script.
void WriteMinimalGame(const QString& directory) {
  WriteBytes(directory + "/VOCAB.000", Bytes({0x86, 0x00}) + QByteArray(52, '\0'));
  WriteBytes(directory + "/VOCAB.996", Bytes({0x86, 0x00}));
  // One selector: the count word 0, the offset of its record, a record of length 0.
  WriteBytes(directory + "/VOCAB.997", Bytes({0x86, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}));
  WriteBytes(directory + "/VOCAB.999", Bytes({0x86, 0x00, 0x00, 0x00}));
  // The one script has number 5, so the tests look for 005.sca as proof that a run wrote its
  // listings.
  WriteBytes(directory + "/script.005", Bytes({0x82, 0x00, 0x00, 0x00}));
}

// A game of a few scripts whose run reports lines (an instance of a class whose script the
// game lacks) before and after a declaration with a wrong ID word, which raises a box.
void WriteReportingGame(const QString& directory) {
  namespace tk = vl::testkit;
  const std::string dir = directory.toStdString() + "/";
  tk::WriteFile(dir + "VOCAB.000", tk::WordListFile(std::vector<std::pair<std::string, uint16_t>>{
                                       {"look", 0x025}}));
  // Class 0 belongs to script 77, which is written below, and class 1 to script 500, which is not.
  tk::WriteFile(dir + "VOCAB.996", tk::ClassTableFile({77, 500}));  // no script 500
  tk::WriteFile(dir + "VOCAB.997",
                tk::SelectorFile({"species", "superClass", "-info-", "name", "x"}));
  tk::WriteFile(dir + "VOCAB.999", tk::KernelFile({"Load"}));
  tk::ScriptBuilder classScript;
  tk::ObjectSpec cls;
  cls.name = "Thing";
  cls.values = {7};
  // The number is an index into the selector names written above, where 4 is "x".
  cls.selectors = {4};
  classScript.Class(cls);
  classScript.End();
  tk::WriteFile(dir + "script.077", classScript.File());
  // Script 450 is the middle one, with three of these scripts below it and three above, so that
  // reports can fall on both sides of its box.
  for (int number : {3, 150, 300, 450, 600, 750, 900}) {
    tk::ScriptBuilder script;
    tk::ObjectSpec thing;
    thing.name = "thing" + std::to_string(number);
    // Refers to class 1 of the table, the one without a script, so each of these objects has a
    // superclass that cannot be found.
    thing.superclass = 1;
    thing.values = {5};
    if (number == 450) thing.id = 0x1235;
    script.Object(thing);
    script.End();
    tk::WriteFile(dir + QString::asprintf("script.%03d", number).toStdString(), script.File());
  }
}

// What a run reported, in order: "line: ", "status: " and "box: " entries.
QStringList DriverReports(const QString& game, const QString& output) {
  QStringList reports;
  vl::TRunState run;
  // One job gives the sequential order that the window's run is later compared with.
  run.Jobs = 1;
  run.OnMessage = [&](const std::string& text) { reports << "line: " + QString::fromUtf8(text); };
  // Diagnostics and messages share one tag because the window puts both into the same list.
  run.OnDiagnostic = run.OnMessage;
  run.OnStatus = [&](const std::string& text) { reports << "status: " + QString::fromUtf8(text); };
  run.OnMessageBox = [&](const std::string& text) { reports << "box: " + QString::fromUtf8(text); };
  run.RunDisassembly(game.toStdString(), output.toStdString());
  return reports;
}

// The modal dialog on show, closed by the tests from inside its modal display.
QDialog* ShownDialog() {
  // Top-level windows include hidden ones and the main window, so the search asks for a visible
  // dialog. The result is null when none is up, and the callers check for that.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
  return lines;
}

}  // namespace

class TDecompWinTests : public QObject {
  Q_OBJECT

 private:
  // The window holds pointers to these members. They are declared before it so that they are
  // destroyed after it.
  TFakeServices fakes_;
  std::unique_ptr<TDecompWin> win_;
  QTemporaryDir scratch_;  // the current directory of the tests: nothing lands elsewhere

 private slots:
  // Runs once, before the first init. It has to come first because a new window fills both
  // directory fields from the current directory.
  void initTestCase() { QVERIFY(QDir::setCurrent(scratch_.path())); }

  void init() {
    // No window exists at this point, as cleanup has destroyed the last one. The assignment drops
    // recorded calls and queued answers, while the addresses given to the windows stay the same.
    fakes_ = {};
    win_ = std::make_unique<TDecompWin>(fakes_.Services());
  }
  void cleanup() { win_.reset(); }

  void startsWithCurrentDirectoryGenerationAndOwnOutputDirectory() {
    // Asked from the platform instead of taken from scratch_, since the two spellings can differ,
    // for example where the temporary folder is reached through a symbolic link.
    const QString here = QString::fromUtf8(vl::platform::CurrentDirectory());
    QCOMPARE(win_->Edit2->text(), here);
    QCOMPARE(win_->Edit1->text(), here);
    QVERIFY(win_->cbg0373->isChecked());
    QVERIFY(!win_->cbl0373->isChecked() && !win_->cb1000->isChecked());
    QVERIFY(win_->RunState().Version() == vl::svSci0);
    QVERIFY(win_->CheckBox1->isChecked());
    QVERIFY(win_->Label3->isEnabled() && win_->Edit1->isEnabled() && win_->Button5->isEnabled());
    QCOMPARE(win_->ListBox1->count(), 0);
    QVERIFY(win_->StatusBar1->currentMessage().isEmpty());
    QCOMPARE(win_->windowTitle(), QStringLiteral("Vesperline"));
    QCOMPARE(win_->size(), QSize(479, 336));
    // Equal limits are what make the window's size fixed.
    QCOMPARE(win_->minimumSize(), win_->maximumSize());
    QVERIFY(!(win_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(win_->windowFlags() & Qt::WindowMinimizeButtonHint);
  }

  void controlsSitAtTheirPlacesWithTheirCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("bold");
    // Places are relative to each control's parent, so controls on different panels can share one.
    // The panels and the bar fill the window's height: 201 + 116 = 317, and 317 + 19 = 336.
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 317, 479, 19) << "" << false;
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 0, 479, 201) << "" << false;
    QTest::newRow("Image1") << "Image1" << QRect(0, 0, 480, 80) << "" << false;
    QTest::newRow("Label1") << "Label1" << QRect(6, 87, 154, 13) << "Select the Game Directory:"
                            << true;
    QTest::newRow("Edit2") << "Edit2" << QRect(168, 84, 243, 21) << "" << false;
    QTest::newRow("Button1") << "Button1" << QRect(416, 83, 57, 21) << "Browse..." << false;
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(8, 110, 121, 17) << "Output Directory:"
                               << true;
    QTest::newRow("Edit1") << "Edit1" << QRect(240, 114, 172, 21) << "" << false;
    QTest::newRow("Button5") << "Button5" << QRect(417, 113, 57, 21) << "Browse..." << false;
    QTest::newRow("Label3") << "Label3" << QRect(32, 125, 194, 13)
                            << "(if unchecked the game directory is used)" << false;
    QTest::newRow("Label2") << "Label2" << QRect(6, 147, 133, 13) << "Select the SCI Version:"
                            << true;
    QTest::newRow("cbl0373") << "cbl0373" << QRect(164, 143, 90, 21) << "<= 0.000.343" << false;
    QTest::newRow("cbg0373") << "cbg0373" << QRect(278, 143, 82, 21) << "0.000.343+" << false;
    QTest::newRow("cb1000") << "cb1000" << QRect(384, 143, 90, 21) << "1.000.000+" << false;
    QTest::newRow("Button4") << "Button4" << QRect(211, 170, 54, 25) << "Help" << false;
    QTest::newRow("Button3") << "Button3" << QRect(266, 170, 54, 25) << "About" << false;
    QTest::newRow("Button2") << "Button2" << QRect(327, 170, 147, 25) << "Start Disassembly"
                             << true;
    QTest::newRow("Panel2") << "Panel2" << QRect(0, 201, 479, 116) << "" << false;
    QTest::newRow("Label4") << "Label4" << QRect(0, 0, 479, 18) << "  Messages" << true;
    QTest::newRow("ListBox1") << "ListBox1" << QRect(0, 18, 479, 98) << "" << false;
  }
  void controlsSitAtTheirPlacesWithTheirCaptions() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(bool, bold);
    // Looked up by object name, so the names in the table must match those set on the widgets.
    const auto* control = win_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->font().bold(), bold);
    // Stays empty for a control that is neither a label nor a button, which is why the edit fields
    // have an empty caption here although they show a path.
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) text = button->text();
    QCOMPARE(text, caption);
  }

  // The controls added beside the form's own (generations, the site) cover none of the others
  // and stay inside their panel; "Open Site" sits on the messages' heading, a bar behind it.
  void addedControlsCoverNoOther() {
    for (QWidget* added : std::initializer_list<QWidget*>{win_->cb1001, win_->cb2000, win_->cbDetect, win_->cbHtml,
                                                          win_->cbSource, win_->BtnOpenSite}) {
      QWidget* panel = added->parentWidget();
      QVERIFY2(panel->rect().contains(added->geometry()), qPrintable(added->objectName()));
      for (QWidget* other : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == added || other == win_->Label4 || !other->isVisibleTo(win_.get())) continue;
        QVERIFY2(!added->geometry().intersects(other->geometry()),
                 qPrintable(added->objectName() + " covers " + other->objectName()));
      }
    }
  }

  void tabOrderFollowsTheForm() {
    // The order is not the one on screen: the first folder button is followed by the generation
    // buttons, and the output controls come after Help.
    const QList<QWidget*> expected = {win_->Edit2,   win_->Button1,  win_->cb1000,
                                      win_->cbl0373, win_->cbg0373,  win_->Button2,
                                      win_->Button3, win_->Button4,  win_->Button5,
                                      win_->Edit1,   win_->CheckBox1, win_->ListBox1};
    QList<QWidget*> chain;
    QWidget* current = win_->Edit2;
    // The focus chain is a ring that also holds other widgets. Those not in the list are passed
    // over, so their place is left open, and the walk ends back at Edit2 or once twelve have been
    // collected.
    do {
      if (expected.contains(current)) chain << current;
      current = current->nextInFocusChain();
    } while (current != win_->Edit2 && chain.size() < expected.size());
    QCOMPARE(chain, expected);
  }

  // Each row clicks two buttons so that the second has to undo what the first set; starting from
  // the default alone would not show a flag left behind.
  void radioButtonsSetTheGenerationFlags_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("isEarlySci0");
    QTest::addColumn<bool>("isSci1");
    QTest::newRow("early after 1.000") << "cb1000" << "cbl0373" << true << false;
    QTest::newRow("1.000 after early") << "cbl0373" << "cb1000" << false << true;
    QTest::newRow("0.000.343+ after early") << "cbl0373" << "cbg0373" << false << false;
    QTest::newRow("0.000.343+ after 1.000") << "cb1000" << "cbg0373" << false << false;
  }
  void radioButtonsSetTheGenerationFlags() {
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(bool, isEarlySci0);
    QFETCH(bool, isSci1);
    win_->show();
    QTest::mouseClick(win_->findChild<QRadioButton*>(first), Qt::LeftButton);
    QTest::mouseClick(win_->findChild<QRadioButton*>(then), Qt::LeftButton);
    // The settings the readers see, exactly as the two generation flags decide them.
    const vl::TGenerationSettings& settings = win_->RunState().Generation;
    // The row "1.000 after early" ends with EarlyScripts, ReadsWordList and KernelTableCounted all
    // false.
    QCOMPARE(settings.EarlyScripts, isEarlySci0);
    QCOMPARE(settings.ReadsWordList, !isSci1);
    QCOMPARE(settings.KernelTableCounted, !isSci1);
    QCOMPARE(settings.WordListInVocab900, false);
    // Counted over the three buttons to show that choosing one clears the others.
    int checked = 0;
    for (const QRadioButton* radio : {win_->cbl0373, win_->cbg0373, win_->cb1000})
      checked += radio->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
    QVERIFY(win_->findChild<QRadioButton*>(then)->isChecked());
  }

  void uncheckedBoxMirrorsTheGameDirectoryUntilCheckedAgain() {
    win_->show();
    // A text unlike the game directory, so that the copy made by unchecking the box can be seen.
    win_->Edit1->setText("/elsewhere");
    QTest::mouseClick(win_->CheckBox1, Qt::LeftButton);
    QVERIFY(!win_->CheckBox1->isChecked());
    QVERIFY(!win_->Label3->isEnabled() && !win_->Edit1->isEnabled() &&
            !win_->Button5->isEnabled());
    // The box itself has to stay usable, or the output directory could never be chosen again.
    QVERIFY(win_->CheckBox1->isEnabled());
    QCOMPARE(win_->Edit1->text(), win_->Edit2->text());

    win_->Edit2->clear();
    // Typed key by key, so the copy has to follow each change of the field and not just the moment
    // of the click.
    QTest::keyClicks(win_->Edit2, "/games/kq");
    QCOMPARE(win_->Edit1->text(), QStringLiteral("/games/kq"));

    QTest::mouseClick(win_->CheckBox1, Qt::LeftButton);
    QVERIFY(win_->Label3->isEnabled() && win_->Edit1->isEnabled() && win_->Button5->isEnabled());
    // Checking the box again keeps the copied text and does not bring back "/elsewhere". From here
    // on the fields are separate: the next key makes the game directory end in "kq4" and leaves
    // this one alone.
    QCOMPARE(win_->Edit1->text(), QStringLiteral("/games/kq"));
    QTest::keyClicks(win_->Edit2, "4");
    QCOMPARE(win_->Edit1->text(), QStringLiteral("/games/kq"));
  }

  void browseReplacesTheFieldOnlyWhenAFolderWasPicked_data() {
    QTest::addColumn<QString>("button");
    // A null string stands for cancelling, which the scripted dialog keeps apart from an empty
    // one.
    QTest::addColumn<QString>("answer");  // null: cancelled
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("output");
    QTest::newRow("game picked") << "Button1" << QString("/picked") << "/picked"
                                 << "/out";
    QTest::newRow("game cancelled") << "Button1" << QString() << "/game" << "/out";
    QTest::newRow("output picked") << "Button5" << QString("/picked") << "/game"
                                   << "/picked";
    QTest::newRow("output cancelled") << "Button5" << QString() << "/game"
                                      << "/out";
  }
  void browseReplacesTheFieldOnlyWhenAFolderWasPicked() {
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, game);
    QFETCH(QString, output);
    win_->Edit2->setText("/game");
    win_->Edit1->setText("/out");
    fakes_.FolderDialog.Answers.push_back(answer);
    win_->findChild<QPushButton*>(button)->click();
    QCOMPARE(win_->Edit2->text(), game);
    QCOMPARE(win_->Edit1->text(), output);
    // One click must show exactly one dialog, also when it is cancelled.
    QCOMPARE(fakes_.FolderDialog.StartFolders.size(), size_t{1});
  }

  void eachBrowsePreselectsItsOwnFieldEvenWhenMissingOrEmpty() {
    win_->Edit2->setText("/no/such/folder");
    win_->Edit1->clear();
    win_->Button1->click();
    win_->Button5->click();
    win_->Button1->click();
    // No answers are queued, so all three dialogs count as cancelled and the fields keep their
    // texts. The third one starts from the game field again and not from the empty folder the
    // second one used.
    QCOMPARE(fakes_.FolderDialog.StartFolders,
             (std::vector<QString>{"/no/such/folder", "", "/no/such/folder"}));
    QCOMPARE(win_->BrowseStartFolder(), QStringLiteral("/no/such/folder"));
    QVERIFY(win_->Edit1->text().isEmpty());
  }

  void browsingTheGameFolderWithTheBoxUncheckedMovesBothFields() {
    // The change made from code has to start the copying just as a click does, since the next
    // steps rely on it.
    win_->CheckBox1->setChecked(false);
    fakes_.FolderDialog.Answers.push_back(QStringLiteral("/picked"));
    win_->Button1->click();
    QCOMPARE(win_->Edit2->text(), QStringLiteral("/picked"));
    QCOMPARE(win_->Edit1->text(), QStringLiteral("/picked"));
    win_->Button5->click();  // disabled: no dialog
    QCOMPARE(fakes_.FolderDialog.StartFolders.size(), size_t{1});
  }

  void exceptionInAHandlerIsShownAndTheWindowGoesOn() {
    win_->Edit2->setText("/game");
    // The scripted dialog throws before it looks at its answers, so the handler is left halfway,
    // with no folder returned.
    fakes_.FolderDialog.ThrowText = "dialog failed";
    win_->Button1->click();
    QCOMPARE(fakes_.Messages.Shown.size(), size_t{1});
    QCOMPARE(fakes_.Messages.Shown[0].first, QStringLiteral("dialog failed"));
    QCOMPARE(fakes_.Messages.Shown[0].second, vl::gui::mkError);
    QCOMPARE(win_->Edit2->text(), QStringLiteral("/game"));
    // The second round shows that the same button still works after the failure.
    fakes_.FolderDialog.ThrowText.clear();
    fakes_.FolderDialog.Answers.push_back(QStringLiteral("/next"));
    win_->Button1->click();
    QCOMPARE(win_->Edit2->text(), QStringLiteral("/next"));
  }

  void exceptionEscapingAnEventHandlerIsShownAndTheLoopGoesOn() {
    // This recorder lives for the whole program and init does not reset it, so entries from
    // earlier tests have to be dropped before counting.
    gApplicationMessages->Shown.clear();
    TThrowingObject thrower;
    QEvent sent(QEvent::User);
    // The result is false because the handler never finished. This event stays on the stack since
    // sendEvent does not take it over, whereas postEvent below owns its event and deletes it.
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &sent));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    // One entry for the event delivered directly and one for the event taken from the queue.
    QCOMPARE(gApplicationMessages->Shown.size(), size_t{2});
    for (const auto& [text, kind] : gApplicationMessages->Shown) {
      QCOMPARE(text, QStringLiteral("handler failed"));
      QCOMPARE(kind, vl::gui::mkError);
    }
  }

  void messageBoxOfTheRunIsModalPlainText() {
    win_->RunState().ShowMessageBox("-");
    QCOMPARE(fakes_.Messages.Shown.size(), size_t{1});
    QCOMPARE(fakes_.Messages.Shown[0].first, QStringLiteral("-"));
    // A box raised by the run is of the plain kind, unlike the error kind used for exceptions.
    QCOMPARE(fakes_.Messages.Shown[0].second, vl::gui::mkPlain);
  }

  void runWritesListingsIntoTheChosenDirectory_data() {
    QTest::addColumn<bool>("ownOutput");
    QTest::newRow("output directory") << true;
    QTest::newRow("game directory") << false;
  }
  void runWritesListingsIntoTheChosenDirectory() {
    QFETCH(bool, ownOutput);
    QTemporaryDir game;
    QTemporaryDir output;
    WriteMinimalGame(game.path());
    win_->Edit2->setText(QDir::toNativeSeparators(game.path()));
    win_->Edit1->setText(QDir::toNativeSeparators(output.path()));
    // Set after both fields, because unchecking copies the game directory over the output
    // directory just entered. The second row relies on that.
    win_->CheckBox1->setChecked(ownOutput);
    win_->ListBox1->addItem("left over from an earlier run");

    // The click returns only when the run has ended, so the results can be checked at once.
    win_->Button2->click();

    const QString listings = ownOutput ? output.path() : game.path();
    QVERIFY(QFileInfo::exists(listings + "/005.sca"));
    QVERIFY(QFileInfo::exists(listings + "/vocab997.txt"));
    // The folder that was not chosen must stay without listings, even in the second row, where it
    // had been typed into the field before the box was unchecked.
    QVERIFY(!QFileInfo::exists((ownOutput ? game.path() : output.path()) + "/005.sca"));
    QCOMPARE(win_->StatusBar1->currentMessage(), QStringLiteral("Disassembly completed!"));
    QVERIFY(!Lines(*win_->ListBox1).contains("left over from an earlier run"));
    // The last line is current after a run. The check also holds for an empty list, where both
    // sides are -1.
    QCOMPARE(win_->ListBox1->currentRow(), win_->ListBox1->count() - 1);
  }

  // The site is written only with its box checked (off at the start), and then the one
  // action opens its front page through the URL opener.
  void htmlSiteBoxWritesTheSiteAndOpenSiteOpensItsIndex() {
    QTemporaryDir game;
    QTemporaryDir output;
    WriteMinimalGame(game.path());
    win_->Edit2->setText(QDir::toNativeSeparators(game.path()));
    win_->Edit1->setText(QDir::toNativeSeparators(output.path()));
    win_->CheckBox1->setChecked(true);
    QVERIFY(!win_->cbHtml->isChecked());
    QVERIFY(!win_->BtnOpenSite->isEnabled());

    win_->Button2->click();
    QVERIFY(!QFileInfo::exists(output.path() + "/html"));
    QVERIFY(!win_->BtnOpenSite->isEnabled());

    win_->cbHtml->setChecked(true);
    win_->Button2->click();
    const QString index = output.path() + "/html/index.html";
    QVERIFY(QFileInfo::exists(index));
    QVERIFY(QFileInfo::exists(output.path() + "/html/005.html"));
    QVERIFY(win_->BtnOpenSite->isEnabled());
    win_->BtnOpenSite->click();
    QCOMPARE(fakes_.UrlOpener.Opened.size(), size_t{1});
    QCOMPARE(QFileInfo(fakes_.UrlOpener.Opened[0].toLocalFile()).canonicalFilePath(),
             QFileInfo(index).canonicalFilePath());
  }

  // The source is written only with its box checked (off at the start): src/NNN.sc beside
  // the listings, and the decompiler's summary line among the messages.
  void sourceBoxWritesTheSource() {
    QTemporaryDir game;
    QTemporaryDir output;
    WriteMinimalGame(game.path());
    win_->Edit2->setText(QDir::toNativeSeparators(game.path()));
    win_->Edit1->setText(QDir::toNativeSeparators(output.path()));
    win_->CheckBox1->setChecked(true);
    QVERIFY(!win_->cbSource->isChecked());
    win_->Button2->click();
    QVERIFY(!QFileInfo::exists(output.path() + "/src"));

    win_->cbSource->setChecked(true);
    win_->Button2->click();
    QVERIFY(QFileInfo::exists(output.path() + "/src/005.sc"));
    bool summary = false;
    for (int i = 0; i < win_->ListBox1->count(); ++i)
      summary = summary || win_->ListBox1->item(i)->text().startsWith("vesperline: source: ");
    QVERIFY(summary);
  }

  // The split generation's button and "Detect", on the row below the three: a chosen
  // generation ends detection; Detect lists the split twin and says what it decided.
  void splitAndDetectButtonsChooseAndDetect() {
    win_->show();
    QCOMPARE(win_->cb1001->geometry(), QRect(6, 172, 66, 21));
    QCOMPARE(win_->cb1001->text(), QStringLiteral("1.001.000+"));
    QCOMPARE(win_->cbDetect->text(), QStringLiteral("Detect"));
    QTest::mouseClick(win_->cb1001, Qt::LeftButton);
    QVERIFY(win_->RunState().Version() == vl::svSci11 && !win_->RunState().DetectsGeneration);
    QTest::mouseClick(win_->cbDetect, Qt::LeftButton);
    QVERIFY(win_->RunState().DetectsGeneration && !win_->cb1001->isChecked());
    QTest::mouseClick(win_->cbg0373, Qt::LeftButton);
    QVERIFY(win_->RunState().Version() == vl::svSci0 && !win_->RunState().DetectsGeneration);

    QTemporaryDir game, output;
    for (const auto& [name, bytes] : vl::sample::SplitSampleFiles())
      vl::testkit::WriteFile((game.path() + "/").toStdString() + name, bytes);
    QTest::mouseClick(win_->cbDetect, Qt::LeftButton);
    win_->Edit2->setText(QDir::toNativeSeparators(game.path()));
    win_->Edit1->setText(QDir::toNativeSeparators(output.path()));
    win_->Button2->click();
    QCOMPARE(Lines(*win_->ListBox1),
             QStringList{"detected 1.001.000+ (VOCAB.000 absent; VOCAB.999 counted table; script and heap resources)"});
    QVERIFY(QFileInfo::exists(output.path() + "/002.sca"));
  }

  // The 32-bit generations' button, beside the split one: it chooses "2.000.000+", Detect
  // ends the choice, and Detect finds it in the SCI2 twin as shipped.
  void sci2ButtonChoosesAndDetectFindsTheTwin() {
    win_->show();
    QCOMPARE(win_->cb2000->geometry(), QRect(72, 172, 66, 21));
    QCOMPARE(win_->cb2000->text(), QStringLiteral("2.000.000+"));
    QTest::mouseClick(win_->cb2000, Qt::LeftButton);
    QVERIFY(win_->RunState().Version() == vl::svSci2 && !win_->RunState().DetectsGeneration);
    QVERIFY(!win_->cb1001->isChecked());
    QTest::mouseClick(win_->cbDetect, Qt::LeftButton);
    QVERIFY(win_->RunState().DetectsGeneration && !win_->cb2000->isChecked());

    QTemporaryDir game, output;
    vl::sample::WriteSci2SampleGame(game.path().toStdString());
    win_->Edit2->setText(QDir::toNativeSeparators(game.path()));
    win_->Edit1->setText(QDir::toNativeSeparators(output.path()));
    win_->Button2->click();
    QCOMPARE(Lines(*win_->ListBox1),
             QStringList{"detected 2.000.000+ (VOCAB.000 absent; VOCAB.999 counted table; script and heap resources, "
                         "two-byte frames: resource map)"});
    QVERIFY(QFileInfo::exists(output.path() + "/003.sca"));
  }

  void runOnItsThreadShowsTheDriversReportsInOrderWithTheSettingsLocked_data() {
    QTest::addColumn<bool>("ownOutput");
    QTest::newRow("output directory") << true;
    QTest::newRow("game directory") << false;
  }
  void runOnItsThreadShowsTheDriversReportsInOrderWithTheSettingsLocked() {
    QFETCH(bool, ownOutput);
    QTemporaryDir game;
    QTemporaryDir output;
    // With an output directory of its own the reference run writes here, so a listing later found
    // in the window's output comes from the window's run.
    QTemporaryDir referenceOutput;
    WriteReportingGame(game.path());
    const QString gamePath = QDir::toNativeSeparators(game.path());
    const QString outputPath = QDir::toNativeSeparators(output.path());
    // The sequential run of the driver on this thread, as the window made it before.
    const QStringList expected = DriverReports(
        gamePath, ownOutput ? QDir::toNativeSeparators(referenceOutput.path()) : gamePath);
    // These three checks are on the reference: it must hold the box, with lines before and after
    // it, or the comparison of order would prove little. A search without a match gives -1, which
    // the last check would catch.
    QVERIFY(expected.contains("box: -"));
    QVERIFY(expected.indexOf("box: -") > expected.indexOf(QRegularExpression("line: .*")));
    QVERIFY(expected.lastIndexOf(QRegularExpression("line: .*")) > expected.indexOf("box: -"));

    win_->Edit2->setText(gamePath);
    win_->Edit1->setText(outputPath);
    win_->CheckBox1->setChecked(ownOutput);
    win_->show();
    // Locking the settings disables this button and so moves the focus away; the check near the
    // end wants it back here.
    win_->Button2->setFocus();  // as a click leaves it
    QWidget* const settings[] = {win_->Edit2,   win_->Button1, win_->CheckBox1,
                                 win_->Edit1,   win_->Button5, win_->cbl0373,
                                 win_->cbg0373, win_->cb1000,  win_->Button2};
    QList<bool> enabledBefore;
    for (QWidget* control : settings) enabledBefore << control->isEnabled();
    // With the box unchecked two controls are disabled from the start, so the run has to restore
    // the earlier states and must not simply enable everything.
    QCOMPARE(enabledBefore.count(false), ownOutput ? 0 : 2);  // Edit1 and Button5 follow the box
    const auto anySettingEnabled = [&] {
      for (QWidget* control : settings)
        if (control->isEnabled()) return true;
      return false;
    };

    QStringList shown;
    bool settingsEnabledDuringRun = false;
    // Rows are recorded as they are inserted, which gives the order in which the user sees them.
    // The range runs from first to last, both included.
    connect(win_->ListBox1->model(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex&, int first, int last) {
              for (int row = first; row <= last; ++row)
                shown << "line: " + win_->ListBox1->item(row)->text();
              // Once true this stays true, so a single moment with a setting enabled is enough to
              // fail the test.
              settingsEnabledDuringRun = settingsEnabledDuringRun || anySettingEnabled();
            });
    connect(win_->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
      shown << "status: " + text;
      settingsEnabledDuringRun = settingsEnabledDuringRun || anySettingEnabled();
    });
    // The user, with the box open: clicks the run button, starts a run from code, closes
    // the window, and lets the window handle its events for a while.
    bool runningInBox = false;
    bool helpAndAboutEnabledInBox = false;
    bool closedFromBox = true;
    QStringList shownInBox;
    QStringList shownAfterWaitingInBox;
    // Called from inside the fake's ShowMessage, so everything here happens while the box is open
    // and before the run gets its answer.
    fakes_.Messages.WhileShown = [&](const QString& text) {
      shown << "box: " + text;
      runningInBox = win_->Running();
      settingsEnabledDuringRun = settingsEnabledDuringRun || anySettingEnabled();
      helpAndAboutEnabledInBox = win_->Button3->isEnabled() && win_->Button4->isEnabled();
      // Taken before the steps below, to compare with what has been shown after them.
      shownInBox = shown;
      QTest::mouseClick(win_->Button2, Qt::LeftButton);
      // A direct call goes past the disabled button, so the window itself has to refuse a second
      // run.
      win_->Button2Click();
      // Closing must be refused while the run is going, but the wish is kept and carried out after
      // the run.
      closedFromBox = win_->close();
      // Not a proof that the run waits (no time is given), but a run that went on would
      // mostly have posted more reports by the end of these rounds.
      for (int round = 0; round < 200; ++round) {
        QCoreApplication::processEvents();
        std::this_thread::yield();
      }
      shownAfterWaitingInBox = shown;
    };

    // Returns only after the run has ended, though the window handles its events in the meantime;
    // the recorded reports are complete from here on.
    win_->Button2Click();

    QVERIFY(!win_->Running());
    QCOMPARE(shown, expected);
    // One box in all also shows that neither attempt to start another run got through.
    QCOMPARE(fakes_.Messages.Shown.size(), size_t{1});
    QCOMPARE(fakes_.Messages.Shown[0].second, vl::gui::mkPlain);
    QVERIFY(runningInBox);
    QVERIFY(!settingsEnabledDuringRun);
    QVERIFY(helpAndAboutEnabledInBox);
    QVERIFY(!closedFromBox);
    // The part up to and including the box: every report made before it had been shown by the time
    // it opened.
    QCOMPARE(shownInBox, expected.mid(0, expected.indexOf("box: -") + 1));
    QCOMPARE(shownAfterWaitingInBox, shownInBox);
    QCOMPARE(win_->StatusBar1->currentMessage(), QStringLiteral("Disassembly completed!"));
    QCOMPARE(win_->ListBox1->currentRow(), win_->ListBox1->count() - 1);
    QVERIFY(QFileInfo::exists((ownOutput ? output.path() : game.path()) + "/300.sca"));
    QList<bool> enabledAfter;
    for (QWidget* control : settings) enabledAfter << control->isEnabled();
    QCOMPARE(enabledAfter, enabledBefore);
    QCOMPARE(win_->focusWidget(), win_->Button2);
    // Still open at this point, because the delayed close is an event of its own and is not
    // carried out inside the run.
    QVERIFY(win_->isVisible());
    QCoreApplication::processEvents();  // the close asked for during the run
    QVERIFY(!win_->isVisible());
  }

  void folderNamesBeyondAsciiReachTheRunAndItsMessagesAsTyped() {
    QTemporaryDir base;
    // The name mixes a space, an accented Latin letter and Japanese characters, so a conversion
    // that loses any of them would miss the folder.
    const QString game = base.path() + QStringLiteral("/Spiele \u00dcber \u65e5\u672c");
    QVERIFY(QDir().mkpath(game));
    WriteMinimalGame(game);
    win_->Edit2->setText(QDir::toNativeSeparators(game));
    win_->CheckBox1->setChecked(false);
    win_->Button2->click();
    QVERIFY(QFileInfo::exists(game + "/005.sca"));
    QCOMPARE(win_->StatusBar1->currentMessage(), QStringLiteral("Disassembly completed!"));

    const QString missing = QDir::toNativeSeparators(game + QStringLiteral("/\u00e9t\u00e9"));
    win_->Edit2->setText(missing);
    win_->Button2->click();
    // Compared as the whole list: the folder name must come back unchanged and nothing of the
    // first run may be left.
    QCOMPARE(Lines(*win_->ListBox1), QStringList{"** Error: Directory " + missing + " does not exist!"});
  }

  void missingDirectoryGivesOneLineAndSelectsNothing_data() {
    QTest::addColumn<bool>("gameExists");
    QTest::newRow("game directory") << false;
    QTest::newRow("output directory") << true;
  }
  void missingDirectoryGivesOneLineAndSelectsNothing() {
    QFETCH(bool, gameExists);
    QTemporaryDir existing;
    const QString missing = existing.path() + "/missing";
    // In the first row both folders are missing, yet one line is expected, so the game directory
    // has to be checked first and end the attempt.
    win_->Edit2->setText(gameExists ? existing.path() : missing);
    win_->Edit1->setText(missing + "2");
    win_->StatusBar1->showMessage("before");

    win_->Button2->click();

    const QString named = gameExists ? missing + "2" : missing;
    QCOMPARE(Lines(*win_->ListBox1),
             QStringList{"** Error: Directory " + named + " does not exist!"});
    // A line is shown but no row is made current, unlike after a run that got further.
    QCOMPARE(win_->ListBox1->currentRow(), -1);
    QVERIFY(win_->ListBox1->selectedItems().isEmpty());
    // An attempt that fails this early must leave the status text as it was.
    QCOMPARE(win_->StatusBar1->currentMessage(), QStringLiteral("before"));
  }

  void missingVocabularyEndsTheRunWithTheLastLineSelectedAndTheStatusKept() {
    QTemporaryDir game;
    // The first run has to succeed, since it leaves the status text that the second run is
    // expected to keep.
    WriteMinimalGame(game.path());
    win_->Edit2->setText(game.path());
    win_->CheckBox1->setChecked(false);
    win_->Button2->click();
    QCOMPARE(win_->StatusBar1->currentMessage(), QStringLiteral("Disassembly completed!"));

    QVERIFY(QFile::remove(game.path() + "/VOCAB.997"));
    // Removed so that its absence at the end shows that the second run wrote no listing.
    QVERIFY(QFile::remove(game.path() + "/005.sca"));
    win_->Button2->click();

    const QStringList lines = Lines(*win_->ListBox1);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("** Error: ") && lines[0].contains("VOCAB.997"));
    QCOMPARE(lines[1], QStringLiteral("The game is missing files! Cannot disassemble!"));
    // Of the two lines the closing one is selected, so a run stopped by missing files still moves
    // to its last message.
    QCOMPARE(win_->ListBox1->currentRow(), 1);
    QVERIFY(win_->ListBox1->item(1)->isSelected());
    QVERIFY(!QFileInfo::exists(game.path() + "/005.sca"));
    // This text is still the one from the first run; the second neither replaces nor clears it.
    QCOMPARE(win_->StatusBar1->currentMessage(), QStringLiteral("Disassembly completed!"));
  }

  void helpAndAboutOpenFreshModalWindowsThatAreGoneWhenClosed() {
    win_->show();
    // The second round shows that the windows can be opened again after the first ones were
    // destroyed.
    for (int round = 0; round < 2; ++round) {
      QPointer<QDialog> help;
      bool wasHelp = false;
      // Set up before the click because the click does not return until the dialog closes; the
      // timer fires inside the dialog's own event loop.
      QTimer::singleShot(0, this, [&] {
        help = ShownDialog();
        wasHelp = qobject_cast<vl::gui::THelpWin*>(help.data()) != nullptr;
        if (help) help->close();
      });
      win_->Button4->click();
      QVERIFY(wasHelp);
      QVERIFY(help.isNull());  // destroyed as soon as its modal display returned

      QPointer<QDialog> about;
      bool wasAbout = false;
      QTimer::singleShot(0, this, [&] {
        about = ShownDialog();
        // The cast gives null both for no dialog and for one of another kind, so a wrong dialog
        // falls through to the branch below.
        if (auto* box = qobject_cast<vl::gui::TAboutWin*>(about.data())) {
          wasAbout = true;
          box->BitBtn1->click();
        } else if (about) {
          // Some other dialog is closed as well, since the click that opened it would otherwise
          // never return.
          about->close();
        }
      });
      win_->Button3->click();
      // The about box may leave its deletion to the event loop, so the request is delivered here
      // before the pointer is checked.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(wasAbout);
      QVERIFY(about.isNull());
    }
  }
};

int main(int argc, char** argv) {
  // The program's own application object, whose message display the tests can read.
  TRecordingMessages applicationMessages;
  // Takes the recorder in place of real message boxes. The recorder is declared first so that it
  // outlives the application that shows messages through it.
  vl::gui::TApplication application(argc, argv, applicationMessages);
  gApplicationMessages = &applicationMessages;
  // Created after the application and destroyed before it, as the windows it holds must not exist
  // without one.
  TDecompWinTests tests;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tests, argc, argv);
}
#include "window_tests.moc"
