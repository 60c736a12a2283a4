#pragma once

#include <cstddef>

namespace httplib {
class Server;
}

namespace corvel::server {

class Backend;

constexpr std::size_t maxBodyBytes = 1024 * 1024;

// Routes every endpoint of the API to the backend, turns failures into {"error": …} answers and
// logs one line per request (method, path without its query, status; never a header).
void installRoutes(httplib::Server &server, Backend &backend);

} // namespace corvel::server
