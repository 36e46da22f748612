# SPDX-License-Identifier: MIT
#
# tallidex_debian_changelog(<CHANGELOG.md> <output> <package> <maintainer> <version>)
#
# Writes the package's changelog, in the format Debian tools read, from the
# repository's CHANGELOG.md. Each release there is a heading
#
#   ## 1.1.0 (2026-12-31 10:45 UTC)
#
# followed by "- " items whose further lines are indented by two blanks;
# other text of a release is carried over as it stands. Everything before
# the first release heading is the file's own introduction and is left out.
# The newest release must be <version>, the project's own, so that the two
# never disagree. Lines are kept as written: keep them within 78 columns,
# which become 80 once indented.

# Day of the week, "Mon" to "Sun", of a Gregorian date (Zeller's congruence).
function(tallidex_weekday year month day out)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR century "${year} / 100")
  math(EXPR yy "${year} % 100")
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${yy} + ${yy} / 4 + ${century} / 4 + 5 * ${century}) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${h} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(tallidex_debian_changelog markdown output package maintainer version)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(heading_pattern "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ([0-9][0-9]):([0-9][0-9]) UTC\\)$")

  file(STRINGS ${markdown} lines ENCODING UTF-8)
  set(text "")
  set(trailer "")
  set(first_version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(NOT line MATCHES "${heading_pattern}")
        message(FATAL_ERROR "${markdown}: a release heading reads \"## <version> (YYYY-MM-DD HH:MM UTC)\", not \"${line}\"")
      endif()
      set(entry_version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      set(month ${CMAKE_MATCH_3})
      set(day ${CMAKE_MATCH_4})
      set(clock "${CMAKE_MATCH_5}:${CMAKE_MATCH_6}:00")
      if(first_version STREQUAL "")
        set(first_version ${entry_version})
      endif()
      # Leading zeros would make math() read octal.
      string(REGEX REPLACE "^0" "" month_number ${month})
      string(REGEX REPLACE "^0" "" day_number ${day})
      tallidex_weekday(${year} ${month_number} ${day_number} weekday)
      math(EXPR month_index "${month_number} - 1")
      list(GET months ${month_index} month_name)
      string(APPEND text "${trailer}${package} (${entry_version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${maintainer}  ${weekday}, ${day} ${month_name} ${year} ${clock} +0000\n\n")
    elseif(first_version STREQUAL "")
      # The introduction before the first release.
    elseif(line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    elseif(line STREQUAL "")
      # Debian separates an entry's lines by nothing but the items.
    else()
      string(APPEND text "  ${line}\n")
    endif()
  endforeach()
  if(first_version STREQUAL "")
    message(FATAL_ERROR "${markdown} names no release")
  endif()
  if(NOT first_version STREQUAL version)
    message(FATAL_ERROR "${markdown}: the newest release is ${first_version}, the project's version is ${version}")
  endif()
  string(REGEX REPLACE "\n+$" "" trailer "${trailer}")
  string(APPEND text "${trailer}\n")
  file(WRITE ${output} "${text}")
endfunction()
