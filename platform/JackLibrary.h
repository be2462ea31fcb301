#pragma once

namespace vesperine::platform
{

/** Keeps JACK's client library from printing to standard error.

    Looking for JACK devices opens a client, and with no JACK server running
    the library prints lines of connection errors to standard error at every
    such look, the device scan at each start included, whatever driver type
    is chosen. This hands the library silent error and information handlers.
    When a JACK device opens on a running server, the framework puts its own
    error handler in place.

    Loads the library, if the system has it, and keeps it loaded for the
    program's life, so the handlers stay set; returns whether it did. Call it
    before the first device scan. Message thread.
*/
bool quietJackLibrary();

} // namespace vesperine::platform
