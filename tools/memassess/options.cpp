#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace memassess {

namespace {

const char *const UsageText = "Usage: memassess mem [--json] [--memory-size MIB]\n"
                              "       memassess report [--json] [--memory-size MIB]\n"
                              "       memassess --help\n";

void printHelp()
{
    std::printf(
        "%s"
        "\n"
        "memassess mem\n"
        "  Measures the sustained memory bandwidth of the whole machine in about two seconds, pages\n"
        "  touched included. One worker per CPU (each pinned to its CPU) copies between two buffers\n"
        "  of its own (2 x 128 MiB by default, past the size where the copy figure stops changing),\n"
        "  using the widest non-temporal stores the CPU offers (AVX-512, AVX2 or SSE2). Pages are\n"
        "  touched before any timing. Each timed pass copies the whole of every worker's buffers,\n"
        "  all workers at once, from the first worker's start to the last one's end. The figure is\n"
        "  sustained: all the bytes of at least ten such passes over all their time, the rule of\n"
        "  likwid-bench's copy_mem kernels on the same buffers (not the best pass). The sixth line\n"
        "  of the output is \"> Memory Performance\", blanks, and that copy figure in MB/s. Then,\n"
        "  sustained over whole passes of the same buffers in the same way:\n"
        "    > Memory Read    bytes read per second (vector loads)\n"
        "    > Memory Write   bytes written per second (non-temporal stores)\n"
        "    > Memory Copy    bytes read plus bytes written per second of the copy above\n"
        "  and the run time. The buffers are far past the caches, so every pass reads from memory.\n"
        "\n"
        "memassess report\n"
        "  Everything above, then per size - L1, L2, L3 (from the cache sizes the system reports; L3\n"
        "  also from a probe of how much of it serves this process, as a virtual machine may be\n"
        "  given a small part of it) and memory - with one thread and with all threads: read, write\n"
        "  (regular and non-temporal stores) and copy (regular and non-temporal stores) bandwidth in\n"
        "  MB/s, and latency in ns, taken as a dependent random walk over the buffer's cache lines,\n"
        "  on huge pages where the system gives them. Bandwidth is sustained (memory over whole\n"
        "  passes, as in mem), latency the best repetition's. The sizes are per thread. Takes 5 to\n"
        "  20 seconds.\n"
        "\n"
        "Options:\n"
        "  --json             print one JSON document instead of the text; every figure's name ends\n"
        "                     in its unit (_mb_per_s, _ns, _bytes, _s)\n"
        "  --memory-size MIB  size of each of a worker's two memory buffers (default 128), 1 to 65536\n"
        "  -h, --help         this text\n"
        "\n"
        "Bandwidth counts bytes per second in MB of 2^20 bytes (1 MB = 1048576 bytes):\n"
        "the bytes read plus the bytes written, so a copy of 1 MB counts as 2 MB, a read of 1 MB or a\n"
        "write of 1 MB as 1 MB.\n"
        "\n"
        "Exit status: 0 on success, 1 when the measurement could not run, 2 on a usage error.\n",
        UsageText);
}
[[noreturn]] void usageError(const std::string &message)
{
    if (!message.empty())
        std::fprintf(stderr, "memassess: %s\n", message.c_str());
    std::fputs(UsageText, stderr);
    std::exit(2);
}
} // namespace

Options parseArguments(int argc, char **argv)
{
    Options options;
    bool command = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printHelp();
            std::exit(0);
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--memory-size") {
            if (i + 1 >= argc)
                usageError("--memory-size needs a size in MiB");
            char *end = nullptr;
            errno = 0;
            const unsigned long long mib = std::strtoull(argv[++i], &end, 10);
            if (errno != 0 || end == argv[i] || *end != '\0' || mib < 1 || mib > 65536)
                usageError(std::string("--memory-size takes a whole number of MiB from 1 to 65536, not \"") +
                           argv[i] + "\"");
            options.memoryBuffer = static_cast<std::size_t>(mib) * MiB;
        } else if (!command && (argument == "mem" || argument == "report")) {
            command = true;
            options.report = argument == "report";
        } else {
            usageError("");
        }
    }
    if (!command)
        usageError("");
    return options;
}

} // namespace memassess
