/*
 * Scans the text for elements one after another, turns each element's full text into a node, and
 * recurses into each element's content to build nested children.
 */
#include "ui/TraceElements.h"

bool ExpandTraceElements(std::string_view text, std::vector<TraceNode>& children) {
  bool found = false;
  std::string_view rest = text;
  for (;;) {
    size_t open = rest.find('<');
    size_t close = rest.find('>');
    if (open == std::string_view::npos || close == std::string_view::npos || open + 2 > close) break;
    std::string_view name = rest.substr(open + 1, close - open - 1);
    std::string closing = "</" + std::string(name) + ">";
    size_t end = rest.find(closing, close + 1);
    if (end == std::string_view::npos) break;

    TraceNode node;
    std::string content(rest.substr(close + 1, end - close - 1));
    // Content of six characters or fewer is not searched. For "<a><b>x</b></a>" the content
    // "<b>x</b>" yields child b, and the node's text becomes "<a><b>x</b>...</a>".
    if (content.size() > 6 && ExpandTraceElements(content, node.children)) content += "...";
    node.text = "<" + std::string(name) + ">" + content + closing;
    children.push_back(std::move(node));
    found = true;
    rest = rest.substr(end + closing.size());
  }
  return found;
}
