/*
 * Runs the account side of the backend: anonymous users with bearer tokens, and e-mail codes that
 * either sign in to the account owning an address or attach an address to the current account. A
 * code is a six-digit number. Its salted SHA-256 is stored with an expiry and a try count.
 * startCode voids earlier codes for the same purpose and address and mails the new one, and
 * spendCode checks and spends it inside the caller's transaction. Tokens are random hex, stored
 * only as hashes and returned once next to the user id, and authenticate maps them back to that
 * id.
 */
#include "Backend.h"
#include "Json.h"
#include "Mailer.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace corvel::server {

namespace {

// Ten minutes in the same milliseconds as nowMSecs, which is 600000.
constexpr qint64 codeLifetimeMs = 10 * 60 * 1000;
// The fifth wrong code voids the code it was tried against.
constexpr int wrongTriesAllowed = 5;

// Trims and lowercases before checking, so stored and looked-up addresses compare equal whatever
// their case. The shape needs one @ with a dot after it and no spaces or control characters, and
// 254 characters is the longest accepted.
QString checkedAddress(const QString &typed)
{
    static const QRegularExpression shape(QStringLiteral(R"(^[^@\s\x00-\x1f\x7f]+@[^@\s\x00-\x1f\x7f]+\.[^@\s\x00-\x1f\x7f]+$)"));
    const QString address = typed.trimmed().toLower();
    if (address.size() > 254 || !shape.match(address).hasMatch())
        throw HttpFailure(400, "That is not an e-mail address.");
    return address;
}

// The salt keeps equal codes from giving equal hashes. The colon separates salt and code in the
// hashed text.
QString codeHash(const QString &salt, const QString &code) { return sha256Hex(salt + u':' + code); }

[[noreturn]] void unauthorized()
{
    throw HttpFailure(401, "Missing or invalid credential.");
}

} // namespace

// Expects "Bearer <userId>:<token>" with both parts non-empty, so "Bearer abc:" and "Bearer :t"
// both fail. The token's hash must exist and belong to that same user id, or the answer is 401.
QString Backend::authenticate(std::string_view authorization)
{
    constexpr std::string_view scheme = "Bearer ";
    if (authorization.substr(0, scheme.size()) != scheme)
        unauthorized();
    const QString pair = QString::fromUtf8(authorization.substr(scheme.size()));
    const qsizetype colon = pair.indexOf(u':');
    if (colon <= 0 || colon == pair.size() - 1)
        unauthorized();
    const QString userId = pair.left(colon);
    auto db = m_pool.acquire();
    // Only the hash of a token is stored; a 256-bit secret needs no slow hash.
    auto &lookup = db->prepare("SELECT user_id FROM tokens WHERE hash = ?");
    lookup.bind(1, sha256Hex(pair.mid(colon + 1)));
    if (!lookup.step() || lookup.text(0) != userId)
        unauthorized();
    return userId;
}

// The insert runs in the caller's transaction. The plain token leaves only in the returned body,
// as 64 hex characters next to the user id.
std::string Backend::issueToken(Connection &db, const QString &userId)
{
    const QString token = randomHex(32);
    db.prepare("INSERT INTO tokens(hash, user_id, created_at) VALUES(?, ?, ?)")
        .bind(1, sha256Hex(token)).bind(2, userId).bind(3, now()).run();
    JsonOut out;
    out.beginObject().key("userId").value(userId).key("token").value(token).endObject();
    return out.take();
}

// User and first token are committed together, so a failure leaves neither.
std::string Backend::createUser()
{
    auto db = m_pool.acquire();
    Transaction transaction(*db);
    const QString userId = randomHex(16);
    db->prepare("INSERT INTO users(id, created_at) VALUES(?, ?)").bind(1, userId).bind(2, now()).run();
    std::string body = issueToken(*db, userId);
    transaction.commit();
    return body;
}

std::string Backend::startCode(const char *purpose, const QString &email, const QString &userId)
{
    // bounded(1000000) gives 0 to 999999, padded to six digits, so 4217 becomes "004217".
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    const QString salt = randomHex(8);
    {
        auto db = m_pool.acquire();
        Transaction transaction(*db);
        // A new code voids the ones sent before it.
        db->prepare("UPDATE email_codes SET spent = 1 WHERE purpose = ? AND email = ? AND spent = 0")
            .bind(1, std::string_view(purpose)).bind(2, email).run();
        auto &insert = db->prepare(
            "INSERT INTO email_codes(purpose, email, user_id, salt, code_hash, expires_ms) "
            "VALUES(?, ?, ?, ?, ?, ?)");
        insert.bind(1, std::string_view(purpose)).bind(2, email);
        // A sign-in code has no user. A claim code is bound to the requesting user, which
        // spendCode compares.
        if (userId.isEmpty())
            insert.bindNull(3);
        else
            insert.bind(3, userId);
        insert.bind(4, salt).bind(5, codeHash(salt, code))
            .bind(6, m_options.nowMSecs() + codeLifetimeMs).run();
        transaction.commit();
    }
    // The block above has released the pooled connection before the mail goes out, and the code is
    // already committed.
    m_mailer.send(email, QStringLiteral("Your Corvel code"),
                  QStringLiteral("Your Corvel code is %1.\r\nIt is valid for 10 minutes. If you did not ask for it, ignore this message.")
                      .arg(code));
    return R"({"ok":true})";
}

