// Posting the announcement into one subboard of the host BBS.
#pragma once

#include <cstdint>
#include <string>

#include "app/config.h"

// Posts korridan.$$$ as a message to ALL, from the configured poster, on
// `announcedCount` files, into the subboard `name`; reports
// on the console and goes on whatever happens, unless the shared-file layer
// ends the run. True when the subboard was reached: the save stored the
// message.
bool PostAnnouncement(const AnnouncerConfig& config, uint16_t announcedCount,
                      const std::string& name);
