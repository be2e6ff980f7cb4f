// The program the build laid out, with its data files beside it, as the tests find it.
#pragma once

#include <QString>

// The folder of the built program (QUORVANE_PROGRAM_DIR, which the test environment sets).
inline QString builtProgramFolder()
{
    return qEnvironmentVariable("QUORVANE_PROGRAM_DIR");
}

// The built program itself; the platform double's program path defaults to it.
inline QString builtProgram()
{
    return builtProgramFolder() + QStringLiteral("/quorvane");
}
