#pragma once
// The main window: the game and output directories, the engine generation, and the run.
// It owns the run state for its whole life and binds the run's reporting channels to the
// Messages list, the status bar and a modal message box. A run goes on a worker thread
// while the window keeps handling its events; what the run reports reaches the widgets on
// the window's thread, in the order the run gives it.
#include <QString>
#include <QWidget>
#include <exception>
#include <utility>
#include <vector>

#include "app/gui/gui_services.hpp"
#include "app/run_state.hpp"
#include "site/site.hpp"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace vl::gui {

class TDecompWin : public QWidget {
  Q_OBJECT

 public:
  explicit TDecompWin(TGuiServices services = DesktopServices(), QWidget* parent = nullptr);
  ~TDecompWin() override;

  // Handlers, named after their controls.
  void Edit2Change();
  void CheckBox1Click();
  void cbl0373Click();
  void BtnSCI0Click();
  void cb1000Click();
  void cb1001Click();
  void cb2000Click();
  // The generation is decided from the game's files, as the command line's "-g auto".
  void cbDetectClick();
  void Button1Click();
  void Button5Click();
  // Runs the disassembly and returns when it has ended, the window's events being handled
  // meanwhile. A call while a run goes on does nothing.
  void Button2Click();
  void Button3Click();
  void Button4Click();
  // Opens the HTML site of the last run in the browser; usable after a run that wrote one.
  void BtnOpenSiteClick();

  const TRunState& RunState() const { return runState_; }
  bool Running() const { return running_; }
  // The field text that the last Browse click started from; the folder dialog preselects it.
  const QString& BrowseStartFolder() const { return browseStartFolder_; }

  QStatusBar* StatusBar1;
  QFrame* Panel1;
  QLabel* Image1;
  QLabel* Label1;
  QLineEdit* Edit2;
  QPushButton* Button1;
  QCheckBox* CheckBox1;
  QLineEdit* Edit1;
  QPushButton* Button5;
  QLabel* Label3;
  QLabel* Label2;
  QRadioButton* cbl0373;
  QRadioButton* cbg0373;
  QRadioButton* cb1000;
  QRadioButton* cb1001;
  QRadioButton* cb2000;
  QRadioButton* cbDetect;
  QPushButton* Button4;
  QPushButton* Button3;
  QPushButton* Button2;
  QCheckBox* cbHtml;  // also write the HTML site (off by default)
  QCheckBox* cbSource;  // also write every script's source into src/ (off by default)
  QPushButton* BtnOpenSite;
  QFrame* Panel2;
  QLabel* Label4;
  QListWidget* ListBox1;

 protected:
  void showEvent(QShowEvent* event) override;
  // Refused while a run goes on; the window closes as soon as the run has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ChooseVersion(TSciVersion version);
  void ConnectHandlers();
  // Sets BrowseStartFolder to the field's text and replaces the text with the folder
  // picked, if any.
  void BrowseInto(QLineEdit* field);
  // The file-system path of the folder picked, or an empty text.
  QString BrowseForFolder();
  // Runs a handler; an exception escaping it is shown in a message box and the window
  // stays open.
  template <typename THandler>
  void Guarded(THandler handler);
  void ShowException(const QString& text);
  // Runs `action` on the window's thread: at once when called there, else posted behind
  // everything posted before it and, when `waits`, returning only once it has been done
  // (an exception it throws then reaches the caller).
  template <typename TAction>
  void OnWindowThread(TAction action, bool waits);
  // The controls that set up a run are disabled for its time and then given back the
  // enabled state (and focus) they had.
  void LockRunControls();
  void UnlockRunControls();

  TGuiServices services_;
  TRunState runState_;
  site::TSiteBuilder siteBuilder_;
  QString sitePage_;  // index.html of the last run's site, when it wrote one
  QString browseStartFolder_;
  bool placed_ = false;
  bool running_ = false;
  bool closeAsked_ = false;  // a close came while a run went on
  std::vector<std::pair<QWidget*, bool>> lockedControls_;
  QWidget* focusBeforeRun_ = nullptr;
};

}  // namespace vl::gui
