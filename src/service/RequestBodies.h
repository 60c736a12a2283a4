#pragma once

#include <QByteArray>
#include <QString>

// The small JSON objects the app sends, each with exactly its members, written compactly.
namespace corvel::RequestBodies {

QByteArray email(const QString &email);
QByteArray emailCode(const QString &email, const QString &code);
QByteArray title(const QString &title);
QByteArray state(const QString &state);
QByteArray resolved(bool resolved);
QByteArray topic(const QString &topic);
QByteArray text(const QString &text);

} // namespace corvel::RequestBodies
