// The shared text, XML, size, date, path and media-type helpers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/CommandResult.h"
#include "app/Files.h"
#include "app/Geometry.h"
#include "app/MediaTypes.h"
#include "app/SizeTime.h"
#include "app/TextConvert.h"
#include "app/TextFormat.h"
#include "app/Utf8.h"
#include "app/XmlTags.h"

namespace {

// The input XML, the tag to look for, the content expected, and whether the element should be
// found.
struct TagCase {
  std::string xml, name, content;
  bool found;
};

// A nested element of the same name stays inside the outer content; "<ab>" does not match "a"; an
// opening tag with no close counts as not found; of two siblings the first wins; the element may
// sit inside another element.
TEST(XmlTags, GetTagFindsOutermostMatchingElement) {
  const std::vector<TagCase> cases = {
      {"<a>1<a>2</a>3</a>", "a", "1<a>2</a>3", true},
      {"<a></a>", "a", "", true},
      {"<ab>1</ab>", "a", "", false},
      {"<a>open only", "a", "", false},
      {"x<v>OK</v>y<v>no</v>", "v", "OK", true},
      {"<r><a>x</a></r>", "a", "x", true},
      {"", "a", "", false},
      {"<a>", "a", "", false},
  };
  for (const TagCase& c : cases) {
    // found starts as the opposite of the expected value, so each row proves GetTag writes the
    // flag itself.
    bool found = !c.found;
    EXPECT_EQ(GetTag(c.xml, c.name, &found), c.content) << c.xml;
    EXPECT_EQ(found, c.found) << c.xml;
  }
}

TEST(XmlTags, NumbersBooleansAndEquality) {
  // Leading digits are read and the rest is ignored; text with no number gives 0, and a value that
  // overflows clamps to INT_MAX.
  EXPECT_EQ(GetTagInt("<n>-42x</n>", "n"), -42);
  EXPECT_EQ(GetTagInt("<n>abc</n>", "n"), 0);
  EXPECT_EQ(GetTagInt("<n>99999999999</n>", "n"), 2147483647);
  // A missing element returns the given default, as the "<c>" row shows with default false.
  EXPECT_TRUE(GetTagBool("<b>1</b>", "b", false));
  EXPECT_FALSE(GetTagBool("<b>0</b>", "b", true));
  EXPECT_TRUE(GetTagBool("<b></b>", "b", true));
  EXPECT_FALSE(GetTagBool("<c>1</c>", "b", false));
  // The content must equal the text exactly: "yes" is not "true".
  EXPECT_TRUE(GetTagEquals("<e>true</e>", "e", "true", false));
  EXPECT_FALSE(GetTagEquals("<e>yes</e>", "e", "true", false));
}

TEST(XmlTags, ListsSkipEmptyElementsAndRoundTrip) {
  // Empty elements are dropped from the list; MakeTagList output reads back unchanged, including a
  // value that contains a space.
  EXPECT_EQ(GetTagList("<i>1</i><i></i><i>3</i>", "i"), (StringList {"1", "3"}));
  StringList dirs = {"/home/a", "/home/b c"};
  EXPECT_EQ(GetTagList(MakeTagList(dirs, "dir"), "dir"), dirs);
  EXPECT_EQ(GetTagList("<dir>/a</dir><dir></dir><dir>/b</dir>", "dir"), (StringList {"/a", "/b"}));
  EXPECT_TRUE(GetTagList("no elements", "i").empty());
}

TEST(XmlTags, RemoveTagAndTagMap) {
  // The element is removed together with its content; a closing tag that comes before its opening
  // tag is left as it is.
  EXPECT_EQ(RemoveTag("x<a>1</a>y", "a"), "xy");
  EXPECT_EQ(RemoveTag("</a>x<a>", "a"), "</a>x<a>");
  std::map<std::string, std::string> map;
  // For a repeated name the first value stays (id is "7", not "8").
  ParseTagMap("<id>7</id><name>Jan</name><id>8</id>", map);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map["id"], "7");
  EXPECT_EQ(map["name"], "Jan");
  map.clear();
  ParseTagMap("<a></a><b>2</b>", map);  // an empty element ends the map
  EXPECT_TRUE(map.empty());
}

