#pragma once
// The application object: an exception escaping an event handler is shown in a message
// box and the message loop goes on.
#include <QApplication>

#include "app/gui/gui_services.hpp"

namespace vl::gui {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv, TMessageDisplay& messages);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TMessageDisplay& messages_;
};

}  // namespace vl::gui
