#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// The extension's pairing exchange as pure functions: bytes in, response bytes out.
namespace corvel::PairingProtocol {

inline constexpr char pairPath[] = "/corvel/pair";
inline constexpr char notPairingBody[] = "{\"error\":\"not pairing\"}";

struct Request
{
    QByteArray requestLine;        // empty when nothing readable arrived
    QList<QByteArray> headerLines;
    QByteArray method;
    QByteArray target;

    // The value of the first header with that name (case-insensitive), spaces and tabs trimmed.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Splits the first received chunk: invalid UTF-8 or no bytes give an empty request line; lines
// end at CR LF (a lone LF does not split) and empty lines are dropped.
Request parse(const QByteArray &received);

enum class Status { ok, noContent, notFound };

// The exact head (fixed headers, fixed order) followed by the body.
QByteArray response(Status status, const QByteArray &body = {});

using PayloadProvider = std::function<std::optional<QByteArray>()>;
using ServedCallback = std::function<void()>;

// The answer to one received chunk. The provider is only asked for a pairing request from an
// allowed origin; `served` runs before the payload is returned.
QByteArray answer(const QByteArray &received, const QStringList &allowedOrigins,
                  const PayloadProvider &provider, const ServedCallback &served);

} // namespace corvel::PairingProtocol
