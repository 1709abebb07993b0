#pragma once
// One field of a request's form, in the order it is sent.
#include <string>

struct FormField {
  std::string name;
  std::string value;    // for a file field: the path of the local file sent as a file part
  bool isFile = false;
};
