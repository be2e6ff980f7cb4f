// Quorvane's own identifier of the machine on systems without a machine GUID of their own.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Derives Quorvane's identifier of this machine from the system's machine id (the text of
// /etc/machine-id: 32 hexadecimal digits, a line break may follow). The result is a keyed hash of
// the machine id under a key of Quorvane's own, shaped like a GUID ("8-4-4-4-12" lower-case hex
// digits, a version-8 UUID): stable for the machine, different from what any other program derives,
// and the machine id cannot be recovered from it. Empty when `machineIdText` holds no machine id.
std::string appSpecificMachineId(std::string_view machineIdText);

} // namespace platform
