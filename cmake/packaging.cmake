# What a user gets, and the packages that carry it: a Debian package that
# lintian passes, and a zip for Windows. Both come out byte for byte the same
# from the same sources, wherever and whenever they are built.

include(GNUInstallDirs)
# Read below at configure time: a change to either configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE packaging/changelog)

# Debian's and most Unix systems' layout under CMAKE_INSTALL_PREFIX (and
# DESTDIR); on Windows, one folder with the program and its papers beside it.
if(WIN32)
    set(safe_program_dir .)
    set(safe_doc_dir .)
else()
    set(safe_program_dir ${CMAKE_INSTALL_BINDIR})
    set(safe_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()
install(TARGETS safe RUNTIME DESTINATION ${safe_program_dir})
install(FILES README.md CONTRIBUTING.md CHANGELOG.md DESTINATION ${safe_doc_dir})
# Where the README's links find its pages and pictures: every page under doc/,
# so that a page added there is never missing from an install.
file(GLOB safe_doc_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/*.md)
install(FILES ${safe_doc_pages} doc/animation.svg doc/safe.png doc/waveform.png doc/web.png doc/web_scenario.png
    DESTINATION ${safe_doc_dir}/doc)
if(WIN32)
    install(FILES LICENSE DESTINATION ${safe_doc_dir})
else()
    install(FILES packaging/safe.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME safe)
endif()

# A Debian package carries its own papers in place of what a plain install
# puts beside the program: the licence as a machine-readable copyright file,
# the changelog and the manual page gzipped without a name or a time in them.
# They are components of their own, installed into the package and not by
# cmake --install, which gets the manual page as it is and LICENSE.
if(NOT WIN32)
    install(FILES safe.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT plain)
    install(FILES LICENSE DESTINATION ${safe_doc_dir} COMPONENT plain)

    set(debian_dir ${CMAKE_BINARY_DIR}/debian)
    set(maintainer "The safe's maintainers <maintainers@users.noreply.c-seed-337d60b1.example>")
    file(READ LICENSE licence_text)
    if(NOT licence_text MATCHES "Copyright \\(c\\) ([^\n]*)")
        message(FATAL_ERROR "LICENSE: no line 'Copyright (c) YEAR HOLDER'")
    endif()
    set(copyright_holders ${CMAKE_MATCH_1})
    # The licence's terms, after its copyright line, as the copyright format
    # writes a text: each line indented by one space, an empty one as " .".
    string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence_terms "${licence_text}")
    string(REGEX REPLACE "\n+$" "" licence_terms "${licence_terms}")
    string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
    string(REPLACE "\n" "\n " licence_terms " ${licence_terms}")
    configure_file(packaging/copyright.in ${debian_dir}/copyright @ONLY)

    find_program(GZIP_PROGRAM gzip REQUIRED)
    add_custom_command(OUTPUT ${debian_dir}/safe.1.gz ${debian_dir}/changelog.gz
        COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/safe.1 > ${debian_dir}/safe.1.gz
        COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${debian_dir}/changelog.gz
        DEPENDS safe.1 packaging/changelog
        VERBATIM)
    add_custom_target(debian_papers ALL DEPENDS ${debian_dir}/safe.1.gz ${debian_dir}/changelog.gz)
    install(FILES ${debian_dir}/safe.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
endif()

if(WIN32)
    # safe-<version>-win64.zip: safe.exe, README.md with its pages and pictures,
    # and LICENSE.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME safe-${PROJECT_VERSION}-win64)
else()
    # safe_<version>_<arch>.deb, whose dependencies dpkg-shlibdeps reads from
    # the binary.
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_CONTACT ${maintainer})
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-button electronic safe on a text terminal")
    set(CPACK_PACKAGE_DESCRIPTION "Turns a text terminal into the front panel of a one-button electronic
safe: the space bar is the button, and one status line shows the lamp and
the lock. A three-digit code is registered, entered and cleared by counting
presses while the lamp is lit.")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Everything but the plain install's papers, in one package.
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
        "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_fixups.cmake)
set(CPACK_SAFE_CMAKE ${CMAKE_COMMAND})

# Every file in a package bears the same time, so that two builds of the same
# sources give the same bytes: SOURCE_DATE_EPOCH where the builder sets it
# (CPack reads it), and else, as Debian's own tools do, the time of the
# changelog's last entry.
file(STRINGS packaging/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES
        ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "packaging/changelog: no date in its last entry's trailer line")
endif()
set(day ${CMAKE_MATCH_1})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
set(year ${CMAKE_MATCH_3})
math(EXPR zone "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
math(EXPR seconds_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
# Days since 1970-01-01 in the proleptic Gregorian calendar, counted from a
# year that starts in March so that the leap day comes last.
if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
else()
    math(EXPR month "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR changelog_epoch
    "(${era} * 146097 + ${day_of_era} - 719468) * 86400 + ${seconds_of_day} - ${zone}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package_time.cmake CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} @changelog_epoch@)
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package_time.cmake)

include(CPack)
