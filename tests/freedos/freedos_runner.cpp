// The batch runner freedos: every case of ZOREK16.COM that a DOS host can
// set up, run under FreeDOS with SHARE in qemu (freedos.h), in as many
// boots as the cases need and several boots at once.
#include "batch.h"
#include "dos/dos_batch.h"
#include "freedos.h"

namespace {

bed the_bed() {
    bed b;
    b.qemu = QEMU_I386;
    b.mcopy = MCOPY;
    b.floppy = FREEDOS_BED "/A.IMG";
    b.disk = FREEDOS_BED "/C.IMG";
    b.floppy_b = FREEDOS_BED "/B.IMG";
    b.errto = ERRTO_COM;
    b.break_state = BRKSTATE_COM;
    b.programs = {{"C:\\ZOREK16.COM", ZOREK16_COM}, {"C:\\BIN\\ARGV.COM", ARGV_COM}};
    return b;
}

std::string run_jobs(const std::vector<dos_batch::job>& jobs,
                     std::vector<dos_batch::result>& results) {
    return run_in_freedos(jobs, results, the_bed());
}

std::string freedos_run(const harness::program&,
                        const std::vector<const harness::test_case*>& cases,
                        std::vector<std::vector<harness::finished>>& runs) {
    return dos_batch::run_cases(run_jobs, cases, runs);
}

const harness::batch_registration freedos_runner("freedos", {freedos_run});

}  // namespace
