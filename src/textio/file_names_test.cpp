// SPDX-License-Identifier: MIT
#include "textio/file_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "textio/error_of.h"
#include "textio/fault_host_files.h"
#include "textio/memory_host_files.h"

namespace tallidex {
namespace {

// Pins the rules that turn a DOS-style file name into a host path, in three layers. Table-driven
// tests check single parts shaped to 8.3, whole names resolved into text, folders and last part,
// and wildcard matching. The fixture tests then feed resolved names to the host search and compare
// the entry it finds. Refusals are checked as error numbers through errorOf, so a changed number
// fails here even when the name is still refused.
struct ShapeCase {
  const char* part;
  const char* want;  // nullptr: no 8.3 form
};

// Without a dot, whatever passes eight characters becomes the extension: DOWNLOADS gives
// DOWNLOAD.S. With a dot, each side is cut on its own to eight and three, so the ENAME of
// LONGFILENAME.TXT is lost. Bytes above 0x7F pass unchanged.
constexpr ShapeCase kShapes[] = {
    {"OLDCOUNT.DAT", "OLDCOUNT.DAT"},
    {"FILEBULL", "FILEBULL"},
    {"DOWNLOADS", "DOWNLOAD.S"},
    {"ABCDEFGHIJKL", "ABCDEFGH.IJK"},
    {"FILE.TEXT", "FILE.TEX"},
    {"LONGFILENAME.TXT", "LONGFILE.TXT"},
    {"ABC.", "ABC"},
    {"A B", "A B"},
    {"\x80\xE9.\xFF", "\x80\xE9.\xFF"},
    {".HIDDEN", nullptr},
    {"A.B.C", nullptr},
    {"A+B", nullptr},
    {"A,B", nullptr},
    {"A;B", nullptr},
    {"A=B", nullptr},
    {"A<B", nullptr},
    {"A>B", nullptr},
    {"A[B]", nullptr},
    {"A|B", nullptr},
    {"A\"B", nullptr},
    {"A:B", nullptr},
    {"A\\B", nullptr},
    {"A\tB", nullptr},
    {"*.DAT", nullptr},
    {"", nullptr},
};

TEST(ShapePartTest, BringsPartsToEightThree) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.part);
    const auto shaped = shapePart(c.part);
    // A null want must be caught before the comparison below, which would read it as a C string.
    if (c.want == nullptr) {
      EXPECT_FALSE(shaped.has_value());
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional; a failure here
      // ends the test and skips the remaining rows.
      ASSERT_TRUE(shaped.has_value());
      EXPECT_EQ(*shaped, c.want);
    }
  }
  // The second argument lets wildcards through; without it the table above expects *.DAT to be
  // refused.
  EXPECT_EQ(shapePart("OLD*.D?T", true), "OLD*.D?T");
  EXPECT_EQ(shapePart("*", true), "*");
}

struct ResolveCase {
  const char* name;
  // Keeps the . and .. steps as written, while folders holds what is left once they are worked
  // out.
  const char* text;
  bool absolute;
  // Counts the .. steps that found no earlier folder to cancel.
  int stepsAbove;
  std::vector<std::string> folders;
  const char* last;
};

// In a\..\..\b the first .. cancels A and the second has nothing left to cancel, so stepsAbove is
// 1 and folders is empty. A name ending in a separator or in .. has an empty last part.
const ResolveCase kResolves[] = {
    {"oldcount.dat", "C:OLDCOUNT.DAT", false, 0, {}, "OLDCOUNT.DAT"},
    {"c:\\pcb\\gen\\filebull", "C:\\PCB\\GEN\\FILEBULL", true, 0, {"PCB", "GEN"}, "FILEBULL"},
    {"C:/bbs/downloads/", "C:\\BBS\\DOWNLOAD.S\\", true, 0, {"BBS", "DOWNLOAD.S"}, ""},
    {"\\", "C:\\", true, 0, {}, ""},
    {"C:", "C:", false, 0, {}, ""},
    {"..\\x", "C:..\\X", false, 1, {}, "X"},
    {"a\\..\\..\\b", "C:A\\..\\..\\B", false, 1, {}, "B"},
    {"\\a\\.\\b", "C:\\A\\.\\B", true, 0, {"A"}, "B"},
    {"a/b/..", "C:A\\B\\..", false, 0, {"A"}, ""},
};

