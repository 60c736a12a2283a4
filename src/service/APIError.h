#pragma once

#include <QString>

namespace corvel {

// The one failure type of the service client. `errorDescription()` is the text the user sees.
struct APIError
{
    enum class Kind { Http, Network, Decoding };

    Kind kind = Kind::Http;
    int status = 0;     // Http only: the HTTP status, or 0 when there was none to be had
    QString message;    // Http: the service's reason; Network/Decoding: the underlying description

    static APIError http(int status, QString message) { return {Kind::Http, status, std::move(message)}; }
    static APIError network(QString description) { return {Kind::Network, 0, std::move(description)}; }
    static APIError decoding(QString description) { return {Kind::Decoding, 0, std::move(description)}; }

    bool isHttpStatus(int code) const { return kind == Kind::Http && status == code; }
    QString errorDescription() const;
};

} // namespace corvel
