/*
 * Converts between UTF-8 bytes, code points and UTF-16. SequenceLength checks one sequence and is
 * shared by decoding, validation, counting and prefix cutting. A byte it rejects is carried as the
 * code point U+DC00 plus that byte, and AppendUtf8 turns exactly that range back into the single
 * byte, so DecodeUtf8 followed by EncodeUtf8 returns the input bytes unchanged.
 */
#include "app/Utf8.h"

namespace {

constexpr char32_t kEscapeBase = 0xDC00;

// Length of the valid sequence starting at text[i], or 0 when it is not valid.
size_t SequenceLength(std::string_view text, size_t i, char32_t* out) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  size_t length;
  char32_t cp, min;
  // The lead byte sets the length and the smallest code point that length may carry; e.g. E2 82 AC
  // gives 0x2, then 0x82, then 0x20AC, which is at least 0x800, so it is accepted as 3 bytes.
  if ((b0 & 0xE0) == 0xC0) length = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) length = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) length = 4, cp = b0 & 0x07, min = 0x10000;
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 would give 0, below 0x80), values above U+10FFFF and encoded
  // surrogates; the last rule means valid input never decodes into U+DC80..U+DCFF, so that range
  // can only mean an escaped byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Checked before the normal ranges, so an escaped byte is written back as itself (U+DCFF becomes
  // the byte FF) instead of as a three-byte sequence.
  if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
    out += static_cast<char>(cp - kEscapeBase);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = SequenceLength(text, i, &cp);
    if (n == 0) {
      // Every byte below 0x80 is valid alone, so only bytes 80..FF land here and escapes stay in
      // U+DC80..U+DCFF; decoding then moves on by one byte.
      result += kEscapeBase + static_cast<unsigned char>(text[i]);
      ++i;
    } else {
      result += cp;
      i += n;
    }
  }
  return result;
}

std::string EncodeUtf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t cp : chars) AppendUtf8(out, cp);
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = SequenceLength(text, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    char32_t cp;
    size_t n = SequenceLength(text, i, &cp);
    // An invalid byte counts as one character, as in DecodeUtf8; e.g. the bytes 61 FF C3 A9 count
    // 3.
    i += n == 0 ? 1 : n;
  }
  return count;
}

std::string Utf8Prefix(std::string_view text, size_t maxChars) {
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < maxChars; ++count) {
    char32_t cp;
    size_t n = SequenceLength(text, i, &cp);
    i += n == 0 ? 1 : n;
  }
  // The cut falls on a sequence boundary, and an invalid byte is kept or dropped whole.
  return std::string(text.substr(0, i));
}

void TrimIncompleteUtf8Tail(std::string& text) {
  // Look back over at most three continuation bytes for the lead byte.
  size_t end = text.size();
  size_t i = end;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
  // Only continuation bytes or an empty text: there is no lead byte to judge, so nothing is cut.
  if (i == 0) return;
  unsigned char lead = static_cast<unsigned char>(text[i - 1]);
  size_t need = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  if (need > 1 && end - (i - 1) < need) text.resize(i - 1);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t cp : DecodeUtf8(text)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // Example: U+1F600 minus 0x10000 is 0xF600, giving the pair D83D DE00. An escaped invalid
      // byte (U+DC80..U+DCFF) is below 0x10000 and comes out as one lone low surrogate.
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The reverse of the pairing in Utf8ToUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
      // = U+1F600.
      chars += 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      chars += U'\uFFFD';  // a lone surrogate has no UTF-8 form
    } else {
      chars += unit;
    }
  }
  return EncodeUtf8(chars);
}
