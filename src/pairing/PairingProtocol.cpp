/*
 * Reads one raw HTTP-style request and builds the JSON reply for the pairing endpoint. parse
 * splits the bytes into a request line and header lines and picks out the method and target.
 * header looks up a header in those lines, and response writes a complete HTTP/1.1 reply with
 * fixed CORS and caching headers. answer chooses among three outcomes: a preflight reply, a served
 * payload, or not found.
 */
#include "PairingProtocol.h"

#include <QString>
#include <QStringDecoder>

namespace corvel::PairingProtocol {

namespace {
bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless, so a sequence cut off at the end counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QByteArray trimSpacesAndTabs(QByteArrayView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    // Only spaces and tabs are stripped from each end; an all-blank value gives an empty array.
    while (begin < end && (value[begin] == ' ' || value[begin] == '\t'))
        ++begin;
    while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t'))
        --end;
    return value.sliced(begin, end - begin).toByteArray();
}
} // namespace

std::optional<QByteArray> Request::header(QByteArrayView name) const
{
    for (const QByteArray &line : headerLines) {
        // The name before the first colon is compared case-insensitively and the first matching
        // line wins: "origin:  abc " gives "abc".
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0 && QByteArrayView(line).first(colon).compare(name, Qt::CaseInsensitive) == 0)
            return trimSpacesAndTabs(QByteArrayView(line).sliced(colon + 1));
    }
    return std::nullopt;
}

Request parse(const QByteArray &received)
{
    Request request;
    // Empty or non-UTF-8 input gives an empty Request, which answer turns into a 404.
    if (received.isEmpty() || !isValidUtf8(received))
        return request;

    qsizetype start = 0;
    bool first = true;
    // Every CRLF-separated piece is kept except empty ones; the blank line ending the headers is
    // skipped, so bytes after it become further header lines. "GET /pair HTTP/1.1\r\nOrigin:
    // x\r\n\r\n" gives the request line and one header line.
    while (start <= received.size()) {
        qsizetype end = received.indexOf("\r\n", start);
        if (end < 0)
            end = received.size();
        if (end > start) {
            QByteArray piece = received.sliced(start, end - start);
            if (first)
                request.requestLine = std::move(piece);
            else
                request.headerLines.append(std::move(piece));
            first = false;
        }
        // Steps past the CRLF; with no CRLF left this passes the end and ends the loop.
        start = end + 2;
    }

    int index = 0;
    // Takes the first two non-empty space-separated parts, so repeated spaces are tolerated and
    // the version is ignored.
    for (const QByteArray &part : request.requestLine.split(' ')) {
        if (part.isEmpty())
            continue;
        if (index == 0)
            request.method = part;
        else if (index == 1)
            request.target = part;
        if (++index == 2)
            break;
    }
    return request;
}

QByteArray response(Status status, const QByteArray &body)
{
    // Any status other than ok and noContent becomes 404.
    const char *statusLine = status == Status::ok          ? "200 OK"
                             : status == Status::noContent ? "204 No Content"
                                                           : "404 Not Found";
    QByteArray out;
    // 220 covers the fixed header bytes, so only the body changes the reservation.
    out.reserve(220 + body.size());
    out += "HTTP/1.1 ";
    out += statusLine;
    out += "\r\n"
           "Access-Control-Allow-Origin: *\r\n"
           "Access-Control-Allow-Methods: GET, OPTIONS\r\n"
           "Cache-Control: no-store\r\n"
           "Content-Type: application/json\r\n"
           "Content-Length: ";
    out += QByteArray::number(body.size());
    out += "\r\n"
           "Connection: close\r\n"
           "\r\n";
    out += body;
    return out;
}

QByteArray answer(const QByteArray &received, const QStringList &allowedOrigins,
                  const PayloadProvider &provider, const ServedCallback &served)
{
    const Request request = parse(received);
    // Preflight gets 204 whatever its target or origin; the CORS headers are in every response.
    if (request.method == "OPTIONS")
        return response(Status::noContent);
    if (request.method == "GET" && request.target == pairPath) {
        const std::optional<QByteArray> origin = request.header("Origin");
        // The Origin value must equal an allowed entry exactly; a missing Origin falls through to
        // 404.
        if (origin && allowedOrigins.contains(QString::fromUtf8(*origin))) {
            // A provider returning no payload also ends in 404, and served runs only when a
            // payload is sent.
            if (std::optional<QByteArray> payload = provider()) {
                served();
                return response(Status::ok, *payload);
            }
        }
    }
    return response(Status::notFound, notPairingBody);
}

} // namespace corvel::PairingProtocol
