// Decoding a large thinking state: 10,000 ideas, 5,000 open loops, 20,000 recent changes.
// Prints the document's size, our decode time and throughput, and, for the same file, the time
// of Python's json.load (the whole command, and the load alone).
#include "WireDecoding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace corvel;

namespace {

// Builds the benchmark document in memory and serializes it compactly, so the printed size is that
// of the exact bytes both our decoder and Python read. The counts 10000, 5000 and 20000 must stay
// in step with the checks in main, which treat any other count as a failed decode.
QByteArray generateState()
{
    // Timestamps vary with i. Month and day cycle through 1–12 and 1–28, so every date is valid.
    // Hour runs 0–23 and milliseconds 0–999, all zero-padded. For i = 13 this gives month 02, day
    // 14, hour 13 and milliseconds 013.
    auto time = [](int i) {
        return QStringLiteral("2026-%1-%2T%3:14:07.%4Z")
            .arg(1 + i % 12, 2, 10, QChar('0'))
            .arg(1 + i % 28, 2, 10, QChar('0'))
            .arg(i % 24, 2, 10, QChar('0'))
            .arg(i % 1000, 3, 10, QChar('0'));
    };
    const char *states[] = {"developing", "established", "rejected", "dormant"};
    const char *sources[] = {"claude", "chatgpt", "gemini", "cursor", "paste"};
    QJsonArray ideas, changes, loops, decisions, related;
    for (int i = 0; i < 10000; ++i) {
        QJsonObject idea{{"id", QString("idea-%1").arg(i)},
                         {"title", QString("Idea number %1 about pricing and onboarding").arg(i)},
                         {"state", states[i % 4]},
                         {"currentFormulation",
                          QString("We think that offering plan %1 to teams before they ask will "
                                  "shorten the path to the first useful result.").arg(i)}};
        // latestSource is left out when i is a multiple of 3, so the decoder meets both present
        // and absent optional fields. i % 5 picks one of the five sources.
        if (i % 3)
            idea.insert("latestSource", sources[i % 5]);
        ideas.append(idea);
    }
    for (int i = 0; i < 5000; ++i) {
        QJsonObject loop{{"ideaId", QString("idea-%1").arg(i * 2)},
                         {"ideaTitle", QString("Idea number %1").arg(i * 2)},
                         {"loopId", QString("loop-%1").arg(i)},
                         {"statement", QString("Should question %1 be answered before launch?").arg(i)},
                         {"resolved", i % 4 == 0},
                         {"createdAt", time(i)}};
        // Only odd-numbered loops carry latestSource. Each loop refers to an even idea id (i * 2,
        // at most 9998), so every one names an idea that exists.
        if (i % 2)
            loop.insert("latestSource", sources[i % 5]);
        loops.append(loop);
    }
    // Idea ids repeat modulo 10000, so each idea gets exactly two changes.
    for (int i = 0; i < 20000; ++i)
        changes.append(QJsonObject{{"ideaId", QString("idea-%1").arg(i % 10000)},
                                   {"ideaTitle", QString("Idea number %1").arg(i % 10000)},
                                   {"formulation", QString("Reworded %1: the plan holds if the first "
                                                           "week shows real use.").arg(i)},
                                   {"createdAt", time(i)}});
    // Decisions and related ideas are small fixed sections of 500 each. Contradictions below stay
    // an empty array, so an empty list is decoded too.
    for (int i = 0; i < 500; ++i) {
        decisions.append(QJsonObject{{"ideaId", QString("idea-%1").arg(i)},
                                     {"ideaTitle", QString("Idea number %1").arg(i)},
                                     {"statement", "We go with the simpler plan."},
                                     {"decidedAt", time(i)}});
        related.append(QJsonObject{{"id", QString("idea-%1").arg(i)}, {"title", "Related"}});
    }
    return QJsonDocument(QJsonObject{{"topic", "Everything"},
                                     {"currentIdeas", ideas},
                                     {"recentChanges", changes},
                                     {"decisions", decisions},
                                     {"openLoops", loops},
                                     {"contradictions", QJsonArray{}},
                                     {"relatedIdeas", related}})
        .toJson(QJsonDocument::Compact);
}

// Takes the vector by value, so sorting leaves the caller's samples alone. With an even count it
// returns the upper of the two middle values. It must not be given an empty vector.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("thinking-state.json");
    {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(generateState());
    }
    // Size is in decimal megabytes (1e6 bytes), the same unit as the MB/s figures printed below.
    const double mb = QFileInfo(path).size() / 1e6;

    std::vector<double> ours;
    // Each of the nine timed runs includes opening and reading the file, not just parsing, as the
    // printed label says.
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const auto state = decodeDocument<ThinkingStateResponse>(in.readAll());
        // The time is taken before the result check, so validation is not counted.
        ours.push_back(timer.nsecsElapsed() / 1e6);
        // A null result or any wrong section count ends the run with exit code 1, rather than
        // reporting a time for a decode that lost records.
        if (!state || state->currentIdeas.size() != 10000 || state->openLoops.size() != 5000
            || state->recentChanges.size() != 20000) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }
    }

    // Starts python3 with the code and passes the file path as sys.argv[1]. It waits with no
    // timeout and returns the wall time of the whole process plus its trimmed standard output.
    auto runPython = [&](const QString &code) {
        QProcess python;
        QElapsedTimer timer;
        timer.start();
        python.start("python3", {"-c", code, path});
        python.waitForFinished(-1);
        return std::pair{timer.nsecsElapsed() / 1e6, QString::fromUtf8(python.readAllStandardOutput()).trimmed()};
    };
    std::vector<double> pyCommand, pyLoad;
    for (int run = 0; run < 5; ++run) {
        // The whole-command time includes interpreter start-up. The second run avoids that by
        // timing json.load inside Python and printing milliseconds.
        pyCommand.push_back(runPython("import json,sys; json.load(open(sys.argv[1]))").first);
        pyLoad.push_back(runPython("import json,sys,time; t=time.perf_counter(); "
                                   "json.load(open(sys.argv[1])); print((time.perf_counter()-t)*1e3)")
                             .second.toDouble());
    }

    // Throughput is MB divided by seconds. For example, 30 MB decoded in 150 ms gives 30 / 0.15 =
    // 200 MB/s.
    const double ms = median(ours);
    std::printf("document: %.2f MB (10000 ideas, 5000 open loops, 20000 recent changes)\n", mb);
    std::printf("decode into records (read + parse + records): %.1f ms, %.0f MB/s (median of 9)\n",
                ms, mb / (ms / 1e3));
    std::printf("python3 -c 'json.load(...)' whole command: %.1f ms (median of 5)\n", median(pyCommand));
    std::printf("python3 json.load alone:                  %.1f ms, %.0f MB/s (median of 5)\n",
                median(pyLoad), mb / (median(pyLoad) / 1e3));
    return 0;
}
