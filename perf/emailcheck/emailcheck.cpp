// Prints the time per IsValidEmail call for a few kinds of address, side by side with a plain
// comparison of the same text as a yardstick, so that the ratio means something on a busy machine.
#include "web/feedbackpost.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work> double nanosecondsPerCall(int calls, Work work)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i)
        work();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

} // namespace

int main()
{
    struct Case
    {
        const char *name;
        QString address;
    };
    const std::vector<Case> cases = {
        {"shortest valid (5)", QStringLiteral("a@b.c")},
        {"typical valid (32)", QStringLiteral("first.last+news@mail.example.org")},
        {"valid, 100 characters", QString(60, u'a') + u'@' + QString(35, u'b') + QStringLiteral(".com")},
        // A long tail the last two character classes can split in many ways before failing.
        {"backtracking reject, 100", QStringLiteral("a@b.") + QString(95, u'a') + u'!'},
        {"backtracking reject, 1000", QStringLiteral("a@b.") + QString(995, u'a') + u'!'},
        {"backtracking reject, 10000", QStringLiteral("a@b.") + QString(9995, u'a') + u'!'},
    };
    volatile bool sink = false;
    std::printf("%-28s %14s %14s %8s\n", "address", "check ns/call", "compare ns", "ratio");
    for (const Case &c : cases) {
        const int calls = c.address.size() > 1000 ? 200 : 20000;
        const QString copy(c.address.constData(), c.address.size()); // its own buffer: a real comparison
        const double check = nanosecondsPerCall(calls, [&] { sink = IsValidEmail(c.address); });
        const double compare = nanosecondsPerCall(calls, [&] { sink = (copy == c.address); });
        std::printf("%-28s %14.0f %14.1f %8.0f\n", c.name, check, compare, check / compare);
    }
    return 0;
}
