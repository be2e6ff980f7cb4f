/*
 * Turns the command line into an Options value, or ends the process with a text that says why it
 * cannot. parseArguments walks argv once, splitting "--name=value" forms and storing each setting,
 * and checks combinations of settings only after the walk, so options may stand before or after
 * the command. Numbers pass through wholeNumber, which checks their digits and range. Bad input
 * found on the way goes to usageError, which prints to stderr and exits with status 2, so a caller
 * that gets a value back holds one command and settings that fit it.
 */
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef MEMASSESS_FULL_VERSION
// Used when the build defines no version. Any replacement has to be a string, since it is printed
// through a "%s".
#define MEMASSESS_FULL_VERSION "unknown"
#endif
#ifndef MEMASSESS_BUG_ADDRESS
// This has to be a string literal, because printHelp joins it to the neighbouring literals at
// compile time. It thereby becomes part of a printf format, so a percent sign in it would have to
// be written twice.
#define MEMASSESS_BUG_ADDRESS "the maker's web site"
#endif

namespace memassess {

namespace {

// Shared by the help and by every usage error, so the two cannot disagree. It ends in a newline,
// and callers add none.
std::string usageText()
{
    const std::string &name = programName();
    // The continuation lines start with seven spaces, the width of "Usage: ", so that the program
    // names line up.
    return "Usage: " + name + " mem [--json] [--threads N] [--memory-size MIB]\n       " + name +
           " report [--json] [--progress] [--threads N] [--memory-size MIB]\n       " + name +
           " stream [--json] [--threads N]\n       " + name + " -h | --help | --version\n";
}

void printHelp()
{
    // The whole text is one printf format whose only argument is the usage text for the leading
    // "%s". A literal percent sign must therefore be doubled, as in "25 %%". The limits, defaults
    // and exit statuses told here are plain words, tied to nothing: a change to the 1 to 65536
    // range in parseArguments, for example, has to be repeated here.
    std::printf(
        "%s"
        "\n"
        "mem\n"
        "  Measures the sustained memory bandwidth of the whole machine in about two seconds, pages\n"
        "  touched included. One worker per CPU (each pinned to its CPU) copies between two buffers\n"
        "  of its own, using the widest non-temporal stores the CPU offers (AVX-512, AVX2 or SSE2).\n"
        "  The buffers are sized by the caches, the same for any number of threads: all of them\n"
        "  together (the footprint) are eight times all the caches of the CPUs used (L1d, L2 and L3,\n"
        "  each shared cache once), so that each of a copy's two buffers is four times them, STREAM's\n"
        "  rule; at least 256 MiB, so that a pass lasts long beside the clock; at most an eighth of\n"
        "  the memory free; split evenly among the workers. Every page is filled before any timing,\n"
        "  with data that is not zeros (lines of zeros may cross faster than any real data).\n"
        "  The workers start together once, after one untimed pass; then each copies the whole of\n"
        "  its buffers, pass after pass, on its own, the same number of passes (at least ten) for\n"
        "  all. The figure is sustained: all the bytes of all the workers' passes over the time from\n"
        "  the first one's start to the last one's end, the rule of likwid-bench's copy_mem kernels\n"
        "  on the same footprint (not the best pass). The sixth line of the output is \"> Memory\n"
        "  Performance\", blanks, and that copy figure in MB/s. Then, sustained over whole passes of\n"
        "  the same buffers in the same way:\n"
        "    > Memory Read    bytes read per second (vector loads)\n"
        "    > Memory Write   bytes written per second (non-temporal stores)\n"
        "    > Memory Copy    bytes read plus bytes written per second of the copy above\n"
        "  The buffers are far past the caches, so every pass reads from memory. Then the spread of\n"
        "  each figure, a line \"> Disturbed: <why>\" when the run was disturbed (other programs\n"
        "  took more than 25 %% of the CPUs before measuring, or a figure's repetitions spread by more\n"
        "  than 25 %%), what names the run (date, version, CPU, kernel, caches, threads, huge pages,\n"
        "  the footprint and its rule) and the run time, last.\n"
        "\n"
        "report\n"
        "  Everything above, then per size - L1, L2, L3 (from the cache sizes the system reports; L3\n"
        "  also from a probe of how much of it serves this process, as a virtual machine may be\n"
        "  given a small part of it) and memory - with one thread and with all threads: read, write\n"
        "  (regular and non-temporal stores) and copy (regular and non-temporal stores) bandwidth in\n"
        "  MB/s, and latency in ns, taken as a dependent random walk over the buffer's cache lines,\n"
        "  on huge pages where the system gives them. Memory's footprint is mem's, the same with one\n"
        "  thread (which then has all of it) as with all. Bandwidth is sustained (memory over whole\n"
        "  passes, as in mem; a cache with all threads as the same work for each thread until the\n"
        "  last one has done it, as likwid-bench times its threads), latency the best\n"
        "  repetition's. The sizes are per thread; with --threads 1 each level has one row. Under\n"
        "  each row, the spread of its figures. Then the thread scaling: memory read and non-temporal\n"
        "  copy with 1, 2, 4 ... threads up to all of them, on the same footprint; the size sweep: one\n"
        "  thread's read bandwidth and latency over buffers from 4 KiB to four times the L3 found\n"
        "  (16 MiB at least), three sizes per doubling; the latency under load: one thread's\n"
        "  dependent walk over the whole footprint while the other threads read memory, each\n"
        "  waiting after every 64 KiB from idle (not reading) through 256, 128 ... 0.5 us to not at\n"
        "  all, giving pairs of the bandwidth they read together and the latency (with --threads 1,\n"
        "  none); and STREAM's figures, as the stream command measures them. Takes 5 to 20 seconds.\n"
        "\n"
        "stream\n"
        "  STREAM's four kernels by STREAM's published rules, all threads (one pinned to each CPU):\n"
        "  three arrays of doubles (a = 1, b = 2, c = 0, then a doubled), each four times all the\n"
        "  caches of the CPUs used and at least ten million elements, each thread's part of each a\n"
        "  contiguous chunk as a static schedule splits them, written first by that thread, on the\n"
        "  pages the system gives a plain program; Copy (c = a), Scale (b = 3 c), Add (c = a + b)\n"
        "  and Triad (a = b + 3 c), in that order, ten times; each kernel's time is from the end of\n"
        "  the kernel before to the last thread's end, and its rate comes from its best time, the\n"
        "  first iteration left out, counting 16 bytes per element for Copy and Scale and 24 for Add\n"
        "  and Triad, in MB/s of 10^6 bytes as STREAM prints it beside MiB/s. The output names the\n"
        "  array size in elements and the number of threads, as STREAM's does, then each kernel's\n"
        "  rates with its average, best and worst times, and STREAM's check of the arrays' final\n"
        "  values (each array's average error under 1e-13 of the value it should hold); a run whose\n"
        "  values do not check out ends with status 1.\n"
        "\n"
        "Options:\n"
        "  --json             print one JSON document instead of the text; every figure's name ends\n"
        "                     in its unit (_mb_per_s, _ns, _bytes, _s, _percent; _decimal_mb_per_s\n"
        "                     counts MB of 10^6 bytes); \"schema_version\" (2) counts changes of\n"
        "                     its layout\n"
        "  --progress         (report) while measuring, one JSON object a line on stderr for each\n"
        "                     step and each result: {\"event\": \"step\", \"fraction\": 0.35, ...}\n"
        "  --threads N        use the first N of the CPUs this process may run on (default: all),\n"
        "                     1 to their number; \"all threads\" in the report means these N\n"
        "  --memory-size MIB  (mem, report) each of a worker's two memory buffers with all the\n"
        "                     threads, 1 to 65536, in place of the footprint sized by the caches;\n"
        "                     the footprint is then 2 x MIB x threads, split the same way for fewer\n"
        "  -h, --help         this text\n"
        "      --version      the version, and exit\n"
        "A value may also follow its option after \"=\": --threads=2, --memory-size=64.\n"
        "\n"
        "Bandwidth counts bytes per second in MB of 2^20 bytes (1 MB = 1048576 bytes):\n"
        "the bytes read plus the bytes written, so a copy of 1 MB counts as 2 MB, a read of 1 MB or a\n"
        "write of 1 MB as 1 MB. STREAM's figures are also given in MB of 10^6 bytes, as STREAM's.\n"
        "\n"
        "Spread: how far a figure's timed repetitions disagree, the range between the 10th and the\n"
        "90th percentile of their own figures, in percent of their median (for whole passes of\n"
        "memory, each round of passes: the k-th pass of every worker, until the last has ended it).\n"
        "\n"
        "Exit status: 0 on success, 1 when the measurement could not run, its output could not be\n"
        "written or STREAM's check failed, 2 on a usage error.\n"
        "\n"
        "Report faults at: " MEMASSESS_BUG_ADDRESS "\n",
        usageText().c_str());
}

// Never returns, and the attribute tells the compiler so: callers such as wholeNumber and
// takeValue need no return value or else branch after a call.
[[noreturn]] void usageError(const std::string &message)
{
    // The message may quote what the user typed, so it is passed as an argument and not as the
    // format; a percent sign in it prints as it stands.
    std::fprintf(stderr, "%s: %s\n%s", programName().c_str(), message.c_str(), usageText().c_str());
    std::exit(2);
}

// A whole number from `least` to `most`, or a usage error naming the option and what it takes.
unsigned long long wholeNumber(const std::string &option, const std::string &text, unsigned long long least,
                               unsigned long long most, const std::string &what, const std::string &note = "")
{
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // has to be wiped first or a good number would be refused.
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull alone is too lenient: it skips leading blanks and accepts a sign, turning "-1" into
    // the largest unsigned value. Demanding digits only refuses "-1", "+4", " 4" and the empty
    // text left by "--threads=". Leading zeros pass, and "010" is ten because the base is fixed.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    // With limits 1 and 8, the text "9" gives: --threads takes a whole number from 1 to 8 (the
    // CPUs this process may run on), not "9". A number too long for the type sets errno and ends
    // in the same message.
    if (!digits || errno != 0 || *end != '\0' || value < least || value > most)
        usageError(option + " takes " + what + " from " + std::to_string(least) + " to " +
                   std::to_string(most) + note + ", not \"" + text + "\"");
    return value;
}

} // namespace

// usableCpus is the upper limit for --threads and matters only when that option is given. Help,
// version and usage errors end the process from inside, so this returns only for a complete,
// accepted command line.
Options parseArguments(int argc, char **argv, int usableCpus)
{
    Options options;
    // Remembers that a command word was seen, which options.command cannot tell by itself.
    bool command = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // "--name=value" carries its value; "--name value" takes the next argument.
        std::string value;
        bool hasValue = false;
        // Only words that begin with "--" are split, so "-h=1" stays whole and is refused as an
        // unknown option.
        if (argument.rfind("--", 0) == 0) {
            // The first "=" divides the word: "--threads=2" becomes "--threads" and "2", while
            // "--threads=2=3" leaves "2=3", which wholeNumber refuses. The value is copied out
            // before the resize cuts it off.
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                value = argument.substr(equals + 1);
                argument.resize(equals);
                hasValue = true;
            }
        }
        // Both lambdas capture by reference, so they see the name already cut at "=" and can move
        // the loop's own index.
        const auto takeValue = [&](const char *what) {
            if (hasValue)
                return value;
            if (i + 1 >= argc)
                usageError(argument + " needs " + what);
            // Advancing i consumes the next word, so the loop does not read it again as an
            // argument. It is taken whatever it looks like: in "--threads --json" the value is
            // "--json", which then fails the digit check.
            return std::string(argv[++i]);
        };
        // Catches "--json=true". In "--json true" the second word reaches the loop by itself and
        // is refused there as an unknown argument.
        const auto noValue = [&] {
            if (hasValue)
                usageError(argument + " takes no value");
        };

