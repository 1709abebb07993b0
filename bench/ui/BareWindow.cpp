// The peer of the start-up benchmark: a Qt Widgets program that shows one
// dialog with a label and a button, then says so on its standard output.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("E-mail:"));
  layout->addWidget(new QPushButton("OK"));
  window.resize(632, 524);
  window.show();
  QTimer::singleShot(0, [] {
    std::printf("shown\n");
    std::fflush(stdout);
  });
  return app.exec();
}
