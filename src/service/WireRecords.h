/*
 * Holds plain value records for the service's answers. IdeaTrace wraps an IdeaDetail with its
 * provenance steps, and ThinkingStateResponse bundles lists of the smaller records for one view.
 * Every record except APIErrorBody defaults operator== member by member, which lets a setter that
 * compares old and new values skip an answer equal to the one it already holds.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The JSON documents exchanged with the thinking-state service, as plain values. Member names
// equal the JSON keys. Each list record has an identity key by which list views tell rows apart.
namespace corvel {

struct IdeaSummary
{
    QString id;
    QString title;
    QString state;
    QString currentFormulation;
    // The optional keeps an absent source apart from an empty string, and the defaulted equality
    // compares the two cases as different.
    std::optional<QString> latestSource;

    QString identityKey() const { return id; }
    bool operator==(const IdeaSummary &) const = default;
};

struct RecentChange
{
    QString ideaId;
    QString ideaTitle;
    QString formulation;
    QString createdAt;

    // The key is the idea id followed directly by the timestamp, with no separator; for example,
    // id "i7" with createdAt "t1" gives "i7t1". So one idea appears as one row per timestamp.
    QString identityKey() const { return ideaId + createdAt; }
    bool operator==(const RecentChange &) const = default;
};

struct Decision
{
    QString ideaId;
    QString ideaTitle;
    QString statement;
    QString decidedAt;

    // Keyed the same way as RecentChange: idea id plus decision time, joined with no separator.
    QString identityKey() const { return ideaId + decidedAt; }
    bool operator==(const Decision &) const = default;
};

struct OpenLoopEntry
{
    QString ideaId;
    QString ideaTitle;
    QString loopId;
    QString statement;
    bool resolved = false;
    std::optional<QString> createdAt;
    std::optional<QString> latestSource;

    // Keyed by loopId rather than ideaId, so several loops belonging to the same idea stay
    // separate rows.
    QString identityKey() const { return loopId; }
    bool operator==(const OpenLoopEntry &) const = default;
};

struct RelatedIdea
{
    QString id;
    QString title;

    QString identityKey() const { return id; }
    bool operator==(const RelatedIdea &) const = default;
};

struct ThinkingStateResponse
{
    std::optional<QString> topic;
    QList<IdeaSummary> currentIdeas;
    QList<RecentChange> recentChanges;
    QList<Decision> decisions;
    QList<OpenLoopEntry> openLoops;
    // Contradictions reuse the RecentChange shape, so their identity key is also ideaId plus
    // createdAt.
    QList<RecentChange> contradictions;
    QList<RelatedIdea> relatedIdeas;

    bool operator==(const ThinkingStateResponse &) const = default;
};

struct EvolutionStep
{
    QString formulation;
    QString createdAt;

    // The step carries no id of its own, so its text plus its timestamp serves as the key.
    QString identityKey() const { return formulation + createdAt; }
    bool operator==(const EvolutionStep &) const = default;
};

struct OpenLoop
{
    QString id;
    QString statement;
    QString createdAt;
    bool resolved = false;

    QString identityKey() const { return id; }
    bool operator==(const OpenLoop &) const = default;
};

struct IdeaDecision
{
    QString id;
    QString statement;
    QString decidedAt;

    QString identityKey() const { return id; }
    bool operator==(const IdeaDecision &) const = default;
};

struct IdeaDetail
{
    QString id;
    QString title;
    QString state;
    QString currentFormulation;
    QList<EvolutionStep> evolution;
    QList<OpenLoop> openLoops;
    QList<IdeaDecision> decisions;
    // Holds only the ids of related ideas, not their titles.
    QStringList relatedIdeaIds;
    QString createdAt;
    QString updatedAt;

    QString identityKey() const { return id; }
    bool operator==(const IdeaDetail &) const = default;
};

struct ProvenanceStep
{
    QString formulation;
    QString createdAt;
    std::optional<QString> sourceText;
    std::optional<QString> sourceRole;
    std::optional<QString> source;

    QString identityKey() const { return formulation + createdAt; }
    bool operator==(const ProvenanceStep &) const = default;
};

struct IdeaTrace
{
    IdeaDetail idea;
    QList<ProvenanceStep> provenance;

    bool operator==(const IdeaTrace &) const = default;
};

struct SearchResult
{
    QString id;
    QString title;
    QString state;
    QString currentFormulation;
    // Defaults to 0 so a record built without a score still compares and sorts.
    double score = 0;

    QString identityKey() const { return id; }
    bool operator==(const SearchResult &) const = default;
};

struct CreatedUser
{
    QString userId;
    QString token;

    bool operator==(const CreatedUser &) const = default;
};

struct AccountStatus
{
    std::optional<QString> email;

    bool operator==(const AccountStatus &) const = default;
};

struct ContinueResponse
{
    QString text;

    bool operator==(const ContinueResponse &) const = default;
};

struct IngestResult
{
    qint64 newCanonicalEvents = 0;
    qint64 newCognitiveEvents = 0;
    qint64 rejectedExtractions = 0;
    qint64 ideaCount = 0;

    bool operator==(const IngestResult &) const = default;
};

struct OKResponse
{
    // The optional keeps a missing "ok" key apart from an explicit false.
    std::optional<bool> ok;

    bool operator==(const OKResponse &) const = default;
};

// Unlike the other records it declares no operator==, so an assign-style setter that compares
// values cannot take it.
struct APIErrorBody
{
    std::optional<QString> error;
};

} // namespace corvel
