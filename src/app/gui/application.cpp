#include "app/gui/application.hpp"

#include <exception>

namespace vl::gui {

TApplication::TApplication(int& argc, char** argv, TMessageDisplay& messages)
    : QApplication(argc, argv), messages_(messages) {
  setApplicationName(QStringLiteral("Vesperline"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  QString text;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    text = QString::fromLocal8Bit(error.what());
  } catch (...) {
    text = QStringLiteral("Unknown error.");
  }
  try {
    messages_.ShowMessage(activeWindow(), text, mkError);
  } catch (...) {
    // Nothing more can be shown; the loop goes on all the same.
  }
  return false;
}

}  // namespace vl::gui
