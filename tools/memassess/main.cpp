// memassess: the machine's memory bandwidth, for Quorvane's "Check Memory Bandwidth", and a fuller
// memory report for whoever runs it by hand.
//
// `memassess mem`: one worker per CPU this process may run on, each pinned to its CPU, copies between
// two buffers of its own with the widest non-temporal stores the CPU has, so that every byte goes to
// memory and back. The workers start together once; each then runs its whole passes over its buffers
// on its own, and the figure is all their bytes (read plus written, in MB of 2^20 bytes) over the
// time from the first start to the last end, the rule of likwid-bench's copy_mem kernels, so that the
// tool people check it with confirms it. The best 8 MiB repetition was shown once: on a shared
// machine it caught a lucky moment and stood 1.4 to 2 times above that reference. Read and write
// bandwidth follow, sustained over whole passes in the same way.
//
// The buffers are sized by the caches, not by the number of threads: all of them together are eight
// times all the caches of the CPUs used (so each of a copy's two buffers is four times them, as
// STREAM asks of its arrays), at least 256 MiB, split among the workers. Two buffers of a fixed size
// per worker grew with the threads: 3.75 GiB on 15 CPUs, whose fresh pages a shared guest gave back
// at 0.43 GB/s (9.6 s for a run meant to take two), and 32 GiB on a 128-thread workstation.
//
// `memassess report` adds the cache levels, the thread scaling, the size sweep, the latency under
// load and STREAM's four figures; `memassess stream` measures STREAM's figures alone.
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
