/*
 * Writes JSON text piece by piece and reads JSON request bodies. JsonOut appends to one string,
 * and separate() uses a stack of per-container flags plus an after-key flag to decide whether a
 * comma goes before each value, so callers only chain begin, key, value and end calls before
 * take(). JsonBody parses the body once with Qt, and its accessors turn absent, null or wrongly
 * typed members into HttpFailure 400.
 */
#include "Json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <cstdio>

namespace corvel::server {

// Emits nothing after a key or before a container's first item, and a comma before each later
// item; at top level, with no open container, it emits nothing.
void JsonOut::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasItem.empty()) {
        if (m_hasItem.back())
            m_out += ',';
        m_hasItem.back() = true;
    }
}

JsonOut &JsonOut::beginObject()
{
    separate();
    m_out += '{';
    m_hasItem.push_back(false);
    return *this;
}

JsonOut &JsonOut::endObject()
{
    m_out += '}';
    m_hasItem.pop_back();
    return *this;
}

JsonOut &JsonOut::beginArray()
{
    separate();
    m_out += '[';
    m_hasItem.push_back(false);
    return *this;
}

JsonOut &JsonOut::endArray()
{
    m_out += ']';
    m_hasItem.pop_back();
    return *this;
}

// The name goes through value(), so it is escaped and comma-separated like any string; m_afterKey
// then stops the member's value from adding a comma.
JsonOut &JsonOut::key(std::string_view name)
{
    value(name);
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonOut &JsonOut::value(std::string_view text)
{
    separate();
    m_out += '"';
    // Copies runs that need no escape in one go; only quotes, backslashes and control
    // characters are rewritten.
    size_t runStart = 0;
    // Bytes of 0x80 and above pass through unchanged, so multibyte UTF-8 stays intact.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Flushes the pending run of plain bytes before writing the escape for this byte.
        m_out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            m_out += escaped;
        }
        }
    }
    m_out.append(text.data() + runStart, text.size() - runStart);
    m_out += '"';
    return *this;
}

JsonOut &JsonOut::value(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return value(std::string_view(utf8.constData(), size_t(utf8.size())));
}

JsonOut &JsonOut::value(qint64 number)
{
    separate();
    m_out += std::to_string(number);
    return *this;
}

JsonOut &JsonOut::value(double number)
{
    separate();
    // JSON cannot express NaN or infinity, so such values are written as 0.
    if (!std::isfinite(number))
        number = 0;
    char text[32];
    // Seventeen significant digits are enough to read back the same double.
    std::snprintf(text, sizeof text, "%.17g", number);
    m_out += text;
    return *this;
}

JsonOut &JsonOut::value(bool flag)
{
    separate();
    m_out += flag ? "true" : "false";
    return *this;
}

JsonOut &JsonOut::null()
{
    separate();
    m_out += "null";
    return *this;
}

JsonOut &JsonOut::optional(std::string_view name, std::string_view text, bool isNull)
{
    key(name);
    return isNull ? null() : value(text);
}

std::string errorBody(std::string_view message)
{
    JsonOut out;
    // Produces {"error":"message"}.
    out.beginObject().key("error").value(message).endObject();
    return out.take();
}

JsonBody::JsonBody(const std::string &bytes)
{
    QJsonParseError error;
    // fromRawData wraps the bytes without copying; they stay alive for the whole parse.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), &error);
    if (error.error != QJsonParseError::NoError)
        throw HttpFailure(400, "Malformed JSON: " + error.errorString().toStdString() + " at offset "
                                   + std::to_string(error.offset));
    if (!document.isObject())
        throw HttpFailure(400, "The body must be a JSON object.");
    m_object = document.object();
}

QString JsonBody::requiredString(const char *name) const
{
    const QJsonValue value = m_object.value(QLatin1String(name));
    // An absent member and a null member both count as missing.
    if (value.isUndefined() || value.isNull())
        throw HttpFailure(400, std::string("Missing member \"") + name + "\".");
    if (!value.isString())
        throw HttpFailure(400, std::string("Member \"") + name + "\" must be a string.");
    return value.toString();
}

std::optional<QString> JsonBody::optionalString(const char *name) const
{
    const QJsonValue value = m_object.value(QLatin1String(name));
    // Absent or null yields nullopt, but a value of the wrong type is still a 400.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw HttpFailure(400, std::string("Member \"") + name + "\" must be a string.");
    return value.toString();
}

bool JsonBody::requiredBool(const char *name) const
{
    const QJsonValue value = m_object.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        throw HttpFailure(400, std::string("Missing member \"") + name + "\".");
    if (!value.isBool())
        throw HttpFailure(400, std::string("Member \"") + name + "\" must be true or false.");
    return value.toBool();
}

} // namespace corvel::server
