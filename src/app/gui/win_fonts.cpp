#include "app/gui/win_fonts.hpp"

#include <QStringList>

namespace vl::gui {
namespace {

// The narrow sans-serif faces of the common desktops, tried after the face asked for.
// The layouts were drawn for narrow faces, so a condensed stretch is asked for when only
// a wide face is left.
QFont MakeFont(const QString& face, int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({face, QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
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

}  // namespace vl::gui
