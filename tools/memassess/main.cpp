// memassess: the machine's memory bandwidth, for Quorvane's "Check Memory Bandwidth", and a fuller
// memory report for whoever runs it by hand.
//
// `memassess mem`: one worker per CPU this process may run on, each pinned to its CPU, copies between
// two buffers of its own with the widest non-temporal stores the CPU has, so that every byte goes to
// memory and back. All workers copy at once, each timed repetition a whole pass over their buffers;
// the figure is sustained over at least ten such passes (all their bytes, read plus written, over all
// their time, in MB of 2^20 bytes), the rule of likwid-bench's copy_mem kernels, so that the tool
// people check it with confirms it. The best 8 MiB repetition was shown once: on a shared machine it
// caught a lucky moment and stood 1.4 to 2 times above that reference. Read and write bandwidth
// follow, sustained over whole passes in the same way.
//
// The buffers are not sized from the cache size the CPU reports: on virtual machines that is often
// the whole socket's, hundreds of MiB that cost seconds to touch. They are sized from measurement
// instead (perf/compare_assessment sweeps the sizes and checks that four times the size gives the
// same figure): where this was measured, a shared virtual machine, the copy figure at 2 x 64 MiB per
// worker was up to 40 % above the memory figure while its neighbours were busy, and flat from
// 2 x 128 MiB to 2 x 512 MiB, so 2 x 128 MiB is used.
//
// The output is a few text lines; the sixth holds the figure, after the key "> Memory Performance",
// which is what Quorvane reads.

#include "commands.h"
#include "machine.h"
#include "options.h"

int main(int argc, char **argv)
{
    memassess::setProgramName(argc > 0 ? argv[0] : nullptr);
    const auto usable = static_cast<int>(memassess::usableCpus().size());
    const memassess::Options options = memassess::parseArguments(argc, argv, usable);
    memassess::requireOutput();
    const int status = options.command == memassess::Command::Report   ? memassess::report(options)
                       : options.command == memassess::Command::Stream ? memassess::stream(options)
                                                                       : memassess::assessMemory(options);
    memassess::finishOutput();
    return status;
}
