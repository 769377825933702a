#include "app/gui/decomp_win.hpp"

#include <QUrl>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QThread>
#include <thread>

#include "app/gui/about_win.hpp"
#include "app/gui/help_win.hpp"
#include "app/gui/pictures.hpp"
#include "app/gui/win_fonts.hpp"
#include "app/gui/window_look.hpp"
#include "platform/files.hpp"

namespace vl::gui {
namespace {

constexpr int kListLineHeight = 13;

// Lines of the Messages list are 13 pixels high.
class TFixedLineDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kListLineHeight};
  }
};

// The wait cursor for the time of a run, given back on every way out.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The run's texts are UTF-8, as the platform layer takes paths on every system.
std::string PathText(const QString& text) { return text.toUtf8().toStdString(); }
QString ShownText(const std::string& text) { return QString::fromUtf8(text); }

template <typename TControl>
TControl* Place(TControl* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  return control;
}

}  // namespace

TDecompWin::TDecompWin(TGuiServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      services_(services) {
  CreateControls();

  // The run calls these on its own thread. Lines and status texts are posted to the window's
  // thread and the run goes on; a message box holds the run until the user has closed it.
  // All go through the one queue of the window's thread, so the list, the status bar and
  // the boxes follow the run's order. Called on the window's thread, they act at once.
  runState_.OnMessage = [this](const std::string& text) {
    OnWindowThread([this, line = ShownText(text)] { ListBox1->addItem(line); }, false);
  };
  runState_.OnStatus = [this](const std::string& text) {
    OnWindowThread([this, status = ShownText(text)] { StatusBar1->showMessage(status); }, false);
  };
  // The diagnostic line of a failed declaration joins the messages.
  runState_.OnDiagnostic = runState_.OnMessage;
  // "Detect" decides the generation from the game's files; the line that says what it
  // decided is one of the run's messages.
  runState_.OnDetected = [this](const TDetection& detection) { runState_.OnMessage(DescribeDetection(detection)); };
  runState_.OnMessageBox = [this](const std::string& text) {
    OnWindowThread([this, &text] { services_.Messages->ShowMessage(this, ShownText(text), mkPlain); },
                   true);
  };

  // The current directory in both fields, the generation "0.000.343+", the box checked.
  const std::string start = platform::CurrentDirectory();
  runState_.GameDirectory = start;
  runState_.OutputDirectory = start;
  Edit2->setText(ShownText(start));
  Edit1->setText(ShownText(start));
  runState_.SetVersion(svSci0);
  cbg0373->setChecked(true);
  CheckBox1->setChecked(true);
  ConnectHandlers();
  CheckBox1Click();
}

// Button2Click returns only once its run has ended and a close is refused meanwhile, so no
// run outlives the window: the window must not be deleted from inside a run's events.
TDecompWin::~TDecompWin() = default;

void TDecompWin::CreateControls() {
  setWindowTitle(QStringLiteral("Vesperline"));
  setFixedSize(479, 336);
  setFont(DialogFont(11));
  FillBackground(*this, QPalette::Button);

  const QFont labelFont = DialogFont(12);
  const QFont boldLabelFont = DialogFont(12, true);

  Panel1 = Place(new QFrame(this), "Panel1", 0, 0, 479, 201);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);
  Panel1->setAutoFillBackground(true);

  Image1 = Place(new QLabel(Panel1), "Image1", 0, 0, 480, 80);
  Image1->setPixmap(BannerPicture());

  Label1 = Place(new QLabel(QStringLiteral("Select the Game Directory:"), Panel1), "Label1", 6,
                 87, 154, 13);
  Label1->setFont(boldLabelFont);
  Edit2 = Place(new QLineEdit(Panel1), "Edit2", 168, 84, 243, 21);
  Button1 = Place(new QPushButton(QStringLiteral("Browse..."), Panel1), "Button1", 416, 83, 57, 21);

  CheckBox1 = Place(new QCheckBox(QStringLiteral("Output Directory:"), Panel1), "CheckBox1", 8,
                    110, 121, 17);
  CheckBox1->setFont(boldLabelFont);
  Edit1 = Place(new QLineEdit(Panel1), "Edit1", 240, 114, 172, 21);
  Button5 = Place(new QPushButton(QStringLiteral("Browse..."), Panel1), "Button5", 417, 113, 57, 21);
  Label3 = Place(new QLabel(QStringLiteral("(if unchecked the game directory is used)"), Panel1),
                 "Label3", 32, 125, 194, 13);
  Label3->setFont(labelFont);
  Label3->setWordWrap(true);

  Label2 = Place(new QLabel(QStringLiteral("Select the SCI Version:"), Panel1), "Label2", 6, 147,
                 133, 13);
  Label2->setFont(boldLabelFont);
  cbl0373 = Place(new QRadioButton(QStringLiteral("<= 0.000.343"), Panel1), "cbl0373", 164, 143,
                  90, 21);
  cbg0373 = Place(new QRadioButton(QStringLiteral("0.000.343+"), Panel1), "cbg0373", 278, 143, 82,
                  21);
  cb1000 = Place(new QRadioButton(QStringLiteral("1.000.000+"), Panel1), "cb1000", 384, 143, 90,
                 21);
  // The split-script generations and the choice from the game's files, on the row below.
  cb1001 = Place(new QRadioButton(QStringLiteral("1.001.000+"), Panel1), "cb1001", 6, 172, 66, 21);
  cb2000 = Place(new QRadioButton(QStringLiteral("2.000.000+"), Panel1), "cb2000", 72, 172, 66, 21);
  cbDetect = Place(new QRadioButton(QStringLiteral("Detect"), Panel1), "cbDetect", 138, 172, 66, 21);

  // The site is one more output: its box sits beside the output folder's.
  cbHtml = Place(new QCheckBox(QStringLiteral("HTML site"), Panel1), "cbHtml", 136, 110, 96, 15);
  cbHtml->setFont(labelFont);
  Button4 = Place(new QPushButton(QStringLiteral("Help"), Panel1), "Button4", 211, 170, 54, 25);
  Button3 = Place(new QPushButton(QStringLiteral("About"), Panel1), "Button3", 266, 170, 54, 25);
  Button2 = Place(new QPushButton(QStringLiteral("Start Disassembly"), Panel1), "Button2", 327,
                  170, 147, 25);
  Button2->setFont(DialogFont(15, true));

  Panel2 = Place(new QFrame(this), "Panel2", 0, 201, 479, 116);
  Label4 = Place(new QLabel(QStringLiteral("  Messages"), Panel2), "Label4", 0, 0, 479, 18);
  Label4->setFont(boldLabelFont);
  Label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette heading = Label4->palette();
  heading.setColor(QPalette::Window, heading.color(QPalette::Dark));
  heading.setColor(QPalette::WindowText, heading.color(QPalette::Light));
  Label4->setPalette(heading);
  Label4->setBackgroundRole(QPalette::Window);
  Label4->setForegroundRole(QPalette::WindowText);
  Label4->setAutoFillBackground(true);
  ListBox1 = Place(new QListWidget(Panel2), "ListBox1", 0, 18, 479, 98);
  // What a run with the site made is opened from the end of the messages' heading.
  BtnOpenSite = Place(new QPushButton(QStringLiteral("Open Site"), Panel2), "BtnOpenSite", 404, 0, 75, 18);
  BtnOpenSite->setFont(labelFont);
  BtnOpenSite->setEnabled(false);
  BtnOpenSite->raise();
  // The source is one more output, like the site: the form keeps no room beside the site's box,
  // so its box sits on the messages' heading, left of "Open Site", in the heading's colours.
  cbSource = Place(new QCheckBox(QStringLiteral("Source"), Panel2), "cbSource", 330, 1, 70, 16);
  cbSource->setFont(labelFont);
  cbSource->setPalette(heading);
  cbSource->raise();
  ListBox1->setItemDelegate(new TFixedLineDelegate(ListBox1));
  ListBox1->setUniformItemSizes(true);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

  StatusBar1 = Place(new QStatusBar(this), "StatusBar1", 0, 317, 479, 19);
  StatusBar1->setSizeGripEnabled(false);

  for (QWidget* captioned : std::initializer_list<QWidget*>{
           Label1, Button1, CheckBox1, Button5, Label3, Label2, cbl0373, cbg0373, cb1000, cb1001, cb2000,
           cbDetect, Button4, Button3, Button2, Label4})
    FitCaption(*captioned);

  // The tab order of the form: within the upper panel, then the Messages list.
  QWidget* const order[] = {Edit2,   Button1, cb1000,  cbl0373, cbg0373, cb1001,    cb2000,  cbDetect,
                            Button2, Button3, Button4, Button5, Edit1,   CheckBox1, ListBox1};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    QWidget::setTabOrder(order[i], order[i + 1]);
}

