#pragma once
// The main window: the game and output directories, the engine generation, and the run.
// It owns the run state for its whole life and binds the run's reporting channels to the
// Messages list, the status bar and a modal message box.
#include <QString>
#include <QWidget>
#include <exception>

#include "app/gui/gui_services.hpp"
#include "app/run_state.hpp"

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
  void Button1Click();
  void Button5Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  const TRunState& RunState() const { return runState_; }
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
  QPushButton* Button4;
  QPushButton* Button3;
  QPushButton* Button2;
  QFrame* Panel2;
  QLabel* Label4;
  QListWidget* ListBox1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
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

  TGuiServices services_;
  TRunState runState_;
  QString browseStartFolder_;
  bool placed_ = false;
};

}  // namespace vl::gui
