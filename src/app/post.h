// Posting the announcement into one subboard of the host BBS.
#pragma once

#include <string>

// Posts korridan.$$$ as a message to ALL into the subboard `name`; reports
// on the console and goes on whatever happens, unless the shared-file layer
// ends the run. True when the subboard was reached: the save stored the
// message.
bool PostAnnouncement(const std::string& name);