void TDecompWin::ConnectHandlers() {
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit2Change(); }); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox1Click(); }); });
  connect(cbl0373, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { cbl0373Click(); });
  });
  connect(cbg0373, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { BtnSCI0Click(); });
  });
  connect(cb1000, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { cb1000Click(); });
  });
  connect(cb1001, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { cb1001Click(); });
  });
  connect(cb2000, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { cb2000Click(); });
  });
  connect(cbDetect, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { cbDetectClick(); });
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  connect(BtnOpenSite, &QPushButton::clicked, this, [this] { Guarded([this] { BtnOpenSiteClick(); }); });
  connect(Button5, &QPushButton::clicked, this, [this] { Guarded([this] { Button5Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
}

template <typename THandler>
void TDecompWin::Guarded(THandler handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown error."));
  }
}

template <typename TAction>
void TDecompWin::OnWindowThread(TAction action, bool waits) {
  if (QThread::currentThread() == thread()) {
    action();
    return;
  }
  if (!waits) {
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
    return;
  }
  // An exception of the action is thrown again on the calling thread, so it stops the run
  // where it stands, as a hook that throws does; the window's thread is not left with it.
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      this,
      [&action, &failure] {
        try {
          action();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

void TDecompWin::ShowException(const QString& text) {
  try {
    services_.Messages->ShowMessage(this, text, mkError);
  } catch (...) {
    // Nothing more can be shown; the window stays open all the same.
  }
}

void TDecompWin::Edit2Change() {
  if (!CheckBox1->isChecked()) Edit1->setText(Edit2->text());
}

void TDecompWin::CheckBox1Click() {
  const bool own = CheckBox1->isChecked();
  Label3->setEnabled(own);
  Edit1->setEnabled(own);
  Button5->setEnabled(own);
  Edit2Change();
}

void TDecompWin::cbl0373Click() { ChooseVersion(svEarlySci0); }
void TDecompWin::BtnSCI0Click() { ChooseVersion(svSci0); }
void TDecompWin::cb1000Click() { ChooseVersion(svSci1); }
void TDecompWin::cb1001Click() { ChooseVersion(svSci11); }
void TDecompWin::cb2000Click() { ChooseVersion(svSci2); }
void TDecompWin::cbDetectClick() { runState_.DetectsGeneration = true; }

void TDecompWin::ChooseVersion(TSciVersion version) {
  runState_.DetectsGeneration = false;
  runState_.SetVersion(version);
}

void TDecompWin::Button1Click() { BrowseInto(Edit2); }
void TDecompWin::Button5Click() { BrowseInto(Edit1); }

void TDecompWin::BrowseInto(QLineEdit* field) {
  browseStartFolder_ = field->text();
  const QString picked = BrowseForFolder();
  if (!picked.isEmpty()) field->setText(picked);  // for Edit2 the mirror rule follows
}

QString TDecompWin::BrowseForFolder() {
  QWidget* owner = QApplication::activeWindow();
  if (owner == nullptr) owner = this;
  return services_.FolderDialog->BrowseForFolder(owner, browseStartFolder_).value_or(QString());
}

void TDecompWin::LockRunControls() {
  // Everything that starts a run or changes its settings (directories, the box that governs
  // the output directory, the generation). Help and About do neither and stay usable.
  focusBeforeRun_ = focusWidget();
  lockedControls_.clear();
  for (QWidget* control : std::initializer_list<QWidget*>{
           Edit2, Button1, CheckBox1, Edit1, Button5, cbl0373, cbg0373, cb1000, cb1001, cb2000, cbDetect, cbHtml, cbSource, BtnOpenSite,
           Button2}) {
    lockedControls_.emplace_back(control, control->isEnabled());
    control->setEnabled(false);
  }
}

void TDecompWin::UnlockRunControls() {
  bool focusLocked = false;
  for (const auto& [control, enabled] : lockedControls_) {
    control->setEnabled(enabled);
    focusLocked = focusLocked || control == focusBeforeRun_;
  }
  lockedControls_.clear();
  // Disabling moved the focus off its control (the run button, when it was clicked): it
  // goes back there.
  if (focusLocked && focusBeforeRun_->isEnabled()) focusBeforeRun_->setFocus();
  focusBeforeRun_ = nullptr;
}

void TDecompWin::Button2Click() {
  // The run button is disabled for a run's time; a call that arrives all the same (from
  // code, or from an event loop nested in the run) neither starts a second run nor
  // changes this one.
  if (running_) return;
  ListBox1->clear();
  // With the box unchecked Edit1 holds a copy of Edit2: both are the game directory.
  const std::string game = PathText(Edit2->text());
  const std::string output = PathText(Edit1->text());

  // The run goes on a thread of its own (the driver adds its workers); this thread runs an
  // event loop until it has ended, so the window paints, moves and shows what the run
  // reports. Whatever way the run ends, the controls are given back before the outcome is
  // looked at.
  struct TRunGuard {
    TDecompWin& win;
    explicit TRunGuard(TDecompWin& w) : win(w) {
      win.running_ = true;
      win.LockRunControls();
    }
    ~TRunGuard() {
      win.UnlockRunControls();
      win.running_ = false;
      // A close refused during the run is done now, once this handler has returned.
      if (win.closeAsked_) {
        win.closeAsked_ = false;
        QMetaObject::invokeMethod(&win, &QWidget::close, Qt::QueuedConnection);
      }
    }
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;
  };

  TRunOutcome outcome = roCompleted;
  std::exception_ptr failure;
  const bool html = cbHtml->isChecked();
  runState_.WritesSource = cbSource->isChecked();
  bool siteWritten = false;
  sitePage_.clear();
  BtnOpenSite->setEnabled(false);
  {
    TRunGuard guard(*this);
    TBusyCursor busy;
    QEventLoop loop;
    bool finished = false;
    std::thread worker([&] {
      try {
        if (html) {
          siteBuilder_.Attach(runState_);
          siteBuilder_.SetSourcePages(runState_.WritesSource);
          siteBuilder_.SetGenerationLine(std::string("Generation ") +
                                         VersionCaption(runState_.Version().value_or(svSci0)));
        }
        outcome = runState_.RunDisassembly(game, output);
        if (html && outcome == roCompleted) siteWritten = siteBuilder_.Write(runState_);
      } catch (...) {
        failure = std::current_exception();
      }
      if (html) siteBuilder_.Detach(runState_);
      // Posted behind every report of the run: the loop ends after they have all been shown.
      QMetaObject::invokeMethod(
          &loop,
          [&finished, &loop] {
            finished = true;
            loop.quit();
          },
          Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application quits: the run is still waited for, its
    // reports handled meanwhile (a message box of the run needs this thread).
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
  }
  if (failure) std::rethrow_exception(failure);  // shown as a handler's exception
  if (siteWritten) {
    sitePage_ = QString::fromUtf8(site::TSiteBuilder::IndexPage(output));
    BtnOpenSite->setEnabled(true);
  }

  const int count = ListBox1->count();
  if (outcome != roDirectoryMissing && count > 0) {
    ListBox1->setCurrentRow(count - 1);
    ListBox1->scrollToItem(ListBox1->item(count - 1));
  }
}

void TDecompWin::BtnOpenSiteClick() {
  if (!sitePage_.isEmpty()) services_.UrlOpener->OpenUrl(QUrl::fromLocalFile(sitePage_));
}

void TDecompWin::Button3Click() {
  // The about box destroys itself when it is closed.
  auto* about = new TAboutWin(services_, this);
  about->exec();
}

void TDecompWin::Button4Click() {
  THelpWin help(this);
  help.exec();
}

void TDecompWin::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    CenterOnScreen(*this);
  }
  QWidget::showEvent(event);
}

void TDecompWin::closeEvent(QCloseEvent* event) {
  if (running_) {
    closeAsked_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace vl::gui