TEST(XmlTags, ListEditing) {
  // ListRemove removes only the first match and returns whether anything was removed.
  StringList list = {"a", "b", "a"};
  EXPECT_TRUE(ListContains(list, "b"));
  EXPECT_TRUE(ListRemove(list, "a"));
  EXPECT_EQ(list, (StringList {"b", "a"}));
  EXPECT_FALSE(ListRemove(list, "z"));
}

TEST(ParseAnswer, ReadsResultValueAndErrorCode) {
  // "OK" in result sets ok to 1; on an error, value becomes errorText and errcode is kept as text;
  // with no value, or with an answer that is not XML at all, errorText is the whole answer.
  CommandResult ok = ParseAnswer("<result>OK</result><value>12</value>");
  EXPECT_EQ(ok.ok, 1);
  EXPECT_EQ(ok.value, "12");

  CommandResult withText = ParseAnswer("<result>ERROR</result><value>Bad password</value><errcode>3</errcode>");
  EXPECT_EQ(withText.ok, 0);
  EXPECT_EQ(withText.errorText, "Bad password");
  EXPECT_EQ(withText.errorCode, "3");

  std::string bare = "<result>ERROR</result>";
  EXPECT_EQ(ParseAnswer(bare).errorText, bare);
  std::string html = "<html><body>502 Bad Gateway</body></html>";
  EXPECT_EQ(ParseAnswer(html).ok, 0);
  EXPECT_EQ(ParseAnswer(html).errorText, html);
}

TEST(TextFormat, FormatStringCutsAt2047Characters) {
  // The cut counts characters: 3000 two-byte "č" letters are 6000 bytes and are cut to 2047
  // letters, which is 4094 bytes.
  std::string big(5000, 'x');
  EXPECT_EQ(FormatString("%s", big.c_str()).size(), 2047u);
  // The cut counts characters, so a multi-byte letter is never split.
  std::string letters;
  for (int i = 0; i < 3000; ++i) letters += "č";
  std::string cut = FormatString("%s", letters.c_str());
  EXPECT_EQ(Utf8Length(cut), 2047u);
  EXPECT_TRUE(IsValidUtf8(cut));
  EXPECT_EQ(FormatString("%d-%s", 5, "a"), "5-a");
}

TEST(TextFormat, ReplaceVariants) {
  // Inserted text is not scanned again, so each of the three "a" becomes "aa", giving six; an
  // empty pattern leaves the input unchanged.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  // Replacing is repeated until nothing matches: "___" becomes "__" in the first pass and "_" in
  // the second.
  EXPECT_EQ(ReplaceAllRepeated("___", "__", "_"), "_");
  EXPECT_EQ(ReplaceAllRepeated("a____b__c", "__", "_"), "a_b_c");
  EXPECT_EQ(ReplaceAllRepeated("abcbcc", "bc", ""), "ac");
  EXPECT_EQ(ReplaceAllRepeated("bbcc", "bc", ""), "");  // a match formed across the removed text
}

TEST(TextFormat, PerCharacterOperationsOnUtf8) {
  // Characters are mapped by position in the two sets (č to c, j to y); sets of different lengths
  // leave the text unchanged.
  EXPECT_EQ(TranslateChars("čaj", "čj", "cy"), "cay");
  EXPECT_EQ(TranslateChars("abc", "ab", "x"), "abc");  // sets of different length
  // Trim sets hold whole UTF-8 characters, so the two-byte "ž" is trimmed as one character; an
  // empty set trims nothing.
  EXPECT_EQ(TrimRight("xyžžž", "ž"), "xy");
  EXPECT_EQ(TrimLeft("  \ta ", " \t"), "a ");
  EXPECT_EQ(TrimRight("aaa", "a"), "");
  EXPECT_EQ(TrimRight("abc", ""), "abc");
}

TEST(TextFormat, Numbers) {
  EXPECT_EQ(ZeroPad(7, 3), "007");
  EXPECT_EQ(FloatToString1(2.25), "2.2");
  EXPECT_EQ(FloatToString1(2.26), "2.3");
  // Adding 0.5 and truncating rounds -2.5 up to -2; results beyond the int range clamp, so 1e20
  // gives INT_MAX.
  EXPECT_EQ(RoundToInt(2.5), 3);
  EXPECT_EQ(RoundToInt(-2.5), -2);  // truncation of x + 0.5
  EXPECT_EQ(RoundToInt(1e20), 2147483647);
}

