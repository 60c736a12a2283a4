/*
 * Turns pasted conversation text into material for ideas. splitTurns cuts the text at role labels
 * into user and assistant turns. passages then goes through each user turn sentence by sentence
 * and sorts every sentence into a decision, a question, a statement or a rejected count. terms
 * gives the normalized word set used to judge statements and to compare and search ideas.
 * similarity, anyTermQuery, titleFor and isReversal work on the same text.
 */
#include "Extractor.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::server::extract {

namespace {

// Lowercased words are looked up here before their apostrophes are removed, so entries such as
// "don't" still match.
const QSet<QString> &stopWords()
{
    static const QSet<QString> words = [] {
        const char *list[] = {
            "the", "and", "for", "are", "but", "not", "you", "all", "any", "can", "had", "her",
            "was", "one", "our", "out", "has", "him", "his", "how", "its", "may", "new", "now",
            "old", "see", "two", "way", "who", "did", "get", "let", "say", "she", "too", "use",
            "that", "this", "with", "have", "from", "they", "will", "would", "there", "their",
            "what", "about", "which", "when", "make", "like", "time", "just", "know", "take",
            "into", "year", "your", "some", "could", "them", "than", "then", "look", "only",
            "come", "over", "think", "also", "back", "after", "work", "first", "well", "even",
            "want", "because", "these", "give", "most", "should", "does", "been", "were", "being",
            "very", "more", "much", "such", "where", "while", "here", "maybe", "really", "thing",
            "things", "something", "need", "going", "yes", "yeah", "okay", "thanks", "thank",
            "please", "i'm", "it's", "don't", "can't", "we're", "let's", "that's", "i've",
            "i'd", "i'll", "we'll", "you're", "isn't", "doesn't", "actually", "still", "each",
            "other", "same", "those", "many", "every", "ever", "never", "via", "per", "why",
        };
        QSet<QString> set;
        for (const char *word : list)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

struct Marker {
    QString role;
    QString rest; // text after the marker on the same line
};

// Capture groups: 1 is the heading hashes, 2 the opening bold, 3 the name, 5 a colon after the
// name, 6 the closing bold, 7 a colon after that and 8 the rest.
std::optional<Marker> roleMarker(const QString &line)
{
    // "## User", "**Assistant:**", "You said:", "Claude: text"
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(#{1,6}\s*)?(\*\*)?(you|user|human|me|chatgpt|assistant|claude|)"
                       R"(gemini|ai|copilot|cursor)(\s+said)?\s*(:)?\s*(\*\*)?\s*(:)?\s*(.*)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // "User story here" matches the pattern but has no colon and is neither heading nor bold, so
    // it is not a marker. "**Me**" and "## Assistant" are markers.
    const bool heading = !match.capturedView(1).isEmpty();
    const bool colon = !match.capturedView(5).isEmpty() || !match.capturedView(7).isEmpty();
    const bool bold = !match.capturedView(2).isEmpty() && !match.capturedView(6).isEmpty();
    const QString rest = match.captured(8);
    // A heading or a bold label may stand alone; a plain label needs its colon.
    if (!colon && !((heading || bold) && rest.trimmed().isEmpty()))
        return std::nullopt;
    const QString who = match.captured(3).toLower();
    // Only these four names make a user turn. Every other recognized name makes an assistant turn.
    const bool user = who == u"you" || who == u"user" || who == u"human" || who == u"me";
    return Marker{user ? QStringLiteral("user") : QStringLiteral("assistant"), rest};
}

QStringList sentences(const QString &text)
{
    // Breaks after ., ! or ? followed by whitespace, and at every run of newlines. The punctuation
    // stays with its sentence.
    static const QRegularExpression breaks(QStringLiteral(R"((?<=[.!?])\s+|\n+)"));
    // Strips leading bullets such as "- ", "• ", "3. " or "2) ".
    static const QRegularExpression bullet(QStringLiteral(R"(^\s*(?:[-*•]|\d+[.)])\s+)"));
    QStringList result;
    for (QString sentence : text.split(breaks, Qt::SkipEmptyParts)) {
        sentence.remove(bullet);
        sentence = sentence.trimmed();
        if (!sentence.isEmpty())
            result << sentence;
    }
    return result;
}

bool isDecision(const QString &sentence)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\b(we|i)( have|'ve)? decided\b|\blet'?s go with\b|\blet us go with\b|)"
                       R"(\b(we|i)('ll| will) go with\b|^\s*decision\s*:)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(sentence).hasMatch();
}

QString withoutDecisionLabel(const QString &sentence)
{
    static const QRegularExpression label(QStringLiteral(R"(^\s*decision\s*:\s*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString text = sentence;
    text.remove(label);
    // "Decision: ship it" becomes "ship it". A bare "Decision:" stays as it was rather than
    // becoming empty.
    return text.isEmpty() ? sentence : text;
}

} // namespace

QList<Turn> splitTurns(const QString &text)
{
    QList<Turn> turns;
    // Text before the first marker belongs to the user.
    Turn current{QStringLiteral("user"), {}};
    bool sawMarker = false;
    const auto flush = [&] {
        current.text = current.text.trimmed();
        if (!current.text.isEmpty())
            turns << current;
    };
    QString normalized = text;
    // CR LF and lone CR both become LF, so every line-break style splits the same way.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString &line : normalized.split(u'\n')) {
        if (auto marker = roleMarker(line)) {
            flush();
            sawMarker = true;
            // The marker's own line may already carry text, as in "Claude: sure".
            current = Turn{marker->role, marker->rest + u'\n'};
        } else {
            current.text += line + u'\n';
        }
    }
    flush();
    // Without markers, the whole paste is one user turn.
    if (!sawMarker && !turns.isEmpty())
        turns.first().role = QStringLiteral("user");
    return turns;
}

QList<Passage> passages(const QList<Turn> &turns)
{
    QList<Passage> result;
    for (const Turn &turn : turns) {
        // Assistant turns are skipped, so only what the user wrote becomes passages.
        if (turn.role != u"user")
            continue;
        Passage passage;
        passage.sourceText = turn.text;
        QStringList statement;
        for (const QString &sentence : sentences(turn.text)) {
            if (isDecision(sentence))
                passage.decisions << withoutDecisionLabel(sentence);
            else if (sentence.endsWith(u'?'))
                passage.questions << sentence;
            else if (terms(sentence).size() >= 2)
                statement << sentence;
            else
                ++passage.rejected;
        }
        passage.statement = statement.join(u' ');
        // A user turn is kept even when all its sentences were rejected, so the rejected count
        // still reaches the caller.
        if (!passage.statement.isEmpty() || !passage.questions.isEmpty()
            || !passage.decisions.isEmpty() || passage.rejected > 0)
            result << passage;
    }
    return result;
}

QSet<QString> terms(const QString &text)
{
    // Letters and digits, optionally followed by an apostrophe and more letters, as in "idea's".
    static const QRegularExpression word(QStringLiteral(R"([\p{L}\p{N}]+(?:'[\p{L}]+)?)"));
    QSet<QString> result;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        QString term = it.next().captured(0).toLower();
        // Length and stop words are checked before trimming. "Ideas" becomes "idea", "class" keeps
        // its ss, "John's" becomes "john", and "don't" is dropped as a stop word.
        if (term.size() < 3 || stopWords().contains(term))
            continue;
        if (term.endsWith(QLatin1String("'s")))
            term.chop(2);
        term.remove(u'\'');
        if (term.size() > 4 && term.endsWith(u's') && !term.endsWith(QLatin1String("ss")))
            term.chop(1);
        result.insert(term);
    }
    return result;
}

double similarity(const QSet<QString> &a, const QSet<QString> &b)
{
    // Computes the Dice coefficient. For {idea, title, search} and {idea, search} the result is 2
    // × 2 / 5 = 0.8. An empty side gives 0.
    if (a.isEmpty() || b.isEmpty())
        return 0;
    qsizetype shared = 0;
    for (const QString &term : a)
        shared += b.contains(term);
    return 2.0 * double(shared) / double(a.size() + b.size());
}

QString anyTermQuery(const QSet<QString> &terms)
{
    // Sorting makes the same set always give the same query. Quoting keeps each term a plain FTS5
    // string rather than query syntax. {search, idea} gives "idea" OR "search", and an empty set
    // gives an empty string.
    QStringList sorted(terms.begin(), terms.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList quoted;
    for (const QString &term : sorted)
        quoted << u'"' + term + u'"';
    return quoted.join(QStringLiteral(" OR "));
}

QString titleFor(const QString &statement)
{
    static const QRegularExpression filler(
        QStringLiteral(R"(^(i think( that)?|i'm thinking( about)?|i've been thinking( about)?|)"
                       R"(maybe|so|ok(ay)?|well|actually|on second thought),?\s+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The first sentence, or the whole statement when it has no sentence.
    QString title = sentences(statement).value(0, statement).trimmed();
    title.remove(filler);
    while (!title.isEmpty() && QStringLiteral(".!;:,").contains(title.back()))
        title.chop(1);
    constexpr qsizetype limit = 60;
    if (title.size() > limit) {
        // Cuts at the last space at or before 60 characters, unless that space is before 30 or
        // missing, in which case it cuts at 60. An 80-character title whose last space before 60
        // is at 52 keeps 52 characters plus an ellipsis.
        qsizetype cut = title.lastIndexOf(u' ', limit);
        if (cut < limit / 2)
            cut = limit;
        title = title.left(cut).trimmed() + QStringLiteral("…");
    }
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    // An empty statement, or one of only punctuation, gives "Untitled idea".
    return title.isEmpty() ? QStringLiteral("Untitled idea") : title;
}

bool isReversal(const QString &statement)
{
    // Only the opening of the statement counts. "Actually, the price should fall" is a reversal,
    // while "It was actually fine" is not.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(actually|on second thought|scratch that|i was wrong|no,|)"
                       R"(not anymore|i changed my mind|i've changed my mind)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(statement).hasMatch();
}

} // namespace corvel::server::extract
