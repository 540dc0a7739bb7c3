# The DOSBox test bed, the batch runner dosbox: Debian's dosbox, found on
# PATH, which runs every case of ZOREK16.COM in one start
# (tests/dos/README.md).  Without it the runner is missing: the DOSBox
# cases are left out, and dosbox_bed says why.  Sets ZOREK_RUNNER_dosbox_*
# (tests/CMakeLists.txt).
find_program(ZOREK_DOSBOX dosbox)
set(ZOREK_RUNNER_dosbox_KIND batch)
# A DOS host: a command tail, CMDLINE, BREAK, memory of dots, the calls
# noted.  DOSBox has no file sharing support (no locks at all), no disk it
# can write-protect, and its shell is no FreeCOM.
set(ZOREK_RUNNER_dosbox_TRAITS dos_tail)
set(ZOREK_RUNNER_dosbox_MISSING "")
if(NOT ZOREK_DOSBOX)
  set(ZOREK_RUNNER_dosbox_MISSING "dosbox not found (sh tools/install-deps)")
endif()