// Spends the newest live code for the address, or fails. A wrong or expired code is recorded
// (a try counted, the code voided) and committed before the failure is reported.
void Backend::spendCode(Connection &db, Transaction &transaction, const char *purpose,
                        const QString &email, const QString &userId, const QString &code)
{
    auto &find = db.prepare(
        "SELECT id, salt, code_hash, expires_ms, coalesce(user_id, '') FROM email_codes "
        "WHERE purpose = ? AND email = ? AND spent = 0 ORDER BY id DESC LIMIT 1");
    find.bind(1, std::string_view(purpose)).bind(2, email);
    // coalesce turns a NULL user into an empty string. A sign-in (empty userId) therefore only
    // finds codes without a user, and a claim only finds its own user's code. A missing code and a
    // foreign code both give 410.
    if (!find.step() || find.text(4) != userId)
        throw HttpFailure(410, "No code is waiting for this address. Ask for a new one.");
    const qint64 id = find.integer(0);
    const QString salt = find.text(1), hash = find.text(2);
    const qint64 expires = find.integer(3);
    find.reset();
    // The expired code is voided and committed before the throw, so the voiding stays in place.
    if (m_options.nowMSecs() > expires) {
        db.prepare("UPDATE email_codes SET spent = 1 WHERE id = ?").bind(1, id).run();
        transaction.commit();
        throw HttpFailure(410, "That code has expired. Ask for a new one.");
    }
    if (codeHash(salt, code.trimmed()) != hash) {
        // SQL evaluates both assignments against the old row. With tries at 4, tries becomes 5 and
        // spent becomes 1 because 4 + 1 >= 5.
        db.prepare("UPDATE email_codes SET tries = tries + 1, spent = (tries + 1 >= ?) WHERE id = ?")
            .bind(1, wrongTriesAllowed).bind(2, id).run();
        transaction.commit();
        throw HttpFailure(400, "That code is wrong.");
    }
    // On success this only marks the code spent. The caller commits it together with its own
    // changes.
    db.prepare("UPDATE email_codes SET spent = 1 WHERE id = ?").bind(1, id).run();
}

// The email column is UNIQUE, so at most one row can match.
std::optional<QString> Backend::accountWithAddress(Connection &db, const QString &email)
{
    auto &owner = db.prepare("SELECT id FROM users WHERE email = ?");
    owner.bind(1, email);
    std::optional<QString> userId;
    if (owner.step())
        userId = owner.text(0);
    owner.reset();
    return userId;
}

std::string Backend::startSignIn(const std::string &body)
{
    const JsonBody request(body);
    return startCode("signin", checkedAddress(request.requiredString("email")), {});
}

std::string Backend::verifySignIn(const std::string &body)
{
    const JsonBody request(body);
    const QString email = checkedAddress(request.requiredString("email"));
    const QString code = request.requiredString("code");
    auto db = m_pool.acquire();
    Transaction transaction(*db);
    spendCode(*db, transaction, "signin", email, {}, code);
    QString userId = accountWithAddress(*db, email).value_or(QString());
    // No account has this address yet, so signing in creates one that owns it.
    if (userId.isEmpty()) {
        userId = randomHex(16);
        db->prepare("INSERT INTO users(id, email, created_at) VALUES(?, ?, ?)")
            .bind(1, userId).bind(2, email).bind(3, now()).run();
    }
    std::string answer = issueToken(*db, userId);
    transaction.commit();
    return answer;
}

std::string Backend::startClaim(const QString &userId, const std::string &body)
{
    const JsonBody request(body);
    return startCode("claim", checkedAddress(request.requiredString("email")), userId);
}

std::string Backend::verifyClaim(const QString &userId, const std::string &body)
{
    const JsonBody request(body);
    const QString email = checkedAddress(request.requiredString("email"));
    const QString code = request.requiredString("code");
    auto db = m_pool.acquire();
    Transaction transaction(*db);
    // The code is checked first, so that nobody learns which addresses are taken without it.
    spendCode(*db, transaction, "claim", email, userId, code);
    const std::optional<QString> owner = accountWithAddress(*db, email);
    // Claiming an address the user already owns passes and writes the same value again.
    if (owner && *owner != userId) {
        transaction.commit(); // the code is spent either way
        throw HttpFailure(409, "That e-mail address belongs to another account.");
    }
    db->prepare("UPDATE users SET email = ? WHERE id = ?").bind(1, email).bind(2, userId).run();
    transaction.commit();
    JsonOut out;
    out.beginObject().key("email").value(email).endObject();
    return out.take();
}

std::string Backend::account(const QString &userId)
{
    auto db = m_pool.acquire();
    auto &query = db->prepare("SELECT email FROM users WHERE id = ?");
    query.bind(1, userId);
    JsonOut out;
    out.beginObject();
    // A user without an address gets an empty object {}, and so does an unknown id.
    if (query.step() && !query.isNull(0))
        out.key("email").value(query.utf8(0));
    out.endObject();
    return out.take();
}

} // namespace corvel::server
