/*
 * Builds and runs a frameless box of fixed size whose controls sit at fixed pixel positions over a
 * background picture. The constructor creates and connects everything; afterwards the box only
 * reacts to events. The link label turns a mouse release into a signal that opens the project
 * page, and the button closes the box. Closing destroys the window, so it has to be created with
 * new, and a pointer to it must not be used afterwards.
 */
#include "app/gui/about_win.hpp"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "app/gui/pictures.hpp"
#include "app/gui/win_fonts.hpp"
#include "app/gui/window_look.hpp"
#include "app/version.hpp"

namespace vl::gui {
namespace {

// The parent owns the label and deletes it. The translucent background lets the picture beneath
// show around the letters.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place,
                  const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setFont(font);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Both the position and rect() are in the label's own coordinates, so a release at x = 130 on a
  // label 125 wide emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

TShape::TShape(QWidget* parent, QColor color, int penWidth)
    : QWidget(parent), color_(color), penWidth_(penWidth) {
  // An outline may cover other controls, as the one round the whole box does, so mouse events pass
  // through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(color_, penWidth_);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The pen lies wholly inside the frame, as an outline shape draws it.
  const qreal half = penWidth_ / 2.0;
  // A pen is centred on its path, so the path moves in by half its width. For a 230 by 136 frame
  // and a pen of 2, the path runs from (1, 1) to (229, 135) and the ink reaches exactly 0 to 230
  // and 0 to 136.
  painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

TAboutWin::TAboutWin(TGuiServices services, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), services_(services) {
  setWindowTitle(QStringLiteral("About"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(238, 144);
  setFont(TahomaFont(11));
  FillBackground(*this, QPalette::Light);

  // Created in drawing order: each control is drawn over the ones before it.
  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(0, 0, 238, 144);
  Image2->setScaledContents(true);
  Image2->setPixmap(AboutBackgroundPicture());

  Shape2 = new TShape(this, Qt::black, 1);
  Shape2->setObjectName(QStringLiteral("Shape2"));
  Shape2->setGeometry(0, 0, 238, 144);
  Shape1 = new TShape(this, Qt::black, 2);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setGeometry(4, 4, 230, 136);
  Bevel3 = new TShape(this, palette().color(QPalette::Dark), 1);
  Bevel3->setObjectName(QStringLiteral("Bevel3"));
  Bevel3->setGeometry(12, 54, 34, 34);

  Label2 = MakeLabel(this, "Label2",
                     QStringLiteral("Version %1, %2")
                         .arg(QLatin1String(kVersionNumber), QLatin1String(kReleaseDate)),
                     QRect(52, 49, 142, 14), ArialFont(11));
  Label3 = MakeLabel(this, "Label3", QStringLiteral("Free software, without warranty."),
                     QRect(52, 65, 171, 14), ArialFont(11));

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The 32 by 32 icon starts one pixel right of and below Bevel3, which is 34 by 34, so the
  // outline stays visible all round it.
  Image1->setGeometry(13, 55, 32, 32);
  Image1->setAttribute(Qt::WA_TranslucentBackground);
  Image1->setPixmap(IconPicture());

  Label4 = MakeLabel(this, "Label4", QStringLiteral("Web:"), QRect(52, 81, 25, 14),
                     ArialFont(11));

  Label5 = new TClickLabel(this);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label5->setGeometry(84, 81, 125, 14);
  QFont linkFont = ArialFont(11, true);
  linkFont.setUnderline(true);
  Label5->setFont(linkFont);
  // Only the host name is displayed, while a click opens the full address.
  Label5->setText(QUrl(QString::fromLatin1(kProjectPageUrl)).host());
  QPalette linkColours = Label5->palette();
  linkColours.setColor(QPalette::WindowText, Qt::blue);
  Label5->setPalette(linkColours);
  Label5->setCursor(Qt::PointingHandCursor);
  Label5->setAttribute(Qt::WA_TranslucentBackground);
  connect(Label5, &TClickLabel::clicked, this, &TAboutWin::Label5Click);

  // The title: a white copy, and the black one two pixels up and left, drawn over it.
  const QString title = QStringLiteral("Vesperline");
  Label6 = MakeLabel(this, "Label6", title, QRect(14, 13, 211, 30), ArialFont(25, true));
  Label6->setAlignment(Qt::AlignCenter);
  Label6->setWordWrap(true);
  QPalette white = Label6->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  Label6->setPalette(white);
  Label1 = MakeLabel(this, "Label1", title, QRect(12, 11, 211, 30), ArialFont(25, true));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  QPalette black = Label1->palette();
  // The front copy takes the window's own text colour instead of a fixed black, so it follows the
  // palette in use.
  black.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
  Label1->setPalette(black);

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(81, 106, 75, 25);
  BitBtn1->setFont(ArialFont(11));
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &TAboutWin::BitBtn1Click);
  BitBtn1->setFocus();

  // Comes last because the captions need their final text, font and geometry by then; a control
  // added to the box with a caption belongs in this list too.
  for (QWidget* captioned :
       std::initializer_list<QWidget*>{Label2, Label3, Label4, Label5, Label6, Label1, BitBtn1})
    FitCaption(*captioned);
}

void TAboutWin::BitBtn1Click() { close(); }

void TAboutWin::Label5Click() {
  // The about box stays open, and nothing is reported whatever the answer.
  services_.UrlOpener->OpenUrl(QUrl(QString::fromLatin1(kProjectPageUrl)));
}

void TAboutWin::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TAboutWin::closeEvent(QCloseEvent* event) {
  // Has to happen before the close is finished, since Qt looks at the attribute once the event has
  // been accepted.
  FormClose();
  QDialog::closeEvent(event);
}

void TAboutWin::showEvent(QShowEvent* event) {
  // Centred on the screen, not over the owner.
  CenterOnScreen(*this);
  // The base handler follows the centring because QDialog places a dialog that has not been moved
  // yet over its parent.
  QDialog::showEvent(event);
}

}  // namespace vl::gui
