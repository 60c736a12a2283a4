/*
 * Wires each API route to a Backend call and makes every answer JSON. Each handler is wrapped by
 * withBody or plain, and both run the operation through answer: an HttpFailure becomes its own
 * status and message, and any other exception becomes a logged 500. Bodies are read only through
 * readBody, which demands a JSON content type before it reads anything. The pre-routing handler
 * stamps a per-thread start time, and the logger reads that stamp and then clears it.
 */
#include "HttpApi.h"

#include "Backend.h"
#include "Json.h"
#include "Log.h"

#include <httplib.h>

#include <chrono>
#include <functional>

namespace corvel::server {

namespace {

using Clock = std::chrono::steady_clock;
// Kept per worker thread so that concurrent requests do not overwrite each other's start time. The
// default value means no start was recorded, and the logger then prints no duration.
thread_local Clock::time_point requestStarted;

const char *jsonType = "application/json";

// Returns the route pattern's first capture group, e.g. "abc" for /v1/ideas/abc/trace. It is used
// only by routes whose pattern has exactly one group.
QString pathArgument(const httplib::Request &request)
{
    return QString::fromStdString(request.matches[1].str());
}

// Writes the operation's answer, or the failure it threw, into the response.
template <typename Operation>
void answer(const httplib::Request &request, httplib::Response &response, Operation &&operation)
{
    // The operation runs inside the try, so failures thrown while reading the body or
    // authenticating land in the catch clauses too. Status 200 is set only once operation() has
    // returned.
    try {
        response.set_content(operation(), jsonType);
        response.status = 200;
    } catch (const HttpFailure &failure) {
        response.status = failure.status();
        response.set_content(errorBody(failure.what()), jsonType);
    } catch (const std::exception &error) {
        // Unexpected exceptions are logged with method and path. The client sees only a generic
        // message.
        log(QStringLiteral("internal error on %1 %2: %3")
                .arg(QString::fromStdString(request.method), QString::fromStdString(request.path),
                     QString::fromUtf8(error.what())));
        response.status = 500;
        response.set_content(errorBody("Internal error."), jsonType);
    }
}

// A request without Content-Length or chunked encoding has an empty body (RFC 9112 6.3);
// left to itself, httplib would wait for the peer to close the connection.
std::string readBody(const httplib::Request &request, httplib::Response &response,
                     const httplib::ContentReader &reader)
{
    // A web page can send a form or text/plain to a loopback address without asking first, but
    // not application/json: the type check keeps pages in the browser from acting here.
    const std::string type = request.get_header_value("Content-Type");
    // This is a prefix test, so "application/json; charset=utf-8" passes. A missing header
    // compares unequal and gets 415.
    if (type.compare(0, 16, "application/json") != 0)
        throw HttpFailure(415, "Send the body as JSON (content-type: application/json).");
    // Matches "chunked" anywhere in the header value.
    const bool chunked = request.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    // Neither framing is present, so an empty body is returned without calling the reader.
    if (!chunked && !request.has_header("Content-Length"))
        return {};
    std::string body;
    const bool complete = reader([&body](const char *data, size_t length) {
        body.append(data, length);
        return true;
    });
    // When the body passed the limit set in installRoutes, the reader leaves 413 in the response
    // status. Any other incomplete read is reported as 400.
    if (!complete)
        throw HttpFailure(response.status == 413 ? 413 : 400,
                          response.status == 413 ? "The body is larger than 1 MB." : "The body could not be read.");
    return body;
}

QString authenticated(Backend &backend, const httplib::Request &request)
{
    // The raw Authorization header goes to the backend, and the id it returns scopes each backend
    // call that follows.
    return backend.authenticate(request.get_header_value("Authorization"));
}

// Messages for statuses httplib produces on its own. The 413 text matches readBody's, so both
// paths give the same message.
const char *reasonFor(int status)
{
    switch (status) {
    case 400: return "Bad request.";
    case 404: return "Not found.";
    case 405: return "Method not allowed.";
    case 413: return "The body is larger than 1 MB.";
    case 414: return "The request line is too long.";
    default: return "Request failed.";
    }
}

} // namespace

void installRoutes(httplib::Server &server, Backend &backend)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    using Reader = httplib::ContentReader;
    // The limit is maxBodyBytes (1 MB), the size readBody's 413 message names.
    server.set_payload_max_length(maxBodyBytes);
    // Headers and body go out in separate writes; with Nagle on, the body waits for the
    // client's delayed ACK (40 ms).
    server.set_tcp_nodelay(true);

