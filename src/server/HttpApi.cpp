#include "HttpApi.h"

#include "Backend.h"
#include "Json.h"
#include "Log.h"

#include <httplib.h>

#include <chrono>

namespace corvel::server {

namespace {

using Clock = std::chrono::steady_clock;
thread_local Clock::time_point requestStarted;

const char *jsonType = "application/json";

QString pathArgument(const httplib::Request &request)
{
    return QString::fromStdString(request.matches[1].str());
}

template <typename Operation>
httplib::Server::Handler guarded(Operation operation)
{
    return [operation](const httplib::Request &request, httplib::Response &response) {
        try {
            response.set_content(operation(request), jsonType);
            response.status = 200;
        } catch (const HttpFailure &failure) {
            response.status = failure.status();
            response.set_content(errorBody(failure.what()), jsonType);
        } catch (const std::exception &error) {
            log(QStringLiteral("internal error on %1 %2: %3")
                    .arg(QString::fromStdString(request.method), QString::fromStdString(request.path),
                         QString::fromUtf8(error.what())));
            response.status = 500;
            response.set_content(errorBody("Internal error."), jsonType);
        }
    };
}

// The same, for the endpoints of a signed-in account.
template <typename Operation>
httplib::Server::Handler signedIn(Backend &backend, Operation operation)
{
    return guarded([&backend, operation](const httplib::Request &request) {
        const QString userId = backend.authenticate(request.get_header_value("Authorization"));
        return operation(request, userId);
    });
}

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
    server.set_payload_max_length(maxBodyBytes);

    server.Post("/v1/users", guarded([&](const Request &) { return backend.createUser(); }));
    server.Post("/v1/auth/start", guarded([&](const Request &r) { return backend.startSignIn(r.body); }));
    server.Post("/v1/auth/verify", guarded([&](const Request &r) { return backend.verifySignIn(r.body); }));

    server.Post("/v1/account/email", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.startClaim(user, r.body);
    }));
    server.Post("/v1/account/email/verify", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.verifyClaim(user, r.body);
    }));
    server.Get("/v1/account", signedIn(backend, [&](const Request &, const QString &user) {
        return backend.account(user);
    }));
    server.Get("/v1/thinking-state", signedIn(backend, [&](const Request &, const QString &user) {
        return backend.thinkingState(user);
    }));
    server.Get("/v1/ideas", signedIn(backend, [&](const Request &r, const QString &user) {
        if (!r.has_param("q"))
            throw HttpFailure(400, "Missing query parameter \"q\".");
        return backend.search(user, QString::fromStdString(r.get_param_value("q")));
    }));
    server.Get(R"(/v1/ideas/([^/]+)/trace)", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.trace(user, pathArgument(r));
    }));
    server.Patch(R"(/v1/ideas/([^/]+))", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.patchIdea(user, pathArgument(r), r.body);
    }));
    server.Delete(R"(/v1/ideas/([^/]+))", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.deleteIdea(user, pathArgument(r));
    }));
    server.Patch(R"(/v1/open-loops/([^/]+))", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.patchLoop(user, pathArgument(r), r.body);
    }));
    server.Post("/v1/continue", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.continueIdea(user, r.body);
    }));
    server.Post("/v1/paste", signedIn(backend, [&](const Request &r, const QString &user) {
        return backend.paste(user, r.body);
    }));

    server.set_pre_routing_handler([](const Request &, httplib::Response &) {
        requestStarted = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Failures httplib answers itself (unknown path, oversized body) get the same error body.
    server.set_error_handler([](const Request &, httplib::Response &response) {
        if (response.body.empty())
            response.set_content(errorBody(reasonFor(response.status)), jsonType);
    });
    server.set_logger([](const Request &request, const httplib::Response &response) {
        QString line = QStringLiteral("%1 %2 %3")
                           .arg(QString::fromStdString(request.method),
                                QString::fromStdString(request.path))
                           .arg(response.status);
        if (requestStarted != Clock::time_point{}) {
            const std::chrono::duration<double, std::milli> elapsed = Clock::now() - requestStarted;
            line += QStringLiteral(" %1 ms").arg(elapsed.count(), 0, 'f', 1);
        }
        for (QChar &c : line)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u'?'; // a path cannot forge log lines
        log(line);
        requestStarted = {};
    });
}

} // namespace corvel::server
