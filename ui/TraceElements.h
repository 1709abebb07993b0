#pragma once
// How the trace window shows the XML inside a message: every element found
// in the text becomes a child line, and an element whose content holds
// elements again gets children of its own.
#include <string>
#include <string_view>
#include <vector>

struct TraceNode {
  std::string text;  // "<name>" + content (+ "..." when it has children) + "</name>"
  std::vector<TraceNode> children;
};

// Appends one node per element of text to children, in order; true when at
// least one element was found. The scan stops at the first "<" that is not
// followed, at least two characters later, by ">", or at an element that is
// never closed.
bool ExpandTraceElements(std::string_view text, std::vector<TraceNode>& children);