TEST(ResolveFileNameTest, UpperCasesShapesAndSplits) {
  for (const ResolveCase& c : kResolves) {
    SCOPED_TRACE(c.name);
    const ResolvedName resolved = resolveFileName(c.name);
    EXPECT_EQ(resolved.text, c.text);
    EXPECT_EQ(resolved.absolute, c.absolute);
    EXPECT_EQ(resolved.stepsAbove, c.stepsAbove);
    EXPECT_EQ(resolved.folders, c.folders);
    EXPECT_EQ(resolved.last, c.last);
    EXPECT_FALSE(resolved.hasWildcards);
  }
}

// "C:\" and nine folders of twelve characters, then `last`.
std::string deepName(const std::string& last) {
  // The prefix is 3 + 9 * 13 = 120 characters, and its parts are already in 8.3 form, so shaping
  // cannot change the length.
  std::string name = "C:\\";
  for (int i = 0; i < 9; ++i) name += "ABCDEFGH.IJK\\";
  return name + last;
}

struct BadNameCase {
  std::string name;
  int want;
};

TEST(ResolveFileNameTest, RefusesNamesThatBreakTheRules) {
  // A single character other than C before the colon is a wrong drive (68); a colon further along
  // is a bad character (64). Climbing above the root of an absolute name is refused, whereas a
  // relative name may climb.
  const BadNameCase cases[] = {
      {"", 52},
      {"D:X", 68},
      {"d:\\X", 68},
      {"1:X", 68},
      {"A:B", 68},
      {"AB:C", 64},
      {"LIST+1.TXT", 64},
      {"A,B", 64},
      {"X\x1FY", 64},
      {"\\..", 64},
      {"\\A\\..\\..", 64},
      {".X", 64},
      {"A.B.C", 64},
      {"A\\\\B", 64},
      {"*.DAT", 64},
      {"\\DIR\\LIST?.TXT", 64},
      {deepName("ABCDEFGH.I"), 64},  // 130 characters
  };
  for (const BadNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { resolveFileName(c.name); }), c.want);
  }
  // The longest length accepted: 120 + 9 = 129, one below the refused row above.
  EXPECT_EQ(resolveFileName(deepName("ABCDEFG.I")).text.size(), 129);
}

TEST(ResolveFileNameTest, CountsOnlyTheGivenPartAfterShaping) {
  // 181 characters as written, 118 once each part is shaped to twelve.
  std::string name = "C:";
  for (int i = 0; i < 9; ++i) name += std::string(19, 'X') + "\\";
  // Drops the closing separator, so the ninth part is the last part and only eight separators
  // remain.
  name.pop_back();
  EXPECT_EQ(resolveFileName(name).text.size(), 2 + 9 * 12 + 8);
}

TEST(ResolveFileNameTest, TakesWildcardsInTheLastPartOnlyWhenAsked) {
  const ResolvedName resolved = resolveFileName("old*.d?t", Wildcards::kInLastPart);
  EXPECT_TRUE(resolved.hasWildcards);
  EXPECT_EQ(resolved.last, "OLD*.D?T");
  EXPECT_EQ(errorOf([] { resolveFileName("d*\\x", Wildcards::kInLastPart); }), 64);
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool want;
};

// A ? also matches nothing at the end of a part, so A? takes A. Against OLD.DT, though, D?T fails:
// the ? takes the T and the pattern's own T has nothing left. A lone * has no extension and so
// matches only names without one.
constexpr MatchCase kMatches[] = {
    {"*.*", "OLDCOUNT.DAT", true},
    {"*.*", "FILEBULL", true},
    {"*", "FILEBULL", true},
    {"*", "OLDCOUNT.DAT", false},
    {"OLD*.D?T", "OLDCOUNT.DAT", true},
    {"OLD*.D?T", "OLD.DXT", true},
    {"OLD*.D?T", "OLD.DT", false},
    {"*.DAT", "X.TXT", false},
    {"?", "A", true},
    {"?", "AB", false},
    {"A?", "A", true},
    {"A*B", "AXYZ", true},
    {"OLDCOUNT.DAT", "OLDCOUNT.DAT", true},
    {"OLDCOUNT.DAT", "OLDCOUNT.DAX", false},
};

TEST(MatchesWildcardsTest, MatchesAsDosDoes) {
  for (const MatchCase& c : kMatches) {
    SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.name);
    EXPECT_EQ(matchesWildcards(c.pattern, c.name), c.want);
  }
}

