// libFuzzer target: any bytes as the first chunk a pairing connection receives. The answer must
// always be one of the three fixed responses, and the payload only ever goes out to a GET of the
// pairing path from an allowed origin.
#include "PairingProtocol.h"

#include <cstdint>
#include <cstdlib>

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList origins{QStringLiteral("chrome-extension://abc")};
    static const QByteArray payload = R"({"userId":"u","token":"t","apiBaseUrl":"http://x"})";
    const QByteArray received(reinterpret_cast<const char *>(data), qsizetype(size));

    bool asked = false;
    bool served = false;
    const QByteArray out = PairingProtocol::answer(
        received, origins,
        [&]() -> std::optional<QByteArray> {
            asked = true;
            return payload;
        },
        [&] { served = true; });

    const PairingProtocol::Request request = PairingProtocol::parse(received);
    const bool pairing = request.method == "GET" && request.target == PairingProtocol::pairPath
                         && request.header("Origin") == QByteArray("chrome-extension://abc");
    const bool ok = out == PairingProtocol::response(PairingProtocol::Status::ok, payload);
    const bool noContent = out == PairingProtocol::response(PairingProtocol::Status::noContent);
    const bool notFound = out == PairingProtocol::response(PairingProtocol::Status::notFound,
                                                           PairingProtocol::notPairingBody);
    if (!(ok || noContent || notFound) || asked != pairing || served != ok || ok != pairing
        || noContent != (request.method == "OPTIONS"))
        std::abort();
    return 0;
}
