// Every wait of the page's backend, in one place: a wait ends at its
// deadline, or on the button, or on whichever comes first.
#pragma once

// Forgets every press and the last query: the button is up.
void waits_start();
