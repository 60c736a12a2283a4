#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvel {

class JsonReader;

// Reads one record from the object a reader stands on; defined for every wire record.
template<class Record>
Record readRecord(JsonReader &reader);

// Where a reader stands in the document: a chain of frames on the stack, turned into text
// ("ThinkingStateResponse.currentIdeas[3].state") only when something fails.
struct JsonPath
{
    const JsonPath *parent = nullptr;
    QLatin1String key;
    qsizetype index = -1;

    QString text() const;
};

// Strict reader of one JSON object. Remembers the first failure of the whole document; after
// that every read returns an empty value and the document counts as undecodable.
class JsonReader
{
public:
    JsonReader(const QJsonObject &object, const JsonPath &path, QString &failure)
        : m_object(object), m_path(path), m_failure(failure)
    {
    }

    QString string(QLatin1String key);
    std::optional<QString> optionalString(QLatin1String key);
    bool boolean(QLatin1String key);
    std::optional<bool> optionalBoolean(QLatin1String key);
    qint64 integer(QLatin1String key);
    double number(QLatin1String key);
    QStringList stringList(QLatin1String key);

    template<class Record>
    Record record(QLatin1String key)
    {
        const JsonPath here{&m_path, key};
        const QJsonValue value = required(key, here);
        if (!value.isObject())
            return mismatch<Record>(here, value, "an object");
        JsonReader inner(value.toObject(), here, m_failure);
        return readRecord<Record>(inner);
    }

    template<class Record>
    QList<Record> list(QLatin1String key)
    {
        const JsonPath here{&m_path, key};
        const QJsonValue value = required(key, here);
        if (!value.isArray())
            return mismatch<QList<Record>>(here, value, "an array");
        return readList<Record>(value.toArray(), here, m_failure);
    }

    template<class Record>
    static QList<Record> readList(const QJsonArray &array, const JsonPath &path, QString &failure)
    {
        QList<Record> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size() && failure.isEmpty(); ++i) {
            const JsonPath element{&path, {}, i};
            const QJsonValue item = array.at(i);
            if (!item.isObject()) {
                fail(failure, element, "expected an object, found " + typeName(item));
                break;
            }
            JsonReader inner(item.toObject(), element, failure);
            out.append(readRecord<Record>(inner));
        }
        return out;
    }

    bool failed() const { return !m_failure.isEmpty(); }

    static void fail(QString &failure, const JsonPath &path, const QString &problem);
    static QString typeName(const QJsonValue &value);

private:
    // The member's value, or Undefined after recording "missing"/"null" for the member.
    QJsonValue required(QLatin1String key, const JsonPath &here);
    QJsonValue optional(QLatin1String key);

    template<class T>
    T mismatch(const JsonPath &here, const QJsonValue &found, const char *expected)
    {
        if (!found.isUndefined())
            fail(m_failure, here, QStringLiteral("expected %1, found %2")
                                      .arg(QLatin1String(expected), typeName(found)));
        return T{};
    }

    const QJsonObject m_object; // by value: readers are built from temporaries
    const JsonPath &m_path;
    QString &m_failure;
};

} // namespace corvel
