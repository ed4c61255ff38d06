# Included by tests/CMakeLists.txt, and by the project that tests/skips
# writes at run time to test this pattern over real GoogleTest output: its
# one definition.
#
# For a CTest entry that runs a whole GoogleTest program (or a filter of one)
# with add_test, as its SKIP_REGULAR_EXPRESSION: the entry shows as skipped
# when every case it ran skipped (for want of root, a display, ...), where
# GoogleTest's output ends with "[  PASSED  ] 0 tests." and the list of
# skipped cases. A case that passed, or anything after that list (a failed
# case, a sanitizer's report), leaves it unmatched: a match marks the entry
# skipped whatever its exit code. (Entries of single cases that
# gtest_discover_tests makes have a skip pattern of their own.)
set(HALVEX_ALL_CASES_SKIPPED
    "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
