// A scripted service for tests of the real binary: creates accounts and serves a thinking state of
// N ideas (first argument, default 3) with one open loop. Prints "port N" once it listens.
#include "FakeService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument gives the idea count; a non-numeric argument converts to 0, producing no
    // ideas and no loop.
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 3;
    FakeService service;

    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QJsonArray ideas, changes;
    // Titles cycle every four ideas; from the fifth on, the index is appended, so idea 4 becomes
    // "Pricing tiers for small teams 4".
    const char *titles[] = {"Pricing tiers for small teams", "The user is asking why the cache misses",
                            "Weekly digest email", "Retry with exponential backoff"};
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("idea-%1").arg(i);
        // Ideas whose index is divisible by 3 are established and the rest developing;
        // latestSource alternates with parity.
        ideas.append(QJsonObject{{"id", id}, {"title", QString::fromLatin1(titles[i % 4]) + (i >= 4 ? QString(" %1").arg(i) : QString())},
                                 {"state", i % 3 ? "developing" : "established"},
                                 {"currentFormulation", "A formulation that says what the idea is about."},
                                 {"latestSource", i % 2 ? "claude" : "chatgpt"}});
        changes.append(QJsonObject{{"ideaId", id}, {"ideaTitle", "t"}, {"formulation", "f"},
                                   {"createdAt", QDateTime::currentDateTimeUtc().addSecs(-i * 3000).toString(Qt::ISODate)}});
    }
    QJsonArray loops;
    // The single open loop points at idea-1, which only exists when count exceeds 1.
    if (count > 1)
        loops.append(QJsonObject{{"ideaId", "idea-1"}, {"ideaTitle", "Cache"}, {"loopId", "loop-1"},
                                 {"statement", "Does the cache need a warm-up step?"}, {"resolved", false},
                                 {"createdAt", now}});
    const QByteArray state = QJsonDocument(QJsonObject{{"currentIdeas", ideas}, {"recentChanges", changes},
                                                       {"decisions", QJsonArray()}, {"openLoops", loops},
                                                       {"contradictions", QJsonArray()}, {"relatedIdeas", QJsonArray()}})
                                 .toJson(QJsonDocument::Compact);
    // User creation always returns the same credentials, and only idea-0 has a trace route.
    service.on("POST", "/v1/users", FakeService::Reply::json(200, R"({"userId":"desktop-user","token":"desktop-token"})"));
    service.on("GET", "/v1/thinking-state", FakeService::Reply::json(200, state));
    service.on("GET", "/v1/account", FakeService::Reply::json(200, "{}"));
    const QByteArray trace = R"({"idea":{"id":"idea-0","title":"Pricing tiers for small teams","state":"established",)"
                             R"("currentFormulation":"Per-seat pricing with a free tier for three people.","evolution":[],)"
                             R"("openLoops":[],"decisions":[],"relatedIdeaIds":[],"createdAt":"2026-01-01T00:00:00Z",)"
                             R"("updatedAt":"2026-01-02T00:00:00Z"},"provenance":[]})";
    service.on("GET", "/v1/ideas/idea-0/trace", FakeService::Reply::json(200, trace));

    // The port is printed after every route is registered and flushed at once, so a reading parent
    // process can connect immediately.
    std::printf("port %d\n", service.port());
    std::fflush(stdout);
    return app.exec();
}
