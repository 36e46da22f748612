// SPDX-License-Identifier: MIT
// For tests: a BBS's files as the program's own set-up and an earlier run
// write them, built here by hand so that tests compare against bytes, not
// against the program's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallidex::test_bbs {

inline constexpr std::string_view kNotice =
    "Configuration File for TALLIDEX v 1.00 - July 1990\r\n"
    "      ******** DO NOT ALTER THIS FILE ********\r\n"
    "To make changes - run TALLIDEX with the CF switch.\r\n"
    " \r\n";
inline constexpr char kFiller[] = "\xFA\xFA\xFA";

inline std::string quotedLine(std::string_view text) { return "\"" + std::string(text) + "\"\r\n"; }

struct Setup {
  std::string bbsName = "Test BBS";
  std::string sysopName = "Sam";
  std::string listPath;
  std::string bulletinPath;
  std::string bulletinName = "FILEBULL";
  std::vector<std::string> areas;
  int areaEnd = -1;  // areas + 1 unless given
};

// TALLIDX.CFG as the set-up writes it: notice, answers, areas, filler, areaEnd.
inline std::string configurationFile(const Setup& setup) {
  std::string text(kNotice);
  for (const std::string& answer :
       {setup.bbsName, setup.sysopName, setup.listPath, setup.bulletinPath, setup.bulletinName}) {
    text += quotedLine(answer);
  }
  for (const std::string& area : setup.areas) text += quotedLine(area);
  for (std::size_t slot = setup.areas.size(); slot < 40; ++slot) text += quotedLine(kFiller);
  const int areaEnd = setup.areaEnd < 0 ? static_cast<int>(setup.areas.size()) + 1 : setup.areaEnd;
  return text + " " + std::to_string(areaEnd) + " \r\n";
}

// One line of OLDCOUNT.DAT: the file count, blanks to column 15, the bytes.
inline std::string historyLine(std::int64_t files, std::int64_t bytes) {
  const std::string first = (files < 0 ? "" : " ") + std::to_string(files) + " ";
  return first + std::string(14 - first.size(), ' ') + (bytes < 0 ? "" : " ") +
         std::to_string(bytes) + " \r\n";
}

// A small list: a header, two entries (2391356 bytes) and a description line.
inline const std::string kGamesList =
    "           The Games area\r\n"
    "DOOM.ZIP      2345678  12-10-93  Shooter\r\n"
    "                               | Shareware episode\r\n"
    "TETRIS.ARC      45678  01-01-90  Blocks\r\n";
// One entry of 202574 bytes.
inline const std::string kUtilsList = "PKZ204G.EXE    202574  02-01-93  Archiver\r\n";

}  // namespace tallidex::test_bbs