// ParseDecimal clamps to the int range and ParseDecimal64 to the long long range; a leading sign
// is read and trailing text is ignored, so "3000000000" gives INT_MAX but stays exact as 64-bit,
// and one past LLONG_MAX clamps to LLONG_MAX.
TEST(TextFormat, DecimalsAreClampedNeverWrapped) {
  const struct {
    const char* text;
    int asInt;
    long long asInt64;
  } cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"42abc", 42, 42},
      {"-17", -17, -17},
      {"+5", 5, 5},
      {"3000000000", INT_MAX, 3000000000LL},
      {"-3000000000", INT_MIN, -3000000000LL},
      {"9223372036854775807", INT_MAX, LLONG_MAX},
      {"9223372036854775808", INT_MAX, LLONG_MAX},
      {"-9223372036854775808", INT_MIN, LLONG_MIN},
      {"99999999999999999999999", INT_MAX, LLONG_MAX},
      {"-99999999999999999999999", INT_MIN, LLONG_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text), c.asInt) << c.text;
    EXPECT_EQ(ParseDecimal64(c.text), c.asInt64) << c.text;
  }
  // 5368709120 is 5 × 1073741824, a value too large for the int parser.
  EXPECT_EQ(GetTagInt64("<fileSize>5368709120</fileSize>", "fileSize"), 5368709120LL);
}

// Diacritics are removed, spaces inside become "_", outer spaces are trimmed, path and "?"
// characters become "_", letters with no Latin form are dropped, and the two invalid bytes become
// a single "_".
TEST(TextConvert, FileNamesAreCleaned) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Žluťoučký kůň.jpg", "Zlutoucky_kun.jpg"},
      {"  a  ", "a"},
      {"", ""},
      {"_", "_"},
      {"a/b\\c?d", "a_b_c_d"},
      {"日本.jpg", ".jpg"},
      {"ok-name_1,2.JPG", "ok-name_1,2.JPG"},
      {std::string("bad\xff\xfe.jpg"), "bad_.jpg"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SanitizeFileName(in), out) << in;
  EXPECT_EQ(ReplaceUnsafeChars("a%b>c<d?e f*g~h/i\\j"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(RemoveDiacritics("ĚŠČŘŽÝÁÍÉ ůú"), "ESCRZYAIE uu");
}

TEST(TextConvert, LineEndsAndHtml) {
  // Tags are removed and entities decoded, with &nbsp; becoming a plain space; a lone "<" that
  // opens no tag is kept.
  EXPECT_EQ(HtmlToText("<p>a &amp; b</p> &lt;c&gt; x&nbsp;y &quot;q&quot;"), "a & b <c> x y \"q\"");
  EXPECT_EQ(HtmlToText("a < b"), "a < b");
  // Both "<br>" and "<BR />" match; with the second flag set each becomes CRLF, and with the first
  // flag set each becomes a space.
  EXPECT_EQ(BrToNewlines("a<br>b<BR />c", false, true), "a\r\nb\r\nc");
  EXPECT_EQ(BrToNewlines("a<br/>b", true, false), "a b");
  // "\r\n", "\n" and a lone "\r" each become a single space.
  EXPECT_EQ(LineBreaksToSpaces("a\r\nb\nc\rd"), "a b c d");
  // With the first flag set, "<br>" also becomes "\n", along with "\r\n" and a lone "\r".
  EXPECT_EQ(NormalizeToLf("a\r\nb\rc<br>d", true, false, false), "a\nb\nc\nd");
  EXPECT_EQ(LfToCrLf("a\nb"), "a\r\nb");
}

TEST(Utf8, RoundTripsEvenInvalidBytes) {
  // Invalid bytes survive the decode and encode round trip byte for byte; the emoji needs a
  // surrogate pair in UTF-16 and still comes back whole.
  std::string mixed = std::string("Žluť \xff\xc3") + "ok";
  EXPECT_FALSE(IsValidUtf8(mixed));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(mixed)), mixed);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("kůň 😀")), "kůň 😀");
  // A lead byte with no continuation byte is dropped from the end.
  std::string cut = "ab\xc5";  // first byte of "ř" only
  TrimIncompleteUtf8Tail(cut);
  EXPECT_EQ(cut, "ab");
}

