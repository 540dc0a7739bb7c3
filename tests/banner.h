/* The first line of every run of the tool, as the tests expect to read it:
   the one place the tests name it.  The build writes it, with a line end, to
   banner.txt in its tests folder for the shell tests.  Plain C, so that the
   benchmark's floor program writes the same line. */
#ifndef ZOREK_TESTS_BANNER_H
#define ZOREK_TESTS_BANNER_H

#define ZOREK_TEST_BANNER "ZOREK 1.0  Message area tagger"

#endif
