#include "RequestBodies.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvel::RequestBodies {

namespace {
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

QByteArray email(const QString &email) { return compact({{"email", email}}); }
QByteArray emailCode(const QString &email, const QString &code)
{
    return compact({{"email", email}, {"code", code}});
}
QByteArray title(const QString &title) { return compact({{"title", title}}); }
QByteArray state(const QString &state) { return compact({{"state", state}}); }
// The flag is written as a JSON boolean, giving {"resolved":true} or {"resolved":false}.
QByteArray resolved(bool resolved) { return compact({{"resolved", resolved}}); }
QByteArray topic(const QString &topic) { return compact({{"topic", topic}}); }
QByteArray text(const QString &text) { return compact({{"text", text}}); }

} // namespace corvel::RequestBodies
