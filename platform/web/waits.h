// The page's side of every wait: the driver of the shared waits
// (platform/button/waits.h). A wait ends at its deadline, or on the button,
// or on whichever comes first.
#pragma once

// Forgets every press and the last query: the button is up.
void waits_start();
