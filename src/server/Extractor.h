#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The rule-based reading of a pasted conversation: who said what, and which of the user's
// sentences are statements, open questions or decisions. Pure text work; no storage.
namespace corvel::server::extract {

struct Turn {
    QString role; // "user" or "assistant"
    QString text;
};

// What one user turn contributes.
struct Passage {
    QString statement;     // the turn's statement sentences, joined; may be empty
    QStringList questions; // become open loops
    QStringList decisions; // become decisions
    QString sourceText;    // the whole turn, kept as provenance
    int rejected = 0;      // sentences too slight to keep
};

// Splits on role markers ("You said:", "User:", "Claude:", "## Assistant", ...); text without
// any marker is one user turn. Empty turns are dropped.
QList<Turn> splitTurns(const QString &text);

QList<Passage> passages(const QList<Turn> &turns);

// Lower-cased content words (stop words and words under three letters dropped, a plural "s"
// trimmed), as a set.
QSet<QString> terms(const QString &text);
// Dice coefficient of two term sets, 0 when either is empty.
double similarity(const QSet<QString> &a, const QSet<QString> &b);
// An FTS5 query matching any of the terms; every term is quoted, so no query syntax gets in.
QString anyTermQuery(const QSet<QString> &terms);

QString titleFor(const QString &statement);
// A formulation that turns back on what was said before ("Actually, …", "On second thought …").
bool isReversal(const QString &statement);

} // namespace corvel::server::extract
