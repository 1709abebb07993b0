#pragma once
// A block of a video waiting to be sent, and its description element. The
// video block transfer cuts the file into these; NextVideoUpload carries them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/KorvelBuffer.h"

struct CNextVideoData {
  // Copies the block's bytes.
  CNextVideoData(int blockIndex, const char* bytes, size_t size, std::string blockMd5, std::string blockXml)
      : data(size), index(blockIndex), md5(std::move(blockMd5)), xml(std::move(blockXml)) {
    if (size > 0) std::memcpy(data.Data(), bytes, size);
  }

  CKorvelBuffer data;  // owned copy of the block's bytes
  int index = 0;       // 0 for the first byte of the video, then one per block in file order
  std::string md5;     // 32 lowercase hexadecimal digits
  std::string xml;     // the block's description element (BlockXml)
  std::string path;    // temporary file that carries the block in a request
};

// Destroying the vector deletes every block still in it.
using CNextVideoDataVector = std::vector<std::unique_ptr<CNextVideoData>>;

// " <block>\t <index>I</index>\t <size>S</size>\t <md5>M</md5> </block>", no line breaks.
std::string BlockXml(int index, long long size, const std::string& md5);
