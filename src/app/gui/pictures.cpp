/*
 * Paints three small pixmaps from fixed coordinates, so no image files are loaded. The banner and
 * the icon share one sky painter, which fits its gradient to the rectangle it is given, while the
 * about background is a plain diagonal shade. Each picture is built from back to front, since
 * later strokes cover earlier ones, and each call paints it anew.
 */
#include "app/gui/pictures.hpp"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/gui/win_fonts.hpp"

namespace vl::gui {
namespace {

// An evening sky: deep blue above, a warm glow along the horizon.
void PaintEveningSky(QPainter& painter, const QRectF& area) {
  QLinearGradient sky(area.topLeft(), area.bottomLeft());
  sky.setColorAt(0.0, QColor(16, 24, 64));
  sky.setColorAt(0.6, QColor(72, 48, 112));
  sky.setColorAt(1.0, QColor(232, 128, 72));
  painter.fillRect(area, sky);
}

}  // namespace

QPixmap BannerPicture() {
  // A new pixmap holds undefined pixels; the sky covers all 480 by 80 of them, so no fill is
  // needed first.
  QPixmap picture(480, 80);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintEveningSky(painter, QRectF(0, 0, 480, 80));

  // The evening star and a few faint ones.
  QRadialGradient glow(QPointF(420, 22), 14);
  glow.setColorAt(0.0, QColor(255, 255, 230));
  // The same colour with alpha 0 at the rim lets the glow fade into the sky without an edge.
  glow.setColorAt(1.0, QColor(255, 255, 230, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(QPointF(420, 22), 14, 14);
  painter.setBrush(QColor(255, 255, 255, 170));
  const QPointF stars[] = {{300, 12}, {340, 30}, {372, 10}, {455, 44}, {250, 24}, {395, 40}};
  for (const QPointF& star : stars) painter.drawEllipse(star, 1.0, 1.0);

  // Hills against the glow, with a line of code-like dashes running over them.
  QPainterPath hills;
  hills.moveTo(0, 80);
  hills.lineTo(0, 66);
  hills.cubicTo(90, 52, 170, 74, 260, 62);
  hills.cubicTo(340, 52, 410, 70, 480, 60);
  hills.lineTo(480, 80);
  hills.closeSubpath();
  painter.setBrush(QColor(24, 20, 40));
  painter.drawPath(hills);
  painter.setPen(QPen(QColor(120, 200, 255, 160), 2, Qt::SolidLine, Qt::RoundCap));
  // x advances by the old width plus a gap of 8 before the next width is worked out: 18 gives 6 +
  // 126 % 23 = 17, then 6 + 119 % 23 = 10, so the dashes start at 16, 42 and 67. Widths stay
  // within 6 to 28.
  for (int x = 16, width = 18; x < 230; x += width + 8, width = 6 + (width * 7) % 23)
    painter.drawLine(QPointF(x, 73), QPointF(x + width, 73));

  // The program's name.
  QFont title = ArialFont(34, true);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  painter.setFont(title);
  // The translucent copy, two pixels right and down, must come first so that the light title lies
  // over its shadow.
  painter.setPen(QColor(0, 0, 0, 120));
  painter.drawText(QRectF(18, 6, 300, 46), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Vesperline"));
  painter.setPen(QColor(255, 244, 214));
  painter.drawText(QRectF(16, 4, 300, 46), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Vesperline"));
  painter.setFont(ArialFont(12));
  painter.setPen(QColor(210, 200, 240));
  painter.drawText(QRectF(19, 44, 300, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("SCI script disassembler"));
  return picture;
}

QPixmap AboutBackgroundPicture() {
  QPixmap picture(59, 36);
  QPainter painter(&picture);
  QLinearGradient shade(QPointF(0, 0), QPointF(59, 36));
  shade.setColorAt(0.0, QColor(236, 238, 250));
  shade.setColorAt(1.0, QColor(198, 204, 232));
  painter.fillRect(QRect(0, 0, 59, 36), shade);
  return picture;
}

QPixmap IconPicture() {
  QPixmap picture(32, 32);
  // The sky never reaches the rounded corners, so they have to be cleared beforehand.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  painter.setClipPath(frame);
  PaintEveningSky(painter, QRectF(1, 1, 30, 30));
  // The pen straddles the path, so with the clip still on the outer half of the outline would be
  // cut off.
  painter.setClipping(false);
  painter.setPen(QPen(QColor(24, 20, 40), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(frame);
  // A crescent over three listing lines.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 244, 214));
  QPainterPath crescent;
  crescent.addEllipse(QPointF(22, 10), 5, 5);
  QPainterPath bite;
  bite.addEllipse(QPointF(24.5, 8.5), 4.5, 4.5);
  painter.drawPath(crescent.subtracted(bite));
  painter.setPen(QPen(QColor(120, 200, 255), 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(6, 18), QPointF(18, 18));
  painter.drawLine(QPointF(9, 23), QPointF(24, 23));
  painter.drawLine(QPointF(9, 27), QPointF(16, 27));
  return picture;
}

}  // namespace vl::gui