    // Requests with a body (POST, PATCH).
    using BodyOperation = std::function<std::string(const Request &, const std::string &body)>;
    const auto withBody = [](BodyOperation operation) {
        return [operation](const Request &request, Response &response, const Reader &reader) {
            // readBody is an argument, so it runs before the operation's body. On body routes, a
            // wrong content type or an oversized body is therefore reported before authentication
            // is tried.
            answer(request, response, [&] { return operation(request, readBody(request, response, reader)); });
        };
    };
    // Requests without one (GET, DELETE).
    using PlainOperation = std::function<std::string(const Request &)>;
    const auto plain = [](PlainOperation operation) {
        return [operation](const Request &request, Response &response) {
            answer(request, response, [&] { return operation(request); });
        };
    };
    // Authenticates anew on every call. Routes that need an account call it before doing any work
    // of their own.
    const auto user = [&backend](const Request &request) { return authenticated(backend, request); };

    // The body is ignored here, but the route still goes through withBody, so callers must still
    // send a JSON content type.
    server.Post("/v1/users", withBody([&backend, user](const Request &, const std::string &) {
        return backend.createUser();
    }));
    server.Post("/v1/auth/start", withBody([&backend, user](const Request &, const std::string &body) {
        return backend.startSignIn(body);
    }));
    server.Post("/v1/auth/verify", withBody([&backend, user](const Request &, const std::string &body) {
        return backend.verifySignIn(body);
    }));
    server.Post("/v1/account/email", withBody([&backend, user](const Request &r, const std::string &body) {
        return backend.startClaim(user(r), body);
    }));
    server.Post("/v1/account/email/verify", withBody([&backend, user](const Request &r, const std::string &body) {
        return backend.verifyClaim(user(r), body);
    }));
    server.Get("/v1/account", plain([&backend, user](const Request &r) { return backend.account(user(r)); }));
    server.Get("/v1/thinking-state", plain([&backend, user](const Request &r) { return backend.thinkingState(user(r)); }));
    server.Get("/v1/ideas", plain([&backend, user](const Request &r) {
        const QString userId = user(r);
        // Authentication runs before this check, so a request lacking both credentials and "q"
        // fails on authentication.
        if (!r.has_param("q"))
            throw HttpFailure(400, "Missing query parameter \"q\".");
        return backend.search(userId, QString::fromStdString(r.get_param_value("q")));
    }));
    server.Get(R"(/v1/ideas/([^/]+)/trace)", plain([&backend, user](const Request &r) {
        return backend.trace(user(r), pathArgument(r));
    }));
    server.Patch(R"(/v1/ideas/([^/]+))", withBody([&backend, user](const Request &r, const std::string &body) {
        return backend.patchIdea(user(r), pathArgument(r), body);
    }));
    server.Delete(R"(/v1/ideas/([^/]+))", plain([&backend, user](const Request &r) {
        return backend.deleteIdea(user(r), pathArgument(r));
    }));
    server.Patch(R"(/v1/open-loops/([^/]+))", withBody([&backend, user](const Request &r, const std::string &body) {
        return backend.patchLoop(user(r), pathArgument(r), body);
    }));
    server.Post("/v1/continue", withBody([&backend, user](const Request &r, const std::string &body) {
        return backend.continueIdea(user(r), body);
    }));
    server.Post("/v1/paste", withBody([&backend, user](const Request &r, const std::string &body) {
        return backend.paste(user(r), body);
    }));

    // Returning Unhandled lets normal routing go on; this handler only records the start time.
    server.set_pre_routing_handler([](const Request &, httplib::Response &) {
        requestStarted = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Failures httplib answers itself (unknown path, oversized body) get the same error body.
    server.set_error_handler([](const Request &, httplib::Response &response) {
        // Only empty bodies are filled in, so error bodies already written by answer are kept.
        if (response.body.empty())
            response.set_content(errorBody(reasonFor(response.status)), jsonType);
    });
    server.set_logger([](const Request &request, const httplib::Response &response) {
        QString line = QStringLiteral("%1 %2 %3")
                           .arg(QString::fromStdString(request.method),
                                QString::fromStdString(request.path),
                                QString::number(response.status));
        // Skips the duration when no start was stamped on this thread.
        if (requestStarted != Clock::time_point{}) {
            const std::chrono::duration<double, std::milli> elapsed = Clock::now() - requestStarted;
            line += QStringLiteral(" %1 ms").arg(elapsed.count(), 0, 'f', 1);
        }
        // Control characters, CR and LF among them, become "?".
        for (QChar &c : line)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u'?'; // a path cannot forge log lines
        log(line);
        // Cleared so that a later log line on this thread cannot reuse a stale start.
        requestStarted = {};
    });
}

} // namespace corvel::server
