// SPDX-License-Identifier: MIT
// Fuzzes the web page's escaping with arbitrary bytes in every name.
//
// The input is cut at byte 0 into the BBS name, the SysOp's name and, two
// by two, each area's list name and description (an empty description
// stands for none). Whatever the names hold, the page is well-formed UTF-8
// and has the markup of the same page with every name "x": as many "<",
// ">" and quotes, so that no name opened or closed a tag or an attribute.
#include <algorithm>
#include <cstdint>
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

std::size_t count(const std::string& page, char c) {
  return static_cast<std::size_t>(std::count(page.begin(), page.end(), c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = pieces(bytes);
  const std::string page = tallidex::webPage(figures(names, false));
  const std::string reference = tallidex::webPage(figures(names, true));
  if (tallidex::firstNonUtf8Byte(page) != page.size()) {
    tallidex::fuzzing::abortWithBytes("web_page: the page is not UTF-8", "names", bytes);
  }
  for (const char c : {'<', '>', '"', '\''}) {
    if (count(page, c) != count(reference, c)) {
      tallidex::fuzzing::abortWithBytes(std::string("web_page: a name changed the number of ") + c,
                                        "names", bytes);
    }
  }
  return 0;
}
