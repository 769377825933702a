#pragma once
// The about box: the program's name, version and a link to the project page.
#include <QDialog>
#include <QLabel>

#include "app/gui/gui_services.hpp"

class QPushButton;

namespace vl::gui {

// The address that the about box shows and opens.
inline constexpr char kProjectPageUrl[] = "https://vesperline.example.org/";

// A label that reports a click (press and release inside it).
class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A rectangle outline, drawn inside its frame with the given pen.
class TShape : public QWidget {
  Q_OBJECT

 public:
  TShape(QWidget* parent, QColor color, int penWidth);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  int penWidth_;
};

class TAboutWin : public QDialog {
  Q_OBJECT

 public:
  TAboutWin(TGuiServices services, QWidget* owner);

  void BitBtn1Click();
  void Label5Click();

  QLabel* Image2;
  TShape* Shape2;
  TShape* Shape1;
  TShape* Bevel3;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Image1;
  QLabel* Label4;
  TClickLabel* Label5;
  QLabel* Label6;
  QLabel* Label1;
  QPushButton* BitBtn1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Has the window destroyed once it is closed, whichever way it was closed.
  void FormClose();

  TGuiServices services_;
};

}  // namespace vl::gui
