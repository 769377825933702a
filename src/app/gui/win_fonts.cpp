/*
 * Builds sans-serif fonts from a list of fallback families and narrows a control's font until its
 * caption fits. The three font functions differ only in the family they put first. FitCaption
 * measures with the control's current font, text and width, so it has to run after these are set.
 */
#include "app/gui/win_fonts.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>

namespace vl::gui {
namespace {

constexpr int kNarrowestStretch = 60;
constexpr int kStretchStep = 4;

// The sans-serif faces of similar width, tried after the face asked for; the condensed
// cut of a wide face before the face itself.
QFont MakeFont(const QString& face, int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({face, QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  // Guides the choice of a substitute when none of the listed families is installed.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

QFont DialogFont(int pixelSize, bool bold) {
  return MakeFont(QStringLiteral("MS Sans Serif"), pixelSize, bold);
}
QFont ArialFont(int pixelSize, bool bold) {
  return MakeFont(QStringLiteral("Arial"), pixelSize, bold);
}
QFont TahomaFont(int pixelSize, bool bold) {
  return MakeFont(QStringLiteral("Tahoma"), pixelSize, bold);
}

void FitCaption(QWidget& control) {
  const QStyle* style = control.style();
  QString caption;
  int room = control.width();
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    caption = label->text();
    room -= 2 * label->margin();
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    caption = button->text();
    // The ampersand marking a shortcut key is not drawn as text, so it must not count towards the
    // width.
    caption.remove(QLatin1Char('&'));
    if (qobject_cast<const QRadioButton*>(&control)) {
      room -= style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &control) +
              style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &control);
    } else if (qobject_cast<const QCheckBox*>(&control)) {
      room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control) +
              style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control);
    } else {
      room -= 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control);
    }
  }
  QFont font = control.font();
  // A control that is neither label nor button has an empty caption here and keeps its font.
  if (room <= 0 || QFontMetrics(font).horizontalAdvance(caption) <= room) return;
  // Tries 96, 92 and so on down to 60. If widths scale evenly, a caption of 110 pixels in a room
  // of 100 gets 101.2 at 92 and 96.8 at 88, so it stops at 88. When even 60 is too wide, the font
  // stays at 60.
  for (int stretch = 100 - kStretchStep; stretch >= kNarrowestStretch; stretch -= kStretchStep) {
    font.setStretch(stretch);
    if (QFontMetrics(font).horizontalAdvance(caption) <= room) break;
  }
  control.setFont(font);
}

}  // namespace vl::gui