class HostLookupTest : public testing::Test {
 protected:
  HostEntry find(const std::string& name) { return findHostEntry(host_, resolveFileName(name)); }
  // Declared before host_, which is built from it.
  MemoryFolder folder_;
  FaultHostFiles host_{folder_.host()};
};

TEST_F(HostLookupTest, FindsEntriesWhateverTheirCase) {
  folder_.write("downloads/list.txt", "x");
  const HostEntry entry = find("DOWNLOADS\\LIST.TXT");
  EXPECT_TRUE(entry.found);
  EXPECT_EQ(entry.name, "list.txt");
  EXPECT_EQ(entry.path, folder_.path().string() + "/downloads/list.txt");
  // The folder on disk is downloads, which matches because its upper-cased name shapes to
  // DOWNLOAD.S.
  EXPECT_EQ(find("download.s\\list.txt").path, entry.path);
}

TEST_F(HostLookupTest, MissingFileIsNamedShapedInUpperCase) {
  folder_.makeFolder("gen");
  const HostEntry entry = find("gen\\filebull");
  EXPECT_FALSE(entry.found);
  EXPECT_EQ(entry.name, "FILEBULL");
  EXPECT_EQ(entry.path, folder_.path().string() + "/gen/FILEBULL");
}

TEST_F(HostLookupTest, PrefersExactThenUpperCaseThenShaped) {
  folder_.write("LISTFILES.TXT", "shaped");  // shapes to LISTFILE.TXT
  EXPECT_EQ(find("LISTFILE.TXT").name, "LISTFILES.TXT");
  // Earlier entries stay in place, so each write adds a better match that must win over those
  // already there. This relies on a host that tells names apart by case.
  folder_.write("listfile.txt", "upper");
  folder_.write("ListFile.txt", "upper too");
  EXPECT_EQ(find("LISTFILE.TXT").name, "ListFile.txt");  // the lowest of its class
  folder_.write("LISTFILE.TXT", "exact");
  EXPECT_EQ(find("listfile.txt").name, "LISTFILE.TXT");
}

TEST_F(HostLookupTest, FolderPartsSkipEntriesThatAreFiles) {
  // BBS matches the folder part exactly but is a file, so the search must go on to the lower-case
  // folder.
  folder_.write("BBS", "a file");
  folder_.write("bbs/x", "in the folder");
  EXPECT_EQ(find("BBS\\X").path, folder_.path().string() + "/bbs/x");
}

TEST_F(HostLookupTest, MissingFolderFailsWith76) {
  EXPECT_EQ(errorOf([&] { find("NOWHERE\\LIST.TXT"); }), 76);
  folder_.write("plain", "x");
  EXPECT_EQ(errorOf([&] { find("PLAIN\\LIST.TXT"); }), 76);
}

TEST_F(HostLookupTest, StepsAboveTheWorkingDirectory) {
  folder_.write("x.txt", "x");
  const std::string here = folder_.path().filename().string();
  // Climbs one step and comes back down through the folder's own name, upper-cased to need the
  // case-blind match.
  EXPECT_EQ(find("..\\" + upperCaseName(here) + "\\X.TXT").path,
            folder_.path().string() + "/x.txt");
  std::string climb;
  for (int i = 0; i < 64; ++i) climb += "..\\";
  EXPECT_EQ(errorOf([&] { find(climb + "X"); }), 64);
}

TEST_F(HostLookupTest, NamesTheFolderItselfWhenTheNameEndsAtIt) {
  folder_.makeFolder("Pcb");
  const HostEntry entry = find("pcb\\");
  EXPECT_TRUE(entry.found);
  EXPECT_EQ(entry.path, folder_.path().string() + "/Pcb");
  EXPECT_EQ(find("C:\\").path, "/");
}

TEST_F(HostLookupTest, HostFailuresOfTheSearchAreNumbered) {
  folder_.makeFolder("Sub");
  // Each failure is armed just before the look-up meant to meet it, and the number expected
  // depends on the errno given.
  host_.failNext(HostCall::kCurrentDirectory, 0);
  EXPECT_EQ(errorOf([&] { find("X"); }), 68);
  host_.failNext(HostCall::kStat, EACCES);
  EXPECT_EQ(errorOf([&] { find("X"); }), 75);
  host_.failNext(HostCall::kListDirectory, EMFILE);
  EXPECT_EQ(errorOf([&] { find("SUB\\X"); }), 67);
  host_.failNext(HostCall::kStat, ENAMETOOLONG);
  EXPECT_EQ(errorOf([&] { find("X"); }), 64);
}

}  // namespace
}  // namespace tallidex
