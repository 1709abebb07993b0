#pragma once
// Lists of ids (an album's categories) and of addresses kept as one text:
// parts separated by ","; ";" is accepted on input. Blanks are kept unless
// asked otherwise, so " 5" is not the id 5.
#include <string>
#include <string_view>
#include <vector>

std::string NormalizeIdList(std::string_view text, bool removeBlanks);
std::vector<std::string> SplitIdList(std::string_view text, bool removeBlanks);
bool IdListContains(std::string_view text, int id);
int IdListCount(std::string_view text);
void IdListAdd(std::string& text, int id);
void IdListRemove(std::string& text, int id);
