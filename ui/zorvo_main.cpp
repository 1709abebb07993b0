// The zorvo program: a Qt application whose start-up and shutdown the
// application object runs in its fixed order.
#include <QApplication>
#include <string>
#include <vector>

#include "ui/Logo.h"
#include "ui/MessagePump.h"
#include "ui/ZorvoProgram.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("zorvo");
  QApplication::setWindowIcon(ZorvoIcon());
  // Closing the last window does not end the program: shutdown does.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtMessagePump();

  // Qt has taken its own options out of argv by now.
  std::vector<std::string> args(argv + 1, argv + argc);
  CZorvoProgram program;
  return program.Run(args);
}
