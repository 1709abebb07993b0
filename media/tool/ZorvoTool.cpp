// zorvo-tool: shows what the program makes of a photo, a video or a folder.
#include <iostream>
#include <string>
#include <vector>

#include "media/tool/ToolCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunZorvoTool(args, std::cout, std::cerr);
}
