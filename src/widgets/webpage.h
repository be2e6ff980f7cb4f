// Opening a web page in the user's browser.
#pragma once

class QString;

// Hands `address` to the desktop's default handler. Best effort: a missing browser or a failed
// start is not reported, and nothing is thrown.
void openWebPage(const QString &address);