        // Acts at once, so no command is needed and later words are not looked at; a mistake in an
        // earlier word is still reported first.
        if (argument == "--help" || argument == "-h") {
            noValue();
            printHelp();
            finishOutput();
            std::exit(0);
        } else if (argument == "--version") {
            noValue();
            std::printf("%s (Quorvane) %s\n", programName().c_str(), MEMASSESS_FULL_VERSION);
            finishOutput();
            std::exit(0);
        } else if (argument == "--json") {
            noValue();
            options.json = true;
        } else if (argument == "--progress") {
            noValue();
            options.progress = true;
        } else if (argument == "--memory-size") {
            // The lower limit of 1 keeps an accepted size above zero, which the check against
            // stream after the loop relies on. If the option is repeated, the last one counts.
            options.memoryBuffer = static_cast<std::size_t>(wholeNumber(argument, takeValue("a size in MiB"),
                                                                        1, 65536, "a whole number of MiB")) *
                                   MiB;
        } else if (argument == "--threads") {
            const std::string text = takeValue("a number of threads");
            // Has to come before the range check: a count of 0 would give the impossible range 1
            // to 0, and a negative one would become a huge limit when cast to unsigned.
            if (usableCpus < 1)
                usageError("--threads: cannot find the CPUs this process may run on");
            options.threads =
                static_cast<int>(wholeNumber(argument, text, 1, static_cast<unsigned long long>(usableCpus),
                                             "a whole number", " (the CPUs this process may run on)"));
        } else if (argument == "mem" || argument == "report" || argument == "stream") {
            // Refuses a second command even if it repeats the first, as in "mem mem".
            if (command)
                usageError("one command at a time, not \"" + argument + "\" as well");
            command = true;
            // Mem is what remains after the other two names, so a command added to the condition
            // above needs its own case here or it would run as mem.
            options.command = argument == "report"   ? Command::Report
                              : argument == "stream" ? Command::Stream
                                                     : Command::Mem;
        } else if (argument.rfind('-', 0) == 0) {
            usageError("unknown option \"" + argument + "\"");
        } else {
            usageError("unknown command or argument \"" + argument + "\"");
        }
    }
    // These checks wait for the end of the loop because the command may follow its options, as in
    // "--progress report".
    if (!command)
        usageError("no command: mem, report or stream");
    if (options.progress && options.command != Command::Report)
        usageError("--progress goes with report");
    if (options.memoryBuffer > 0 && options.command == Command::Stream)
        usageError("--memory-size goes with mem or report: STREAM's arrays are sized by the caches");
    return options;
}

} // namespace memassess
