// Opening web pages (the About window's links, the start screen's web site, the downloads page) in the
// desktop's browser. The opening runs on a helper thread of the program's job runner; the interface thread
// only starts it and later looks at how it went, so a click never waits for the desktop.
//
// Interface thread only.
#pragma once

#include <string_view>

namespace vantric::app {

struct App;

// Starts opening the address (http or https only; anything else is refused by the platform layer and reported
// like any other failure) in the browser, through the App's launcher when a test has set one.
void open_web_address(App& app, std::string_view address);

// Starts the page the interface asked for in the previous frame (`web_address_request`, then cleared) and
// hands back the openings that finished; each failure becomes one console warning naming the address.
// Called once per frame with the other background results.
void poll_web_addresses(App& app);

}  // namespace vantric::app
