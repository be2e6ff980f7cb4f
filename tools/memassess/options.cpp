#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace memassess {

namespace {

std::string usageText()
{
    const std::string &name = programName();
    return "Usage: " + name + " mem [--json] [--threads N] [--memory-size MIB]\n       " + name +
           " report [--json] [--progress] [--threads N] [--memory-size MIB]\n       " + name +
           " stream [--json] [--threads N]\n       " + name + " -h | --help\n";
}

void printHelp()
{
    std::printf(
        "%s"
        "\n"
        "mem\n"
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
        "  The buffers are far past the caches, so every pass reads from memory. Then the spread of\n"
        "  each figure, a line \"> Disturbed: <why>\" when the run was disturbed (other programs\n"
        "  took more than 25 %% of the CPUs before measuring, or a figure's repetitions spread by more\n"
        "  than 25 %%), what names the run (date, version, CPU, kernel, caches, threads, huge pages)\n"
        "  and the run time, last.\n"
        "\n"
        "report\n"
        "  Everything above, then per size - L1, L2, L3 (from the cache sizes the system reports; L3\n"
        "  also from a probe of how much of it serves this process, as a virtual machine may be\n"
        "  given a small part of it) and memory - with one thread and with all threads: read, write\n"
        "  (regular and non-temporal stores) and copy (regular and non-temporal stores) bandwidth in\n"
        "  MB/s, and latency in ns, taken as a dependent random walk over the buffer's cache lines,\n"
        "  on huge pages where the system gives them. Bandwidth is sustained (memory over whole\n"
        "  passes, as in mem; a cache with all threads as the same work for each thread until the\n"
        "  last one has done it, as likwid-bench times its threads), latency the best\n"
        "  repetition's. The sizes are per thread; with --threads 1 each level has one row. Under\n"
        "  each row, the spread of its figures. Then the thread scaling: memory read and non-temporal\n"
        "  copy with 1, 2, 4 ... threads up to all of them; and the size sweep: one thread's read\n"
        "  bandwidth and latency over buffers from 4 KiB to four times the L3 found (16 MiB at least,\n"
        "  the memory buffers at most), three sizes per doubling. Takes 5 to 20 seconds.\n"
        "\n"
        "Options:\n"
        "  --json             print one JSON document instead of the text; every figure's name ends\n"
        "                     in its unit (_mb_per_s, _ns, _bytes, _s, _percent); \"schema_version\"\n"
        "                     counts changes of its layout\n"
        "  --progress         (report) while measuring, one JSON object a line on stderr for each\n"
        "                     step and each result: {\"event\": \"step\", \"fraction\": 0.35, ...}\n"
        "  --threads N        use the first N of the CPUs this process may run on (default: all),\n"
        "                     1 to their number; \"all threads\" in the report means these N\n"
        "  --memory-size MIB  size of each of a worker's two memory buffers (default 128), 1 to 65536\n"
        "  -h, --help         this text\n"
        "A value may also follow its option after \"=\": --threads=2, --memory-size=64.\n"
        "\n"
        "Bandwidth counts bytes per second in MB of 2^20 bytes (1 MB = 1048576 bytes):\n"
        "the bytes read plus the bytes written, so a copy of 1 MB counts as 2 MB, a read of 1 MB or a\n"
        "write of 1 MB as 1 MB.\n"
        "\n"
        "Spread: how far a figure's timed repetitions disagree, the range between the 10th and the\n"
        "90th percentile of their own figures, in percent of their median.\n"
        "\n"
        "Exit status: 0 on success, 1 when the measurement could not run or its output could not be\n"
        "written, 2 on a usage error.\n",
        usageText().c_str());
}

[[noreturn]] void usageError(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n%s", programName().c_str(), message.c_str(), usageText().c_str());
    std::exit(2);
}

// A whole number from `least` to `most`, or a usage error naming the option and what it takes.
unsigned long long wholeNumber(const std::string &option, const std::string &text, unsigned long long least,
                               unsigned long long most, const std::string &what, const std::string &note = "")
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || errno != 0 || *end != '\0' || value < least || value > most)
        usageError(option + " takes " + what + " from " + std::to_string(least) + " to " +
                   std::to_string(most) + note + ", not \"" + text + "\"");
    return value;
}

} // namespace

Options parseArguments(int argc, char **argv, int usableCpus)
{
    Options options;
    bool command = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // "--name=value" carries its value; "--name value" takes the next argument.
        std::string value;
        bool hasValue = false;
        if (argument.rfind("--", 0) == 0) {
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                value = argument.substr(equals + 1);
                argument.resize(equals);
                hasValue = true;
            }
        }
        const auto takeValue = [&](const char *what) {
            if (hasValue)
                return value;
            if (i + 1 >= argc)
                usageError(argument + " needs " + what);
            return std::string(argv[++i]);
        };
        const auto noValue = [&] {
            if (hasValue)
                usageError(argument + " takes no value");
        };

        if (argument == "--help" || argument == "-h") {
            noValue();
            printHelp();
            finishOutput();
            std::exit(0);
        } else if (argument == "--json") {
            noValue();
            options.json = true;
        } else if (argument == "--progress") {
            noValue();
            options.progress = true;
        } else if (argument == "--memory-size") {
            options.memoryBuffer = static_cast<std::size_t>(wholeNumber(argument, takeValue("a size in MiB"),
                                                                        1, 65536, "a whole number of MiB")) *
                                   MiB;
        } else if (argument == "--threads") {
            const std::string text = takeValue("a number of threads");
            if (usableCpus < 1)
                usageError("--threads: cannot find the CPUs this process may run on");
            options.threads =
                static_cast<int>(wholeNumber(argument, text, 1, static_cast<unsigned long long>(usableCpus),
                                             "a whole number", " (the CPUs this process may run on)"));
        } else if (argument == "mem" || argument == "report" || argument == "stream") {
            if (command)
                usageError("one command at a time, not \"" + argument + "\" as well");
            command = true;
            options.command = argument == "report"   ? Command::Report
                              : argument == "stream" ? Command::Stream
                                                     : Command::Mem;
        } else if (argument.rfind('-', 0) == 0) {
            usageError("unknown option \"" + argument + "\"");
        } else {
            usageError("unknown command or argument \"" + argument + "\"");
        }
    }
    if (!command)
        usageError("no command: mem, report or stream");
    if (options.progress && options.command != Command::Report)
        usageError("--progress goes with report");
    if (options.memoryBuffer > 0 && options.command == Command::Stream)
        usageError("--memory-size goes with mem or report: STREAM's arrays are sized by the caches");
    return options;
}

} // namespace memassess
