// The zorvo program: the application object runs start-up and shutdown.
#include <string>
#include <vector>

#include "app/Application.h"

int main(int argc, char** argv) {
  StartupSteps steps;
  CzorvoApp app(steps);
  return app.Run(std::vector<std::string>(argv + 1, argv + argc));
}
