/*
 * Converts text between the forms the program shows, stores and uses as file names: HTML fragments
 * to plain text, line-end styles, and names reduced to a small ASCII set. Most functions are
 * chains of ReplaceAll and TranslateChars calls, and SanitizeFileName builds on RemoveDiacritics
 * and CollapseUnderscores.
 */
#include "app/TextConvert.h"

#include "app/TextFormat.h"
#include "app/Utf8.h"

std::string HtmlToText(std::string_view text) {
  // One pass is enough: removing a "<...>" run never joins a "<" before it
  // (there is none) with a ">" after it.
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lt = text.find('<', pos);
    // gt stays npos when no '<' is left, and an unclosed '<' also gives npos, so the rest of the
    // text, that '<' included, is copied as it is.
    size_t gt = lt == std::string_view::npos ? lt : text.find('>', lt + 1);
    if (gt == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, lt - pos));
    pos = gt + 1;
  }
  // Entities are decoded after the tags are gone, so "&lt;b&gt;" becomes a visible "<b>" rather
  // than a removed tag; "&amp;" comes after "&lt;" so "&amp;lt;" gives "&lt;".
  out = ReplaceAll(std::move(out), "&lt;", "<");
  out = ReplaceAll(std::move(out), "&gt;", ">");
  out = ReplaceAll(std::move(out), "&amp;", "&");
  out = ReplaceAll(std::move(out), "&quot;", "\"");
  return ReplaceAll(std::move(out), "&nbsp;", " ");
}

std::string BrToNewlines(std::string_view text, bool singleLine, bool crlf) {
  const char* lineEnd = crlf ? "\r\n" : "\n";
  std::string out(text);
  for (const char* br : {"<br>", "<br/>", "<br />", "<BR>", "<BR/>", "<BR />"})
    out = ReplaceAll(std::move(out), br, lineEnd);
  return singleLine ? LineBreaksToSpaces(out) : out;
}

std::string LineBreaksToSpaces(std::string_view text) {
  // "\r\n" is replaced first so a Windows line end gives one space, not two.
  std::string out = ReplaceAll(std::string(text), "\r\n", " ");
  out = ReplaceAll(std::move(out), "\n", " ");
  return ReplaceAll(std::move(out), "\r", " ");
}

std::string NormalizeToLf(std::string_view text, bool convertBr, bool singleLine, bool crlf) {
  std::string out = convertBr ? BrToNewlines(text, singleLine, crlf) : std::string(text);
  out = ReplaceAll(std::move(out), "\r\n", "\n");
  return ReplaceAll(std::move(out), "\r", "\n");
}

std::string LfToCrLf(std::string_view text) { return ReplaceAll(std::string(text), "\n", "\r\n"); }

std::string AnsiToUtf8(std::string_view text) { return std::string(text); }

std::string Utf8ToAnsi(std::string_view text) { return std::string(text); }

std::string RemoveDiacritics(std::string_view text) {
  return TranslateChars(text, "áčďěéëíľĺňóöřšťůúüýžÁČĎĚÉËÍĽĹŇÓÖŘŠŤŮÚÜÝŽ",
                        "acdeeeillnoorstuuuyzACDEEEILLNOORSTUUUYZ");
}

std::string ReplaceUnsafeChars(std::string_view text) {
  return TranslateChars(text, "%><? *~/\\", "_________");
}

std::string SanitizeFileName(std::string_view text) {
  if (text.empty()) return {};
  // Diacritics go first so letters survive: "Léto 2010!" becomes "Leto 2010!", then "Leto_2010_",
  // and CollapseUnderscores gives "Leto_2010".
  std::u32string chars = DecodeUtf8(RemoveDiacritics(text));
  for (char32_t& c : chars) {
    bool keep = c == ',' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!keep) c = '_';
  }
  return CollapseUnderscores(EncodeUtf8(chars));
}

std::string CollapseUnderscores(std::string_view text) {
  // Example: "__a___b_" collapses to "_a_b_", loses both ends and gives "a_b"; a text of only
  // underscores stays "_".
  std::string out = ReplaceAllRepeated(std::string(text), "__", "_");
  if (out == "_") return out;
  if (!out.empty() && out.front() == '_') out.erase(0, 1);
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}