TEST(SizeTime, FormatSize) {
  // Zero prints as "0 B" without decimals; a negative size loses its sign; 1536 / 1024 = 1.5 gives
  // "1.50 kB"; sizes beyond terabytes stay in TB.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0 B"},
      {500, "500.00 B"},
      {1536, "1.50 kB"},
      {123456789, "120.00 MB"},
      {-1536, "1.50 kB"},
      {1099511627776.0 * 3000, "3000.00 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes, 2), text) << bytes;
}

TEST(SizeTime, DurationsAndDates) {
  // Under a minute the result is in seconds; from then on it is minutes:seconds, and minutes never
  // roll over into hours (3600 gives "60:00 min").
  EXPECT_EQ(FormatDuration(59), "59 s");
  EXPECT_EQ(FormatDuration(61), "1:01 min");
  EXPECT_EQ(FormatDuration(3600), "60:00 min");
  // Colons in the date become dashes; a year before 1970 becomes the epoch; a year in the future
  // takes the current year; text too short for a full date is converted as far as it goes.
  EXPECT_EQ(NormalizeExifDate("1900:01:01 00:00:00"), "1970-01-01 00:00:00");
  EXPECT_EQ(NormalizeExifDate("2010:05:07 12:00:00"), "2010-05-07 12:00:00");
  EXPECT_EQ(NormalizeExifDate("9999:05:07 12:00:00").substr(0, 4), FormatClock(std::time(nullptr)).substr(0, 4));
  EXPECT_EQ(NormalizeExifDate("2010:05"), "2010-05");

  // The display form has a leading space and is day.month.year hour:minute; the time_t is set only
  // for dates it can hold, so the 1900 date leaves it at 123; text that is not a date comes back
  // unchanged.
  std::time_t t = 0;
  EXPECT_EQ(DisplayDate("2014-05-07 13:05:59", &t), " 07.05.2014 13:05");
  EXPECT_EQ(FormatClock(t), "2014-05-07 13:05:59");
  std::time_t untouched = 123;
  EXPECT_EQ(DisplayDate("1900-05-07 13:05:59", &untouched), " 07.05.1900 13:05");
  EXPECT_EQ(untouched, 123);
  EXPECT_EQ(DisplayDate("yesterday"), "yesterday");
  EXPECT_EQ(FormatUnixTime(0), "");
  EXPECT_EQ(FormatUnixTime(t), "2014-05-07 13:05:59");
}

TEST(Paths, NamesAndExtensions) {
  EXPECT_EQ(FileNameOf("/a/b/c.jpg"), "c.jpg");
  EXPECT_EQ(FileNameOf("c.jpg"), "c.jpg");
  // The name is the part after the last "/" of the URL.
  EXPECT_EQ(UrlNameOf("http://h/x/y.zip"), "y.zip");
  // Only the last path part is checked for an extension, so the dot in "b.c" is ignored; a name
  // with no extension gets one added.
  EXPECT_EQ(ChangeExtension("/a/b.c/photo.jpg", ".png"), "/a/b.c/photo.png");
  EXPECT_EQ(ChangeExtension("/a/b.c/photo", ".png"), "/a/b.c/photo.png");
  // The check ignores case, and ".jpeg" does not count as JPG.
  EXPECT_TRUE(IsNotJpg("a.jpeg"));
  EXPECT_FALSE(IsNotJpg("A.JPG"));
  // The text starts with the error number followed by " - ".
  EXPECT_EQ(SystemErrorText(2).substr(0, 4), "2 - ");
}

// The user folder is named by the service's login answer and emptied at
// logout: whatever the name, it stays one folder directly in the work folder.
TEST(Paths, UserFolderStaysInsideTheWorkFolder) {
  // Each name yields exactly one folder directly in the work folder: ".", ".." and the empty name
  // become "user", each "/" becomes "_" after a leading one is dropped, and an embedded NUL byte
  // becomes "_".
  const std::string work = GetWorkDir();
  const struct {
    std::string name;
    std::string folder;
  } cases[] = {
      {"jana", "jana"},
      {"Jana Nováková", "Jana Nováková"},
      {"..", "user"},
      {".", "user"},
      {"", "user"},
      {"../..", ".._.."},
      {"/etc", "etc"},
      {"a/../../b", "a_.._.._b"},
      {std::string("x\0y", 3), "x_y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetUserDir(c.name), work + c.folder + "/") << c.name;
  }
}

// Only the last path part's extension counts, and case is ignored; a name that is only ".jpg" is
// not supported; videos count only with allowVideo, and the out flag marks them.
TEST(MediaTypes, SupportedExtensions) {
  struct Case {
    std::string path;
    bool allowVideo, supported, video;
  };
  const std::vector<Case> cases = {
      {"x.JPG", false, true, false},   {".jpg", false, false, false},
      {"/d/.jpg", false, false, false}, {"a.tif", false, true, false},
      {"a.ti", false, true, false},     {"a.nef", false, true, false},
      {"a.mp4", false, false, false},   {"a.MP4", true, true, true},
      {"a.txt", true, false, false},    {"noext", true, false, false},
      {"a.jpg.txt", true, false, false}, {"dir.jpg/file", true, false, false},
  };
  for (const Case& c : cases) {
    bool video = false;
    EXPECT_EQ(IsSupportedMediaFile(c.path, c.allowVideo, &video), c.supported) << c.path;
    EXPECT_EQ(video, c.video) << c.path;
  }
  // The filter is a ";"-separated pattern list containing both lower-case and upper-case forms;
  // asking for no media kinds gives "".
  std::string both = GetFilter(true, kMediaPhotos | kMediaVideos);
  EXPECT_NE(both.find("*.jpg;"), std::string::npos);
  EXPECT_NE(both.find(";*.mts;*.JPG;"), std::string::npos);
  EXPECT_EQ(GetFilter(true, 0), "");
}

TEST(Geometry, FittingSizes) {
  // The longer side is scaled to the target and the other side keeps the ratio (4000×3000 to
  // 1000×750); smaller images are enlarged only when the last flag is set; a zero size gives a
  // square of the target.
  EXPECT_EQ(FitLongSide(4000, 3000, 1000, false), (PixelSize {1000, 750}));
  EXPECT_EQ(FitLongSide(800, 600, 1000, false), (PixelSize {800, 600}));
  EXPECT_EQ(FitLongSide(800, 600, 1000, true), (PixelSize {1000, 750}));
  EXPECT_EQ(FitLongSide(3000, 4000, 1000, false), (PixelSize {750, 1000}));
  EXPECT_EQ(FitLongSide(0, 0, 100, false), (PixelSize {100, 100}));
  // The size shrinks to fit the box with its ratio kept, is never enlarged, and a zero box leaves
  // it unchanged.
  EXPECT_EQ(FitInBox(400, 100, 200, 200), (PixelSize {200, 50}));
  EXPECT_EQ(FitInBox(100, 100, 200, 200), (PixelSize {100, 100}));
  EXPECT_EQ(FitInBox(100, 100, 0, 0), (PixelSize {100, 100}));
}

}  // namespace

namespace {

// Arguments are taken from the list as text, so width and precision are ignored; "%%" gives "%";
// conversions with no argument left come out empty; "%n" and a trailing "%" are copied as written;
// "l" and "ll" modifiers are accepted.
TEST(TextFormat, FormatWithArgsNeverTrustsTheFormat) {
  EXPECT_EQ(FormatWithArgs("%s: %s (%d)", {"host", "Error", "7"}), "host: Error (7)");
  EXPECT_EQ(FormatWithArgs("100%% of %5.2f MB", {"3.50"}), "100% of 3.50 MB");
  EXPECT_EQ(FormatWithArgs("%s %s %n %s", {"one"}), "one  %n ");  // "%n" is never a conversion
  EXPECT_EQ(FormatWithArgs("trailing %", {}), "trailing %");
  EXPECT_EQ(FormatWithArgs("%ld and %lld", {"1", "2"}), "1 and 2");
}

}  // namespace
