// Posting the announcement into one subboard of the host BBS.
#pragma once

#include <string>

// Posts korridan.$$$ as a message to ALL into the subboard `name`; reports
// on the console and goes on whatever happens, unless the shared-file layer
// ends the run.
void PostAnnouncement(const std::string& name);
