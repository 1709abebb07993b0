#include "server/VideoBlockData.h"

std::string BlockXml(int index, long long size, const std::string& md5) {
  return " <block>\t <index>" + std::to_string(index) + "</index>\t <size>" + std::to_string(size) +
         "</size>\t <md5>" + md5 + "</md5> </block>";
}
