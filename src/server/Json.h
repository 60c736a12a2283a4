#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvel::server {

// A failure the client is told about: the HTTP status and the text of the "error" member.
class HttpFailure : public std::runtime_error {
public:
    HttpFailure(int status, const std::string &message)
        : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

// Streams JSON text. Strings must be valid UTF-8 (everything the service stores is).
class JsonOut {
public:
    JsonOut &beginObject();
    JsonOut &endObject();
    JsonOut &beginArray();
    JsonOut &endArray();
    JsonOut &key(std::string_view name);
    JsonOut &value(std::string_view text);
    JsonOut &value(const char *text) { return value(std::string_view(text)); }
    JsonOut &value(const QString &text);
    JsonOut &value(qint64 number);
    JsonOut &value(int number) { return value(qint64(number)); }
    JsonOut &value(double number);
    JsonOut &value(bool flag);
    JsonOut &null();
    // A member whose value is null when the text is null (SQL NULL).
    JsonOut &optional(std::string_view name, std::string_view text, bool isNull);

    std::string take() { return std::move(m_out); }

private:
    void separate();

    std::string m_out;
    std::vector<bool> m_hasItem; // per open container: whether a member was written
    bool m_afterKey = false;
};

std::string errorBody(std::string_view message);

// A request body that must be a JSON object; member accessors throw HttpFailure(400).
class JsonBody {
public:
    explicit JsonBody(const std::string &bytes);

    QString requiredString(const char *name) const;
    std::optional<QString> optionalString(const char *name) const;
    bool requiredBool(const char *name) const;

private:
    QJsonObject m_object;
};

} // namespace corvel::server
