/*
 * Implements the strict member readers. Each typed read looks a key up in the current object and
 * records the first failure together with the member's dotted path. It returns an empty value when
 * the member is missing, null or of the wrong type, or when an earlier read already failed. The
 * shared failure string turns later reads into harmless no-ops, so a record can be read member by
 * member without checks in between.
 */
#include "JsonReader.h"

namespace corvel {

// Example: frames IdeaDetail, evolution, index 2 and formulation print as
// "IdeaDetail.evolution[2].formulation"; an index frame adds no dot.
QString JsonPath::text() const
{
    QString head = parent ? parent->text() : QString();
    if (index >= 0)
        return head + u'[' + QString::number(index) + u']';
    if (head.isEmpty())
        return key;
    return head + u'.' + key;
}

void JsonReader::fail(QString &failure, const JsonPath &path, const QString &problem)
{
    // Only the first problem is kept, so a later placeholder mismatch cannot hide the real cause.
    if (failure.isEmpty())
        failure = path.text() + QStringLiteral(": ") + problem;
}

QString JsonReader::typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

QJsonValue JsonReader::required(QLatin1String key, const JsonPath &here)
{
    // Once anything has failed, the lookup is skipped and a default QJsonValue comes back; the
    // caller's mismatch then leaves the stored failure unchanged.
    if (failed())
        return {};
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined())
        fail(m_failure, here, QStringLiteral("missing"));
    else if (value.isNull())
        fail(m_failure, here, QStringLiteral("null where a value is required"));
    else
        return value;
    return {};
}

QJsonValue JsonReader::optional(QLatin1String key)
{
    if (failed())
        return {};
    const QJsonValue value = m_object.value(key);
    // A null member counts as absent, the same as a missing one.
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

QString JsonReader::string(QLatin1String key)
{
    const JsonPath here{&m_path, key};
    const QJsonValue value = required(key, here);
    return value.isString() ? value.toString() : mismatch<QString>(here, value, "a string");
}

std::optional<QString> JsonReader::optionalString(QLatin1String key)
{
    const QJsonValue value = optional(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    return mismatch<std::optional<QString>>({&m_path, key}, value, "a string");
}

bool JsonReader::boolean(QLatin1String key)
{
    const JsonPath here{&m_path, key};
    const QJsonValue value = required(key, here);
    return value.isBool() ? value.toBool() : mismatch<bool>(here, value, "a boolean");
}

std::optional<bool> JsonReader::optionalBoolean(QLatin1String key)
{
    const QJsonValue value = optional(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isBool())
        return value.toBool();
    return mismatch<std::optional<bool>>({&m_path, key}, value, "a boolean");
}

qint64 JsonReader::integer(QLatin1String key)
{
    const JsonPath here{&m_path, key};
    const QJsonValue value = required(key, here);
    if (value.isDouble()) {
        // A whole number that fits 64 bits; 1.5 or 1e30 are not integers.
        const qint64 n = value.toInteger(0);
        if (n != 0 || value.toDouble() == 0.0)
            return n;
    }
    return mismatch<qint64>(here, value, "an integer");
}

double JsonReader::number(QLatin1String key)
{
    const JsonPath here{&m_path, key};
    const QJsonValue value = required(key, here);
    return value.isDouble() ? value.toDouble() : mismatch<double>(here, value, "a number");
}

QStringList JsonReader::stringList(QLatin1String key)
{
    const JsonPath here{&m_path, key};
    const QJsonValue value = required(key, here);
    if (!value.isArray())
        return mismatch<QStringList>(here, value, "an array of strings");
    const QJsonArray array = value.toArray();
    QStringList out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isString()) {
            // The element path adds the index, e.g. "IdeaDetail.relatedIdeaIds[1]: expected a
            // string, found a number", and the partial list is dropped.
            fail(m_failure, {&here, {}, i}, "expected a string, found " + typeName(item));
            return {};
        }
        out.append(item.toString());
    }
    return out;
}

} // namespace corvel
