/*
 * Derives the machine's id through libsystemd and formats it as text, copying bytes between Id128
 * and sd_id128_t so that callers need no systemd header.
 */
#include "platform/machineid.h"

#include <systemd/sd-id128.h>

#include <cstring>

namespace platform {

int systemdAppSpecificId(const Id128 &applicationId, Id128 &result)
{
    sd_id128_t app;
    std::memcpy(app.bytes, applicationId.data(), applicationId.size());
    sd_id128_t id;
    const int status = sd_id128_get_machine_app_specific(app, &id);
    // On failure id holds nothing usable, so result is left untouched.
    if (status >= 0)
        std::memcpy(result.data(), id.bytes, result.size());
    return status;
}

std::string appSpecificMachineId(AppSpecificIdFunction derive)
{
    Id128 bytes{};
    if (derive(kMachineIdApplicationId, bytes) < 0)
        return {};
    sd_id128_t id;
    std::memcpy(id.bytes, bytes.data(), bytes.size());
    char text[SD_ID128_UUID_STRING_MAX];
    // Returns a pointer into text, copied into the string before the array goes.
    return sd_id128_to_uuid_string(id, text);
}

} // namespace platform
