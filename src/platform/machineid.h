// Quorvane's own identifier of a Linux machine, which has no machine GUID of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

using Id128 = std::array<std::uint8_t, 16>;

// Quorvane's application id (made once with `systemd-id128 new`), the key under which the machine's
// identifier is derived. It is no secret: it only keeps Quorvane's identifier apart from those other
// programs derive from the same machine id. Changing it changes every machine's identifier.
inline constexpr Id128 kMachineIdApplicationId = {0xbd, 0xac, 0x67, 0xfa, 0xd5, 0x93, 0x43, 0x30,
                                                  0xba, 0xed, 0xb3, 0xd7, 0x40, 0x36, 0xcf, 0x19};

// Puts this machine's id for `applicationId` into `result`: 0, or a negative errno value when the
// machine has no usable machine id (missing, empty or "uninitialized" /etc/machine-id).
using AppSpecificIdFunction = int (*)(const Id128 &applicationId, Id128 &result);

// libsystemd's sd_id128_get_machine_app_specific(): an HMAC-SHA-256 of the application id keyed
// with the machine id, made a version-4 UUID.
int systemdAppSpecificId(const Id128 &applicationId, Id128 &result);

// Quorvane's identifier of this machine: its id for kMachineIdApplicationId, shaped like a GUID
// ("8-4-4-4-12" lower-case hex digits), the same as `systemd-id128 machine-id --uuid
// --app-specific=bdac67fad5934330baedb3d74036cf19` prints. Stable for the machine, different from
// what any other program derives, and the machine id cannot be recovered from it. Empty when the
// machine has no machine id. `derive` is there for the tests: a machine without an id cannot be
// made on demand.
std::string appSpecificMachineId(AppSpecificIdFunction derive = systemdAppSpecificId);

} // namespace platform
