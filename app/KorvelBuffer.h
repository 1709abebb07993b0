#pragma once
// A heap byte buffer handed between threads. The content is always followed
// by two zero bytes, so it reads as a terminated text in any width.
#include <algorithm>
#include <cstddef>
#include <memory>

class CKorvelBuffer {
 public:
  explicit CKorvelBuffer(size_t length) : data_(new char[length + 2]()), length_(length) {}
  CKorvelBuffer(const CKorvelBuffer& other) : CKorvelBuffer(other.length_) {
    std::copy(other.data_.get(), other.data_.get() + other.length_, data_.get());
  }
  CKorvelBuffer& operator=(const CKorvelBuffer&) = delete;

  char* Data() { return data_.get(); }
  const char* Data() const { return data_.get(); }
  size_t Length() const { return length_; }

 private:
  std::unique_ptr<char[]> data_;
  size_t length_;
};
