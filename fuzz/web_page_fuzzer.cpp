// SPDX-License-Identifier: MIT
// Fuzzes the web page's escaping with arbitrary bytes in every name.
//
// The input is cut at byte 0 into the BBS name, the SysOp's name and, two
// by two, each area's list name and description (an empty description
// stands for none). Whatever the names hold, the page is well-formed UTF-8
// and has the markup of the same page with every name "x": as many "<",
// ">" and quotes, so that no name opened or closed a tag or an attribute.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report/run_figures.h"
#include "report/web_page.h"
#include "textio/utf8_text.h"

#include "fuzz_support.h"

namespace {

using tallidex::AreaFigures;
using tallidex::RunFigures;

// The most page shapes whose reference counts are kept at once.
constexpr std::size_t kMostShapesKept = 1 << 16;

std::vector<std::string> pieces(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\0') {
      out.emplace_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

RunFigures figures(const std::vector<std::string>& names, bool neutral) {
  const auto name = [&](std::size_t i) {
    if (i >= names.size()) return std::string();
    return neutral ? std::string("x") : names[i];
  };
  RunFigures run;
  run.bbsName = name(0);
  run.sysopName = name(1);
  run.localTime = "2027-01-04T03:15:00+01:00";
  for (std::size_t i = 2, n = 1; i < names.size() && n <= 40; i += 2, ++n) {
    AreaFigures a;
    a.number = static_cast<int>(n);
    a.listName = name(i);
    if (i + 1 < names.size() && !names[i + 1].empty()) a.description = name(i + 1);
    a.files = a.previousFiles = static_cast<std::int64_t>(n);
    a.bytes = a.previousBytes = static_cast<std::int64_t>(n) * 1000;
    run.areas.push_back(a);
  }
  run.history = {{"2027-01-03T03:15:00+01:00", 1, 1000}, {run.localTime, 2, 2000}};
  return run;
}

// How often `c` stands in `page`. Through memchr, which the coverage
// instrumentation leaves alone: a loop here that compared every byte would
// be traced byte by byte and take most of each execution.
std::size_t count(const std::string& page, char c) {
  std::size_t n = 0;
  const char* const end = page.data() + page.size();
  for (const char* at = page.data();
       (at = static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)))) !=
       nullptr;
       ++at) {
    ++n;
  }
  return n;
}

// The markup characters the checks count, and how often each stands in a page.
constexpr char kMarkup[] = {'<', '>', '"', '\''};
using MarkupCounts = std::array<std::size_t, sizeof kMarkup>;

MarkupCounts markupCounts(const std::string& page) {
  MarkupCounts counts{};
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = count(page, kMarkup[i]);
  return counts;
}

// The counts of the page with every name "x". That page depends only on
// which names are there (and which descriptions are empty): the texts of
// the neutral figures, the key here. Kept for the shapes already met, so
// that most executions build one page, not two.
const MarkupCounts& referenceCounts(const RunFigures& neutral) {
  static std::map<std::string, MarkupCounts, std::less<>> known;
  std::string key = neutral.bbsName + '/' + neutral.sysopName;
  for (const AreaFigures& a : neutral.areas) {
    key += '/' + a.listName + (a.description ? ':' + *a.description : std::string());
  }
  if (const auto found = known.find(key); found != known.end()) return found->second;
  if (known.size() >= kMostShapesKept) known.clear();
  return known.emplace(std::move(key), markupCounts(tallidex::webPage(neutral))).first->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = pieces(bytes);
  const std::string page = tallidex::webPage(figures(names, false));
  if (tallidex::firstNonUtf8Byte(page) != page.size()) {
    tallidex::fuzzing::abortWithBytes("web_page: the page is not UTF-8", "names", bytes);
  }
  const MarkupCounts& reference = referenceCounts(figures(names, true));
  const MarkupCounts counts = markupCounts(page);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] != reference[i]) {
      tallidex::fuzzing::abortWithBytes(
          std::string("web_page: a name changed the number of ") + kMarkup[i], "names", bytes);
    }
  }
  return 0;
}
